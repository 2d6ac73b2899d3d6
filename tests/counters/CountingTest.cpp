/*
 * Runs start-ups against a real counter file and checks both the texts in memory and the bytes
 * that a later save writes. CountStart fills a CounterTexts from the file, adds one loading, and
 * adds a day when the stored date differs from the given one; SaveCounts and ResetCounts then
 * write the texts out. A failed start still leaves texts that can be saved, so several tests go on
 * to save or reset after an error. The fixture gives each test its own scratch directory and
 * locale.
 */
#include "counters/Counting.h"

#include <gtest/gtest.h>
#include <optional>

#include "counters/CounterFile.h"
#include "platform/rtl/ConvertError.h"
#include "platform/rtl/IoError.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::CounterTexts;
using tovrel::kCounterFileName;
using tovrel::test::ReadBytes;
using tovrel::test::ScopedLocale;
using tovrel::test::ScratchDirectory;
using tovrel::test::WriteBytes;

constexpr const char* kToday = "15.12.2026";
constexpr const char* kYesterday = "14.12.2026";

class CountingTest : public ::testing::Test {
protected:
    ScratchDirectory scratch_;
    // Fixes the decimal separator to a point, which the expected number texts and error messages
    // rely on, whatever locale the user runs the tests in.
    ScopedLocale locale_{"C"};
};

// Runs CountStart and gives the text of the error it failed with, if any.
std::optional<std::string> StartAndCatch(CounterTexts& texts, const std::string& today) {
    try {
        tovrel::CountStart(texts, today);
        return std::nullopt;
    } catch (const rtl::IoError& error) {
        return std::string(error.what());
    } catch (const rtl::ConvertError& error) {
        return std::string(error.what());
    }
}

// One start-up: the file's bytes before it, the date passed in, and what must follow. The
// loadings, date and days are the texts expected after the start, also when it fails with the
// given error.
struct StartCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no counter file
    const char* today;
    std::optional<std::string> error;
    const char* loadings;
    const char* date;
    const char* days;
    std::string saved;  // what the save after the start writes
};

// Found by GoogleTest through the argument's namespace; it makes a failure report show the case
// name.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class CountStartCase : public CountingTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(CountStartCase, SetsTheTextsAndTheNextSaveWritesThem) {
    const StartCase& c = GetParam();
    if (c.file) {
        WriteBytes(kCounterFileName, *c.file);
    }
    CounterTexts texts;
    // A failed start does not end the test, since the texts it leaves behind and the save made
    // from them are checked too.
    EXPECT_EQ(StartAndCatch(texts, c.today), c.error);
    EXPECT_EQ(texts.LoadingsText, c.loadings);
    EXPECT_EQ(texts.DateText, c.date);
    EXPECT_EQ(texts.DaysText, c.days);
    tovrel::SaveCounts(texts);
    EXPECT_EQ(ReadBytes(kCounterFileName), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountStartCase,
    ::testing::Values(
        StartCase{"NewDay", "41\r\n14.12.2026\r\n7\r\n", kToday, std::nullopt, "42", kToday, "8",
                  "42\r\n15.12.2026\r\n8\r\n"},
        StartCase{"SameDay", "41\r\n15.12.2026\r\n7\r\n", kToday, std::nullopt, "42", kToday, "7",
                  "42\r\n15.12.2026\r\n7\r\n"},
        StartCase{"ChangedDateFormatCountsADay", "41\r\n15.12.2026\r\n7\r\n", "2026-12-15", std::nullopt, "42",
                  "2026-12-15", "8", "42\r\n2026-12-15\r\n8\r\n"},
        StartCase{"DateComparedByteForByte", "41\r\n15.12.2026 \r\n7\r\n", kToday, std::nullopt, "42", kToday, "8",
                  "42\r\n15.12.2026\r\n8\r\n"},
        StartCase{"FourLinesSaveThree", "41\r\n14.12.2026\r\n7\r\nmore\r\n", kToday, std::nullopt, "42", kToday, "8",
                  "42\r\n15.12.2026\r\n8\r\n"},
        StartCase{"NegativeDays", "41\r\n14.12.2026\r\n-5\n", kToday, std::nullopt, "42", kToday, "-4",
                  "42\r\n15.12.2026\r\n-4\r\n"},
        StartCase{"LargestDayCountOnTheSameDay", "41\r\n15.12.2026\r\n2147483647\r\n", kToday, std::nullopt, "42",
                  kToday, "2147483647", "42\r\n15.12.2026\r\n2147483647\r\n"},
        StartCase{"LoadingsBeyond32Bits", "4294967296\r\n15.12.2026\r\n7\r\n", kToday, std::nullopt, "4294967297",
                  kToday, "7", "4294967297\r\n15.12.2026\r\n7\r\n"},
        // The largest loadings keep every digit, so that the saved text reads back.
        StartCase{"LargestLoadings", "1.7976931348623157e308\r\n15.12.2026\r\n7\r\n", kToday, std::nullopt,
                  "1.7976931348623157e+308", kToday, "7", "1.7976931348623157e+308\r\n15.12.2026\r\n7\r\n"},
        // The failure table: each row, and what the save that follows writes.
        StartCase{"MissingFile", std::nullopt, kToday, "File not found", "0", "00.00.00", "0",
                  "0\r\n00.00.00\r\n0\r\n"},
        StartCase{"Line3Empty", "41\r\n14.12.2026\r\n", kToday, "'' is not a valid integer value", "41", "00.00.00",
                  "0", "41\r\n00.00.00\r\n0\r\n"},
        StartCase{"Line3NoWholeNumber", "41\r\n14.12.2026\r\n7.5\r\n", kToday, "'7.5' is not a valid integer value",
                  "41", "00.00.00", "0", "41\r\n00.00.00\r\n0\r\n"},
        StartCase{"Line1Empty", "\r\n14.12.2026\r\n7\r\n", kToday, "'' is not a valid floating point value", "", kToday,
                  "0", "\r\n15.12.2026\r\n0\r\n"},
        StartCase{"Line1NoNumber", "abc\r\n14.12.2026\r\n7\r\n", kToday, "'abc' is not a valid floating point value",
                  "abc", kToday, "0", "abc\r\n15.12.2026\r\n0\r\n"},
        // One more day past the 32-bit limit fails like a spoiled line 1.
        StartCase{"LargestDayCountOnANewDay", "41\r\n14.12.2026\r\n2147483647\r\n", kToday,
                  "'2147483648' is not a valid integer value", "41", kToday, "0", "41\r\n15.12.2026\r\n0\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CountingTest, FirstStartEverThenTheNextStart) {
    CounterTexts first;
    EXPECT_EQ(StartAndCatch(first, kYesterday), "File not found");
    // Saves 0, 00.00.00 and 0, the texts that the failed start left alone. The first start is
    // therefore not counted, but it creates the file that the second one needs.
    tovrel::SaveCounts(first);

    CounterTexts second;
    EXPECT_EQ(StartAndCatch(second, kToday), std::nullopt);
    // 0 + 1 loadings, and 00.00.00 differs from today, so the days also go from 0 to 1.
    EXPECT_EQ(second.LoadingsText, "1");
    EXPECT_EQ(second.DateText, kToday);
    EXPECT_EQ(second.DaysText, "1");
}

TEST_F(CountingTest, ResetAfterAStartSavesTheStartDate) {
    WriteBytes(kCounterFileName, "41\r\n14.12.2026\r\n7\r\n");
    CounterTexts texts;
    tovrel::CountStart(texts, kToday);
    // A reset sets both counts to 1, not 0, keeps the date text and writes the file itself, so no
    // SaveCounts follows here.
    tovrel::ResetCounts(texts);
    EXPECT_EQ(texts.LoadingsText, "1");
    EXPECT_EQ(texts.DaysText, "1");
    EXPECT_EQ(ReadBytes(kCounterFileName), "1\r\n15.12.2026\r\n1\r\n");
}

TEST_F(CountingTest, ResetAfterAFailedStartSavesTheTextsBeforeStartUp) {
    CounterTexts texts;
    EXPECT_EQ(StartAndCatch(texts, kToday), "File not found");
    // The missing file stopped the start before it set the date, so the reset saves 00.00.00 and a
    // later start will count a new day.
    tovrel::ResetCounts(texts);
    EXPECT_EQ(texts.LoadingsText, "1");
    EXPECT_EQ(texts.DaysText, "1");
    EXPECT_EQ(ReadBytes(kCounterFileName), "1\r\n00.00.00\r\n1\r\n");
}

TEST_F(CountingTest, LongLineIsReportedShortAndSavedWhole) {
    const std::string line(3 * 1024 * 1024, 'x');
    WriteBytes(kCounterFileName, line + "\r\n14.12.2026\r\n7\r\n");
    CounterTexts texts;
    // Only the message is cut, to the first 64 characters and three dots. The loadings text keeps
    // all 3 MiB, so the save gives the user's line back unchanged.
    EXPECT_EQ(StartAndCatch(texts, kToday), "'" + std::string(64, 'x') + "...' is not a valid floating point value");
    EXPECT_EQ(texts.LoadingsText, line);
    tovrel::SaveCounts(texts);
    EXPECT_EQ(ReadBytes(kCounterFileName), line + "\r\n15.12.2026\r\n0\r\n");
}

TEST_F(CountingTest, FailedSaveLeavesTheTextsAndALaterSaveWritesThem) {
    WriteBytes(kCounterFileName, "41\r\n14.12.2026\r\n7\r\n");
    CounterTexts texts;
    tovrel::CountStart(texts, kToday);
    // A directory in the file's place makes the save fail for any user, root included.
    std::filesystem::rename(kCounterFileName, "old.dat");
    // The file had to be moved away first, because a directory cannot be created under a name that
    // a file still holds.
    std::filesystem::create_directory(kCounterFileName);
    const CounterTexts before = texts;
    // The counts are set to 1 before the write is tried, so they stay at 1 when it throws.
    EXPECT_THROW(tovrel::ResetCounts(texts), rtl::IoError);
    EXPECT_EQ(texts.LoadingsText, "1");
    EXPECT_EQ(texts.DaysText, "1");
    EXPECT_EQ(texts.DateText, before.DateText);
    // Frees the name again; the save then writes the reset texts as they stand, without counting
    // anything twice.
    std::filesystem::remove(kCounterFileName);
    tovrel::SaveCounts(texts);
    EXPECT_EQ(ReadBytes(kCounterFileName), "1\r\n15.12.2026\r\n1\r\n");
}

}  // namespace
