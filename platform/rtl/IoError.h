#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

// A failed file operation. Carries the operating system's own error code; the
// text is the one users see for it ("File not found", "File access denied",
// "I/O error 28", ...).
class IoError : public std::runtime_error {
public:
    // Builds the text from the OS code (errno on POSIX, GetLastError on Windows).
    explicit IoError(int os_code);

    int Code() const noexcept { return code_; }

private:
    int code_;
};

// The user-visible text for an OS error code, as IoError uses it.
std::string IoErrorText(int os_code);

// Whether the code says that there is no such file, as opposed to one that is
// there but could not be opened or read.
bool IsFileNotFound(int os_code);

}  // namespace rtl
