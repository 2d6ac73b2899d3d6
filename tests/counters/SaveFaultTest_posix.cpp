// Faults during a save: a full disk, rights that forbid the write, a file
// system that refuses a file's mode, owner or attributes, and a process
// killed part-way. Each must leave the counter file exactly old or exactly new.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "counters/CounterFile.h"
#include "platform/rtl/IoError.h"
#include "tests/counters/SaveHelperRun_posix.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::kCounterFileName;
using tovrel::test::FailSystemCall;
using tovrel::test::HelperResult;
using tovrel::test::Identity;
using tovrel::test::kExecFailedExitCode;
using tovrel::test::kSaveHelper;
using tovrel::test::kTraceRefusedExitCode;
using tovrel::test::ReadBytes;
using tovrel::test::RunHelper;
using tovrel::test::ScratchDirectory;

constexpr const char* kDiskOptions = "size=64k";
constexpr std::size_t kFillChunk = 4096;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr uid_t kAlice = 4101;
constexpr gid_t kAlicesGroup = 4202;
// A save makes about thirty system calls, each an entry and an exit stop; this
// covers the helper's first two saves whole, with room for a sanitizer's extra calls.
constexpr int kKillPoints = 140;

const std::string kOldBytes = "41\r\n14.12.2026\r\n7\r\n";

// The names in the current directory that are not the counter file itself.
std::vector<std::string> LeftoverNames(const ScratchDirectory& scratch, const std::string& keep = "") {
    std::vector<std::string> names;
    for (const std::string& name : scratch.Names()) {
        if (name != kCounterFileName && name != keep) {
            names.push_back(name);
        }
    }
    return names;
}

// --- Disk full -------------------------------------------------------------

// A small tmpfs of its own, in a private mount namespace so that nothing
// outside this process sees it.
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& where) : where_(where) {
        std::filesystem::create_directory(where_);
        if (unshare(CLONE_NEWNS) != 0) {
            error_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            return;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tovrel-test", where_.c_str(), "tmpfs", 0, kDiskOptions) != 0) {
            error_ = std::string("mount: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) {
            umount2(where_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& Error() const { return error_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
    std::string error_;
};

// Fills the disk, then frees `free_bytes` of it again.
void FillDisk(const char* filler, off_t free_bytes) {
    const int fd = open(filler, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(kFillChunk, 'x');
    off_t size = 0;
    ssize_t written = 0;
    while ((written = write(fd, chunk.data(), chunk.size())) > 0) {
        size += written;
    }
    EXPECT_EQ(errno, ENOSPC);
    ASSERT_EQ(ftruncate(fd, size > free_bytes ? size - free_bytes : 0), 0);
    close(fd);
}

struct DiskFullCase {
    const char* name;
    off_t free_bytes;
    std::size_t loadings_length;  // a long line runs out of space part-way through its write
    bool in_place;                // saved by nobody in a directory that only lets them write the file
};

void PrintTo(const DiskFullCase& c, std::ostream* out) { *out << c.name; }

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, KeepsTheOldFileAndNoTemporaryFile) {
    const DiskFullCase& c = GetParam();
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root; run the tests as root to cover a full disk";
    }
    ScratchDirectory scratch;
    SmallDisk disk(scratch.Path() / "disk");
    if (!disk.Error().empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs in a private mount namespace (" << disk.Error() << ")";
    }
    // The working directory must be entered again to see the new mount.
    std::filesystem::current_path(scratch.Path() / "disk");
    constexpr const char* kFiller = "filler";
    tovrel::WriteCounterFile("41", "14.12.2026", "7");
    FillDisk(kFiller, c.free_bytes);

    const std::string loadings(c.loadings_length, '4');
    const std::vector<std::string> save = {"save", loadings, "15.12.2026", "8"};
    if (c.in_place) {
        ASSERT_EQ(chmod(kCounterFileName, 0666), 0);
        ASSERT_EQ(chmod(".", 0555), 0);
    }
    const std::optional<Identity> saver = c.in_place ? std::optional(Identity{kNobody, kNoGroup, {}}) : std::nullopt;
    const HelperResult failed = RunHelper(save, saver);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.output, std::to_string(ENOSPC) + " I/O error " + std::to_string(ENOSPC) + "\n");
    EXPECT_EQ(ReadBytes(kCounterFileName), kOldBytes);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{kCounterFileName, kFiller}));

    std::filesystem::remove(kFiller);
    const HelperResult saved = RunHelper(save, saver);
    EXPECT_EQ(saved.exit_code, 0) << saved.output;
    EXPECT_EQ(ReadBytes(kCounterFileName), loadings + "\r\n15.12.2026\r\n8\r\n");
    ASSERT_EQ(chmod(".", 0755), 0);
    std::filesystem::current_path(scratch.Path());
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskFull,
                         ::testing::Values(DiskFullCase{"NoSpaceLeft", 0, 2, false},
                                           DiskFullCase{"SpaceRunsOutDuringTheWrite", 8192, 40000, false},
                                           DiskFullCase{"WrittenInPlace", 8192, 40000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Rights ----------------------------------------------------------------

TEST(NoRightToWrite, ReadOnlyFileFailsWithAccessDeniedAndIsKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "handing the file to nobody needs root";
    }
    ScratchDirectory scratch;
    tovrel::test::WriteBytes(kCounterFileName, kOldBytes);
    // Root may write anything, so the helper runs as nobody, who owns the
    // directory and the file: only the file's mode stands in the way.
    ASSERT_EQ(chown(scratch.Path().c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chown(kCounterFileName, kNobody, kNoGroup), 0);
    ASSERT_EQ(chmod(kCounterFileName, 0444), 0);
    const Identity nobody{kNobody, kNoGroup, {}};

    const HelperResult denied = RunHelper({"save", "42", "15.12.2026", "8"}, nobody);
    if (denied.exit_code == kExecFailedExitCode) {
        GTEST_SKIP() << "cannot start the save helper through setpriv (is util-linux installed?)";
    }
    EXPECT_EQ(denied.exit_code, 1);
    EXPECT_EQ(denied.output, std::to_string(EACCES) + " File access denied\n");
    EXPECT_EQ(ReadBytes(kCounterFileName), kOldBytes);
    EXPECT_EQ(LeftoverNames(scratch), std::vector<std::string>{});

    ASSERT_EQ(chmod(kCounterFileName, 0644), 0);
    const HelperResult saved = RunHelper({"save", "42", "15.12.2026", "8"}, nobody);
    EXPECT_EQ(saved.exit_code, 0) << saved.output;
    EXPECT_EQ(ReadBytes(kCounterFileName), "42\r\n15.12.2026\r\n8\r\n");
}

// --- A file system that refuses -------------------------------------------------

// FAT, MTP phones, cloud and archive mounts keep no mode, owner or extended
// attributes, or refuse to change them. Each step of giving the new file what
// the old one has is made to fail as such a file system fails it: a refusal
// has the file written in place, anything else fails the save and keeps it.
enum class Outcome { kInPlace, kReplaced, kFailed };

struct RefusalCase {
    const char* name;
    long syscall_number;
    int error;
    uid_t owner;  // the old file's, and its group is the owner's
    mode_t mode;
    Outcome outcome;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class FileSystemThatRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FileSystemThatRefuses, WritesInPlaceOrFailsOnlyForARealFault) {
    const RefusalCase& c = GetParam();
    if (c.owner != geteuid() && geteuid() != 0) {
        GTEST_SKIP() << "handing the file to another user needs root";
    }
    ScratchDirectory scratch;
    // The new file then gets 0644, unlike the old one unless the case wants it so.
    const mode_t previous_mask = umask(022);
    tovrel::test::WriteBytes(kCounterFileName, kOldBytes);
    const gid_t group = c.owner == kAlice ? kAlicesGroup : getegid();
    ASSERT_EQ(chown(kCounterFileName, c.owner, group), 0);
    ASSERT_EQ(chmod(kCounterFileName, c.mode), 0);
    struct stat before {};
    ASSERT_EQ(stat(kCounterFileName, &before), 0);

    const std::optional<HelperResult> save =
        FailSystemCall({"save", "42", "15.12.2026", "8"}, c.syscall_number, c.error);
    umask(previous_mask);
    if (!save) {
        GTEST_SKIP() << "cannot make a system call fail through ptrace here";
    }
    struct stat after {};
    ASSERT_EQ(stat(kCounterFileName, &after), 0);
    if (c.outcome == Outcome::kFailed) {
        EXPECT_EQ(save->exit_code, 1);
        EXPECT_EQ(save->output, std::to_string(c.error) + " " + rtl::IoErrorText(c.error) + "\n");
        EXPECT_EQ(ReadBytes(kCounterFileName), kOldBytes);
    } else {
        EXPECT_EQ(save->exit_code, 0) << save->output;
        EXPECT_EQ(ReadBytes(kCounterFileName), "42\r\n15.12.2026\r\n8\r\n");
        EXPECT_EQ(after.st_ino == before.st_ino, c.outcome == Outcome::kInPlace);
    }
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(LeftoverNames(scratch), std::vector<std::string>{});
}

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kOwnMode = 0600;
const uid_t kMe = geteuid();

// ENOTSUP and EOPNOTSUPP are one code on Linux.
INSTANTIATE_TEST_SUITE_P(
    Steps, FileSystemThatRefuses,
    ::testing::Values(RefusalCase{"ModeENOSYS", SYS_fchmod, ENOSYS, kMe, kOwnMode, Outcome::kInPlace},
                      RefusalCase{"ModeENOTSUP", SYS_fchmod, ENOTSUP, kMe, kOwnMode, Outcome::kInPlace},
                      RefusalCase{"ModeEPERM", SYS_fchmod, EPERM, kMe, kOwnMode, Outcome::kInPlace},
                      RefusalCase{"ModeEACCES", SYS_fchmod, EACCES, kMe, kOwnMode, Outcome::kInPlace},
                      RefusalCase{"ModeIoError", SYS_fchmod, EIO, kMe, kOwnMode, Outcome::kFailed},
                      // A mode that the new file has already is not set again.
                      RefusalCase{"ModeAlreadyThere", SYS_fchmod, EIO, kMe, kNewFileMode, Outcome::kReplaced},
                      RefusalCase{"OwnerENOSYS", SYS_fchown, ENOSYS, kAlice, kNewFileMode, Outcome::kInPlace},
                      RefusalCase{"OwnerENOTSUP", SYS_fchown, ENOTSUP, kAlice, kNewFileMode, Outcome::kInPlace},
                      RefusalCase{"OwnerEPERM", SYS_fchown, EPERM, kAlice, kNewFileMode, Outcome::kInPlace},
                      RefusalCase{"OwnerEACCES", SYS_fchown, EACCES, kAlice, kNewFileMode, Outcome::kInPlace},
                      RefusalCase{"OwnerIoError", SYS_fchown, EIO, kAlice, kNewFileMode, Outcome::kFailed},
                      RefusalCase{"OwnerAlreadyThere", SYS_fchown, EIO, kMe, kNewFileMode, Outcome::kReplaced},
                      // Without extended attributes there are none to lose; attributes that
                      // cannot be seen might be lost, so the file stays where it is.
                      RefusalCase{"AttributesENOSYS", SYS_flistxattr, ENOSYS, kMe, kNewFileMode, Outcome::kReplaced},
                      RefusalCase{"AttributesENOTSUP", SYS_flistxattr, ENOTSUP, kMe, kNewFileMode, Outcome::kReplaced},
                      RefusalCase{"AttributesEPERM", SYS_flistxattr, EPERM, kMe, kNewFileMode, Outcome::kInPlace},
                      RefusalCase{"AttributesEACCES", SYS_flistxattr, EACCES, kMe, kNewFileMode, Outcome::kInPlace},
                      RefusalCase{"AttributesIoError", SYS_flistxattr, EIO, kMe, kNewFileMode, Outcome::kInPlace}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Killed part-way ---------------------------------------------------------

// Starts the looping helper under ptrace and kills it at its `stop`-th system
// call stop (entries and exits both count) after it has begun to save. Gives
// false when the helper could not be traced.
bool KillHelperAtStop(int stop) {
    const pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(kTraceRefusedExitCode);
        }
        execl(kSaveHelper, kSaveHelper, "loop", static_cast<char*>(nullptr));
        _exit(kExecFailedExitCode);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) {
        return false;
    }
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    // Run freely up to the helper's own stop, just before its first save.
    ptrace(PTRACE_CONT, child, nullptr, nullptr);
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status) && WSTOPSIG(status) != SIGSTOP) {
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
    }
    if (!WIFSTOPPED(status)) {
        return false;
    }
    int seen = 0;
    ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        long pass_signal = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (++seen == stop) {
                kill(child, SIGKILL);
                ptrace(PTRACE_CONT, child, nullptr, nullptr);
                continue;
            }
        } else {
            pass_signal = WSTOPSIG(status);
        }
        ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(pass_signal));
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(KilledDuringSave, FileIsAlwaysWholeOldOrWholeNew) {
    ScratchDirectory scratch;
    const std::string record_a = "1\r\nloop-A\r\n1\r\n";
    const std::string record_b = "2\r\nloop-B\r\n2\r\n";
    tovrel::test::WriteBytes(kCounterFileName, record_a);
    bool saw_a = false;
    bool saw_b = false;
    bool saw_leftover = false;
    for (int stop = 1; stop <= kKillPoints; ++stop) {
        if (!KillHelperAtStop(stop)) {
            GTEST_SKIP() << "cannot trace the save helper with ptrace, so it cannot be killed at chosen points";
        }
        const std::optional<std::string> bytes = ReadBytes(kCounterFileName);
        ASSERT_TRUE(bytes == record_a || bytes == record_b)
            << "killed at stop " << stop << ": '" << bytes.value_or("<missing>") << "'";
        saw_a = saw_a || bytes == record_a;
        saw_b = saw_b || bytes == record_b;
        // A kill leaves at most the one unfinished new file behind.
        const std::vector<std::string> leftovers = LeftoverNames(scratch);
        ASSERT_LE(leftovers.size(), 1u) << "killed at stop " << stop;
        for (const std::string& name : leftovers) {
            EXPECT_EQ(name.rfind(std::string(kCounterFileName) + ".", 0), 0u) << name;
            saw_leftover = true;
            std::filesystem::remove(name);
        }
    }
    // The kills must have landed inside the saves, before and after the replace.
    EXPECT_TRUE(saw_a && saw_b);
    EXPECT_TRUE(saw_leftover);
}

}  // namespace
