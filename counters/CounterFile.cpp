#include "counters/CounterFile.h"

#include "platform/rtl/TextFile.h"

namespace tovrel {

CounterRecord ReadCounterFile() {
    rtl::TextReader reader(kCounterFileName);
    CounterRecord record;
    record.Loadings = reader.ReadLine();
    record.LastDate = reader.ReadLine();
    record.Days = reader.ReadLine();
    reader.Close();
    return record;
}

void WriteCounterFile(const std::string& loadings, const std::string& date, const std::string& days) {
    rtl::SafeFileWriter writer(kCounterFileName);
    writer.WriteLine(loadings);
    writer.WriteLine(date);
    writer.WriteLine(days);
    writer.Commit();
}

}  // namespace tovrel
