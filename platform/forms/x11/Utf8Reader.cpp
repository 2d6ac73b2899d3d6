/*
 * Decodes one code point per call: the lead byte sets the length and the smallest value allowed,
 * and the offset moves only once the whole sequence has been checked.
 */
#include "platform/forms/x11/Utf8Reader.h"

namespace forms::x11 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

}  // namespace

bool Utf8Reader::Next(char32_t& code_point) {
    if (offset_ >= text_.size()) return false;
    const auto lead = static_cast<unsigned char>(text_[offset_]);
    if (lead < 0x80) {
        code_point = lead;
        ++offset_;
        return true;
    }
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, so they leave length at 0, as do stray
    // continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    }
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    bool valid = length > 0 && offset_ + length <= text_.size();
    for (int k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text_[offset_ + k]);
        if ((next & 0xC0) != 0x80) {
            valid = false;
        } else {
            // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
    }
    // Overlong forms, surrogates and values past Unicode are not text.
    if (valid && (code < minimum || code > kMaxCodePoint || (code >= kFirstSurrogate && code <= kLastSurrogate))) {
        valid = false;
    }
    if (valid) {
        code_point = code;
        offset_ += length;
    } else {
        code_point = kReplacement;
        // Skipping one byte, not the whole length, keeps what follows: E2 41 gives U+FFFD, then
        // 'A'.
        ++offset_;
    }
    return true;
}

}  // namespace forms::x11
