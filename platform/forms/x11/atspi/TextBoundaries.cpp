/*
 * Cuts a UTF-8 text into the parts asked for, by character offsets. Most calls first build a table
 * of byte offsets with one entry more than there are characters, so that a character ends where
 * the next entry points; nothing is kept between calls. The units before and after an offset are
 * found by asking for the unit around it and then asking again just outside that one.
 */
#include "platform/forms/x11/atspi/TextBoundaries.h"

#include <algorithm>
#include <vector>

#include "platform/forms/Utf8Reader.h"

namespace forms::x11 {

namespace {

// Each character's first byte, and the text's size at the end.
std::vector<std::size_t> Starts(std::string_view text) {
    std::vector<std::size_t> starts;
    Utf8Reader reader(text);
    char32_t code_point = 0;
    for (std::size_t offset = 0; reader.Next(code_point); offset = reader.Offset()) {
        starts.push_back(offset);
    }
    starts.push_back(text.size());
    return starts;
}

// Both offsets must lie between 0 and the character count. In "aéb" the table is 0, 1, 3, 4, so
// characters 1 to 2 are bytes 1 to 3.
TextPart Part(std::string_view text, const std::vector<std::size_t>& starts, int start, int end) {
    const auto from = starts[static_cast<std::size_t>(start)];
    const auto to = starts[static_cast<std::size_t>(end)];
    return {std::string(text.substr(from, to - from)), start, end};
}

}  // namespace

int CharacterCount(std::string_view text) { return static_cast<int>(Starts(text).size()) - 1; }

std::string Substring(std::string_view text, int start, int end) {
    const std::vector<std::size_t> starts = Starts(text);
    const int count = static_cast<int>(starts.size()) - 1;
    // The end is settled first, because clamp needs an upper bound that is not below 0.
    if (end < 0 || end > count) {
        end = count;
    }
    start = std::clamp(start, 0, end);
    return Part(text, starts, start, end).text;
}

TextPart TextAt(std::string_view text, int offset, TextUnit unit) {
    const std::vector<std::size_t> starts = Starts(text);
    const int count = static_cast<int>(starts.size()) - 1;
    // An offset equal to the count is let through: it is the place after the last character.
    if (offset < 0 || offset > count) {
        return {};
    }
    int start = 0, end = count;
    if (unit == TextUnit::kCharacter) {
        start = offset;
        end = std::min(offset + 1, count);
    } else if (unit == TextUnit::kWord) {
        const auto space = [&](int i) { return text[starts[static_cast<std::size_t>(i)]] == ' '; };
        // Only a space parts words, and an offset on a space belongs to the word before it: in "ab
        // cd", offset 2 gives "ab" and offset 3 gives "cd".
        start = end = offset;
        while (start > 0 && !space(start - 1)) {
            --start;
        }
        while (end < count && !space(end)) {
            ++end;
        }
    }
    return Part(text, starts, start, end);
}

TextPart TextBefore(std::string_view text, int offset, TextUnit unit) {
    if (unit == TextUnit::kLine) {
        return {};
    }
    // At the first unit this asks for offset -1, which gives the empty part.
    return TextAt(text, TextAt(text, offset, unit).start - 1, unit);
}

TextPart TextAfter(std::string_view text, int offset, TextUnit unit) {
    if (unit == TextUnit::kLine) {
        return {};
    }
    const TextPart at = TextAt(text, offset, unit);
    // A word ends on its space, so one more step reaches the next word.
    return TextAt(text, at.end + (unit == TextUnit::kWord ? 1 : 0), unit);
}

char32_t CharacterAt(std::string_view text, int offset) {
    if (offset < 0) {
        return 0;
    }
    Utf8Reader reader(text);
    char32_t code_point = 0;
    for (int i = 0; reader.Next(code_point); ++i) {
        if (i == offset) {
            return code_point;
        }
    }
    return 0;
}

}  // namespace forms::x11
