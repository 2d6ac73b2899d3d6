#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

// Takes the user's locale settings; call once at start, before anything else.
void InitLocale();

// Today's date in the user's short date format (date only).
std::string TodayShortDate();

// The user's decimal separator.
char DecimalSeparator();

// Text to a signed 32-bit whole number: optional sign, decimal digits.
// Empty or other text, or a value out of range, throws ConvertError.
std::int32_t StrToInt(std::string_view text);

// Text to a double with the user's decimal separator; throws ConvertError.
double StrToFloat(std::string_view text);

// The general number form: a whole value as plain digits, a fraction with the
// user's decimal separator and up to 15 significant digits.
std::string FloatToStr(double value);

// Plain decimal digits, with a minus sign when negative.
std::string IntToStr(std::int64_t value);

}  // namespace rtl
