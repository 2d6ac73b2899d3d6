/*
 * Turns errno values into the messages users see, and throws the current errno as an IoError.
 */
#include "platform/rtl/IoError.h"

#include <cerrno>

#include "platform/rtl/OsFile.h"

namespace rtl {

std::string IoErrorText(int os_code) {
    switch (os_code) {
        case ENOENT:
            return "File not found";
        case EACCES:
        case EPERM:
        case EROFS:
            return "File access denied";
        default:
            return "I/O error " + std::to_string(os_code);
    }
}

bool IsFileNotFound(int os_code) { return os_code == ENOENT; }

namespace os {

// Must directly follow the failed call, since later calls may change errno.
void ThrowLastError() { throw IoError(errno); }

}  // namespace os

}  // namespace rtl
