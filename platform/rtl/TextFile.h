#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// A text file opened for reading. Lines end at LF; CR is dropped wherever it
// stands; 0x1A ends a line's text and the rest of that line is skipped. Past
// the end of the file every line reads as the empty text.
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
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

// Writes a text file so that the old content survives any failure: the lines
// go to a new file beside the target, which replaces the target in one step
// on Commit(). Without a successful Commit() the target is left untouched.
class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string path);

    void WriteLine(std::string_view text);  // text, then CR LF
    // Fails with "File access denied" when an existing target may not be
    // written; such a target is never replaced.
    void Commit();  // throws IoError

private:
    std::string path_;
    std::string content_;
};

}  // namespace rtl
