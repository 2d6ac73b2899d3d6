// Reads a counter file through the start-up rule, as a start would, then
// saves the texts and reads them back.
//
// Input: the file's bytes. An input with a NUL byte in it is split there:
// what comes before is today's date text, what comes after is the file.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "counters/CounterFile.h"
#include "counters/Counting.h"
#include "platform/rtl/ConvertError.h"
#include "platform/rtl/IoError.h"
#include "platform/rtl/Locale.h"

namespace {

constexpr std::string_view kDefaultToday = "15.12.2026";
// The longest report: a quote of 64 bytes, its cut mark and the longest kind.
constexpr std::size_t kLongestReport = 64 + 3 + std::string_view("'' is not a valid floating point value").size();
// What 15 significant digits can be off by.
constexpr double kRelativeError = 1e-14;
constexpr double kLargestExactWhole = 9007199254740992.0;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "counter_file_fuzzer: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what) {
    if (!holds) {
        Fail(what);
    }
}

std::string FileBytes() {
    std::ifstream in(tovrel::kCounterFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text that a line of the file gives back unchanged.
bool SurvivesALine(std::string_view text) { return text.find_first_of("\r\n\x1A") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Each run writes the counter file; a memory file system keeps that fast.
    static char directory[] = "/dev/shm/tovrel-fuzz-XXXXXX";
    static char fallback[] = "/tmp/tovrel-fuzz-XXXXXX";
    static const char* made = mkdtemp(directory);
    if (made == nullptr) {
        made = mkdtemp(fallback);
    }
    if (made == nullptr || chdir(made) != 0) {
        Fail("cannot make a working directory");
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string today(split == std::string_view::npos ? kDefaultToday : input.substr(0, split));
    const std::string_view file = split == std::string_view::npos ? input : input.substr(split + 1);
    {
        std::ofstream out(tovrel::kCounterFileName, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        Check(static_cast<bool>(out.flush()), "cannot write the counter file");
    }
    const tovrel::CounterRecord record = tovrel::ReadCounterFile();
    Check(SurvivesALine(record.Loadings) && SurvivesALine(record.LastDate) && SurvivesALine(record.Days),
          "a line kept a line break or an end-of-text byte");

    tovrel::CounterTexts texts;
    bool counted = false;
    try {
        tovrel::CountStart(texts, today);
        counted = true;
    } catch (const rtl::ConvertError& error) {
        Check(std::strlen(error.what()) <= kLongestReport, "a report longer than its cut");
    } catch (const rtl::IoError&) {
        Fail("a file that is there could not be read");
    }
    Check(!texts.file_not_read, "a file that was read is marked as not read");
    if (counted) {
        Check(texts.DateText == today, "the date text is not today's");
        Check(texts.StoredDateText == record.LastDate, "the stored date is not the file's");
        const std::int64_t days = rtl::StrToInt(texts.DaysText);
        const std::int64_t stored = rtl::StrToInt(record.Days);
        Check(days == stored + (record.LastDate != today ? 1 : 0), "one more day, or not, went wrong");
        // One more loading, shown to 15 significant digits; a whole number as plain digits.
        const double expected = rtl::StrToFloat(record.Loadings) + 1.0;
        const double shown = rtl::StrToFloat(texts.LoadingsText);
        Check(std::fabs(shown - expected) <= kRelativeError * std::fabs(expected), "one more loading went wrong");
        if (expected == std::trunc(expected) && std::fabs(expected) <= kLargestExactWhole) {
            Check(texts.LoadingsText.find_first_not_of("-0123456789") == std::string::npos,
                  "a whole number of loadings is not plain digits");
        }
    }

    tovrel::SaveCounts(texts);
    const std::string saved = texts.LoadingsText + "\r\n" + texts.DateText + "\r\n" + texts.DaysText + "\r\n";
    Check(FileBytes() == saved, "the saved bytes are not the three texts with CR LF");
    if (SurvivesALine(texts.DateText)) {
        const tovrel::CounterRecord again = tovrel::ReadCounterFile();
        Check(again.Loadings == texts.LoadingsText && again.LastDate == texts.DateText && again.Days == texts.DaysText,
              "the saved texts do not read back the same");
    }
    return 0;
}
