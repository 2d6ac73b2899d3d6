// Holds a file open the way another program (backup, sync, antivirus) may,
// until its standard input closes.
//   file_holder PATH exclusive   reads and writes it, and lets nobody else open it
//   file_holder PATH shared      reads and writes it, and lets others do anything
// Prints "holding" once the file is open, or "error CODE" and ends.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kUsageExitCode = 2;
constexpr int kFailureExitCode = 1;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "exclusive") != 0 && std::strcmp(argv[2], "shared") != 0)) {
        std::fprintf(stderr, "usage: %s PATH exclusive|shared\n", argv[0]);
        return kUsageExitCode;
    }
    const DWORD share =
        std::strcmp(argv[2], "shared") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("error %lu\n", GetLastError());
        return kFailureExitCode;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    char ignored = 0;
    while (std::fread(&ignored, 1, 1, stdin) == 1) {
    }
    CloseHandle(file);
    return 0;
}
