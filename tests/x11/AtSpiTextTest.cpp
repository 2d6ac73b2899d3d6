// AT-SPI's Text interface counts characters, not bytes, and a boundary
// asks for a character, the word around an offset or the whole line. A
// reader moving by word through "Number Of Days 8" must never get half a
// letter or a word twice.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/forms/x11/atspi/AtSpiTables.h"
#include "platform/forms/x11/atspi/TextBoundaries.h"

namespace forms::x11 {

// Checks by table two sets of lookups: the functions that cut a line into characters, words or the
// whole line, and those that turn roles and node states into AT-SPI numbers. Each table runs
// through one loop, with the row's description or name as the failure message. PrintTo serves
// those messages: gtest finds it by the type of its argument, so it stands outside the unnamed
// namespace, and a failed comparison shows a part as its text and range.
void PrintTo(const TextPart& part, std::ostream* os) {
    *os << '"' << part.text << "\" " << part.start << ".." << part.end;
}

namespace {

TEST(TextBoundariesTest, PartsAroundAnOffset) {
    // The offsets used below: "Tag" is 0 to 2, a space 3, the date 4 to 11, a space 12, then one
    // offset each for the two-byte and the three-byte letter. A count of bytes would give 18.
    const std::string text = "Tag 15.12.26 \xC3\xA4\xE2\x82\xAC";  // "Tag 15.12.26 ä€", 15 characters
    EXPECT_EQ(CharacterCount(text), 15);
    const struct {
        const char* what;
        // A pointer to the function under test, so one table covers TextAt, TextBefore and
        // TextAfter.
        TextPart (*boundary)(std::string_view, int, TextUnit);
        int offset;
        TextUnit unit;
        TextPart part;
    } cases[] = {
        {"a character", TextAt, 0, TextUnit::kCharacter, {"T", 0, 1}},
        {"a two-byte character", TextAt, 13, TextUnit::kCharacter, {"\xC3\xA4", 13, 14}},
        {"the last character", TextAt, 14, TextUnit::kCharacter, {"\xE2\x82\xAC", 14, 15}},
        {"at the end", TextAt, 15, TextUnit::kCharacter, {"", 15, 15}},
        {"past the end", TextAt, 16, TextUnit::kCharacter, {"", 0, 0}},
        {"before the start", TextAt, -1, TextUnit::kWord, {"", 0, 0}},
        {"a word", TextAt, 6, TextUnit::kWord, {"15.12.26", 4, 12}},
        {"the word at its space", TextAt, 3, TextUnit::kWord, {"Tag", 0, 3}},
        {"the last word", TextAt, 14, TextUnit::kWord, {"\xC3\xA4\xE2\x82\xAC", 13, 15}},
        {"the line", TextAt, 5, TextUnit::kLine, {text, 0, 15}},
        {"the word before", TextBefore, 6, TextUnit::kWord, {"Tag", 0, 3}},
        {"no word before the first", TextBefore, 1, TextUnit::kWord, {"", 0, 0}},
        {"the word after", TextAfter, 6, TextUnit::kWord, {"\xC3\xA4\xE2\x82\xAC", 13, 15}},
        {"no word after the last", TextAfter, 14, TextUnit::kWord, {"", 0, 0}},
        {"the character after", TextAfter, 12, TextUnit::kCharacter, {"\xC3\xA4", 13, 14}},
        {"the character before", TextBefore, 14, TextUnit::kCharacter, {"\xC3\xA4", 13, 14}},
        {"no line before the one", TextBefore, 5, TextUnit::kLine, {"", 0, 0}},
    };
    // Ranges leave out their end, so "Tag" is 0..3 and a space belongs to the word before it.
    // Offset 15, just past the last character, is still valid and gives an empty part at 15..15;
    // 16 and -1 are outside and give 0..0, as does a neighbour that does not exist.
    for (const auto& c : cases) {
        EXPECT_EQ(c.boundary(text, c.offset, c.unit), c.part) << c.what;
    }
    EXPECT_EQ(Substring(text, 4, 12), "15.12.26");
    // An end of -1 means the end of the text, while a start behind its end, as in the next check,
    // gives an empty string.
    EXPECT_EQ(Substring(text, 13, -1), "\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(Substring(text, 9, 3), "");
    EXPECT_EQ(CharacterAt(text, 14), U'\u20AC');
    // The end offset holds no character and reads as zero.
    EXPECT_EQ(CharacterAt(text, 15), U'\0');
}

// Code and name are checked as a pair, because the AT-SPI name may differ from the enumerator:
// Text is "label" with 29, StatusLine is "status bar" with 54.
TEST(AtSpiTablesTest, RolesAndStatesAsReadersKnowThem) {
    const struct {
        AccessibleRole role;
        std::uint32_t code;
        const char* name;
    } roles[] = {
        {AccessibleRole::Notification, 101, "notification"},
        {AccessibleRole::Alert, 2, "alert"},
        {AccessibleRole::Text, 29, "label"},
        {AccessibleRole::StatusLine, 54, "status bar"},
        {AccessibleRole::PushButton, 43, "push button"},
        {AccessibleRole::ToggleButton, 62, "toggle button"},
    };
    for (const auto& r : roles) {
        EXPECT_EQ(RoleOf(r.role).code, r.code) << r.name;
        EXPECT_STREQ(RoleOf(r.role).name, r.name);
    }
    const auto bits = [](std::initializer_list<int> set) {
        std::uint64_t states = 0;
        for (const int bit : set) {
            // The one must be 64 bits wide, as kCheckable is bit 41 and a shift of a 32-bit int
            // cannot reach it. Bits 1 and 8 together give 2 + 256 = 258.
            states |= std::uint64_t{1} << bit;
        }
        return states;
    };
    // These are bit positions, not masks; the lambda above does the shifting.
    constexpr int kActive = 1, kEnabled = 8, kSensitive = 24, kVisible = 30, kCheckable = 41;
    const struct {
        const char* what;
        AtSpiKind kind;
        AccessibleNode node;
        std::uint64_t states;
    } cases[] = {
        {"the application", AtSpiKind::kApplication, {}, 0},
        {"a shown window",
         AtSpiKind::kWindow,
         {0, AccessibleRole::Notification, "", "", kAccessibleShowing, {}, false},
         bits({kEnabled, kSensitive, kVisible, kStateShowing})},
        {"the report, which takes the keyboard",
         AtSpiKind::kWindow,
         {0, AccessibleRole::Alert, "", "", kAccessibleShowing, {}, false},
         bits({kActive, kEnabled, kSensitive, kVisible, kStateShowing})},
        {"the green switch",
         AtSpiKind::kControl,
         {3, AccessibleRole::ToggleButton, "", "", kAccessibleShowing | kAccessibleChecked, {}, true},
         bits({kEnabled, kSensitive, kVisible, kStateShowing, kCheckable, kStateChecked})},
        {"a parked text",
         AtSpiKind::kControl,
         {1, AccessibleRole::Text, "", "8", 0, {}, false},
         bits({kEnabled, kSensitive, kVisible})},
    };
    // The rows differ by one cause each: the application has no states at all, an alert adds
    // active to what a notification has, a toggle button adds checkable and, when its node says
    // so, checked, and a node with states 0 loses only showing.
    for (const auto& c : cases) {
        EXPECT_EQ(StatesOf(c.kind, c.node), c.states) << c.what;
    }
}

}  // namespace
}  // namespace forms::x11
