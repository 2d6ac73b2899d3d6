#include "counters/Counting.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "counters/CounterFile.h"
#include "platform/rtl/ConvertError.h"
#include "platform/rtl/IoError.h"
#include "platform/rtl/Locale.h"

namespace tovrel {

namespace {

constexpr std::string_view kIntegerKind = "integer";
constexpr const char* kFirstCount = "1";

}  // namespace

void CountStart(CounterTexts& texts, const std::string& today) {
    CounterRecord record;
    try {
        record = ReadCounterFile();
    } catch (const rtl::IoError& error) {
        texts.file_not_read = !rtl::IsFileNotFound(error.Code());
        throw;
    }
    texts.file_not_read = false;
    // The texts are moved, not copied: a line may be as long as the file.
    texts.LoadingsText = std::move(record.Loadings);
    texts.StoredDateText = std::move(record.LastDate);
    std::int32_t day_count = rtl::StrToInt(record.Days);
    texts.DateText = today;
    if (texts.StoredDateText != texts.DateText) {
        // One more day past the largest count would not fit in DayCount.
        if (day_count == std::numeric_limits<std::int32_t>::max()) {
            throw rtl::ConvertError(rtl::IntToStr(std::int64_t{day_count} + 1), kIntegerKind);
        }
        ++day_count;
    }
    texts.LoadingsText = rtl::FloatToStr(rtl::StrToFloat(texts.LoadingsText) + 1.0);
    texts.DaysText = rtl::IntToStr(day_count);
}

void ResetCounts(CounterTexts& texts) {
    texts.LoadingsText = kFirstCount;
    texts.DaysText = kFirstCount;
    // The user asked to start the counts again, so they go over whatever the file holds.
    texts.file_not_read = false;
    SaveCounts(texts);
}

void SaveCounts(const CounterTexts& texts) {
    if (texts.file_not_read) {
        CreateCounterFile(texts.LoadingsText, texts.DateText, texts.DaysText);
        return;
    }
    WriteCounterFile(texts.LoadingsText, texts.DateText, texts.DaysText);
}

}  // namespace tovrel
