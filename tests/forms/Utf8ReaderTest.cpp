// Text that goes to a peer which takes only UTF-8 (the accessibility bus)
// and text that is drawn both pass through one reader. A sequence it lets
// through that the peer refuses loses the whole message, so each kind of
// bad sequence is here, with what it must become.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/Utf8Reader.h"

namespace forms {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
    const char* what;
    std::string in;
    std::string valid;
    std::vector<char32_t> code_points;
};

const Case kCases[] = {
    {"empty", "", "", {}},
    {"ASCII", "12/15/26", "12/15/26", {'1', '2', '/', '1', '5', '/', '2', '6'}},
    {"two, three and four bytes",
     "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
     {0xE4, 0x20AC, 0x1F600}},
    {"the last code points of each length",
     "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
     "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
     {0x7F, 0x7FF, 0xFFFF, 0x10FFFF}},
    {"a U+FFFD of the text's own",
     "a\xEF\xBF\xBD"
     "b",
     "a" + kBad + "b",
     {'a', 0xFFFD, 'b'}},
    {"Latin-1", "15.12.26 \xE4", "15.12.26 " + kBad, {'1', '5', '.', '1', '2', '.', '2', '6', ' ', 0xFFFD}},
    {"overlong slash", "\xC0\xAF", kBad + kBad, {0xFFFD, 0xFFFD}},
    {"overlong three bytes", "\xE0\x80\xAF", kBad + kBad + kBad, {0xFFFD, 0xFFFD, 0xFFFD}},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", kBad + kBad + kBad + kBad, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"CESU-8 surrogate", "\xED\xA0\x80", kBad + kBad + kBad, {0xFFFD, 0xFFFD, 0xFFFD}},
    {"past U+10FFFF", "\xF4\x90\x80\x80", kBad + kBad + kBad + kBad, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"lead byte past F4", "\xF5\x80", kBad + kBad, {0xFFFD, 0xFFFD}},
    {"lone continuation",
     "a\x80"
     "b",
     "a" + kBad + "b",
     {'a', 0xFFFD, 'b'}},
    {"cut short by the end", "a\xE2\x82", "a" + kBad, {'a', 0xFFFD}},
    {"cut short by ASCII",
     "\xF0\x9F\x98"
     "a",
     kBad + "a",
     {0xFFFD, 'a'}},
    {"cut short by a new lead", "\xE2\x82\xC3\xA4", kBad + "\xC3\xA4", {0xFFFD, 0xE4}},
    {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3), {'a', 0, 'b'}},
};

TEST(Utf8ReaderTest, EveryBadSequenceBecomesOneReplacement) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ValidUtf8(c.in), c.valid);
        std::vector<char32_t> read;
        Utf8Reader reader(c.in);
        char32_t code_point = 0;
        while (reader.Next(code_point)) {
            read.push_back(code_point);
        }
        EXPECT_EQ(read, c.code_points);
        EXPECT_EQ(reader.Offset(), c.in.size());
        // What comes out is valid: read again, it stays as it is.
        EXPECT_EQ(ValidUtf8(c.valid), c.valid);
    }
}

}  // namespace
}  // namespace forms
