#include "platform/rtl/Locale.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/rtl/ConvertError.h"

namespace rtl {

namespace {

constexpr std::string_view kIntegerKind = "integer";
constexpr std::string_view kFloatKind = "floating point";
constexpr int kSignificantDigits = 15;
// Whole values up to 2^53 are exact in a double, so they are shown as plain digits.
constexpr double kLargestExactWhole = 9007199254740992.0;
// Above this, 15 significant digits round past the largest double and would
// not read back, so such a value is shown with as many digits as it needs.
constexpr double kLargestInFifteenDigits = 1.79769313486231e308;
constexpr std::size_t kNumberBufferSize = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of decimal digits and says how many there were.
std::size_t SkipDigits(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return pos - start;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t digits_start = pos;
    if (SkipDigits(text, pos) == 0 || pos != text.size()) {
        throw ConvertError(text, kIntegerKind);
    }
    // Parsing the magnitude as 64 bits keeps -2147483648 in range without a special case.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data() + digits_start, text.data() + text.size(), magnitude);
    constexpr std::uint64_t kMaxMagnitude = 2147483648ULL;
    if (error != std::errc() || end != text.data() + text.size() ||
        magnitude > (negative ? kMaxMagnitude : kMaxMagnitude - 1)) {
        throw ConvertError(text, kIntegerKind);
    }
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(value);
}

double StrToFloat(std::string_view text) {
    const char separator = DecimalSeparator();
    // The form is checked here, because from_chars accepts forms we do not want.
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    std::size_t mantissa_digits = SkipDigits(text, pos);
    std::size_t separator_pos = std::string_view::npos;
    if (pos < text.size() && text[pos] == separator) {
        separator_pos = pos;
        ++pos;
        mantissa_digits += SkipDigits(text, pos);
    }
    if (mantissa_digits == 0) {
        throw ConvertError(text, kFloatKind);
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        if (SkipDigits(text, pos) == 0) {
            throw ConvertError(text, kFloatKind);
        }
    }
    if (pos != text.size()) {
        throw ConvertError(text, kFloatKind);
    }
    // from_chars takes no leading plus sign and knows only the full stop as the
    // separator. The text is copied only to change its separator, since it may
    // be as long as the line it came from.
    const std::size_t skipped = text.front() == '+' ? 1 : 0;
    std::string_view number = text.substr(skipped);
    std::string rewritten;
    if (separator_pos != std::string_view::npos && separator != '.') {
        rewritten.assign(number);
        rewritten[separator_pos - skipped] = '.';
        number = rewritten;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) {
        throw ConvertError(text, kFloatKind);
    }
    return value;
}

std::string FloatToStr(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= kLargestExactWhole) {
        return IntToStr(static_cast<std::int64_t>(value));
    }
    char buffer[kNumberBufferSize];
    const auto [end, error] =
        std::fabs(value) > kLargestInFifteenDigits
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kSignificantDigits);
    std::string text(buffer, error == std::errc() ? end : buffer);
    const char separator = DecimalSeparator();
    for (char& c : text) {
        if (c == '.') {
            c = separator;
        }
    }
    return text;
}

std::string IntToStr(std::int64_t value) {
    char buffer[kNumberBufferSize];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, error == std::errc() ? end : buffer);
}

}  // namespace rtl
