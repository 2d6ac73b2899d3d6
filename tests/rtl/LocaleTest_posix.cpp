/*
 * Checks that number and date texts follow the locale of the process, which ScopedLocale switches
 * for each case and restores afterwards. The number cases go from text to double and back under
 * each locale, and the date cases compare only the shape, since the day itself changes. The last
 * test lets InitLocale pick the locale from LC_ALL and puts the environment back before it judges
 * the result. A locale that is not installed leads to a skip.
 */
#include "platform/rtl/Locale.h"

#include <gtest/gtest.h>
#include <cstdlib>

#include "platform/rtl/ConvertError.h"
#include "tests/support/ScopedLocale.h"

namespace {

using tovrel::test::ScopedLocale;

// Whether `text` has the shape of `shape`, where '9' stands for any digit.
bool HasShape(const std::string& text, std::string_view shape) {
    // Equal lengths let the loop index both texts with one counter. A date such as "1/2/26" fails
    // here against "99/99/99".
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool matches = shape[i] == '9' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
        if (!matches) {
            return false;
        }
    }
    return true;
}

struct LocaleCase {
    const char* locale;
    char separator;
    const char* fraction;        // 41 and a half, as the user writes it
    const char* other_fraction;  // with the other separator, which must fail
    const char* sum;             // the fraction plus one
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.locale; }

class LocaleNumbers : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNumbers, UseTheUsersDecimalSeparator) {
    const LocaleCase& c = GetParam();
    ScopedLocale locale(c.locale);
    if (!locale.Available()) {
        GTEST_SKIP() << "locale " << c.locale << " is not installed (scripts/install-deps.sh generates it)";
    }
    EXPECT_EQ(rtl::DecimalSeparator(), c.separator);
    EXPECT_DOUBLE_EQ(rtl::StrToFloat(c.fraction), 41.5);
    EXPECT_THROW(rtl::StrToFloat(c.other_fraction), rtl::ConvertError);
    // Reads "41,5" under the German locale, adds one and must write "42,5", so both directions use
    // the same separator.
    EXPECT_EQ(rtl::FloatToStr(rtl::StrToFloat(c.fraction) + 1), c.sum);
    EXPECT_EQ(rtl::FloatToStr(41 + 1), "42");
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleNumbers,
                         ::testing::Values(LocaleCase{"de_DE.UTF-8", ',', "41,5", "41.5", "42,5"},
                                           LocaleCase{"en_US.UTF-8", '.', "41.5", "41,5", "42.5"},
                                           LocaleCase{"C", '.', "41.5", "41,5", "42.5"}),
                         [](const auto& info) {
                             // Test names may not contain a full stop, so "de_DE.UTF-8" becomes
                             // "de_DE". "C" has none: find gives npos and substr keeps the whole
                             // name.
                             std::string name = info.param.locale;
                             return name.substr(0, name.find('.'));
                         });

TEST(LocaleDate, TodayInTheUsersShortDateFormat) {
    const struct {
        const char* locale;
        const char* shape;
    } cases[] = {
        {"C", "99/99/99"},
        {"de_DE.UTF-8", "99.99.9999"},
        {"en_US.UTF-8", "99/99/9999"},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(c.locale);
        if (!locale.Available()) {
            // The skip leaves the whole test, so the rows after it do not run; the C row comes
            // first and needs no installation.
            GTEST_SKIP() << "locale " << c.locale << " is not installed (scripts/install-deps.sh generates it)";
        }
        const std::string today = rtl::TodayShortDate();
        EXPECT_TRUE(HasShape(today, c.shape)) << c.locale << " gave '" << today << "'";
    }
}

TEST(LocaleInit, TakesTheLocaleFromTheEnvironment) {
    // Starting from "C" makes a failed switch visible below, and the destructor undoes what
    // InitLocale does to the process.
    ScopedLocale restore("C");
    const char* previous = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the pointer that getenv gave.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    rtl::InitLocale();
    const char separator = rtl::DecimalSeparator();
    const std::string today = rtl::TodayShortDate();
    // An unset variable is removed again, not set to empty. This comes before the skip and the
    // checks, so no way out of the test leaves LC_ALL changed.
    if (previous != nullptr) {
        setenv("LC_ALL", saved.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    // Still "C" means that the locale named in LC_ALL could not be taken.
    if (std::string(std::setlocale(LC_ALL, nullptr)) == "C") {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    EXPECT_EQ(separator, ',');
    EXPECT_TRUE(HasShape(today, "99.99.9999")) << today;
}

}  // namespace
