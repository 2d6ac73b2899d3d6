#include "platform/rtl/TextFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>

#include "platform/rtl/IoError.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::test::ReadBytes;
using tovrel::test::ScratchDirectory;
using tovrel::test::WriteBytes;

constexpr const char* kFileName = "out.dat";

void WriteLines(const std::string& path, std::initializer_list<std::string_view> lines) {
    rtl::WriteTextFile(path, std::span(lines.begin(), lines.size()));
}

class WriteTextFileTest : public ::testing::Test {
protected:
    ScratchDirectory scratch_;
};

TEST_F(WriteTextFileTest, WritesTheLinesWithCrLfAndNothingElse) {
    WriteLines(kFileName, {"42", "15.12.2026", "", "\xE4\xFF"});
    EXPECT_EQ(ReadBytes(kFileName), "42\r\n15.12.2026\r\n\r\n\xE4\xFF\r\n");
    EXPECT_EQ(scratch_.Names(), std::set<std::string>{kFileName});
}

TEST_F(WriteTextFileTest, ReplacesLongerContentWhole) {
    WriteBytes(kFileName, std::string(100000, 'x'));
    WriteLines(kFileName, {"1"});
    EXPECT_EQ(ReadBytes(kFileName), "1\r\n");
}

TEST_F(WriteTextFileTest, ReplacedFileKeepsItsPermissionBits) {
    WriteBytes(kFileName, "old\r\n");
    ASSERT_EQ(chmod(kFileName, 0640), 0);
    WriteLines(kFileName, {"new"});
    struct stat info {};
    ASSERT_EQ(stat(kFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(WriteTextFileTest, NewFileGetsTheUmaskRights) {
    const mode_t previous = umask(022);
    WriteLines(kFileName, {"new"});
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(kFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(WriteTextFileTest, SymbolicLinkStaysAndItsFileIsReplaced) {
    std::filesystem::create_directory("real");
    WriteBytes("real/target.dat", "old\r\n");
    std::filesystem::create_symlink("real/target.dat", kFileName);
    WriteLines(kFileName, {"new"});
    EXPECT_TRUE(std::filesystem::is_symlink(kFileName));
    EXPECT_EQ(ReadBytes("real/target.dat"), "new\r\n");
    EXPECT_EQ(std::filesystem::directory_iterator("real")->path().filename(), "target.dat");
}

TEST_F(WriteTextFileTest, DanglingSymbolicLinkCreatesItsFile) {
    std::filesystem::create_symlink("target.dat", kFileName);
    WriteLines(kFileName, {"new"});
    EXPECT_TRUE(std::filesystem::is_symlink(kFileName));
    EXPECT_EQ(ReadBytes("target.dat"), "new\r\n");
}

TEST_F(WriteTextFileTest, FailureLeavesNothingBehindAndALaterWriteSucceeds) {
    // A directory in the file's place fails on every user, root included.
    std::filesystem::create_directory(kFileName);
    try {
        WriteLines(kFileName, {"new"});
        FAIL() << "replaced a directory";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), EISDIR);
        EXPECT_EQ(error.what(), "I/O error " + std::to_string(EISDIR));
    }
    EXPECT_EQ(scratch_.Names(), std::set<std::string>{kFileName});
    std::filesystem::remove(kFileName);
    WriteLines(kFileName, {"new"});
    EXPECT_EQ(ReadBytes(kFileName), "new\r\n");
}

TEST_F(WriteTextFileTest, MissingDirectoryIsFileNotFound) {
    try {
        WriteLines("no-such-dir/out.dat", {"new"});
        FAIL() << "wrote into a missing directory";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), ENOENT);
        EXPECT_STREQ(error.what(), "File not found");
    }
}

}  // namespace
