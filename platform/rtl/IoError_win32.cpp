/*
 * Turns Win32 error codes into the messages users see, and throws the calling thread's last error
 * as an IoError.
 */
#include "platform/rtl/IoError.h"

#include <windows.h>

#include "platform/rtl/OsFile.h"

namespace rtl {

namespace {

// The Win32 codes (GetLastError) told apart here.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorAccessDenied = 5;

}  // namespace

std::string IoErrorText(int os_code) {
    switch (os_code) {
        case kErrorFileNotFound:
            return "File not found";
        case kErrorAccessDenied:
            return "File access denied";
        default:
            return "I/O error " + std::to_string(os_code);
    }
}

// A missing directory on the way to the file also counts as not found.
bool IsFileNotFound(int os_code) { return os_code == kErrorFileNotFound || os_code == kErrorPathNotFound; }

namespace os {

// Must directly follow the failed call, before another one sets the code anew.
void ThrowLastError() { throw IoError(static_cast<int>(GetLastError())); }

}  // namespace os

}  // namespace rtl
