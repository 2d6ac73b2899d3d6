#include "platform/rtl/IoError.h"

namespace rtl {

namespace {

// The Win32 codes (GetLastError) that have a text of their own.
constexpr int kErrorFileNotFound = 2;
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

}  // namespace rtl
