/*
 * Writes exact bytes to a file in a scratch directory and checks the lines TextReader gives back.
 * The table covers line breaks, the 0x1A end-of-text mark and reading past the end; separate tests
 * cover a line of several megabytes and a missing file.
 */
#include "platform/rtl/TextFile.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/rtl/IoError.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::test::ScratchDirectory;
using tovrel::test::WriteBytes;

constexpr const char* kFileName = "lines.txt";

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // read in order; more lines than the file has read as ""
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class TextReaderRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextReaderRead, GivesTheLines) {
    ScratchDirectory scratch;
    WriteBytes(kFileName, GetParam().bytes);
    rtl::TextReader reader(kFileName);
    for (const std::string& expected : GetParam().lines) {
        EXPECT_EQ(reader.ReadLine(), expected);
    }
    reader.Close();
}

// A CR is dropped wherever it stands, so "4\r1\r\r\n" reads as "41". After 0x1A the rest of the
// line is skipped up to the line feed, and the next line reads normally. The literal with "4\x1A"
// is split because the digit 1 after it would otherwise join the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReaderRead,
    ::testing::Values(ReadCase{"EmptyFile", "", {"", "", ""}}, ReadCase{"DigitWithoutLineBreak", "5", {"5", "", ""}},
                      ReadCase{"CrLf", "41\r\n15.12.2026\r\n7\r\n", {"41", "15.12.2026", "7", ""}},
                      ReadCase{"BareLineFeeds", "41\n15.12.2026\n7\n", {"41", "15.12.2026", "7", ""}},
                      ReadCase{"CarriageReturnInsideLine", "4\r1\r\r\n\r7", {"41", "7", ""}},
                      ReadCase{"EndOfTextSkipsRestOfLine",
                               "4\x1A"
                               "1\rx\n15.12\x1A\x1A\n7\r\n",
                               {"4", "15.12", "7"}},
                      ReadCase{"EndOfTextAtStart", "\x1A\n2\n", {"", "2", ""}},
                      ReadCase{"EmptyLines", "\r\n\n\r\n", {"", "", "", ""}},
                      ReadCase{"FourLinesReadOneByOne", "1\r\n2\r\n3\r\n4\r\n", {"1", "2", "3", "4", ""}},
                      ReadCase{"BytesAbove7FKept", "\xC3\xA4\xFF\x80\r\n\x81", {"\xC3\xA4\xFF\x80", "\x81"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextReader, LineOfSeveralMegabytesCrossingChunks) {
    ScratchDirectory scratch;
    constexpr std::size_t kLength = 5 * 1024 * 1024 + 17;
    std::string long_line;
    long_line.reserve(kLength);
    for (std::size_t i = 0; i < kLength; ++i) {
        // The alphabet pattern makes a lost or repeated block visible: 65536 leaves 16 when
        // divided by 26, so the letters after it would be shifted.
        long_line += static_cast<char>('a' + i % 26);
    }
    // A CR at a chunk edge must be dropped like any other.
    std::string bytes = long_line.substr(0, 65535) + "\r" + long_line.substr(65535) + "\r\nnext\r\n";
    WriteBytes(kFileName, bytes);
    rtl::TextReader reader(kFileName);
    EXPECT_EQ(reader.ReadLine(), long_line);
    EXPECT_EQ(reader.ReadLine(), "next");
    EXPECT_EQ(reader.ReadLine(), "");
}

TEST(TextReader, MissingFileIsFileNotFound) {
    ScratchDirectory scratch;
    try {
        // The error must come from opening, since no line is read here.
        rtl::TextReader reader("missing.txt");
        FAIL() << "opened a missing file";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), ENOENT);
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_TRUE(scratch.Names().empty()) << "reading must create nothing";
}

}  // namespace
