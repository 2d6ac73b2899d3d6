/*
 * Checks what WriteTextFile leaves on disk: the bytes, the permission bits, the symbolic links on
 * the way, and no stray files. Each test works in its own scratch directory, which is also the
 * working directory, so relative names land there and a listing shows anything left over. The
 * parameterised cases follow chains of links under both ExistingFile modes and compare the whole
 * tree with the expected names. The last tests make the write fail and check the error code and
 * what remains.
 */
#include "platform/rtl/TextFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "platform/rtl/IoError.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::test::ReadBytes;
using tovrel::test::ScratchDirectory;
using tovrel::test::WriteBytes;

constexpr const char* kFileName = "out.dat";

// The span points into the initializer list, which lives until the call is over. The result is
// dropped and the mode for existing files is left at its default, under which an existing file is
// replaced.
void WriteLines(const std::string& path, std::initializer_list<std::string_view> lines) {
    rtl::WriteTextFile(path, std::span(lines.begin(), lines.size()));
}

class WriteTextFileTest : public ::testing::Test {
protected:
    ScratchDirectory scratch_;
};

TEST_F(WriteTextFileTest, WritesTheLinesWithCrLfAndNothingElse) {
    // The empty line must come out as a bare CR LF, and the last line is not valid UTF-8, so it
    // shows that bytes pass through unchanged.
    WriteLines(kFileName, {"42", "15.12.2026", "", "\xE4\xFF"});
    EXPECT_EQ(ReadBytes(kFileName), "42\r\n15.12.2026\r\n\r\n\xE4\xFF\r\n");
    EXPECT_EQ(scratch_.Names(), std::set<std::string>{kFileName});
}

TEST_F(WriteTextFileTest, ReplacesLongerContentWhole) {
    // The old content is far longer than the three new bytes, so writing over its start without
    // shortening the file would leave a tail of x.
    WriteBytes(kFileName, std::string(100000, 'x'));
    WriteLines(kFileName, {"1"});
    EXPECT_EQ(ReadBytes(kFileName), "1\r\n");
}

TEST_F(WriteTextFileTest, ReplacedFileKeepsItsPermissionBits) {
    WriteBytes(kFileName, "old\r\n");
    // 0640 differs from the 0644 that the common umask of 022 gives a new file, so the bits cannot
    // be right by mere default.
    ASSERT_EQ(chmod(kFileName, 0640), 0);
    WriteLines(kFileName, {"new"});
    struct stat info {};
    ASSERT_EQ(stat(kFileName, &info), 0);
    // The mask drops the file type from st_mode and keeps the special bits beside the ordinary
    // rights.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(WriteTextFileTest, NewFileGetsTheUmaskRights) {
    // The umask belongs to the whole process, so it is fixed for the one call and restored before
    // an assertion can leave the test. A new file then gets 0666 without 022, which is 0644.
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
    // Renaming a new file onto the link's own name would turn the link into a regular file and
    // leave the old text in real/target.dat.
    EXPECT_TRUE(std::filesystem::is_symlink(kFileName));
    EXPECT_EQ(ReadBytes("real/target.dat"), "new\r\n");
    EXPECT_EQ(std::filesystem::directory_iterator("real")->path().filename(), "target.dat");
}

TEST_F(WriteTextFileTest, DanglingSymbolicLinkCreatesItsFile) {
    // A link may be made before its target exists, and the save must then create the target and
    // not replace the link.
    std::filesystem::create_symlink("target.dat", kFileName);
    WriteLines(kFileName, {"new"});
    EXPECT_TRUE(std::filesystem::is_symlink(kFileName));
    EXPECT_EQ(ReadBytes("target.dat"), "new\r\n");
}

// Chains of symbolic links: each link is read from its own folder, a loop
// fails as opening it would, and only the file at the chain's end is written.
struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::vector<std::pair<std::string, std::string>> links;  // name, where it points
    rtl::ExistingFile existing;
    int error;             // 0 when the save works
    bool written;          // what the save gives
    const char* new_file;  // the file that holds the new lines afterwards, or nullptr
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class SaveThroughLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SaveThroughLinks, LinksStayAndOnlyTheFileAtTheEndChanges) {
    const LinkCase& c = GetParam();
    ScratchDirectory scratch;
    std::filesystem::create_directory("a");
    std::filesystem::create_directory("b");
    // Collects each path that should exist after the save. Being a set, it takes a new_file that
    // is also among the files only once.
    std::set<std::string> names = {"a", "b"};
    for (const auto& [name, bytes] : c.files) {
        WriteBytes(name, bytes);
        names.insert(name);
    }
    for (const auto& [name, points_to] : c.links) {
        std::filesystem::create_symlink(points_to, name);
        names.insert(name);
    }
    if (c.new_file != nullptr) {
        names.insert(c.new_file);
    }
    const std::string_view lines[] = {"new"};
    int error = 0;
    bool written = false;
    // The outcome goes into two variables so that the same checks serve success and failure; when
    // the call throws, written stays false.
    try {
        written = rtl::WriteTextFile(kFileName, lines, c.existing);
    } catch (const rtl::IoError& failure) {
        error = failure.Code();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(written, c.written);
    for (const auto& [name, points_to] : c.links) {
        // Reads the stored target without following it, so this works for loops and dangling links
        // too.
        EXPECT_EQ(std::filesystem::read_symlink(name), points_to) << name;
    }
    for (const auto& [name, bytes] : c.files) {
        // The file that receives the new lines is left out here and checked below. With new_file
        // at nullptr, each file must still hold its old bytes.
        if (c.new_file == nullptr || name != c.new_file) {
            EXPECT_EQ(ReadBytes(name), bytes) << name;
        }
    }
    if (c.new_file != nullptr) {
        EXPECT_EQ(ReadBytes(c.new_file), "new\r\n");
    }
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        // Turns "./a/step.dat" into "a/step.dat", the form used in the expected names.
        found.insert(entry.path().lexically_relative(".").generic_string());
    }
    // A temporary file left in any of the folders would show up as an extra name.
    EXPECT_EQ(found, names);
}

// In AcrossFolders, out.dat leads to a/step.dat, whose "../b/target.dat" is read from folder a and
// so means b/target.dat; read from the working directory it would point outside the scratch
// directory. With kKeep, a dangling link counts as a missing file and is written, an existing
// target gives false without an error, and a loop is still ELOOP.
INSTANTIATE_TEST_SUITE_P(Chains, SaveThroughLinks,
                         ::testing::Values(LinkCase{"AcrossFolders",
                                                    {{"b/target.dat", "old\r\n"}},
                                                    {{kFileName, "a/step.dat"}, {"a/step.dat", "../b/target.dat"}},
                                                    rtl::ExistingFile::kReplace,
                                                    0,
                                                    true,
                                                    "b/target.dat"},
                                           LinkCase{"Loop",
                                                    {},
                                                    {{kFileName, "loop.dat"}, {"loop.dat", kFileName}},
                                                    rtl::ExistingFile::kReplace,
                                                    ELOOP,
                                                    false,
                                                    nullptr},
                                           LinkCase{"LoopWhereOnlyAMissingFileIsMade",
                                                    {},
                                                    {{kFileName, "loop.dat"}, {"loop.dat", kFileName}},
                                                    rtl::ExistingFile::kKeep,
                                                    ELOOP,
                                                    false,
                                                    nullptr},
                                           LinkCase{"DanglingWhereOnlyAMissingFileIsMade",
                                                    {},
                                                    {{kFileName, "b/target.dat"}},
                                                    rtl::ExistingFile::kKeep,
                                                    0,
                                                    true,
                                                    "b/target.dat"},
                                           LinkCase{"ExistingWhereOnlyAMissingFileIsMade",
                                                    {{"b/target.dat", "old\r\n"}},
                                                    {{kFileName, "b/target.dat"}},
                                                    rtl::ExistingFile::kKeep,
                                                    0,
                                                    false,
                                                    nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    // Only the directory that blocked the write may remain, with no temporary file beside it.
    EXPECT_EQ(scratch_.Names(), std::set<std::string>{kFileName});
    // Removes a directory only if it is empty, so this throws if the failed write had put
    // something inside.
    std::filesystem::remove(kFileName);
    WriteLines(kFileName, {"new"});
    EXPECT_EQ(ReadBytes(kFileName), "new\r\n");
}

TEST_F(WriteTextFileTest, MissingDirectoryIsFileNotFound) {
    try {
        // A missing folder is not created; it gives the same code and text as a missing file.
        WriteLines("no-such-dir/out.dat", {"new"});
        FAIL() << "wrote into a missing directory";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), ENOENT);
        EXPECT_STREQ(error.what(), "File not found");
    }
}

}  // namespace
