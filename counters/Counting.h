#pragma once

#include <string>

namespace tovrel {

// The texts that the window shows, with their texts before start-up.
struct CounterTexts {
    std::string DateText = "00.00.00";
    std::string LoadingsText = "0";
    std::string StoredDateText = "Label3";
    std::string DaysText = "0";
    // Set when start-up found a counter file that it could not read (held by
    // another program, or not readable by the user): the file still holds the
    // counts, so the texts above must not be saved over it.
    bool file_not_read = false;
};

// The start-up rule: reads the counter file, counts one more loading, and one
// more day when `today` differs from the stored date text. A failure (rtl::IoError
// or rtl::ConvertError) leaves the texts as far as the rule had got.
void CountStart(CounterTexts& texts, const std::string& today);

// Sets both counts to 1 and saves, also over a file that start-up could not read.
void ResetCounts(CounterTexts& texts);

// Writes loadings, date and days to the counter file; after a start-up that
// could not read it, only where there is no file any more.
void SaveCounts(const CounterTexts& texts);

}  // namespace tovrel
