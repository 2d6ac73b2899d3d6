#pragma once

#include <string>

namespace tovrel {

// The name of the counter file, in the current working directory.
inline constexpr const char* kCounterFileName = "resetw.dat";

// The three lines of the counter file, in order.
struct CounterRecord {
    std::string Loadings;
    std::string LastDate;
    std::string Days;
};

// All three throw rtl::IoError.
CounterRecord ReadCounterFile();
void WriteCounterFile(const std::string& loadings, const std::string& date, const std::string& days);
// Writes the counter file only where there is none: an existing one is left
// as it is. Gives whether it wrote.
bool CreateCounterFile(const std::string& loadings, const std::string& date, const std::string& days);

}  // namespace tovrel
