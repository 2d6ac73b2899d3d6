#include "platform/rtl/OsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <random>
#include <string_view>
#include <vector>

#include "platform/rtl/IoError.h"

namespace rtl::os {

namespace {

// As the kernel's own limit on nested symbolic links.
constexpr int kMaxLinkDepth = 40;
constexpr int kTempNameAttempts = 100;
constexpr std::size_t kTempSuffixLength = 6;
constexpr std::string_view kTempSuffixChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A new file gets what any created file gets: read and write for all, narrowed by the umask.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

[[noreturn]] void ThrowLastError() { throw IoError(errno); }

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a chain of symbolic links ends at, so that the replace keeps the
// links and changes the file they point to. A path that is no link is its own end.
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    std::vector<char> target(PATH_MAX);
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length < 0) {
            ThrowLastError();
        }
        if (static_cast<std::size_t>(length) >= target.size()) {
            throw IoError(ENAMETOOLONG);
        }
        const std::string next(target.data(), static_cast<std::size_t>(length));
        current = next.front() == '/' ? next : DirectoryOf(current) + "/" + next;
    }
    throw IoError(ELOOP);
}

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(getpid())};
    std::uniform_int_distribution<std::size_t> pick(0, kTempSuffixChars.size() - 1);
    std::string suffix(kTempSuffixLength, ' ');
    for (char& c : suffix) {
        c = kTempSuffixChars[pick(generator)];
    }
    return suffix;
}

// Creates a new file beside `target` under a name that no other file has, so
// that two instances saving at the same time never write into the same file.
int CreateTempFile(const std::string& target, std::string& temp_path) {
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        temp_path = target + "." + RandomSuffix();
        const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            ThrowLastError();
        }
    }
    throw IoError(EEXIST);
}

// Removes the unfinished new file and reports the code of the step that failed.
[[noreturn]] void Abandon(int fd, const std::string& temp_path, int code) {
    if (fd >= 0) {
        close(fd);
    }
    unlink(temp_path.c_str());
    throw IoError(code);
}

void WriteAll(int fd, const std::string& temp_path, const std::string& content) {
    const char* data = content.data();
    std::size_t remaining = content.size();
    while (remaining > 0) {
        const ssize_t written = write(fd, data, remaining);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Abandon(fd, temp_path, errno);
        }
        data += written;
        remaining -= static_cast<std::size_t>(written);
    }
}

void FlushDirectory(const std::string& directory) {
    // A directory that may be written but not read cannot be opened for the
    // flush; the replace itself has happened, so that is no failure of the save.
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // Some file systems cannot flush a directory and say so with EINVAL.
    if (fsync(fd) != 0 && errno != EINVAL) {
        const int code = errno;
        close(fd);
        throw IoError(code);
    }
    close(fd);
}

}  // namespace

Handle OpenForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ThrowLastError();
    }
    return fd;
}

std::size_t Read(Handle handle, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = read(static_cast<int>(handle), buffer, size);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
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

void CloseQuietly(Handle handle) noexcept { close(static_cast<int>(handle)); }

void ReplaceFileSafely(const std::string& target_path, const std::string& content) {
    const std::string target = ResolveLinks(target_path);

    // A target that may not be written must fail as it would when written in
    // place, although the replace itself would only need the directory's rights.
    struct stat target_info {};
    bool target_exists = false;
    const int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe >= 0) {
        target_exists = true;
        if (fstat(probe, &target_info) != 0) {
            const int code = errno;
            close(probe);
            throw IoError(code);
        }
        Close(probe);
    } else if (errno != ENOENT) {
        ThrowLastError();
    }

    std::string temp_path;
    int fd = CreateTempFile(target, temp_path);
    if (target_exists) {
        // The owner can only be kept by a privileged process; anyone else's save
        // makes the file theirs, as a rewrite in place would not, but loses nothing.
        if ((target_info.st_uid != geteuid() || target_info.st_gid != getegid()) &&
            fchown(fd, target_info.st_uid, target_info.st_gid) != 0) {
            // Keeping our own ownership is the best we can do.
        }
        if (fchmod(fd, target_info.st_mode & kPermissionBits) != 0) {
            Abandon(fd, temp_path, errno);
        }
    }
    WriteAll(fd, temp_path, content);
    if (fsync(fd) != 0) {
        Abandon(fd, temp_path, errno);
    }
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) {
        Abandon(fd, temp_path, errno);
    }
    if (rename(temp_path.c_str(), target.c_str()) != 0) {
        Abandon(fd, temp_path, errno);
    }
    FlushDirectory(DirectoryOf(target));
}

}  // namespace rtl::os
