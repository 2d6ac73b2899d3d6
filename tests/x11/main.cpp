/*
 * Runs a SmokeForm on the native backend, handing it the close delay in milliseconds from the
 * command line.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/forms/Application.h"
#include "platform/forms/Backend.h"
#include "tests/x11/SmokeForm.h"

namespace {

constexpr int kDefaultCloseAfterMs = 3000;

}  // namespace

// Usage: x11_smoke_demo [milliseconds until the form closes itself]
int main(int argc, char** argv) {
    const int close_after_ms = argc > 1 ? std::atoi(argv[1]) : kDefaultCloseAfterMs;
    // atoi gives 0 for text without a leading number, so "abc" is turned away here like 0 or -5.
    if (close_after_ms <= 0) {
        std::fprintf(stderr, "usage: %s [milliseconds until it closes, above 0]\n", argv[0]);
        return 2;
    }
    forms::Application app(forms::CreateNativeBackend());
    app.Initialize();
    app.Title = "X11 Smoke";
    app.CreateForm<SmokeForm>(close_after_ms);
    app.Run();
    return 0;
}
