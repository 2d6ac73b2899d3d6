// The bridge's D-Bus messages: what the writer marshals reads back the
// same, a message in the other byte order reads as well, and bytes that
// break the wire format in any one place are refused rather than read.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/forms/x11/atspi/DBusMessage.h"

namespace forms::x11 {
namespace {

// Runs the D-Bus writer, parser and reader against each other and against bytes made by hand.
// SampleCall writes one message that is read back value by value and then serves as the sound
// original for the broken copies. BigEndian and Le32 build input without the writer, so that a
// mistake shared by writer and reader would still show. The last test covers type signatures
// alone, on which the reading of every body rests. This constant is the size limit handed to
// DBusMessageSize.
constexpr std::size_t kMax = 1u << 20;

// A call as the bridge's peers send them, with a body of most types.
std::string SampleCall(DBusWriter& body) {
    // The length is given because the text has a NUL inside; without it the string would already
    // be cut here, and the writer would never see the NUL.
    body.String(std::string("Count\0ed", 8));
    body.Int32(-5);
    body.Boolean(true);
    body.Int16(7);
    body.Double(1.5);
    // The value returned belongs to this array and goes back to CloseArray once its elements are
    // written.
    const DBusWriter::Array references = body.OpenArray("(so)");
    for (const char* path : {"/a/1", "/a/2"}) {
        body.OpenStruct();
        body.String(":1.4");
        body.ObjectPath(path);
        body.CloseStruct();
    }
    body.CloseArray(references);
    body.VariantString("twelve");
    // Takes the element type only; the a in front is added to the signature, which therefore ends
    // in a{sv}.
    body.EmptyArray("{sv}");
    DBusHeader header;
    header.serial = 7;
    header.path = "/org/a11y/atspi/accessible/1_3";
    header.interface = "org.a11y.atspi.Text";
    header.member = "GetText";
    header.destination = ":1.4";
    std::string out;
    AppendDBusMessage(out, header, body);
    return out;
}

TEST(DBusMessageTest, WhatIsWrittenReadsBack) {
    DBusWriter body;
    const std::string bytes = SampleCall(body);
    EXPECT_EQ(body.BodySignature(), "sibnda(so)va{sv}");
    // The size worked out from the header must match the whole message, padding included.
    ASSERT_EQ(DBusMessageSize(bytes, kMax), static_cast<std::ptrdiff_t>(bytes.size()));
    // Fewer than the fixed part's bytes tell nothing yet.
    EXPECT_EQ(DBusMessageSize(bytes.substr(0, 15), kMax), 0);

    DBusMessage message;
    ASSERT_TRUE(ParseDBusMessage(bytes, message));
    EXPECT_EQ(message.type, DBusType::kCall);
    EXPECT_EQ(message.serial, 7u);
    EXPECT_EQ(message.path, "/org/a11y/atspi/accessible/1_3");
    EXPECT_EQ(message.interface, "org.a11y.atspi.Text");
    EXPECT_EQ(message.member, "GetText");
    EXPECT_EQ(message.destination, ":1.4");
    EXPECT_EQ(message.signature, "sibnda(so)va{sv}");
    EXPECT_TRUE(message.WantsReply());

    DBusReader reader = message.Body();
    std::string_view text;
    std::int32_t number = 0;
    bool flag = false;
    ASSERT_TRUE(reader.String(text));
    EXPECT_EQ(text, "Count");  // a string ends at its first NUL
    ASSERT_TRUE(reader.Int32(number));
    EXPECT_EQ(number, -5);
    ASSERT_TRUE(reader.Boolean(flag));
    EXPECT_TRUE(flag);
    // Skip finds the value's size from the signature, so these two need no reading function of
    // their own, and the reads after them still start in the right place.
    ASSERT_TRUE(reader.Skip());  // the int16
    ASSERT_TRUE(reader.Skip());  // the double
    ASSERT_TRUE(reader.EnterArray());
    std::vector<std::string> paths;
    while (reader.More()) {
        std::string_view name, path;
        // The order within the chain counts: the struct must be entered before its fields are read
        // and left before More is asked again.
        ASSERT_TRUE(reader.EnterStruct() && reader.String(name) && reader.ObjectPath(path) && reader.ExitStruct());
        paths.emplace_back(path);
    }
    ASSERT_TRUE(reader.ExitArray());
    EXPECT_EQ(paths, (std::vector<std::string>{"/a/1", "/a/2"}));
    ASSERT_TRUE(reader.EnterVariant() && reader.String(text) && reader.ExitVariant());
    EXPECT_EQ(text, "twelve");
    // An empty array is still a value: it has to be entered and left before the body counts as
    // read to its end.
    ASSERT_TRUE(reader.EnterArray());
    EXPECT_FALSE(reader.More());
    ASSERT_TRUE(reader.ExitArray());
    EXPECT_TRUE(reader.AtEnd());
}

// A big-endian peer's call, built byte by byte.
struct BigEndian {
    std::string data;
    // Fills up to the next multiple of n. At size 6 with n 4 it adds 2 bytes; at size 8 the outer
    // remainder turns 4 into 0.
    void Pad(std::size_t n) { data.append((n - data.size() % n) % n, '\0'); }
    // Aligns first and then writes the highest byte first, so 3 becomes 00 00 00 03.
    void U32(std::uint32_t value) {
        Pad(4);
        for (int shift = 24; shift >= 0; shift -= 8) {
            data += static_cast<char>((value >> shift) & 0xff);
        }
    }
    void Text(const std::string& value) {
        U32(static_cast<std::uint32_t>(value.size()));
        data += value;
        data += '\0';
    }
    // Unlike Text, a signature has a length of a single byte and needs no alignment.
    void Signature(const std::string& value) {
        data += static_cast<char>(value.size());
        data += value;
        data += '\0';
    }
};

TEST(DBusMessageTest, ReadsTheOtherByteOrder) {
    BigEndian fields;
    fields.data.assign(16, '\0');  // stands for the fixed part, for the alignment
    fields.Pad(8);
    // Each header field is a code, the signature of its value and the value: 1 is the path, 3 the
    // member, and '\10', octal for 8, the body's signature. Each starts at a multiple of 8.
    fields.data += '\1';
    fields.Signature("o");
    fields.Text("/x");
    fields.Pad(8);
    fields.data += '\3';
    fields.Signature("s");
    fields.Text("GetTextAtOffset");
    fields.Pad(8);
    fields.data += '\10';
    fields.Signature("g");
    fields.Signature("iu");
    const std::size_t fields_length = fields.data.size() - 16;
    fields.Pad(8);
    BigEndian body;
    body.U32(static_cast<std::uint32_t>(-2));
    body.U32(7);
    BigEndian head;
    // Big-endian, a call, no flags, protocol version 1. The count of 4 keeps the zero byte in the
    // string.
    head.data = std::string("B\1\0\1", 4);
    head.U32(static_cast<std::uint32_t>(body.data.size()));
    head.U32(3);
    head.U32(static_cast<std::uint32_t>(fields_length));
    // The real fixed part, 4 bytes and three numbers, is 16 bytes long and takes the place of the
    // zeros that fields began with, so all alignment stays right.
    const std::string bytes = head.data + fields.data.substr(16) + body.data;

    DBusMessage message;
    ASSERT_TRUE(ParseDBusMessage(bytes, message));
    EXPECT_EQ(message.serial, 3u);
    EXPECT_EQ(message.member, "GetTextAtOffset");
    DBusReader reader = message.Body();
    std::int32_t offset = 0;
    std::uint32_t boundary = 0;
    ASSERT_TRUE(reader.Int32(offset) && reader.Uint32(boundary));
    EXPECT_EQ(offset, -2);
    EXPECT_EQ(boundary, 7u);
}

TEST(DBusMessageTest, RefusesABrokenMessage) {
    DBusWriter body;
    const std::string good = SampleCall(body);
    // Works on a copy, so each case differs from the sound message in one place and its refusal
    // has one cause.
    const auto with = [&](std::size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an unknown byte order", with(0, 'x')},
        {"another protocol version", with(3, '\2')},
        {"serial 0",
         [&] {
             std::string bytes = good;
             // Bytes 8 to 11 of the fixed part hold the serial, and bytes 4 to 7, changed in a
             // case below, the length of the body.
             std::memset(bytes.data() + 8, 0, 4);
             return bytes;
         }()},
        {"a body longer than its bytes", good.substr(0, good.size() - 1)},
        {"a body length past the limit",
         [&] {
             std::string bytes = good;
             const std::uint32_t length = kMax + 1;
             std::memcpy(bytes.data() + 4, &length, 4);
             return bytes;
         }()},
        {"a header field of the wrong type",
         [&] {
             std::string bytes = good;
             // The bytes looked for are the path field's code, its signature's length and the type
             // o. With the code changed to 3 the field claims to be a member, which must be a
             // string.
             bytes[bytes.find("\1\1o")] = '\3';  // the path given as the member
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        DBusMessage message;
        EXPECT_FALSE(ParseDBusMessage(c.bytes, message)) << c.what;
    }
    // A call needs a member, a reply the serial it answers.
    for (const DBusType type : {DBusType::kCall, DBusType::kReturn, DBusType::kError, DBusType::kSignal}) {
        // Only a path is given, so each type lacks something it must have: a call its member, a
        // reply or error the serial it answers, a signal its interface and member.
        DBusHeader header;
        header.type = type;
        header.serial = 1;
        header.path = "/x";
        std::string bytes;
        AppendDBusMessage(bytes, header, DBusWriter{});
        DBusMessage message;
        EXPECT_FALSE(ParseDBusMessage(bytes, message)) << static_cast<int>(type);
    }
}

std::string Le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    // Copies the host's own byte order, so on a little-endian machine 2 becomes 02 00 00 00.
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

TEST(DBusMessageTest, ReadsNoValueOutsideItsBytes) {
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the literals. Some rows aim at one slip each: a length of
    // 0xffffffff plus 1 for the NUL wraps to 0 in 32 bits, an array of 6 bytes ends within its
    // second int32, and 0x4000001 is one byte more than 64 MiB.
    const struct {
        const char* what;
        const char* signature;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"a string", "s", Le32(2) + "ab\0"s, true},
        {"a string without its NUL", "s", Le32(2) + "abc"s, false},
        {"a string longer than its bytes", "s", Le32(9) + "ab\0"s, false},
        {"a string length near 2^32", "s", Le32(0xffffffff) + "ab\0"s, false},
        {"a boolean of 2", "b", Le32(2), false},
        {"an array of two", "ai", Le32(8) + Le32(1) + Le32(2), true},
        {"an array past its bytes", "ai", Le32(12) + Le32(1) + Le32(2), false},
        {"an array that cuts an element", "ai", Le32(6) + Le32(1) + Le32(2), false},
        {"an array past 64 MiB", "ay", Le32(0x4000001), false},
        {"padding that is not zero", "yi", "\1\0\7\0"s + Le32(1), false},
        {"a variant", "v", "\1i\0\0"s + Le32(4), true},
        {"a variant of two types", "v", "\2ii\0"s + Le32(4) + Le32(5), false},
        {"a variant of no type", "v", "\0\0"s, false},
        {"a variant whose signature runs out", "v", "\x09i"s, false},
        {"a struct's padding", "y(i)", "\1\0\0\0\0\0\0\0"s + Le32(3), true},
        {"bytes missing", "i", "\1\0"s, false},
    };
    for (const auto& c : cases) {
        DBusReader reader(c.bytes, c.signature, false);
        bool read = true;
        // Steps through the values the signature names until none is left or one is refused, so a
        // sound row must be readable to its end.
        while (read && !reader.AtEnd()) {
            read = reader.Skip();
        }
        EXPECT_EQ(read, c.valid) << c.what;
    }
    // Read as the wrong type, a value is refused, and nothing after it reads.
    DBusReader reader(Le32(1) + Le32(2), "ui", false);
    std::int32_t number = 0;
    std::uint32_t word = 0;
    EXPECT_FALSE(reader.Int32(number));
    EXPECT_FALSE(reader.Uint32(word));
}

// The function gives the length of the first complete type and ignores what follows: "a{sv}s"
// gives 5, without the last s. It gives 0 when the text does not begin with a complete type.
TEST(DBusMessageTest, KnowsACompleteType) {
    // Arrays and structs may each nest 32 deep. With 32 of them the type is taken, the arrays
    // giving 32 + 1 = 33, and one level more is refused.
    const std::string deepest_arrays = std::string(32, 'a') + "i";
    const std::string too_deep_arrays = std::string(33, 'a') + "i";
    const std::string deepest_structs = std::string(32, '(') + "i" + std::string(32, ')');
    const std::string too_deep_structs = std::string(33, '(') + "i" + std::string(33, ')');
    const struct {
        std::string types;
        std::size_t length;
    } cases[] = {
        {"i", 1},
        {"ii", 1},
        {"v", 1},
        {"(so)", 4},
        {"a{sv}s", 5},
        {"a(ua(so))", 9},
        {"a{vs}", 0},  // a dictionary's key is a basic type
        {"a{s}", 0},
        {"a{sss}", 0},
        {"{sv}", 0},  // a dictionary entry stands only in an array
        {"()", 0},
        {"(i", 0},
        {"a", 0},
        {"h", 0},  // no file descriptors are taken
        {"", 0},
        {deepest_arrays, 33},
        {too_deep_arrays, 0},
        {deepest_structs, deepest_structs.size()},
        {too_deep_structs, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DBusCompleteTypeLength(c.types), c.length) << c.types;
    }
    EXPECT_TRUE(DBusValidSignature("sii"));
    // A signature is a row of complete types and may have none, so the empty text is valid here
    // although it holds no complete type above.
    EXPECT_TRUE(DBusValidSignature(""));
    EXPECT_FALSE(DBusValidSignature("si("));
    // A signature's length is sent in one byte, so 255 is the most it can have, even when each
    // type in it is sound.
    EXPECT_FALSE(DBusValidSignature(std::string(256, 'i')));
}

}  // namespace
}  // namespace forms::x11
