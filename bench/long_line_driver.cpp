// Counts a start and saves, as a run of the program does, without a window:
// bench/long_line.sh measures what the counting rules and the counter file
// cost in memory for a long line.

#include <cstdio>
#include <exception>
#include <string>

#include "counters/Counting.h"

int main() {
    tovrel::CounterTexts texts;
    try {
        tovrel::CountStart(texts, "15.12.2026");
    } catch (const std::exception& error) {
        // The report, as the error box would take it.
        const std::string report = error.what();
        std::printf("report of %zu bytes\n", report.size());
    }
    tovrel::SaveCounts(texts);
    return 0;
}
