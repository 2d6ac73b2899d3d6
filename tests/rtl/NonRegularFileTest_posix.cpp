// Text files that are not regular files: reading never waits and takes no
// more than a few kilobytes; writing goes to the file itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/rtl/TextFile.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::test::ScratchDirectory;

constexpr const char* kFileName = "special";
constexpr std::size_t kReadLimit = 4 * 1024;

// Opens a FIFO's other end without waiting for this one.
int OpenOtherEnd(int flags) { return open(kFileName, flags | O_NONBLOCK | O_CLOEXEC); }

TEST(SpecialFile, FifoWhoseWriterStaysGivesWhatWasWrittenWithoutWaiting) {
    ScratchDirectory scratch;
    ASSERT_EQ(mkfifo(kFileName, 0600), 0);
    // A reader must be open before a writer may open without waiting.
    const int first_reader = OpenOtherEnd(O_RDONLY);
    const int writer = OpenOtherEnd(O_WRONLY);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    constexpr std::string_view kBytes = "41\r\n14.12.2026\r\n";
    ASSERT_EQ(write(writer, kBytes.data(), kBytes.size()), static_cast<ssize_t>(kBytes.size()));
    rtl::TextReader reader(kFileName);
    EXPECT_EQ(reader.ReadLine(), "41");
    EXPECT_EQ(reader.ReadLine(), "14.12.2026");
    EXPECT_EQ(reader.ReadLine(), "");
    reader.Close();
    close(writer);
    close(first_reader);
}

TEST(SpecialFile, DeviceThatNeverEndsIsReadUpToTheLimit) {
    ScratchDirectory scratch;
    // A zero device of its own, so that nothing here can touch the system's.
    if (geteuid() != 0 || mknod(kFileName, S_IFCHR | 0600, makedev(1, 5)) != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    const int probe = open(kFileName, O_RDONLY);
    if (probe < 0) {
        GTEST_SKIP() << "this file system does not open device nodes";
    }
    close(probe);
    rtl::TextReader reader(kFileName);
    EXPECT_EQ(reader.ReadLine(), std::string(kReadLimit, '\0'));
    EXPECT_EQ(reader.ReadLine(), "");
}

TEST(SpecialFile, FifoIsWrittenToNotReplaced) {
    ScratchDirectory scratch;
    ASSERT_EQ(mkfifo(kFileName, 0600), 0);
    const int reader = OpenOtherEnd(O_RDONLY);
    ASSERT_GE(reader, 0);
    const std::string_view lines[] = {"42", "15.12.2026", "8"};
    EXPECT_TRUE(rtl::WriteTextFile(kFileName, lines));
    char buffer[64] = {};
    const ssize_t got = read(reader, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "42\r\n15.12.2026\r\n8\r\n");
    close(reader);
    struct stat info {};
    ASSERT_EQ(lstat(kFileName, &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
}

}  // namespace
