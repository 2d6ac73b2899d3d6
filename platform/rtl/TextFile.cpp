#include "platform/rtl/TextFile.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/OsFile.h"

namespace rtl {

namespace {

constexpr std::size_t kReadChunkSize = 64 * 1024;
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = '\x1A';
constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

TextReader::TextReader(const std::string& path)
    : handle_(os::OpenForReading(path)), open_(true), buffer_(kReadChunkSize) {}

TextReader::~TextReader() {
    if (open_) {
        os::CloseQuietly(handle_);
    }
}

bool TextReader::Fill() {
    if (eof_) {
        return false;
    }
    end_ = os::Read(handle_, buffer_.data(), buffer_.size());
    pos_ = 0;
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
        if (pos_ == end_ && !Fill()) {
            return line;
        }
        const char* begin = buffer_.data() + pos_;
        const char* end = buffer_.data() + end_;
        const char* line_feed = static_cast<const char*>(std::memchr(begin, kLineFeed, end - begin));
        const char* segment_end = line_feed != nullptr ? line_feed : end;
        while (!text_ended && begin != segment_end) {
            const char* special =
                std::find_if(begin, segment_end, [](char c) { return c == kCarriageReturn || c == kEndOfText; });
            line.append(begin, special);
            if (special == segment_end) {
                break;
            }
            text_ended = *special == kEndOfText;
            begin = special + 1;
        }
        if (line_feed != nullptr) {
            pos_ = static_cast<std::size_t>(line_feed + 1 - buffer_.data());
            return line;
        }
        pos_ = end_;
    }
}

void TextReader::Close() {
    if (open_) {
        open_ = false;
        os::Close(handle_);
    }
}

SafeFileWriter::SafeFileWriter(std::string path) : path_(std::move(path)) {}

void SafeFileWriter::WriteLine(std::string_view text) {
    content_.append(text);
    content_.append(kLineBreak);
}

void SafeFileWriter::Commit() { os::ReplaceFileSafely(path_, content_); }

}  // namespace rtl
