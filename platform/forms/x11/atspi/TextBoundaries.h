#pragma once

// A one-line text as AT-SPI's Text interface reads it: offsets count
// characters, not bytes, and a boundary asks for one character, the word
// around an offset, or the whole line (sentences, lines and paragraphs are
// all the one line). The text is valid UTF-8.

#include <string>
#include <string_view>

namespace forms::x11 {

struct TextPart {
    std::string text;
    int start = 0;
    int end = 0;

    bool operator==(const TextPart&) const = default;
};

enum class TextUnit { kCharacter, kWord, kLine };

int CharacterCount(std::string_view text);
// The characters from `start` up to `end` (-1: the end of the text).
std::string Substring(std::string_view text, int start, int end);
// The unit that holds `offset`; empty at 0, 0 for an offset outside the text.
TextPart TextAt(std::string_view text, int offset, TextUnit unit);
// The unit before, or after, the one that holds `offset`.
TextPart TextBefore(std::string_view text, int offset, TextUnit unit);
TextPart TextAfter(std::string_view text, int offset, TextUnit unit);
// The code point at a character offset; 0 outside the text.
char32_t CharacterAt(std::string_view text, int offset);

}  // namespace forms::x11
