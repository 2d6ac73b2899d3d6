// The Windows half of the run-time services: the error texts of Win32 codes
// and the safe replace of a file, through the real file system under Wine.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/rtl/IoError.h"
#include "platform/rtl/TextFile.h"
#include "tests/support/ScratchDirectory.h"

namespace {

// Checks that failed Win32 calls surface as rtl::IoError with the right code and text, and that a
// save replaces a file whole or leaves it as it was. The file tests each declare a
// ScratchDirectory first, since the file name is relative, then seed the file, save or open it,
// and compare bytes, directory names and attributes. ExclusiveHandle provokes the sharing
// violation, so it must be open during the call under test and closed before the file is read
// back.
constexpr const char* kFileName = "resetw.dat";
constexpr const char* kOldContent = "41\r\n14.12.2026\r\n7\r\n";

using tovrel::test::ReadBytes;
using tovrel::test::ScratchDirectory;
using tovrel::test::WriteBytes;

// The lines carry no line ends; the tests expect "\r\n" after each. All three differ from
// kOldContent, so a comparison tells an old file from a new one.
void Save(const std::string& path) {
    const std::string_view lines[] = {"42", "15.12.2026", "8"};
    rtl::WriteTextFile(path, lines);
}

// Holds a file open the way another program may: nobody else may open it.
class ExclusiveHandle {
public:
    // Share mode 0 makes other opens fail with ERROR_SHARING_VIOLATION while the handle lives.
    // OPEN_EXISTING creates nothing, so a missing file shows up in Valid().
    explicit ExclusiveHandle(const char* path)
        : handle_(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ExclusiveHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    ExclusiveHandle(const ExclusiveHandle&) = delete;
    ExclusiveHandle& operator=(const ExclusiveHandle&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(IoErrorWin32, TextForEachCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "File not found"}, {ERROR_ACCESS_DENIED, "File access denied"},
        {ERROR_PATH_NOT_FOUND, "I/O error 3"},    {ERROR_SHARING_VIOLATION, "I/O error 32"},
        {ERROR_DISK_FULL, "I/O error 112"},
    };
    for (const auto& c : cases) {
        const rtl::IoError error(c.code);
        EXPECT_EQ(error.Code(), c.code);
        EXPECT_STREQ(error.what(), c.text) << "code " << c.code;
    }
}

TEST(WriteTextFileWin32, ReplacesTheFileWholeAndLeavesNoOtherFile) {
    ScratchDirectory scratch;
    // The old file is far longer than the 19 new bytes, so an overwrite without truncation would
    // leave a tail of x.
    WriteBytes(kFileName, std::string(100000, 'x'));
    Save(kFileName);
    EXPECT_EQ(ReadBytes(kFileName), "42\r\n15.12.2026\r\n8\r\n");
    EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
}

// Every failed save reports the first failing code, keeps the old content
// and its read-only attribute, and removes its new file; once the cause is
// gone a save succeeds.
TEST(WriteTextFileWin32, FailureKeepsTheOldFile) {
    const struct {
        const char* name;
        bool read_only;
        bool held;
        int code;
    } cases[] = {
        {"read-only file", true, false, ERROR_ACCESS_DENIED},
        {"held by another program", false, true, ERROR_SHARING_VIOLATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        WriteBytes(kFileName, kOldContent);
        if (c.read_only) {
            ASSERT_TRUE(SetFileAttributesA(kFileName, FILE_ATTRIBUTE_READONLY));
        }
        {
            // Optional, so that only the "held" row opens the file. The inner scope releases it
            // before ReadBytes needs to open it.
            std::optional<ExclusiveHandle> held;
            if (c.held) {
                ASSERT_TRUE(held.emplace(kFileName).Valid());
            }
            try {
                Save(kFileName);
                // Not FAIL, which would return and skip the checks of the file below.
                ADD_FAILURE() << "saved";
            } catch (const rtl::IoError& error) {
                EXPECT_EQ(error.Code(), c.code);
            }
        }
        EXPECT_EQ(ReadBytes(kFileName), kOldContent);
        EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
        EXPECT_EQ((GetFileAttributesA(kFileName) & FILE_ATTRIBUTE_READONLY) != 0, c.read_only);
        // Clears the read-only attribute, the cause of the first row's failure, so that the second
        // save can succeed.
        SetFileAttributesA(kFileName, FILE_ATTRIBUTE_NORMAL);
        Save(kFileName);
        EXPECT_EQ(ReadBytes(kFileName), "42\r\n15.12.2026\r\n8\r\n");
    }
}

TEST(WriteTextFileWin32, MissingDirectoryCreatesNothing) {
    ScratchDirectory scratch;
    try {
        Save("no-such-dir\\resetw.dat");
        FAIL() << "saved";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), ERROR_PATH_NOT_FOUND);
    }
    EXPECT_TRUE(scratch.Names().empty());
}

TEST(TextReaderWin32, OpenFailuresCarryTheWin32Code) {
    ScratchDirectory scratch;
    try {
        rtl::TextReader reader(kFileName);
        FAIL() << "opened a missing file";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), ERROR_FILE_NOT_FOUND);
        EXPECT_STREQ(error.what(), "File not found");
    }
    WriteBytes(kFileName, kOldContent);
    // Declared after scratch, so it is destroyed first and the file is closed before the
    // directory's destructor runs.
    const ExclusiveHandle held(kFileName);
    ASSERT_TRUE(held.Valid());
    try {
        rtl::TextReader reader(kFileName);
        FAIL() << "opened a file held by another program";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), ERROR_SHARING_VIOLATION);
        EXPECT_STREQ(error.what(), "I/O error 32");
    }
}

}  // namespace
