#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace forms {

// Reads the code points of UTF-8 text one at a time, so that a long text is
// never decoded further than it is used. Overlong forms, surrogates, values
// past U+10FFFF and sequences cut short are not text: each such sequence,
// as far as it could still have been valid, stands for one U+FFFD.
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

// The text as valid UTF-8, by the reader's rules: what is valid stays as it
// is, and every bad sequence becomes U+FFFD. Whatever goes to a peer that
// accepts only UTF-8 goes through here.
std::string ValidUtf8(std::string_view text);

}  // namespace forms
