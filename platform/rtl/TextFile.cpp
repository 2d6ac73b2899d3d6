/*
 * Reads text line by line through one fixed buffer, and writes lines by handing views of them to
 * the file replace. ReadLine consumes the bytes between pos_ and end_ and calls Fill only once
 * that range is empty, so a line may span several fills.
 */
#include "platform/rtl/TextFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/OsFile.h"

namespace rtl {

namespace {

constexpr std::size_t kReadChunkSize = 64 * 1024;
// A real counter file is tens of bytes; a device such as /dev/zero never ends.
constexpr std::uint64_t kSpecialFileReadLimit = 4 * 1024;
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = '\x1A';
constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

TextReader::TextReader(const std::string& path)
    : handle_(os::OpenForReading(path)), open_(true), buffer_(std::make_unique_for_overwrite<char[]>(kReadChunkSize)) {
    // The destructor does not run for a constructor that throws, so the handle is closed here.
    try {
        if (!os::IsRegularFile(handle_)) {
            unread_limit_ = kSpecialFileReadLimit;
        }
    } catch (...) {
        os::CloseQuietly(handle_);
        throw;
    }
}

TextReader::~TextReader() {
    if (open_) {
        os::CloseQuietly(handle_);
    }
}

bool TextReader::Fill() {
    // With a limit of 4096 the first read asks for 4096 bytes; once that many have come, wanted is
    // 0 and the file counts as ended.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunkSize, unread_limit_));
    if (eof_ || wanted == 0) {
        return false;
    }
    end_ = os::Read(handle_, buffer_.get(), wanted);
    pos_ = 0;
    unread_limit_ -= end_;
    if (end_ == 0) {
        eof_ = true;
        return false;
    }
    return true;
}

std::string TextReader::ReadLine() {
    std::string line;
    bool text_ended = false;
    for (;;) {
        // A last line without a line feed is returned here, as is the empty text past the end.
        if (pos_ == end_ && !Fill()) {
            return line;
        }
        const char* begin = buffer_.get() + pos_;
        const char* end = buffer_.get() + end_;
        // The line feed is searched for in the raw bytes, so it is found even behind a 0x1A.
        // text_ended outlives the loop pass because the skipped rest may reach into the next fill.
        const char* line_feed = static_cast<const char*>(std::memchr(begin, kLineFeed, end - begin));
        const char* segment_end = line_feed != nullptr ? line_feed : end;
        while (!text_ended && begin != segment_end) {
            const char* special =
                std::find_if(begin, segment_end, [](char c) { return c == kCarriageReturn || c == kEndOfText; });
            line.append(begin, special);
            if (special == segment_end) {
                break;
            }
            // For "ab\rc\x1Ad\n" the appended parts are "ab" and "c", and "d" is skipped.
            text_ended = *special == kEndOfText;
            begin = special + 1;
        }
        if (line_feed != nullptr) {
            pos_ = static_cast<std::size_t>(line_feed + 1 - buffer_.get());
            return line;
        }
        pos_ = end_;
    }
}

void TextReader::Close() {
    if (open_) {
        // Cleared first, so that the destructor does not close the handle again when this close
        // throws.
        open_ = false;
        os::Close(handle_);
    }
}

bool WriteTextFile(const std::string& path, std::span<const std::string_view> lines, ExistingFile existing) {
    // The lines are handed on as they are, never copied into one buffer: a
    // line may be as long as the file that it came from.
    std::vector<std::string_view> pieces;
    // Each line gives two views, its text and the line break. They point into the caller's memory,
    // which must stay valid until the replace returns.
    pieces.reserve(lines.size() * 2);
    for (const std::string_view line : lines) {
        pieces.push_back(line);
        pieces.push_back(kLineBreak);
    }
    return os::ReplaceFileSafely(path, pieces, existing);
}

}  // namespace rtl
