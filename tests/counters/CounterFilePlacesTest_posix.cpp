// The counter file where users really keep it: in directories and shared
// places they may not change, as something other than a regular file, with
// rights and attributes of its own, changed or interrupted during a save. A
// run (start, then the close timer's save) goes as a plain write in place
// would, or better; it never hangs and never replaces what it should not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include "counters/CounterFile.h"
#include "tests/counters/SaveHelperRun_posix.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::kCounterFileName;
using tovrel::test::HelperResult;
using tovrel::test::Identity;
using tovrel::test::kExecFailedExitCode;
using tovrel::test::ReadBytes;
using tovrel::test::RunHelper;
using tovrel::test::ScratchDirectory;
using tovrel::test::TraceHelper;
using tovrel::test::WriteBytes;

// Users and groups by number; no accounts are needed for them.
constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;
constexpr uid_t kAlice = 4101;
constexpr uid_t kBob = 4102;
constexpr gid_t kNoGroup = 65534;
constexpr gid_t kShared = 4201;
constexpr gid_t kAlicesGroup = 4202;
constexpr gid_t kBobsGroup = 4203;

constexpr const char* kToday = "15.12.2026";
const std::string kOldBytes = "41\r\n14.12.2026\r\n7\r\n";
const std::string kNewBytes = "42\r\n15.12.2026\r\n8\r\n";
const std::string kEmptyDaysError = "start: '' is not a valid integer value\n";
constexpr mode_t kAbsent = 0;

const Identity kAsRoot{kRoot, kRoot, {}};
const Identity kAsNobody{kNobody, kNoGroup, {}};
const Identity kAsBob{kBob, kBobsGroup, {kShared}};
const Identity kAsAlice{kAlice, kAlicesGroup, {kShared}};

// What a file is after a run: its type, owner, group and rights, and for a
// regular file its bytes.
struct FileState {
    mode_t type = kAbsent;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::optional<std::string> bytes;

    bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& state, std::ostream* out) {
    *out << std::oct << "type 0" << state.type << ", mode 0" << state.mode << std::dec << ", owner " << state.owner
         << ", group " << state.group;
    if (state.bytes) {
        *out << ", bytes '" << *state.bytes << "'";
    }
}

FileState StateOf(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        return {};
    }
    FileState state{info.st_mode & S_IFMT, info.st_uid, info.st_gid, info.st_mode & 07777, std::nullopt};
    if (S_ISREG(info.st_mode)) {
        state.bytes = ReadBytes(path);
    }
    return state;
}

FileState Regular(uid_t owner, gid_t group, mode_t mode, const std::string& bytes) {
    return {S_IFREG, owner, group, mode, bytes};
}

// Each of these gives a reason to skip when the system cannot set the case up.
// The steps of a braced list run in order; the first reason counts.
std::string Steps(std::initializer_list<std::string> reasons) {
    for (const std::string& reason : reasons) {
        if (!reason.empty()) {
            return reason;
        }
    }
    return "";
}

std::string MakeCounterFile(uid_t owner, gid_t group, mode_t mode) {
    WriteBytes(kCounterFileName, kOldBytes);
    if (chown(kCounterFileName, owner, group) != 0 || chmod(kCounterFileName, mode) != 0) {
        return std::string("cannot set up the counter file: ") + std::strerror(errno);
    }
    return "";
}

std::string SetDirectory(uid_t owner, gid_t group, mode_t mode) {
    if (chown(".", owner, group) != 0 || chmod(".", mode) != 0) {
        return std::string("cannot set up the directory: ") + std::strerror(errno);
    }
    return "";
}

std::string SetAttribute(const char* name, const std::string& value) {
    if (setxattr(kCounterFileName, name, value.data(), value.size(), 0) != 0) {
        return std::string("this file system takes no ") + name + ": " + std::strerror(errno);
    }
    return "";
}

// An access control list as the kernel stores it: a version, then entries of
// tag, rights and id, little-endian, sorted by tag.
std::string AccessControlList(uid_t user, mode_t user_rights) {
    constexpr std::uint32_t kVersion = 2;
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    const struct {
        std::uint16_t tag;
        std::uint16_t rights;
        std::uint32_t id;
    } entries[] = {
        {0x01, 6, kNoId},                                       // the owner
        {0x02, static_cast<std::uint16_t>(user_rights), user},  // the named user
        {0x04, 4, kNoId},                                       // the owning group
        {0x10, 6, kNoId},                                       // the mask
        {0x20, 4, kNoId},                                       // others
    };
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(kVersion, 4);
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.rights, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// The kernel's null and zero devices, by number.
const dev_t kNullDevice = makedev(1, 3);
const dev_t kZeroDevice = makedev(1, 5);
const FileState kDeviceState{S_IFCHR, kRoot, kRoot, 0666, std::nullopt};

std::string MakeDevice(const char* name, dev_t device) {
    if (mknod(name, S_IFCHR | 0666, device) != 0 || chmod(name, 0666) != 0) {
        return std::string("cannot make a device node here: ") + std::strerror(errno);
    }
    // A file system mounted without devices refuses to open them.
    const int fd = open(name, O_RDONLY);
    if (fd < 0) {
        return std::string("cannot open a device node here: ") + std::strerror(errno);
    }
    close(fd);
    return "";
}

std::string LinkToDevice(const char* name, dev_t device) {
    return Steps({MakeDevice(name, device), symlink(name, kCounterFileName) == 0 ? "" : "cannot make a link"});
}

std::string MakeSocket() {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, kCounterFileName);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return bound && chmod(kCounterFileName, 0666) == 0 ? "" : "cannot make a socket";
}

struct PlaceCase {
    const char* name;
    std::function<std::string()> prepare;  // as root, in the scratch directory
    Identity saver;
    std::string output;     // a failed start's and a failed save's report, as the helper prints them
    int exit_code;          // 0: the save worked, and so the close timer ends the program
    const char* looked_at;  // the counter file, or the file that its symbolic link points to
    FileState after;
    const char* kept_attribute;  // an extended attribute that must still be on the file
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class CounterFileIn : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CounterFileIn, RunGoesAsAPlainWriteWould) {
    const PlaceCase& c = GetParam();
    if (geteuid() != 0) {
        GTEST_SKIP() << "handing files to other users needs root";
    }
    ScratchDirectory scratch;
    const std::string cannot = c.prepare();
    if (!cannot.empty()) {
        GTEST_SKIP() << cannot;
    }
    const HelperResult run = RunHelper({"run", kToday}, c.saver);
    if (run.exit_code == kExecFailedExitCode) {
        GTEST_SKIP() << "cannot start the helper through setpriv (is util-linux installed?)";
    }
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, c.exit_code) << "ended by signal " << run.signal;
    EXPECT_EQ(StateOf(c.looked_at), c.after);
    if (std::string_view(c.looked_at) != kCounterFileName) {
        EXPECT_TRUE(std::filesystem::is_symlink(kCounterFileName));
    }
    if (c.kept_attribute != nullptr) {
        EXPECT_GE(getxattr(c.looked_at, c.kept_attribute, nullptr, 0), 0) << c.kept_attribute << " is gone";
    }
    std::set<std::string> names_left;
    if (c.after.type != kAbsent) {
        names_left = {kCounterFileName, c.looked_at};
    }
    EXPECT_EQ(scratch.Names(), names_left);
    chmod(".", 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Places, CounterFileIn,
    ::testing::Values(
        // A directory that the user may not write: the file is written in place.
        PlaceCase{"ReadOnlyDirectory",
                  [] {
                      return Steps({MakeCounterFile(kRoot, kRoot, 0666), SetDirectory(kRoot, kRoot, 0555)});
                  },
                  kAsNobody, "", 0, kCounterFileName, Regular(kRoot, kRoot, 0666, kNewBytes), nullptr},
        // Missing, it cannot be written in place either.
        PlaceCase{"MissingFileInReadOnlyDirectory", [] { return SetDirectory(kRoot, kRoot, 0555); }, kAsNobody,
                  "start: File not found\nsave: 13 File access denied\n", 1, kCounterFileName, FileState{}, nullptr},
        // Another user's file in a shared sticky directory. Nobody can keep
        // neither its owner nor its group; Bob keeps the group, but may not
        // rename over Alice's file.
        PlaceCase{"StickyDirectoryOwnerAndGroupNotKept",
                  [] {
                      return Steps({MakeCounterFile(kAlice, kAlicesGroup, 0666), SetDirectory(kRoot, kRoot, 01777)});
                  },
                  kAsNobody, "", 0, kCounterFileName, Regular(kAlice, kAlicesGroup, 0666, kNewBytes), nullptr},
        PlaceCase{"StickyDirectoryRenameRefused",
                  [] {
                      return Steps({MakeCounterFile(kAlice, kShared, 0664), SetDirectory(kRoot, kRoot, 01777)});
                  },
                  kAsBob, "", 0, kCounterFileName, Regular(kAlice, kShared, 0664, kNewBytes), nullptr},
        // Shared through a group: the file stays the group's.
        PlaceCase{"GroupSharedDirectory",
                  [] {
                      return Steps({MakeCounterFile(kAlice, kShared, 0664), SetDirectory(kRoot, kShared, 0775)});
                  },
                  kAsBob, "", 0, kCounterFileName, Regular(kBob, kShared, 0664, kNewBytes), nullptr},
        // What a new file would not carry keeps the file where it is.
        PlaceCase{"ExtendedAttribute",
                  [] {
                      return Steps({MakeCounterFile(kRoot, kRoot, 0644), SetAttribute("user.tovrel-test", "kept")});
                  },
                  kAsRoot, "", 0, kCounterFileName, Regular(kRoot, kRoot, 0644, kNewBytes), "user.tovrel-test"},
        PlaceCase{"AccessControlList",
                  [] {
                      return Steps({MakeCounterFile(kRoot, kRoot, 0664),
                                    SetAttribute("system.posix_acl_access", AccessControlList(kAlice, 6))});
                  },
                  kAsRoot, "", 0, kCounterFileName, Regular(kRoot, kRoot, 0664, kNewBytes), "system.posix_acl_access"},
        // Not a regular file: read without waiting and written to, never replaced.
        // Not a regular file: read without waiting and written to, never
        // replaced. The devices are nodes of their own, so that a fault can
        // never harm the system's /dev/null.
        PlaceCase{"LinkToTheNullDevice", [] { return LinkToDevice("null", kNullDevice); }, kAsRoot, kEmptyDaysError, 0,
                  "null", kDeviceState, nullptr},
        PlaceCase{"LinkToTheZeroDevice", [] { return LinkToDevice("zero", kZeroDevice); }, kAsRoot, kEmptyDaysError, 0,
                  "zero", kDeviceState, nullptr},
        PlaceCase{"DeviceNode", [] { return MakeDevice(kCounterFileName, kNullDevice); }, kAsRoot, kEmptyDaysError, 0,
                  kCounterFileName, kDeviceState, nullptr},
        // A FIFO without a reader cannot be written, and says so.
        PlaceCase{
            "FifoWithoutWriterOrReader",
            [] { return mkfifo(kCounterFileName, 0666) == 0 && chmod(kCounterFileName, 0666) == 0 ? "" : "no FIFO"; },
            kAsRoot, kEmptyDaysError + "save: 6 I/O error 6\n", 1, kCounterFileName,
            FileState{S_IFIFO, kRoot, kRoot, 0666, std::nullopt}, nullptr},
        // A socket cannot even be opened, and so is never saved over.
        PlaceCase{"Socket", MakeSocket, kAsRoot, "start: I/O error 6\n", 0, kCounterFileName,
                  FileState{S_IFSOCK, kRoot, kRoot, 0666, std::nullopt}, nullptr},
        // A file that is there but could not be read keeps its counts.
        PlaceCase{"UnreadableFile",
                  [] {
                      return Steps({MakeCounterFile(kNobody, kNoGroup, 0200), SetDirectory(kRoot, kRoot, 0777)});
                  },
                  kAsNobody, "start: File access denied\n", 0, kCounterFileName,
                  Regular(kNobody, kNoGroup, 0200, kOldBytes), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Alice and Bob share a directory through their group and take turns: each
// save leaves the file the group's, so that the other can save next.
TEST(SharedThroughAGroup, EachMemberCanSaveAfterTheOther) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "handing files to other users needs root";
    }
    ScratchDirectory scratch;
    ASSERT_EQ(Steps({MakeCounterFile(kAlice, kShared, 0664), SetDirectory(kRoot, kShared, 0775)}), "");
    const struct {
        const Identity& saver;
        const char* loadings;
    } turns[] = {{kAsBob, "42"}, {kAsAlice, "43"}, {kAsBob, "44"}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.loadings);
        const HelperResult saved = RunHelper({"save", turn.loadings, kToday, "8"}, turn.saver);
        EXPECT_EQ(saved.exit_code, 0) << saved.output;
        EXPECT_EQ(StateOf(kCounterFileName),
                  Regular(turn.saver.uid, kShared, 0664, std::string(turn.loadings) + "\r\n15.12.2026\r\n8\r\n"));
    }
    EXPECT_EQ(scratch.Names(), std::set<std::string>{kCounterFileName});
}

// --- Between the check and the replace -----------------------------------------

// The helper is stopped as it flushes its new file, after the target was
// checked and before it is replaced; the change made there must win.
struct ChangeCase {
    const char* name;
    std::function<void()> change;
    FileState after;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class ChangedDuringTheSave : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedDuringTheSave, IsAccessDeniedAndTheChangeStays) {
    ScratchDirectory scratch;
    WriteBytes(kCounterFileName, kOldBytes);
    ASSERT_EQ(chmod(kCounterFileName, 0644), 0);
    const std::optional<HelperResult> save =
        TraceHelper({"save", "42", kToday, "8"}, SYS_fsync, [&](pid_t) { GetParam().change(); });
    if (!save) {
        GTEST_SKIP() << "cannot trace the helper with ptrace";
    }
    EXPECT_EQ(save->exit_code, 1);
    EXPECT_EQ(save->output, "13 File access denied\n");
    EXPECT_EQ(StateOf(kCounterFileName), GetParam().after);
    EXPECT_EQ(scratch.Names(),
              GetParam().after.type == kAbsent ? std::set<std::string>{} : std::set<std::string>{kCounterFileName});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedDuringTheSave,
    ::testing::Values(ChangeCase{"MadeReadOnly", [] { chmod(kCounterFileName, 0444); },
                                 Regular(geteuid(), getegid(), 0444, kOldBytes)},
                      ChangeCase{"GivenToAnotherGroup", [] { EXPECT_EQ(chown(kCounterFileName, -1, kShared), 0); },
                                 Regular(geteuid(), kShared, 0644, kOldBytes)},
                      ChangeCase{"ReplacedByAnotherFile",
                                 [] {
                                     WriteBytes("other", "other\r\n");
                                     chmod("other", 0644);
                                     std::filesystem::rename("other", kCounterFileName);
                                 },
                                 Regular(geteuid(), getegid(), 0644, "other\r\n")},
                      ChangeCase{"Removed", [] { std::filesystem::remove(kCounterFileName); }, FileState{}}),
    [](const auto& info) { return std::string(info.param.name); });

// The link is followed once, before the file is opened: pointed elsewhere while
// the save runs, the file that it led to is saved and the other is left alone,
// as a plain write through the link would have done.
TEST(LinkChangedDuringTheSave, TheFileItLedToIsSavedAndTheOtherIsLeftAlone) {
    ScratchDirectory scratch;
    WriteBytes("first.dat", kOldBytes);
    WriteBytes("second.dat", "second\r\n");
    ASSERT_EQ(symlink("first.dat", kCounterFileName), 0);
    const std::optional<HelperResult> save = TraceHelper({"save", "42", kToday, "8"}, SYS_fsync, [](pid_t) {
        std::filesystem::create_symlink("second.dat", "repointed");
        std::filesystem::rename("repointed", kCounterFileName);
    });
    if (!save) {
        GTEST_SKIP() << "cannot trace the helper with ptrace";
    }
    EXPECT_EQ(save->exit_code, 0) << save->output;
    EXPECT_EQ(ReadBytes("first.dat"), kNewBytes);
    EXPECT_EQ(ReadBytes("second.dat"), "second\r\n");
    EXPECT_EQ(std::filesystem::read_symlink(kCounterFileName), "second.dat");
    EXPECT_EQ(scratch.Names(), (std::set<std::string>{kCounterFileName, "first.dat", "second.dat"}));
}

// --- A signal during the save ----------------------------------------------------

class SignalDuringTheSave : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringTheSave, EndsTheProgramOnceTheFileIsWholeAndTheNewFileGone) {
    ScratchDirectory scratch;
    WriteBytes(kCounterFileName, kOldBytes);
    const int signal = GetParam();
    const std::optional<HelperResult> save =
        TraceHelper({"save", "42", kToday, "8"}, SYS_fsync, [signal](pid_t helper) { kill(helper, signal); });
    if (!save) {
        GTEST_SKIP() << "cannot trace the helper with ptrace";
    }
    EXPECT_EQ(save->signal, signal);
    EXPECT_EQ(ReadBytes(kCounterFileName), kNewBytes);
    EXPECT_EQ(scratch.Names(), std::set<std::string>{kCounterFileName});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheSave, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A FIFO's reader that goes away while the helper writes to it: the write
// fails, and the program is not ended by the SIGPIPE that comes with it.
TEST(FifoReaderGone, FailsTheSaveAndTheProgramGoesOn) {
    ScratchDirectory scratch;
    ASSERT_EQ(mkfifo(kCounterFileName, 0600), 0);
    int reader = open(kCounterFileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::optional<HelperResult> save = TraceHelper({"save", "42", kToday, "8"}, SYS_writev, [&](pid_t) {
        close(reader);
        reader = -1;
    });
    if (!save) {
        GTEST_SKIP() << "cannot trace the helper with ptrace";
    }
    EXPECT_EQ(save->signal, 0);
    EXPECT_EQ(save->exit_code, 1);
    EXPECT_EQ(save->output, std::to_string(EPIPE) + " I/O error " + std::to_string(EPIPE) + "\n");
    EXPECT_EQ(reader, -1) << "the helper never wrote";
}

// --- Leftovers of saves that were killed ---------------------------------------------

TEST(LeftoverNewFiles, OnlyOurOwnOldOnesGoWithTheNextSave) {
    ScratchDirectory scratch;
    WriteBytes(kCounterFileName, kOldBytes);
    const auto age = [](const char* name) {
        const timespec an_hour_ago{time(nullptr) - 3600, 0};
        const timespec times[2] = {an_hour_ago, an_hour_ago};
        ASSERT_EQ(utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    const auto make = [&age](const char* name, bool old) {
        WriteBytes(name, "42\r\n");
        if (old) {
            age(name);
        }
    };
    make("resetw.dat.tovrel-Ab3xZ9", true);
    make("resetw.dat.tovrel-Q7pLm2", true);
    std::set<std::string> kept = {kCounterFileName};
    const auto keep = [&kept](const char* name) { kept.insert(name); };
    // Perhaps another instance's save, still running.
    make("resetw.dat.tovrel-Young1", false);
    keep("resetw.dat.tovrel-Young1");
    // Names that we do not make: the user's, and another file's.
    for (const char* name : {"resetw.dat.tovrel-Long777", "resetw.dat.backup", "other.dat.tovrel-Ab3xZ9"}) {
        make(name, true);
        keep(name);
    }
    std::filesystem::create_directory("resetw.dat.tovrel-DirAbc");
    age("resetw.dat.tovrel-DirAbc");
    keep("resetw.dat.tovrel-DirAbc");
    std::filesystem::create_symlink("resetw.dat.backup", "resetw.dat.tovrel-LinkAb");
    age("resetw.dat.tovrel-LinkAb");
    keep("resetw.dat.tovrel-LinkAb");
    if (geteuid() == 0) {
        make("resetw.dat.tovrel-Theirs", true);
        ASSERT_EQ(chown("resetw.dat.tovrel-Theirs", kAlice, kAlicesGroup), 0);
        keep("resetw.dat.tovrel-Theirs");
    }

    tovrel::WriteCounterFile("42", kToday, "8");
    EXPECT_EQ(ReadBytes(kCounterFileName), kNewBytes);
    EXPECT_EQ(scratch.Names(), kept);
}

}  // namespace
