// A small program for the counter file tests, which must run it as another
// user, trace it, or kill it part-way through a save.
//   counter_save_helper save LOADINGS DATE DAYS   saves once; on failure prints "CODE TEXT"
//   counter_save_helper run TODAY                 counts a start and saves, as the close
//                                                 timer does; prints "start: TEXT" for a
//                                                 failed start, "save: CODE TEXT" for a failed save
//   counter_save_helper loop                      stops itself, then saves two records in turn forever

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "counters/CounterFile.h"
#include "counters/Counting.h"
#include "platform/rtl/ConvertError.h"
#include "platform/rtl/IoError.h"

namespace {

constexpr int kSaveArgumentCount = 5;
constexpr int kRunArgumentCount = 3;
constexpr int kUsageExitCode = 2;
constexpr int kFailureExitCode = 1;
// A run that takes longer than this hangs; the alarm ends it so that the test says so.
constexpr unsigned kHangSeconds = 20;

int Run(const char* today) {
    alarm(kHangSeconds);
    tovrel::CounterTexts texts;
    try {
        tovrel::CountStart(texts, today);
    } catch (const rtl::IoError& error) {
        std::printf("start: %s\n", error.what());
    } catch (const rtl::ConvertError& error) {
        std::printf("start: %s\n", error.what());
    }
    std::fflush(stdout);
    try {
        tovrel::SaveCounts(texts);
    } catch (const rtl::IoError& error) {
        std::printf("save: %d %s\n", error.Code(), error.what());
        return kFailureExitCode;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == kSaveArgumentCount && std::strcmp(argv[1], "save") == 0) {
        try {
            tovrel::WriteCounterFile(argv[2], argv[3], argv[4]);
            return 0;
        } catch (const rtl::IoError& error) {
            std::printf("%d %s\n", error.Code(), error.what());
            return kFailureExitCode;
        }
    }
    if (argc == kRunArgumentCount && std::strcmp(argv[1], "run") == 0) {
        return Run(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "loop") == 0) {
        // The tracing test starts counting system calls from this stop on.
        std::raise(SIGSTOP);
        for (;;) {
            tovrel::WriteCounterFile("2", "loop-B", "2");
            tovrel::WriteCounterFile("1", "loop-A", "1");
        }
    }
    std::fprintf(stderr, "usage: %s save LOADINGS DATE DAYS | run TODAY | loop\n", argv[0]);
    return kUsageExitCode;
}
