// The conversions between text and numbers, in a locale with a full stop and
// in one with a comma as the decimal separator, against the C library's own
// and against each other.
//
// Input: the first byte picks the locale (even: C, odd: German, when it is
// installed); the rest is the text. A text of eight bytes or more is also
// taken as a double and as a 64-bit whole number.

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/rtl/ConvertError.h"
#include "platform/rtl/Locale.h"

namespace {

constexpr const char* kCommaLocale = "de_DE.UTF-8";
constexpr std::string_view kCut = "...";
constexpr std::size_t kQuoteLimit = 64;
// What 15 significant digits can be off by.
constexpr double kRelativeError = 1e-14;

bool comma_locale_installed = false;

[[noreturn]] void Fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "conversion_fuzzer: %s for '%.*s'\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

void Check(bool holds, const char* what, std::string_view text) {
    if (!holds) {
        Fail(what, text);
    }
}

// Whether the report quotes the text whole, or its first bytes and the cut mark.
bool QuotesTheText(const std::string& report, std::string_view text, std::string_view kind) {
    const std::string tail = "' is not a valid " + std::string(kind) + " value";
    if (report.size() < tail.size() + 1 || report.front() != '\'' ||
        report.compare(report.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string_view quoted = std::string_view(report).substr(1, report.size() - 1 - tail.size());
    if (text.size() <= kQuoteLimit) {
        return quoted == text;
    }
    if (quoted.size() <= kCut.size() || quoted.size() > kQuoteLimit + kCut.size()) {
        return false;
    }
    const std::string_view start = quoted.substr(0, quoted.size() - kCut.size());
    return quoted.substr(start.size()) == kCut && text.substr(0, start.size()) == start;
}

// A report is a C string, which a NUL byte in the quote ends early.
void CheckReport(const rtl::ConvertError& error, std::string_view text, std::string_view kind) {
    const std::string report = error.what();
    const bool ended_early = text.substr(0, kQuoteLimit).find('\0') != std::string_view::npos &&
                             ("'" + std::string(text)).compare(0, report.size(), report) == 0;
    Check(QuotesTheText(report, text, kind) || ended_early, "the report does not quote the text", text);
}

void CheckWholeNumber(std::string_view text) {
    std::int32_t value = 0;
    try {
        value = rtl::StrToInt(text);
    } catch (const rtl::ConvertError& error) {
        CheckReport(error, text, "integer");
        return;
    }
    // Accepted: a sign and digits only, which the C library reads alike.
    const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    Check(digits < text.size() && text.find_first_not_of("0123456789", digits) == std::string_view::npos,
          "accepted a whole number that is not a sign and digits", text);
    const std::string copy(text);
    Check(std::strtoll(copy.c_str(), nullptr, 10) == value, "a whole number differs from strtoll", text);
    Check(rtl::StrToInt(rtl::IntToStr(value)) == value, "a whole number does not come back", text);
}

void CheckNumber(std::string_view text, char separator) {
    double value = 0;
    try {
        value = rtl::StrToFloat(text);
    } catch (const rtl::ConvertError& error) {
        CheckReport(error, text, "floating point");
        return;
    }
    Check(std::isfinite(value), "accepted a number that is not finite", text);
    // The C library reads the same text, with its own separator, to the same value.
    std::string plain(text);
    for (char& c : plain) {
        if (c == separator) {
            c = '.';
        }
    }
    const char* old_locale = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old_locale != nullptr ? old_locale : "C";
    std::setlocale(LC_NUMERIC, "C");
    const double reference = std::strtod(plain.c_str(), nullptr);
    std::setlocale(LC_NUMERIC, saved.c_str());
    Check(value == reference, "a number differs from strtod", text);
    // Its general form, 15 significant digits, reads back to a value as near;
    // that value then keeps to itself through any further round.
    const std::string shown = rtl::FloatToStr(value);
    Check(shown.find(separator == '.' ? ',' : '.') == std::string::npos, "shown with the other separator", text);
    const double back = rtl::StrToFloat(shown);
    Check(std::fabs(back - value) <= kRelativeError * std::fabs(value), "the general form is not near", text);
    Check(rtl::StrToFloat(rtl::FloatToStr(back)) == back, "the general form does not come back", text);
}

void CheckFormatting(const std::uint8_t* bytes) {
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    const std::string shown = rtl::FloatToStr(value);
    if (std::isfinite(value)) {
        const double back = rtl::StrToFloat(shown);
        Check(std::fabs(back - value) <= kRelativeError * std::fabs(value), "a double does not come back", shown);
    }
    std::int64_t whole = 0;
    std::memcpy(&whole, bytes, sizeof whole);
    Check(rtl::IntToStr(whole) == std::to_string(whole), "a 64-bit whole number is not plain digits", shown);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    comma_locale_installed = std::setlocale(LC_ALL, kCommaLocale) != nullptr;
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool comma = (data[0] & 1) != 0 && comma_locale_installed;
    std::setlocale(LC_ALL, comma ? kCommaLocale : "C");
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckWholeNumber(text);
    CheckNumber(text, rtl::DecimalSeparator());
    if (text.size() >= sizeof(double)) {
        CheckFormatting(data + 1);
    }
    return 0;
}
