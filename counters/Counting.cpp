#include "counters/Counting.h"

#include <cstdint>
#include <limits>

#include "counters/CounterFile.h"
#include "platform/rtl/ConvertError.h"
#include "platform/rtl/Locale.h"

namespace tovrel {

namespace {

constexpr std::string_view kIntegerKind = "integer";
constexpr const char* kFirstCount = "1";

}  // namespace

void CountStart(CounterTexts& texts, const std::string& today) {
    const CounterRecord record = ReadCounterFile();
    texts.LoadingsText = record.Loadings;
    texts.StoredDateText = record.LastDate;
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
    SaveCounts(texts);
}

void SaveCounts(const CounterTexts& texts) { WriteCounterFile(texts.LoadingsText, texts.DateText, texts.DaysText); }

}  // namespace tovrel
