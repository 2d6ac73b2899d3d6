#include "EmbedSource.h"

#include <cstdio>

namespace resgen {

namespace {

constexpr int kBytesPerLine = 16;

}  // namespace

std::string EmbedSource(const std::vector<EmbeddedFile>& files) {
    std::string out =
        "// Made by resgen from the generated pictures; do not edit.\n\n"
        "#include \"resources/Resources.h\"\n\n"
        "namespace tovrel::resources {\n\n"
        "namespace {\n";
    for (const EmbeddedFile& file : files) {
        out += "\nconstexpr std::uint8_t k" + file.function + "[] = {";
        for (std::size_t i = 0; i < file.bytes.size(); ++i) {
            out += i % kBytesPerLine == 0 ? "\n    " : " ";
            char number[8];
            std::snprintf(number, sizeof number, "0x%02x,", file.bytes[i]);
            out += number;
        }
        out += "\n};\n";
    }
    out += "\n}  // namespace\n";
    for (const EmbeddedFile& file : files) {
        out += "\nstd::span<const std::uint8_t> " + file.function + "() { return k" + file.function + "; }\n";
    }
    out += "\n}  // namespace tovrel::resources\n";
    return out;
}

}  // namespace resgen
