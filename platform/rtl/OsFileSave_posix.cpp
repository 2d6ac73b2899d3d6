#include "platform/rtl/OsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "platform/rtl/IoError.h"

namespace rtl::os {

namespace {

// As the kernel's own limit on nested symbolic links.
constexpr int kMaxLinkDepth = 40;
constexpr int kTempNameAttempts = 100;
// A new file is named "<target>.tovrel-XXXXXX". The word marks it as this
// program's own, so that one left behind can be told from the user's files.
constexpr std::string_view kTempMarker = ".tovrel-";
constexpr std::size_t kTempSuffixLength = 6;
constexpr std::string_view kTempSuffixChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A save takes milliseconds, so a new file this old was left by a process that died.
constexpr std::time_t kLeftoverAgeSeconds = 5 * 60;
// A new file gets what any created file gets: read and write for all, narrowed by the umask.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
// The signals by which the user or the session ends a program.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool IsAccessDenied(int code) { return code == EACCES || code == EPERM; }

// How a file system says that it keeps no mode, owner or extended attributes,
// or will not let them be changed; one that ignores rights says EACCES. Such a
// refusal is no failure of the save: the file is written in place instead.
bool IsRefusal(int code) {
    return code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP || code == EPERM || code == EACCES;
}

// A file system that has no extended attributes at all.
bool HasNoAttributes(int code) { return code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP; }

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A signal that ends the program in the middle of a save would leave the new
// file behind for good. These are held back while a save runs, and take effect
// once the counter file is whole and the new file is gone. SIGPIPE is held back
// too, so that writing to a FIFO whose reader went away fails the save with
// EPIPE instead of ending the program; that one is then dropped.
class SignalsHeldBack {
public:
    SignalsHeldBack() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals) {
            sigaddset(&held, signal);
        }
        sigaddset(&held, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pipe_was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeldBack() {
        sigset_t pending;
        sigpending(&pending);
        if (!pipe_was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            const timespec no_wait{};
            sigtimedwait(&pipe_only, nullptr, &no_wait);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t previous_{};
    bool pipe_was_pending_ = false;
};

// Closes the descriptor when it goes out of scope.
class ScopedFile {
public:
    explicit ScopedFile(int fd) : fd_(fd) {}
    ~ScopedFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) {
            ThrowLastError();
        }
    }

private:
    int fd_;
};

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

bool IsTempName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kTempSuffixLength || name.substr(0, prefix.size()) != prefix) {
        return false;
    }
    return name.substr(prefix.size()).find_first_not_of(kTempSuffixChars) == std::string_view::npos;
}

// Writes every piece in order from the descriptor's current offset.
void WriteAll(int fd, std::span<const std::string_view> pieces) {
    std::vector<iovec> parts;
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) {
            parts.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
    }
    std::size_t first = 0;
    while (first < parts.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
        const ssize_t written = writev(fd, parts.data() + first, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowLastError();
        }
        std::size_t left = static_cast<std::size_t>(written);
        while (first < parts.size() && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (left > 0) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
}

off_t TotalSize(std::span<const std::string_view> pieces) {
    off_t size = 0;
    for (const std::string_view piece : pieces) {
        size += static_cast<off_t>(piece.size());
    }
    return size;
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

// A value whose size is asked for first: `get` with no buffer gives the size,
// with a buffer it fills it. A value that grew in between (ERANGE) is asked
// for again.
template <typename Get>
std::string SizedValue(Get get) {
    std::string value;
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) {
            ThrowLastError();
        }
        // Asked with no room, `get` gives the size again, not what it filled.
        if (size == 0) {
            return value;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) {
            ThrowLastError();
        }
    }
}

// The extended attributes of a file, access control lists and security labels
// among them, by name. A file system without them gives none; one that will
// not show them fails.
std::map<std::string, std::string> ExtendedAttributes(int fd) {
    std::map<std::string, std::string> attributes;
    std::string names;
    try {
        names = SizedValue([fd](char* buffer, std::size_t size) { return flistxattr(fd, buffer, size); });
    } catch (const IoError& error) {
        if (HasNoAttributes(error.Code())) {
            return attributes;
        }
        throw;
    }
    for (std::size_t pos = 0; pos < names.size();) {
        const std::string name(names.c_str() + pos);
        pos += name.size() + 1;
        attributes.emplace(name, SizedValue([fd, &name](char* buffer, std::size_t size) {
                               return fgetxattr(fd, name.c_str(), buffer, size);
                           }));
    }
    return attributes;
}

// A file whose attributes cannot be read is taken to have some that the
// other lacks, so that it is written in place rather than replaced.
bool SameExtendedAttributes(int a, int b) {
    try {
        return ExtendedAttributes(a) == ExtendedAttributes(b);
    } catch (const IoError&) {
        return false;
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
           a.st_gid == b.st_gid;
}

// A new file beside the target under a name that no other file has, so that
// two instances saving at the same time never write into the same file. It is
// removed again unless it has taken the target's place.
class NewFile {
public:
    explicit NewFile(const std::string& target) {
        for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
            path_ = target + std::string(kTempMarker) + RandomSuffix();
            fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
            if (fd_ >= 0) {
                return;
            }
            if (errno != EEXIST) {
                ThrowLastError();
            }
        }
        throw IoError(EEXIST);
    }
    ~NewFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (!placed_) {
            unlink(path_.c_str());
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int Get() const { return fd_; }

    // Gives it the old file's owner and group and then its mode, each only
    // where it differs, since many file systems refuse to set them at all.
    // Only a privileged process may give a file away; anyone else can still
    // keep the group, of which they must be a member. False when not even
    // that works, or when the file system refuses the mode.
    bool TakeOwnerAndMode(const struct stat& old) {
        struct stat mine {};
        if (fstat(fd_, &mine) != 0) {
            ThrowLastError();
        }
        const bool kept = (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) ||
                          Worked(fchown(fd_, old.st_uid, old.st_gid)) || mine.st_gid == old.st_gid ||
                          Worked(fchown(fd_, static_cast<uid_t>(-1), old.st_gid));
        if (!kept) {
            return false;
        }
        const mode_t mode = old.st_mode & kPermissionBits;
        return (mine.st_mode & kPermissionBits) == mode || Worked(fchmod(fd_, mode));
    }

    void WriteAndClose(std::span<const std::string_view> pieces) {
        WriteAll(fd_, pieces);
        if (fsync(fd_) != 0) {
            ThrowLastError();
        }
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) {
            ThrowLastError();
        }
    }

    // Puts the file in the target's place. False when the rename was refused
    // for want of rights.
    bool Replace(const std::string& target) {
        if (rename(path_.c_str(), target.c_str()) != 0) {
            if (IsAccessDenied(errno)) {
                return false;
            }
            ThrowLastError();
        }
        placed_ = true;
        return true;
    }

    // Puts the file where there is none yet. False when a file is there: a hard
    // link is never made over an existing name, so nothing is ever replaced.
    bool PlaceWhereNothingIs(const std::string& target) {
        if (link(path_.c_str(), target.c_str()) == 0) {
            unlink(path_.c_str());
            placed_ = true;
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
        // Some file systems have no hard links; there only a look first is left.
        struct stat info {};
        if (lstat(target.c_str(), &info) == 0) {
            return false;
        }
        if (errno != ENOENT) {
            ThrowLastError();
        }
        if (rename(path_.c_str(), target.c_str()) != 0) {
            ThrowLastError();
        }
        placed_ = true;
        return true;
    }

private:
    // Whether a call that sets the owner or the mode worked. A refusal of the
    // file system (an id that it cannot store gives EINVAL) is false, any
    // other failure is the save's.
    static bool Worked(int result) {
        if (result == 0) {
            return true;
        }
        if (!IsRefusal(errno) && errno != EINVAL) {
            ThrowLastError();
        }
        return false;
    }

    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

// Writes over the target through `fd`, which was opened without emptying it.
// Room for the new content is claimed first, so that a full disk fails before
// any byte has changed; the old content's tail is cut off last. A device or a
// FIFO is only written to.
void WriteInPlace(int fd, bool regular, std::span<const std::string_view> pieces) {
    const off_t size = TotalSize(pieces);
    if (regular && size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        ThrowLastError();
    }
    WriteAll(fd, pieces);
    if (regular && ftruncate(fd, size) != 0) {
        ThrowLastError();
    }
    // Devices, FIFOs and sockets cannot be flushed, and say so with EINVAL or EROFS.
    if (fsync(fd) != 0 && (regular || (errno != EINVAL && errno != EROFS))) {
        ThrowLastError();
    }
}

// A process killed in the middle of a save leaves its new file behind. Once a
// save has succeeded, such files of ours that are too old to belong to a save
// still running are removed; nothing else in the directory is touched.
void RemoveLeftovers(const std::string& target) noexcept {
    DIR* directory = opendir(DirectoryOf(target).c_str());
    if (directory == nullptr) {
        return;
    }
    const std::string prefix = NameOf(target) + std::string(kTempMarker);
    const std::time_t oldest_kept = std::time(nullptr) - kLeftoverAgeSeconds;
    const uid_t me = geteuid();
    while (const dirent* entry = readdir(directory)) {
        if (!IsTempName(entry->d_name, prefix)) {
            continue;
        }
        struct stat info {};
        if (fstatat(dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == me && info.st_mtime < oldest_kept) {
            unlinkat(dirfd(directory), entry->d_name, 0);
        }
    }
    closedir(directory);
}

// Creates the file where there is none yet. False when one appeared meanwhile.
bool CreateWhereNothingIs(const std::string& target, std::span<const std::string_view> pieces) {
    NewFile file(target);
    file.WriteAndClose(pieces);
    if (!file.PlaceWhereNothingIs(target)) {
        return false;
    }
    FlushDirectory(DirectoryOf(target));
    RemoveLeftovers(target);
    return true;
}

// Replaces the regular file `target`, open as `existing` and as `before`
// describes it, by a new file. False when that cannot be done without losing
// what a write in place would keep: the right to replace it, its owner and
// group, or its extended attributes.
bool ReplaceRegularFile(const std::string& target, int existing, const struct stat& before,
                        std::span<const std::string_view> pieces) {
    std::optional<NewFile> file;
    try {
        file.emplace(target);
    } catch (const IoError& error) {
        if (IsAccessDenied(error.Code())) {
            return false;
        }
        throw;
    }
    if (!file->TakeOwnerAndMode(before) || !SameExtendedAttributes(existing, file->Get())) {
        return false;
    }
    file->WriteAndClose(pieces);
    // Whoever changed the file's rights or put another file in its place
    // meanwhile has the last word: the replace must not undo that.
    struct stat now {};
    if (lstat(target.c_str(), &now) != 0 || !SameFile(now, before)) {
        throw IoError(EACCES);
    }
    if (!file->Replace(target)) {
        return false;
    }
    FlushDirectory(DirectoryOf(target));
    return true;
}

}  // namespace

bool ReplaceFileSafely(const std::string& target_path, std::span<const std::string_view> pieces,
                       ExistingFile existing_file) {
    const SignalsHeldBack held_back;
    // Before anything is opened, so that a link whose file is missing still
    // tells where the file is made, and the file opened is the one replaced.
    const std::string target = ResolveLinks(target_path);

    if (existing_file == ExistingFile::kKeep) {
        struct stat info {};
        if (lstat(target.c_str(), &info) == 0) {
            return false;
        }
        if (errno != ENOENT) {
            ThrowLastError();
        }
        return CreateWhereNothingIs(target, pieces);
    }

    // Opening the target for writing fails, as a write in place would, when it
    // may not be written, although the replace itself would only need the
    // directory's rights. It does not wait for a FIFO's reader. (Windows looks
    // at the read-only attribute first, which Wine lets root write through.)
    ScopedFile existing(open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!existing.Valid()) {
        if (errno != ENOENT) {
            ThrowLastError();
        }
        // A file that appeared meanwhile is somebody else's to keep.
        if (!CreateWhereNothingIs(target, pieces)) {
            throw IoError(EACCES);
        }
        return true;
    }

    struct stat before {};
    if (fstat(existing.Get(), &before) != 0) {
        ThrowLastError();
    }
    // Only a regular file is ever replaced: a device, a FIFO or a socket keeps
    // its place and is written to, whatever that does.
    const bool regular = S_ISREG(before.st_mode);
    if (!regular || !ReplaceRegularFile(target, existing.Get(), before, pieces)) {
        WriteInPlace(existing.Get(), regular, pieces);
    }
    existing.Close();
    if (regular) {
        RemoveLeftovers(target);
    }
    return true;
}

}  // namespace rtl::os
