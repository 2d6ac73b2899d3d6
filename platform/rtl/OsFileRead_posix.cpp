/*
 * Opens, reads and closes files through POSIX descriptors, which Handle carries as integers, and
 * reports failures as IoError.
 */
#include "platform/rtl/OsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/rtl/IoError.h"

namespace rtl::os {

Handle OpenForReading(const std::string& path) {
    // O_NOCTTY keeps a terminal opened here from becoming the controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs started by exec.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        ThrowLastError();
    }
    return fd;
}

bool IsRegularFile(Handle handle) {
    struct stat info {};
    if (fstat(static_cast<int>(handle), &info) != 0) {
        ThrowLastError();
    }
    return S_ISREG(info.st_mode);
}

std::size_t Read(Handle handle, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = read(static_cast<int>(handle), buffer, size);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        // A signal that came before any byte was read is no failure; the loop reads again.
        if (errno != EINTR) {
            ThrowLastError();
        }
    }
}

void Close(Handle handle) {
    if (close(static_cast<int>(handle)) != 0) {
        ThrowLastError();
    }
}

// Drops the result, since a noexcept function must not throw.
void CloseQuietly(Handle handle) noexcept { close(static_cast<int>(handle)); }

}  // namespace rtl::os
