#include "platform/rtl/ConvertError.h"

namespace rtl {

namespace {

// The report quotes the text that failed, but no more of it than a message
// box can show: a counter file's line may be of any length.
constexpr std::size_t kQuotedTextLimit = 64;
constexpr std::string_view kCutMark = "...";
// At most this many bytes go back to the start of a UTF-8 character at the cut.
constexpr std::size_t kLongestContinuation = 3;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string Quoted(std::string_view text) {
    if (text.size() <= kQuotedTextLimit) {
        return std::string(text);
    }
    std::size_t cut = kQuotedTextLimit;
    while (cut > kQuotedTextLimit - kLongestContinuation && IsUtf8Continuation(text[cut])) {
        --cut;
    }
    std::string quoted(text.substr(0, cut));
    quoted += kCutMark;
    return quoted;
}

}  // namespace

ConvertError::ConvertError(std::string_view text, std::string_view kind)
    : std::runtime_error("'" + Quoted(text) + "' is not a valid " + std::string(kind) + " value") {}

}  // namespace rtl
