#pragma once

#include <cstddef>
#include <string_view>

namespace forms::x11 {

// Reads the code points of UTF-8 text one at a time, so that a long text is
// never decoded further than it is used. A byte that does not begin a valid
// sequence stands for U+FFFD.
class Utf8Reader {
public:
    explicit Utf8Reader(std::string_view text) : text_(text) {}

    // The next code point, or false at the end of the text.
    bool Next(char32_t& code_point);
    // The byte offset of the code point that Next() gives next.
    std::size_t Offset() const { return offset_; }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
};

}  // namespace forms::x11
