// A small program for the save fault tests, which must run it as another
// user or kill it part-way through a save.
//   counter_save_helper save LOADINGS DATE DAYS   saves once; on failure prints "CODE TEXT"
//   counter_save_helper loop                      stops itself, then saves two records in turn forever

#include <csignal>
#include <cstdio>
#include <cstring>

#include "counters/CounterFile.h"
#include "platform/rtl/IoError.h"

namespace {

constexpr int kSaveArgumentCount = 5;
constexpr int kUsageExitCode = 2;
constexpr int kFailureExitCode = 1;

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
    if (argc == 2 && std::strcmp(argv[1], "loop") == 0) {
        // The tracing test starts counting system calls from this stop on.
        std::raise(SIGSTOP);
        for (;;) {
            tovrel::WriteCounterFile("2", "loop-B", "2");
            tovrel::WriteCounterFile("1", "loop-A", "1");
        }
    }
    std::fprintf(stderr, "usage: %s save LOADINGS DATE DAYS | loop\n", argv[0]);
    return kUsageExitCode;
}
