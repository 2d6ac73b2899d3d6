// A D-Bus message as a peer may send it: the bytes are cut into messages as
// the connection cuts them, each is parsed, and a parsed one's body is read
// through to its end and read again as the bridge reads its arguments. No
// input may read outside its bytes, loop without end or abort; a message
// the parser takes must have the fields its type needs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/forms/x11/atspi/DBusMessage.h"

namespace {

using forms::x11::DBusMessage;
using forms::x11::DBusReader;
using forms::x11::DBusType;

constexpr std::size_t kMaxMessage = 1u << 20;

void ReadBody(const DBusMessage& message) {
    DBusReader whole = message.Body();
    while (!whole.AtEnd() && whole.Skip()) {
    }
    // As the bridge reads arguments: a prefix of known types.
    DBusReader arguments = message.Body();
    std::int32_t number = 0;
    std::string_view text;
    if (!arguments.Int32(number)) {
        arguments = message.Body();
        if (arguments.String(text) && arguments.String(text) && arguments.EnterVariant()) {
            arguments.Int32(number);
            arguments.ExitVariant();
        }
    }
    DBusReader array = message.Body();
    if (array.EnterArray()) {
        while (array.More() && array.Skip()) {
        }
        array.ExitArray();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view left(reinterpret_cast<const char*>(data), size);
    while (!left.empty()) {
        const std::ptrdiff_t length = forms::x11::DBusMessageSize(left, kMaxMessage);
        if (length <= 0 || static_cast<std::size_t>(length) > left.size()) {
            break;
        }
        DBusMessage message;
        if (forms::x11::ParseDBusMessage(left.substr(0, static_cast<std::size_t>(length)), message)) {
            const bool complete = message.type == DBusType::kCall     ? !message.path.empty() && !message.member.empty()
                                  : message.type == DBusType::kReturn ? message.reply_serial != 0
                                  : message.type == DBusType::kError  ? !message.error_name.empty()
                                  : message.type == DBusType::kSignal ? !message.interface.empty()
                                                                      : true;
            if (!complete || message.serial == 0) {
                std::abort();
            }
            ReadBody(message);
        }
        left.remove_prefix(static_cast<std::size_t>(length));
    }
    return 0;
}
