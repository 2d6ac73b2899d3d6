#pragma once

// D-Bus messages as they go over the socket. The writer marshals what the
// bridge sends, little-endian, and keeps the body's signature as it goes;
// the reader takes what peers send, in either byte order, and checks every
// length, offset, alignment and type against the signature before it gives
// out a value, so that no message, however it is made, reads outside its
// bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace forms::x11 {

enum class DBusType : std::uint8_t {
    kInvalid = 0,
    kCall = 1,
    kReturn = 2,
    kError = 3,
    kSignal = 4,
};

// Header flag: the caller wants no reply.
constexpr std::uint8_t kDBusNoReplyExpected = 0x1;

class DBusWriter {
public:
    void Byte(std::uint8_t value);
    void Boolean(bool value);
    void Int16(std::int16_t value);
    void Int32(std::int32_t value);
    void Uint32(std::uint32_t value);
    void Double(double value);
    // A string ends at its first NUL, which D-Bus strings cannot hold.
    void String(std::string_view value);
    void ObjectPath(std::string_view value);
    void Signature(std::string_view value);

    void OpenStruct();
    void CloseStruct();
    void OpenDictEntry();
    void CloseDictEntry();
    // Where an open array's length goes, and where its elements start.
    struct Array {
        std::size_t length_at;
        std::size_t start;
    };
    // `element` is the signature of one element, written even when the
    // array stays empty.
    Array OpenArray(std::string_view element);
    void CloseArray(const Array& array);
    void OpenVariant(std::string_view signature);
    void CloseVariant();

    // A variant holding a string or an int32.
    void VariantString(std::string_view value);
    void VariantInt32(std::int32_t value);
    // An empty array of `element`, as "a{ss}" for no attributes.
    void EmptyArray(std::string_view element);

    // Pads with zeros to a multiple of `alignment`.
    void Align(std::size_t alignment);

    const std::string& Data() const { return data_; }
    const std::string& BodySignature() const { return signature_; }

private:
    void Type(char code);
    void Put(const void* bytes, std::size_t size);

    std::string data_;
    std::string signature_;
    int quiet_ = 0;  // inside an array or a variant, whose signature is given
};

// Reads values in the order of a signature. Every read checks the type
// code, and returns false (and reads nothing more) on a mismatch, a value
// that runs past its bytes or an array past its length.
class DBusReader {
public:
    DBusReader() = default;
    // `data` starts 8-aligned; `swapped` when its byte order is not ours.
    DBusReader(std::string_view data, std::string_view signature, bool swapped);

    bool Byte(std::uint8_t& value);
    bool Boolean(bool& value);
    bool Int32(std::int32_t& value);
    bool Uint32(std::uint32_t& value);
    bool String(std::string_view& value);
    bool ObjectPath(std::string_view& value);
    bool Signature(std::string_view& value);

    bool EnterStruct();
    bool ExitStruct();
    // A dictionary entry is left as a struct is.
    bool EnterDictEntry();
    bool EnterArray();
    // Whether the array entered last has another element.
    bool More() const;
    // Leaves the array, passing over the elements not read.
    bool ExitArray();
    bool EnterVariant();
    bool ExitVariant();
    // Passes over the next value, whatever its type, checking it all.
    bool Skip();

    // Whether every value of the signature was read.
    bool AtEnd() const;
    std::size_t Offset() const { return at_; }

private:
    enum class Kind : std::uint8_t { kTop, kStruct, kArray, kVariant };
    struct Frame {
        Kind kind;
        std::string_view types;    // what is left to read in this frame
        std::string_view element;  // an array's element type
        std::size_t end;           // the offset where the frame's bytes end
    };

    // Takes the next type of the frame, which must start with `code`, as
    // one complete type; false and failed when it does not.
    bool Take(char code, std::string_view* complete = nullptr);
    bool AlignTo(std::size_t alignment);
    bool Fixed(char code, std::size_t size, void* value);
    bool Text(char code, std::size_t length_size, std::string_view& value);
    bool Fail();
    bool Pop(Kind kind);

    std::string_view data_;
    bool swapped_ = false;
    std::size_t at_ = 0;
    bool failed_ = false;
    std::vector<Frame> frames_;
};

// The length of one complete type at the start of `types`, or 0 when it is
// none or is nested deeper than D-Bus allows.
std::size_t DBusCompleteTypeLength(std::string_view types);
// Whether `types` is a valid signature: complete types, at most 255 bytes.
bool DBusValidSignature(std::string_view types);

// A received message. The views point into the bytes it was read from.
struct DBusMessage {
    DBusType type = DBusType::kInvalid;
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    std::uint32_t reply_serial = 0;
    std::string_view path;
    std::string_view interface;
    std::string_view member;
    std::string_view error_name;
    std::string_view destination;
    std::string_view sender;
    std::string_view signature;
    std::string_view body;
    bool swapped = false;

    DBusReader Body() const { return DBusReader(body, signature, swapped); }
    bool WantsReply() const { return type == DBusType::kCall && (flags & kDBusNoReplyExpected) == 0; }
};

// What is known of a message from its first bytes: the size of the whole
// message, 0 while fewer than 16 bytes are there, or -1 for bytes that
// are no message or one larger than `max_size`.
std::ptrdiff_t DBusMessageSize(std::string_view data, std::size_t max_size);
// Reads exactly one message; false when it is malformed or lacks a field
// that its type requires.
bool ParseDBusMessage(std::string_view data, DBusMessage& message);

// What goes into a message's header besides its body.
struct DBusHeader {
    DBusType type = DBusType::kCall;
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    std::uint32_t reply_serial = 0;  // 0: none
    std::string_view path;
    std::string_view interface;
    std::string_view member;
    std::string_view error_name;
    std::string_view destination;
};

// Appends the whole message to `out`.
void AppendDBusMessage(std::string& out, const DBusHeader& header, const DBusWriter& body);

}  // namespace forms::x11
