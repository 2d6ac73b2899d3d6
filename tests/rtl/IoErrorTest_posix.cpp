/*
 * Checks the code and message an IoError carries, first for codes given directly and then for a
 * real failure, a directory read as text. ConvertError's message is checked with its two kinds.
 */
#include "platform/rtl/IoError.h"

#include <gtest/gtest.h>
#include <cerrno>

#include "platform/rtl/ConvertError.h"
#include "platform/rtl/TextFile.h"
#include "tests/support/ScratchDirectory.h"

namespace {

TEST(IoError, TextAndCodeForEachKindOfCause) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ENOENT, "File not found"},    {EACCES, "File access denied"}, {EPERM, "File access denied"},
        {EROFS, "File access denied"}, {ENOSPC, "I/O error 28"},       {EISDIR, "I/O error 21"},
    };
    for (const auto& c : cases) {
        // Three different codes share "File access denied", so only Code() tells them apart
        // afterwards.
        const rtl::IoError error(c.code);
        EXPECT_EQ(error.Code(), c.code);
        EXPECT_STREQ(error.what(), c.text) << "code " << c.code;
    }
}

TEST(TextReader, DirectoryFailsOnReadWithItsCode) {
    tovrel::test::ScratchDirectory scratch;
    std::filesystem::create_directory("dir");
    // This stands outside the try because opening the directory must succeed; the failure belongs
    // to the first read.
    rtl::TextReader reader("dir");
    try {
        reader.ReadLine();
        FAIL() << "read a directory";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), EISDIR);
        EXPECT_EQ(error.what(), "I/O error " + std::to_string(EISDIR));
    }
}

TEST(ConvertError, NamesTheTextAndTheKind) {
    EXPECT_STREQ(rtl::ConvertError("", "integer").what(), "'' is not a valid integer value");
    EXPECT_STREQ(rtl::ConvertError("4x", "floating point").what(), "'4x' is not a valid floating point value");
}

}  // namespace
