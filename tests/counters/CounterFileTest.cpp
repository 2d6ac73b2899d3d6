/*
 * Checks the counter file's line format through the real file system. Reads start from raw bytes
 * and writes are compared as raw bytes, so a fault shared by the reader and the writer cannot
 * cancel itself out.
 */
#include "counters/CounterFile.h"

#include <gtest/gtest.h>

#include "platform/rtl/IoError.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::kCounterFileName;
using tovrel::test::ReadBytes;
using tovrel::test::ScratchDirectory;
using tovrel::test::WriteBytes;

class CounterFileTest : public ::testing::Test {
protected:
    ScratchDirectory scratch_;
};

TEST_F(CounterFileTest, ReadsTheFirstThreeLines) {
    WriteBytes(kCounterFileName, "41\r\n14.12.2026\n7\r\n8\r\n");
    const tovrel::CounterRecord record = tovrel::ReadCounterFile();
    EXPECT_EQ(record.Loadings, "41");
    EXPECT_EQ(record.LastDate, "14.12.2026");
    EXPECT_EQ(record.Days, "7");
}

TEST_F(CounterFileTest, MissingFileFailsAndCreatesNothing) {
    try {
        tovrel::ReadCounterFile();
        FAIL() << "read a missing file";
    } catch (const rtl::IoError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_TRUE(scratch_.Names().empty());
}

TEST_F(CounterFileTest, WritesThreeLinesExactly) {
    // An empty date still takes its own line, or 8 would be read back as the date.
    tovrel::WriteCounterFile("42", "", "8");
    EXPECT_EQ(ReadBytes(kCounterFileName), "42\r\n\r\n8\r\n");
    EXPECT_EQ(scratch_.Names(), std::set<std::string>{kCounterFileName});
}

TEST_F(CounterFileTest, WriteSucceedsAfterAFailedRead) {
    // A directory under the file's name makes the read fail.
    std::filesystem::create_directory(kCounterFileName);
    EXPECT_THROW(tovrel::ReadCounterFile(), rtl::IoError);
    std::filesystem::remove(kCounterFileName);
    tovrel::WriteCounterFile("1", "15.12.2026", "1");
    EXPECT_EQ(ReadBytes(kCounterFileName), "1\r\n15.12.2026\r\n1\r\n");
}

}  // namespace
