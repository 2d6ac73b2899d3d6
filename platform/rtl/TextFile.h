#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/ExistingFile.h"

namespace rtl {

// A text file opened for reading. Lines end at LF; CR is dropped wherever it
// stands; 0x1A ends a line's text and the rest of that line is skipped. Past
// the end of the file every line reads as the empty text. Opening never
// waits, and from anything that is not a regular file (a device, a FIFO) no
// more than a few kilobytes are read, which is what such a file then holds.
class TextReader {
public:
    explicit TextReader(const std::string& path);  // throws IoError
    ~TextReader();                                 // closes quietly if still open
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    std::string ReadLine();  // throws IoError
    void Close();            // throws IoError

private:
    bool Fill();  // false at the end of the file

    std::intptr_t handle_;
    bool open_;
    // Not cleared when made: only what a read filled is ever looked at.
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::uint64_t unread_limit_ = std::numeric_limits<std::uint64_t>::max();
};

// Writes the lines, each followed by CR LF, so that the old content survives
// any failure: they go to a new file beside the target, which replaces the
// target in one step. Where that cannot be done without losing something of
// the old file, it is written in place. A target that may not be written
// fails with "File access denied" and is left untouched.
//
// With ExistingFile::kKeep an existing file is left as it is and only a
// missing one is created. Gives whether the file was written.
bool WriteTextFile(const std::string& path, std::span<const std::string_view> lines,
                   ExistingFile existing = ExistingFile::kReplace);  // throws IoError

}  // namespace rtl
