#include "platform/rtl/Locale.h"

#include <windows.h>

#include <vector>

namespace rtl {

namespace {

constexpr int kDateBufferSize = 128;
constexpr int kSeparatorBufferSize = 8;
constexpr char kFallbackSeparator = '.';

}  // namespace

// The conversions take the user's settings from the system at each call, and
// the C run-time's own locale stays "C", so nothing needs to be set up here.
void InitLocale() {}

std::string TodayShortDate() {
    std::vector<char> buffer(kDateBufferSize);
    int length = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buffer.data(),
                                static_cast<int>(buffer.size()));
    if (length == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(static_cast<std::size_t>(
            GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, nullptr, 0)));
        length = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buffer.data(),
                                static_cast<int>(buffer.size()));
    }
    // The length counts the terminating null.
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length - 1)) : std::string();
}

char DecimalSeparator() {
    char buffer[kSeparatorBufferSize] = {};
    const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, kSeparatorBufferSize);
    return length > 1 ? buffer[0] : kFallbackSeparator;
}

}  // namespace rtl
