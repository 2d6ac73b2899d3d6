/*
 * Marshals and parses D-Bus messages in memory. The writer appends values to a byte string,
 * padding by offsets from its start, and AppendDBusMessage puts a header built that way before a
 * finished body. For input, DBusMessageSize learns a message's length from its first 16 bytes, and
 * ParseDBusMessage walks the header with a reader, leaving the body as a view to be read later
 * against its signature. The reader keeps a stack of frames, one for the top level and one per
 * open container, with the types still due and the offset where their bytes end. Containers close
 * in reverse order of opening.
 */
#include "platform/forms/x11/atspi/DBusMessage.h"

#include <bit>
#include <cstring>

namespace forms::x11 {

namespace {

// Goes out as a message's first byte and is compared with that byte on reading. Values are copied
// in the host's own order, so this mark has to follow the host.
constexpr char kNativeOrder = std::endian::native == std::endian::little ? 'l' : 'B';
constexpr std::uint8_t kProtocolVersion = 1;
// Four single bytes, the body length, the serial and the length of the header field array: 4 + 3 *
// 4 = 16 bytes.
constexpr std::size_t kFixedHeader = 16;
// D-Bus's own limits: 32 nested arrays and 32 nested structs, 64 levels of
// containers in all, an array of at most 64 MiB, a signature of 255 bytes.
constexpr int kMaxNesting = 32;
// Compared with the size of the reader's frame stack, which counts the top frame too. Variants
// carry their own signatures, so the limits within one signature cannot bound their nesting, and
// this one also bounds the recursion of Skip.
constexpr std::size_t kMaxDepth = 64;
constexpr std::uint32_t kMaxArrayBytes = 64u << 20;
// A signature's length travels in a single byte.
constexpr std::size_t kMaxSignature = 255;

// Header field codes.
enum : std::uint8_t {
    kFieldPath = 1,
    kFieldInterface = 2,
    kFieldMember = 3,
    kFieldErrorName = 4,
    kFieldReplySerial = 5,
    kFieldDestination = 6,
    kFieldSender = 7,
    kFieldSignature = 8,
};

// Strings, paths and arrays align to 4 for the length that precedes them. The default of 1 covers
// 'y' and also 'g' and 'v', which begin with a one-byte length.
std::size_t AlignmentOf(char code) {
    switch (code) {
        case 'n':
        case 'q':
            return 2;
        case 'b':
        case 'i':
        case 'u':
        case 's':
        case 'o':
        case 'a':
            return 4;
        case 'x':
        case 't':
        case 'd':
        case '(':
        case '{':
            return 8;
        default:
            return 1;
    }
}

// Basic types are the ones allowed as dictionary keys, and each is one character long. 'h', a file
// descriptor, is not in the list, so signatures that hold it count as invalid.
bool IsBasic(char code) {
    switch (code) {
        case 'y':
        case 'b':
        case 'n':
        case 'q':
        case 'i':
        case 'u':
        case 'x':
        case 't':
        case 'd':
        case 's':
        case 'o':
        case 'g':
            return true;
        default:
            return false;
    }
}

// Measures one complete type by recursion; 0 stands for an invalid one. `arrays` and `structs`
// count the containers already open around it, and a dictionary entry adds one to both. For
// "a{sv}i" the result is 5, leaving the "i" to the next call.
std::size_t CompleteLength(std::string_view types, int arrays, int structs) {
    if (types.empty()) {
        return 0;
    }
    const char code = types[0];
    if (IsBasic(code) || code == 'v') {
        return 1;
    }
    if (code == 'a') {
        if (arrays >= kMaxNesting) {
            return 0;
        }
        // A dictionary entry stands only in an array: a basic key, then
        // one value.
        if (types.size() > 1 && types[1] == '{') {
            // The shortest dictionary is five characters, such as "a{sv}", so the key at index 2
            // and a value at index 3 exist past this test.
            if (structs >= kMaxNesting || types.size() < 5 || !IsBasic(types[2])) {
                return 0;
            }
            const std::size_t value = CompleteLength(types.substr(3), arrays + 1, structs + 1);
            // The value starts at 3, so its closing brace must stand at 3 + value. In "a{sv}" that
            // is index 4, and the whole length is 5.
            if (value == 0 || 3 + value >= types.size() || types[3 + value] != '}') {
                return 0;
            }
            return 3 + value + 1;
        }
        const std::size_t element = CompleteLength(types.substr(1), arrays + 1, structs);
        return element == 0 ? 0 : element + 1;
    }
    if (code == '(') {
        if (structs >= kMaxNesting) {
            return 0;
        }
        std::size_t at = 1;
        while (at < types.size() && types[at] != ')') {
            // Fields lie side by side, so they share one depth and only `at` moves on. In "(yv)"
            // it goes 1, 2, 3 and stops at the bracket, which gives 4.
            const std::size_t field = CompleteLength(types.substr(at), arrays, structs + 1);
            if (field == 0) {
                return 0;
            }
            at += field;
        }
        // Refuses a struct that is never closed and the empty "()". An empty struct would take no
        // bytes, and a loop over an array of them would not advance.
        return at >= types.size() || at == 1 ? 0 : at + 1;
    }
    // A '{' outside an array ends up here too, which is why EnterDictEntry cannot use Take for its
    // type.
    return 0;
}

// Reverses the bytes through a copy, so 0x01020304 becomes 0x04030201.
template <typename Value>
Value Swapped(Value value) {
    unsigned char bytes[sizeof(Value)];
    std::memcpy(bytes, &value, sizeof(Value));
    for (std::size_t i = 0; i < sizeof(Value) / 2; ++i) {
        std::swap(bytes[i], bytes[sizeof(Value) - 1 - i]);
    }
    std::memcpy(&value, bytes, sizeof(Value));
    return value;
}

// Copies instead of casting the pointer, as the address need not be aligned. There is no bounds
// check here: the caller must have made sure that four bytes follow `at`.
std::uint32_t ReadUint32(std::string_view data, std::size_t at, bool swapped) {
    std::uint32_t value = 0;
    std::memcpy(&value, data.data() + at, sizeof value);
    return swapped ? Swapped(value) : value;
}

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
std::size_t Align8(std::size_t offset) { return (offset + 7) & ~std::size_t{7}; }

}  // namespace

std::size_t DBusCompleteTypeLength(std::string_view types) { return CompleteLength(types, 0, 0); }

// Takes complete types off the front until none is left, so an empty signature is valid and stands
// for no values.
bool DBusValidSignature(std::string_view types) {
    if (types.size() > kMaxSignature) {
        return false;
    }
    while (!types.empty()) {
        const std::size_t length = DBusCompleteTypeLength(types);
        if (length == 0) {
            return false;
        }
        types.remove_prefix(length);
    }
    return true;
}

// --- Writing --------------------------------------------------------------------

void DBusWriter::Type(char code) {
    // Inside an array or variant the contents are already described by the signature given at its
    // opening, so their codes are not recorded again.
    if (quiet_ == 0) {
        signature_ += code;
    }
}

void DBusWriter::Put(const void* bytes, std::size_t size) { data_.append(static_cast<const char*>(bytes), size); }

// Offsets count from the start of this writer's bytes. At size 13 with alignment 8 the pad is (8 -
// 5) % 8 = 3; the outer remainder turns a pad of 8 into 0 when the size already fits.
void DBusWriter::Align(std::size_t alignment) {
    const std::size_t pad = (alignment - data_.size() % alignment) % alignment;
    data_.append(pad, '\0');
}

void DBusWriter::Byte(std::uint8_t value) {
    Type('y');
    Put(&value, 1);
}

void DBusWriter::Boolean(bool value) {
    Type('b');
    Align(4);
    // A D-Bus boolean takes four bytes, and the reader accepts no value but 0 or 1.
    const std::uint32_t word = value ? 1 : 0;
    Put(&word, 4);
}

void DBusWriter::Int16(std::int16_t value) {
    Type('n');
    Align(2);
    Put(&value, 2);
}

void DBusWriter::Int32(std::int32_t value) {
    Type('i');
    Align(4);
    Put(&value, 4);
}

void DBusWriter::Uint32(std::uint32_t value) {
    Type('u');
    Align(4);
    Put(&value, 4);
}

void DBusWriter::Double(double value) {
    Type('d');
    Align(8);
    Put(&value, 8);
}

void DBusWriter::String(std::string_view value) {
    Type('s');
    // Without a NUL, find gives npos and substr keeps the whole string.
    value = value.substr(0, value.find('\0'));
    Align(4);
    // The length leaves out the closing NUL. "ab" at offset 0 becomes 2, 0, 0, 0, 'a', 'b', 0:
    // seven bytes with a length of 2.
    const auto length = static_cast<std::uint32_t>(value.size());
    Put(&length, 4);
    Put(value.data(), value.size());
    data_ += '\0';
}

void DBusWriter::ObjectPath(std::string_view value) {
    Type('o');
    Align(4);
    const auto length = static_cast<std::uint32_t>(value.size());
    Put(&length, 4);
    Put(value.data(), value.size());
    data_ += '\0';
}

void DBusWriter::Signature(std::string_view value) {
    Type('g');
    const auto length = static_cast<std::uint8_t>(value.size());
    Put(&length, 1);
    Put(value.data(), length);
    data_ += '\0';
}

void DBusWriter::OpenStruct() {
    Type('(');
    Align(8);
}

void DBusWriter::CloseStruct() { Type(')'); }

// Records no type code, since an entry stands inside an array whose element signature already
// holds the braces. The bytes have no closing mark either, so CloseDictEntry has nothing to do.
void DBusWriter::OpenDictEntry() { Align(8); }

void DBusWriter::CloseDictEntry() {}

// Reserves the length and returns offsets, not pointers, because data_ may move as it grows. The
// writer does not compare what follows with `element`; the caller must write matching values and
// hand the result to CloseArray.
DBusWriter::Array DBusWriter::OpenArray(std::string_view element) {
    Type('a');
    if (quiet_ == 0) {
        signature_ += element;
    }
    ++quiet_;
    Align(4);
    Array array{data_.size(), 0};
    data_.append(4, '\0');
    // This padding stands even before an empty array and is not part of its length. With "(yv)"
    // opened at offset 0, the length takes bytes 0 to 3, padding 4 to 7, and elements start at 8.
    Align(element.empty() ? 1 : AlignmentOf(element[0]));
    array.start = data_.size();
    return array;
}

void DBusWriter::CloseArray(const Array& array) {
    const auto length = static_cast<std::uint32_t>(data_.size() - array.start);
    // Fills in the four zero bytes that OpenArray left, now that the size is known.
    std::memcpy(data_.data() + array.length_at, &length, 4);
    --quiet_;
}

// Writes the signature in the layout of a 'g' value but records just 'v'. An int32 variant at
// offset 0 is 1, 'i', 0, one byte of padding, then the value at 4. CloseVariant must follow, or
// later types stay out of the signature.
void DBusWriter::OpenVariant(std::string_view signature) {
    Type('v');
    const auto length = static_cast<std::uint8_t>(signature.size());
    Put(&length, 1);
    Put(signature.data(), length);
    data_ += '\0';
    ++quiet_;
}

void DBusWriter::CloseVariant() { --quiet_; }

void DBusWriter::VariantString(std::string_view value) {
    OpenVariant("s");
    String(value);
    CloseVariant();
}

void DBusWriter::VariantInt32(std::int32_t value) {
    OpenVariant("i");
    Int32(value);
    CloseVariant();
}

void DBusWriter::EmptyArray(std::string_view element) { CloseArray(OpenArray(element)); }

// The body must be finished, as its size and signature go into the header. The serial is written
// as given.
void AppendDBusMessage(std::string& out, const DBusHeader& header, const DBusWriter& body) {
    // A writer of its own counts padding from the start of this message, whatever length `out`
    // already has.
    DBusWriter head;
    head.Byte(static_cast<std::uint8_t>(kNativeOrder));
    head.Byte(static_cast<std::uint8_t>(header.type));
    head.Byte(header.flags);
    head.Byte(kProtocolVersion);
    head.Uint32(static_cast<std::uint32_t>(body.Data().size()));
    head.Uint32(header.serial);
    const DBusWriter::Array fields = head.OpenArray("(yv)");
    // One header field is a struct of a code and a variant. `write` must put exactly the value
    // that `type` names.
    const auto field = [&](std::uint8_t code, const char* type, auto write) {
        head.OpenStruct();
        head.Byte(code);
        head.OpenVariant(type);
        write();
        head.CloseVariant();
        head.CloseStruct();
    };
    const auto text = [&](std::uint8_t code, std::string_view value) {
        // Empty parts are left out of the header instead of being sent as empty strings.
        if (!value.empty()) {
            field(code, "s", [&] { head.String(value); });
        }
    };
    if (!header.path.empty()) {
        field(kFieldPath, "o", [&] { head.ObjectPath(header.path); });
    }
    text(kFieldInterface, header.interface);
    text(kFieldMember, header.member);
    text(kFieldErrorName, header.error_name);
    if (header.reply_serial != 0) {
        field(kFieldReplySerial, "u", [&] { head.Uint32(header.reply_serial); });
    }
    text(kFieldDestination, header.destination);
    if (!body.BodySignature().empty()) {
        field(kFieldSignature, "g", [&] { head.Signature(body.BodySignature()); });
    }
    head.CloseArray(fields);
    // Follows CloseArray so that the padding is not counted in the array's length. It brings the
    // body to a multiple of 8, which keeps the alignment the body was given when written from
    // offset 0.
    head.Align(8);
    out += head.Data();
    out += body.Data();
}

// --- Reading --------------------------------------------------------------------

DBusReader::DBusReader(std::string_view data, std::string_view signature, bool swapped)
    : data_(data), swapped_(swapped) {
    // The top frame spans the whole data. Neither Pop nor ExitArray removes it, so it is there for
    // as long as the reader lives.
    frames_.push_back(Frame{Kind::kTop, signature, {}, data.size()});
}

// Failure is permanent: Take refuses from then on. A caller may therefore chain reads and test the
// outcome once.
bool DBusReader::Fail() {
    failed_ = true;
    return false;
}

// Consumes from the signature, not from the data. With `complete` set, the caller gets the full
// text of the type, such as "a{sv}", from which the Enter methods derive the frame of the
// contents.
bool DBusReader::Take(char code, std::string_view* complete) {
    if (failed_ || frames_.empty()) {
        return false;
    }
    Frame& frame = frames_.back();
    // An array's next element begins when the last is read and bytes are left.
    if (frame.types.empty() && frame.kind == Kind::kArray && at_ < frame.end) {
        frame.types = frame.element;
    }
    if (frame.types.empty() || frame.types[0] != code) {
        return Fail();
    }
    const std::size_t length = IsBasic(code) || code == 'v' ? 1 : DBusCompleteTypeLength(frame.types);
    if (length == 0) {
        return Fail();
    }
    if (complete) {
        *complete = frame.types.substr(0, length);
    }
    frame.types.remove_prefix(length);
    return true;
}

bool DBusReader::AlignTo(std::size_t alignment) {
    const std::size_t pad = (alignment - at_ % alignment) % alignment;
    // The padding must lie within the innermost frame and consist of zeros.
    if (at_ + pad > frames_.back().end) {
        return Fail();
    }
    for (std::size_t i = 0; i < pad; ++i) {
        if (data_[at_ + i] != '\0') {
            return Fail();
        }
    }
    at_ += pad;
    return true;
}

bool DBusReader::Fixed(char code, std::size_t size, void* value) {
    // `size` serves as the alignment as well, since D-Bus fixed types align to their own size. The
    // end tested is that of the innermost frame, so an element cannot reach past its array.
    if (!Take(code) || !AlignTo(size) || at_ + size > frames_.back().end) {
        return Fail();
    }
    unsigned char bytes[8];
    std::memcpy(bytes, data_.data() + at_, size);
    if (swapped_) {
        for (std::size_t i = 0; i < size / 2; ++i) {
            std::swap(bytes[i], bytes[size - 1 - i]);
        }
    }
    std::memcpy(value, bytes, size);
    at_ += size;
    return true;
}

// `length_size` is 1 for a signature, whose length byte needs no alignment, and otherwise means an
// aligned four-byte length. The value given out is a view into the data, without its NUL.
bool DBusReader::Text(char code, std::size_t length_size, std::string_view& value) {
    if (!Take(code)) {
        return false;
    }
    std::size_t length = 0;
    if (length_size == 1) {
        if (at_ + 1 > frames_.back().end) {
            return Fail();
        }
        length = static_cast<unsigned char>(data_[at_]);
        at_ += 1;
    } else {
        if (!AlignTo(4) || at_ + 4 > frames_.back().end) {
            return Fail();
        }
        length = ReadUint32(data_, at_, swapped_);
        at_ += 4;
    }
    const std::size_t end = frames_.back().end;
    // Testing `length` alone first keeps the sum after it from wrapping on a huge length. The NUL
    // must lie inside the frame too: "ab" read from offset 0 has its text at 4 and needs an end of
    // at least 7.
    if (length >= end || at_ + length >= end || data_[at_ + length] != '\0') {
        return Fail();
    }
    value = data_.substr(at_, length);
    at_ += length + 1;
    return true;
}

bool DBusReader::Byte(std::uint8_t& value) { return Fixed('y', 1, &value); }

bool DBusReader::Boolean(bool& value) {
    std::uint32_t word = 0;
    if (!Fixed('b', 4, &word) || word > 1) {
        return Fail();
    }
    value = word == 1;
    return true;
}

bool DBusReader::Int32(std::int32_t& value) { return Fixed('i', 4, &value); }

bool DBusReader::Uint32(std::uint32_t& value) { return Fixed('u', 4, &value); }

bool DBusReader::String(std::string_view& value) { return Text('s', 4, value); }

bool DBusReader::ObjectPath(std::string_view& value) { return Text('o', 4, value); }

bool DBusReader::Signature(std::string_view& value) { return Text('g', 1, value); }

bool DBusReader::EnterStruct() {
    std::string_view complete;
    if (frames_.size() >= kMaxDepth || !Take('(', &complete) || !AlignTo(8)) {
        return Fail();
    }
    // Strips the brackets, so "(yv)" leaves "yv" to be read. A struct has no length of its own and
    // takes over the end of the frame around it.
    frames_.push_back(Frame{Kind::kStruct, complete.substr(1, complete.size() - 2), {}, frames_.back().end});
    return true;
}

bool DBusReader::EnterDictEntry() {
    // Only an array's element is one; its type is "{...}".
    if (failed_ || frames_.size() >= kMaxDepth || frames_.back().kind != Kind::kArray) {
        return Fail();
    }
    Frame& array = frames_.back();
    if (array.types.empty() && at_ < array.end) {
        array.types = array.element;
    }
    if (array.types.empty() || array.types[0] != '{' || !AlignTo(8)) {
        return Fail();
    }
    // The element is the whole "{...}", so the entry uses up the array's types at once. Its frame
    // is of kind kStruct, which is why ExitStruct leaves it.
    const std::string_view complete = array.types;
    array.types = {};
    frames_.push_back(Frame{Kind::kStruct, complete.substr(1, complete.size() - 2), {}, array.end});
    return true;
}

bool DBusReader::Pop(Kind kind) {
    // The frame must be read to its last type before it is left. at_ needs no change, as the
    // values read have already moved it.
    if (failed_ || frames_.size() < 2 || frames_.back().kind != kind || !frames_.back().types.empty()) {
        return Fail();
    }
    frames_.pop_back();
    return true;
}

bool DBusReader::ExitStruct() { return Pop(Kind::kStruct); }

bool DBusReader::EnterArray() {
    std::string_view complete;
    if (frames_.size() >= kMaxDepth || !Take('a', &complete) || !AlignTo(4) || at_ + 4 > frames_.back().end) {
        return Fail();
    }
    const std::uint32_t length = ReadUint32(data_, at_, swapped_);
    at_ += 4;
    const std::string_view element = complete.substr(1);
    // The alignment comes before the comparison because the length does not count that padding.
    // Subtracting from the end, which at_ has not passed, avoids a sum that could wrap.
    if (length > kMaxArrayBytes || !AlignTo(AlignmentOf(element[0])) || length > frames_.back().end - at_) {
        return Fail();
    }
    // The types start out empty; the first read or EnterDictEntry fills them from `element` if the
    // array has bytes.
    frames_.push_back(Frame{Kind::kArray, {}, element, at_ + length});
    return true;
}

// Also false after a failure, so a loop on it ends. ExitArray then returns false, and the error is
// not mistaken for the end of the array.
bool DBusReader::More() const {
    return !failed_ && !frames_.empty() && frames_.back().kind == Kind::kArray && at_ < frames_.back().end;
}

bool DBusReader::ExitArray() {
    if (failed_ || frames_.size() < 2 || frames_.back().kind != Kind::kArray || at_ > frames_.back().end) {
        return Fail();
    }
    // Jumps to the end given by the array's length, whatever was left unread; those elements are
    // not checked.
    at_ = frames_.back().end;
    frames_.pop_back();
    return true;
}

bool DBusReader::EnterVariant() {
    std::string_view types;
    if (frames_.size() >= kMaxDepth || !Take('v') || frames_.back().end - at_ < 1) {
        return Fail();
    }
    // The variant's signature, read as a 'g' value of its own.
    const std::size_t length = static_cast<unsigned char>(data_[at_]);
    if (at_ + 1 + length >= frames_.back().end || data_[at_ + 1 + length] != '\0') {
        return Fail();
    }
    types = data_.substr(at_ + 1, length);
    // A variant holds exactly one value, so "ii" is refused although it is a valid signature.
    if (types.empty() || DBusCompleteTypeLength(types) != types.size()) {
        return Fail();
    }
    // Passes the length byte, the signature and its NUL: three bytes for "s".
    at_ += length + 2;
    frames_.push_back(Frame{Kind::kVariant, types, {}, frames_.back().end});
    return true;
}

bool DBusReader::ExitVariant() { return Pop(Kind::kVariant); }

bool DBusReader::Skip() {
    if (failed_ || frames_.empty()) {
        return false;
    }
    const Frame& frame = frames_.back();
    // Looks at the next type without taking it, since the method called below takes it itself.
    const std::string_view types =
        frame.types.empty() && frame.kind == Kind::kArray && at_ < frame.end ? frame.element : frame.types;
    if (types.empty()) {
        return Fail();
    }
    std::uint64_t scratch = 0;
    std::string_view text;
    switch (types[0]) {
        case 'y':
            return Fixed('y', 1, &scratch);
        case 'b': {
            bool value = false;
            return Boolean(value);
        }
        case 'n':
        case 'q':
            return Fixed(types[0], 2, &scratch);
        case 'i':
        case 'u':
            return Fixed(types[0], 4, &scratch);
        case 'x':
        case 't':
        case 'd':
            return Fixed(types[0], 8, &scratch);
        case 's':
        case 'o':
            return Text(types[0], 4, text);
        case 'g':
            return Text('g', 1, text) && DBusValidSignature(text) ? true : Fail();
        case 'a':
            if (!EnterArray()) {
                return false;
            }
            while (More()) {
                if (!Skip()) {
                    return false;
                }
            }
            return ExitArray();
        case '(':
        case '{': {
            if (types[0] == '(' ? !EnterStruct() : !EnterDictEntry()) {
                return false;
            }
            // A successful Skip leaves the stack as it found it, so the back frame is this struct
            // again after each field.
            while (!frames_.back().types.empty()) {
                if (!Skip()) {
                    return false;
                }
            }
            return ExitStruct();
        }
        case 'v':
            return EnterVariant() && Skip() && ExitVariant();
        default:
            return Fail();
    }
}

// Speaks of types, not bytes: data may remain after the last value. ParseDBusMessage relies on
// this, as its reader finishes the header with the body still ahead.
bool DBusReader::AtEnd() const { return !failed_ && frames_.size() == 1 && frames_.back().types.empty(); }

// --- Messages -------------------------------------------------------------------

std::ptrdiff_t DBusMessageSize(std::string_view data, std::size_t max_size) {
    if (data.size() < kFixedHeader) {
        return 0;
    }
    if ((data[0] != 'l' && data[0] != 'B') || static_cast<std::uint8_t>(data[3]) != kProtocolVersion) {
        return -1;
    }
    const bool swapped = data[0] != kNativeOrder;
    const std::size_t body = ReadUint32(data, 4, swapped);
    const std::size_t fields = ReadUint32(data, 12, swapped);
    // Both lengths come from the peer and are tested one by one before they are added.
    if (body > max_size || fields > max_size) {
        return -1;
    }
    // The body starts at the next multiple of 8. With 109 bytes of fields and a body of 20, the
    // header ends at 125, the body starts at 128 and the total is 148.
    const std::size_t total = Align8(kFixedHeader + fields) + body;
    return total > max_size ? -1 : static_cast<std::ptrdiff_t>(total);
}

bool ParseDBusMessage(std::string_view data, DBusMessage& message) {
    if (DBusMessageSize(data, data.size()) != static_cast<std::ptrdiff_t>(data.size())) {
        return false;
    }
    // Clears what an earlier message left. After a false return the message may be filled in part
    // and is not to be used.
    message = DBusMessage{};
    message.swapped = data[0] != kNativeOrder;
    // The fixed header and its fields are read as ordinary values of this signature. The views set
    // below point into `data`, which must outlive the message.
    DBusReader reader(data, "yyyyuua(yv)", message.swapped);
    std::uint8_t order = 0, type = 0, version = 0;
    std::uint32_t body_length = 0;
    if (!reader.Byte(order) || !reader.Byte(type) || !reader.Byte(message.flags) || !reader.Byte(version) ||
        !reader.Uint32(body_length) || !reader.Uint32(message.serial) || !reader.EnterArray()) {
        return false;
    }
    while (reader.More()) {
        std::uint8_t code = 0;
        // The code comes before the variant, so each case knows which type to demand; a path sent
        // as "s" fails in ObjectPath. A field given twice keeps its last value.
        if (!reader.EnterStruct() || !reader.Byte(code) || !reader.EnterVariant()) {
            return false;
        }
        bool read = true;
        switch (code) {
            case kFieldPath:
                read = reader.ObjectPath(message.path);
                break;
            case kFieldInterface:
                read = reader.String(message.interface);
                break;
            case kFieldMember:
                read = reader.String(message.member);
                break;
            case kFieldErrorName:
                read = reader.String(message.error_name);
                break;
            case kFieldReplySerial:
                read = reader.Uint32(message.reply_serial);
                break;
            case kFieldDestination:
                read = reader.String(message.destination);
                break;
            case kFieldSender:
                read = reader.String(message.sender);
                break;
            case kFieldSignature:
                read = reader.Signature(message.signature) && DBusValidSignature(message.signature);
                break;
            default:
                // Unknown fields are passed over, but their values must still be well formed.
                read = reader.Skip();
                break;
        }
        if (!read || !reader.ExitVariant() || !reader.ExitStruct()) {
            return false;
        }
    }
    if (!reader.ExitArray() || !reader.AtEnd()) {
        return false;
    }
    // The padding between the fields and the body belongs to no value, so the reader has not
    // checked it.
    const std::size_t body_start = Align8(reader.Offset());
    for (std::size_t i = reader.Offset(); i < body_start; ++i) {
        if (data[i] != '\0') {
            return false;
        }
    }
    // Zero is not a valid serial in D-Bus; DBusHeader uses it to mean that there is no reply
    // serial.
    if (body_start + body_length != data.size() || message.serial == 0) {
        return false;
    }
    message.body = data.substr(body_start);
    message.type = static_cast<DBusType>(type);
    switch (message.type) {
        case DBusType::kCall:
            return !message.path.empty() && !message.member.empty();
        case DBusType::kReturn:
            return message.reply_serial != 0;
        case DBusType::kError:
            return message.reply_serial != 0 && !message.error_name.empty();
        case DBusType::kSignal:
            return !message.path.empty() && !message.interface.empty() && !message.member.empty();
        default:
            // Unknown types are passed over, as D-Bus asks.
            message.type = DBusType::kInvalid;
            // True lets the caller tell a well-formed message of unknown type, which it can
            // ignore, from malformed bytes.
            return true;
    }
}

}  // namespace forms::x11
