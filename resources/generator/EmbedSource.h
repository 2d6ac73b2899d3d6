#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

struct EmbeddedFile {
    std::string function;  // the accessor declared in resources/Resources.h
    std::vector<std::uint8_t> bytes;
};

// A C++ source that holds each file's bytes in a constant array and defines
// its accessor.
std::string EmbedSource(const std::vector<EmbeddedFile>& files);

}  // namespace resgen
