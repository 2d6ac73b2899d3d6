/*
 * Counts a start under a comma locale and a point locale, and checks that fractional loadings are
 * read, shown and saved with that locale's decimal separator.
 */
#include "counters/Counting.h"

#include <gtest/gtest.h>

#include "counters/CounterFile.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using tovrel::test::ReadBytes;
using tovrel::test::ScopedLocale;
using tovrel::test::ScratchDirectory;
using tovrel::test::WriteBytes;

TEST(CountingLocale, FractionalLoadingsUseTheUsersSeparator) {
    const struct {
        const char* locale;
        const char* loadings;
        const char* counted;
    } cases[] = {
        {"de_DE.UTF-8", "41,5", "42,5"},
        {"en_US.UTF-8", "41.5", "42.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Declared inside the loop so that each case starts in a new directory, without the file
        // saved by the case before.
        ScratchDirectory scratch;
        ScopedLocale locale(c.locale);
        if (!locale.Available()) {
            GTEST_SKIP() << "locale " << c.locale << " is not installed (scripts/install-deps.sh generates it)";
        }
        WriteBytes(tovrel::kCounterFileName, std::string(c.loadings) + "\r\n15.12.2026\r\n7\r\n");
        tovrel::CounterTexts texts;
        // The date equals the stored one, so only the loadings move: 41,5 becomes 42,5 while the
        // days stay 7.
        tovrel::CountStart(texts, "15.12.2026");
        EXPECT_EQ(texts.LoadingsText, c.counted);
        tovrel::SaveCounts(texts);
        EXPECT_EQ(ReadBytes(tovrel::kCounterFileName), std::string(c.counted) + "\r\n15.12.2026\r\n7\r\n");
    }
}

}  // namespace
