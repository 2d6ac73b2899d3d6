#include "platform/forms/Utf8Reader.h"

namespace forms {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool Utf8Reader::Next(char32_t& code_point) {
    if (offset_ >= text_.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text_[offset_]);
    if (lead < 0x80) {
        code_point = lead;
        ++offset_;
        return true;
    }
    // The lead byte fixes the length and the range its second byte may take:
    // narrower ranges after E0, ED, F0 and F4 are what keep out overlong
    // forms, surrogates and values past Unicode.
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;
        }
        if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        }
        if (lead == 0xF4) {
            high = 0x8F;
        }
    }
    std::size_t taken = 1;
    while (length > 0 && taken < length && offset_ + taken < text_.size()) {
        const auto next = static_cast<unsigned char>(text_[offset_ + taken]);
        const bool fits = taken == 1 ? next >= low && next <= high : IsContinuation(next);
        if (!fits) {
            break;
        }
        code = (code << 6) | (next & 0x3F);
        ++taken;
    }
    offset_ += taken;
    code_point = length > 0 && taken == length ? code : kReplacement;
    return true;
}

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Utf8Reader reader(text);
    std::size_t start = 0;
    char32_t code_point = 0;
    while (reader.Next(code_point)) {
        const std::size_t end = reader.Offset();
        // A U+FFFD written in the text is valid and copied like any other.
        const std::string_view bytes = text.substr(start, end - start);
        out.append(code_point == kReplacement ? kReplacementBytes : bytes);
        start = end;
    }
    return out;
}

}  // namespace forms
