#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/forms/headless/HeadlessBackend.h"

namespace tovrel::test {

// A run that ended before its script did has skipped checks that were meant
// to run: that fails the test, naming each step left.
inline void ExpectWholeScriptRan(const forms::headless::HeadlessBackend& screen) {
    const std::vector<std::string> left = screen.UnreachedSteps();
    if (left.empty()) {
        return;
    }
    std::string names;
    for (const std::string& step : left) {
        names += "\n  " + step;
    }
    ADD_FAILURE() << "The run ended at " << screen.Now() << " ms with " << left.size()
                  << " script step(s) never reached:" << names;
}

}  // namespace tovrel::test
