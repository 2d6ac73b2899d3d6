/*
 * Takes the date format and decimal separator from the C library's process-wide locale, which is
 * "C" until InitLocale has run.
 */
#include "platform/rtl/Locale.h"

#include <langinfo.h>
#include <clocale>
#include <ctime>

namespace rtl {

namespace {

constexpr std::size_t kDateBufferSize = 128;

}  // namespace

void InitLocale() { std::setlocale(LC_ALL, ""); }

std::string TodayShortDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[kDateBufferSize];
    // A date that does not fit gives length 0, and so an empty text.
    const std::size_t length = std::strftime(buffer, sizeof buffer, nl_langinfo(D_FMT), &local);
    return std::string(buffer, length);
}

char DecimalSeparator() {
    const char* radix = nl_langinfo(RADIXCHAR);
    return radix != nullptr && radix[0] != '\0' ? radix[0] : '.';
}

}  // namespace rtl
