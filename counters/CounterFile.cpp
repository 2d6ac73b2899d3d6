/*
 * Stores the counts as three text lines, whose order the reader and both writers share.
 */
#include "counters/CounterFile.h"

#include <string_view>

#include "platform/rtl/TextFile.h"

namespace tovrel {

CounterRecord ReadCounterFile() {
    rtl::TextReader reader(kCounterFileName);
    CounterRecord record;
    // Each call takes the next line, so these must stay in file order.
    record.Loadings = reader.ReadLine();
    record.LastDate = reader.ReadLine();
    record.Days = reader.ReadLine();
    reader.Close();
    return record;
}

void WriteCounterFile(const std::string& loadings, const std::string& date, const std::string& days) {
    const std::string_view lines[] = {loadings, date, days};
    rtl::WriteTextFile(kCounterFileName, lines);
}

bool CreateCounterFile(const std::string& loadings, const std::string& date, const std::string& days) {
    const std::string_view lines[] = {loadings, date, days};
    // Without kKeep this would overwrite counts that a failed start-up could not read.
    return rtl::WriteTextFile(kCounterFileName, lines, rtl::ExistingFile::kKeep);
}

}  // namespace tovrel
