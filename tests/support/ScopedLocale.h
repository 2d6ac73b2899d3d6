#pragma once

#include <clocale>
#include <string>

namespace tovrel::test {

// Switches the whole locale of the process for one test and switches back.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        available_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool Available() const { return available_; }

private:
    std::string previous_;
    bool available_ = false;
};

}  // namespace tovrel::test
