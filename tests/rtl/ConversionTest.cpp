/*
 * Runs the conversions between text and numbers over tables of inputs, each with the value or the
 * error text it must give. A row with nullopt takes a try path where returning at all is a failure
 * and the message of the caught ConvertError is compared whole, so the wording is fixed along with
 * the refusal. The fixture holds the C locale for the length of each test, because the separator
 * StrToFloat accepts follows the locale of the process. Numbers written by FloatToStr are fed back
 * to StrToFloat, which ties the two directions together.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/rtl/ConvertError.h"
#include "platform/rtl/Locale.h"
#include "tests/support/ScopedLocale.h"

namespace {

// These run in the C locale, whose decimal separator is the full stop.
class ConversionTest : public ::testing::Test {
protected:
    // As a member it switches before the test body and switches back when the fixture is
    // destroyed, even after a failed assertion. Under a locale with a decimal comma, "41.5" would
    // be refused.
    tovrel::test::ScopedLocale locale_{"C"};
};

TEST_F(ConversionTest, StrToIntAcceptsSignAndDigitsWithin32Bits) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;  // nullopt: a ConvertError
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"-0", 0},
        {"007", 7},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"4.0", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        if (c.value) {
            EXPECT_EQ(rtl::StrToInt(c.text), *c.value);
        } else {
            // ADD_FAILURE, unlike FAIL, does not leave the test, so one wrongly accepted text does
            // not hide the rows after it.
            try {
                rtl::StrToInt(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const rtl::ConvertError& error) {
                EXPECT_EQ(error.what(), std::string("'") + c.text + "' is not a valid integer value");
            }
        }
    }
}

TEST_F(ConversionTest, StrToFloatAcceptsDecimalNumbers) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"41", 41.0},
        {"41.5", 41.5},
        {"-1", -1.0},
        {"+2.25", 2.25},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"4,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        if (c.value) {
            // The comparison allows a few units in the last place, so it does not demand the exact
            // bits.
            EXPECT_DOUBLE_EQ(rtl::StrToFloat(c.text), *c.value);
        } else {
            try {
                rtl::StrToFloat(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const rtl::ConvertError& error) {
                EXPECT_EQ(error.what(), std::string("'") + c.text + "' is not a valid floating point value");
            }
        }
    }
}

// A counter file's line may be of any length; the error that quotes it may not.
TEST_F(ConversionTest, ErrorQuotesALongTextOnlyUpToACut) {
    // The quote holds at most 64 bytes: 64 letters stay whole, 65 give 64 and three dots. With 63
    // letters before the two-byte 'ä', the cut would fall inside it, so the quote ends after 63.
    const std::string x64(64, 'x');
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {x64, x64},
        {x64 + "y", x64 + "..."},
        {std::string(1000000, '7') + "x", std::string(64, '7') + "..."},
        // A character is never cut in two: the two bytes of 'ä' stand across the cut.
        {std::string(63, 'x') + "\xC3\xA4" + "tail", std::string(63, 'x') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        // Built directly first, which shows that the cut belongs to ConvertError, then reached
        // through StrToFloat with the same text. Each text holds a letter, so none of them can
        // convert.
        EXPECT_EQ(rtl::ConvertError(c.text, "integer").what(), "'" + c.quoted + "' is not a valid integer value");
        try {
            rtl::StrToFloat(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const rtl::ConvertError& error) {
            EXPECT_EQ(error.what(), "'" + c.quoted + "' is not a valid floating point value");
        }
    }
}

TEST_F(ConversionTest, LongNumbersConvertWhole) {
    // The digits that matter come after a million zeros, so a conversion that looked only at the
    // start of the text would give 0.
    EXPECT_DOUBLE_EQ(rtl::StrToFloat(std::string(1000000, '0') + "41.5"), 41.5);
    // The final 1 stands a million and one places after the point, far too small to change a
    // double near 41.
    EXPECT_DOUBLE_EQ(rtl::StrToFloat("41." + std::string(1000000, '0') + "1"), 41.0);
    // The length alone must not count as overflow, since the value is only 7.
    EXPECT_EQ(rtl::StrToInt(std::string(1000000, '0') + "7"), 7);
}

TEST_F(ConversionTest, FloatToStrGivesTheGeneralNumberForm) {
    // In double arithmetic 0.1 + 0.2 is slightly more than 0.3, and fifteen significant digits
    // bring it back to "0.3". The whole number 9007199254740992 keeps all sixteen digits, while
    // 1e20 takes the exponent form.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {42.0, "42"},
        {0.0, "0"},
        {-0.0, "0"},
        {-3.0, "-3"},
        {42.5, "42.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {9007199254740992.0, "9007199254740992"},
        {2147483648.0, "2147483648"},
        {1e20, "1e+20"},
        // Fifteen digits would round past the largest double; such a value keeps its digits.
        {1.79769313486231e308, "1.79769313486231e+308"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::FloatToStr(c.value), c.text);
        // Only the absence of an error is asked, because rounding to fifteen digits may change the
        // value. The largest double rounded that way would be 1.79769313486232e+308, which is out
        // of range and would be refused like "1e999".
        EXPECT_NO_THROW(rtl::StrToFloat(rtl::FloatToStr(c.value))) << c.text;
    }
}

TEST_F(ConversionTest, IntToStrGivesPlainDigits) {
    EXPECT_EQ(rtl::IntToStr(0), "0");
    // One more than the largest 32-bit value, so the parameter has to be wider than that.
    EXPECT_EQ(rtl::IntToStr(2147483648), "2147483648");
    // The smallest 64-bit value has no positive counterpart, so digits cannot be made by simply
    // negating it first.
    EXPECT_EQ(rtl::IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

}  // namespace
