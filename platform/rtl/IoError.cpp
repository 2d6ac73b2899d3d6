/*
 * Builds the error's message from its code and keeps both.
 */
#include "platform/rtl/IoError.h"

namespace rtl {

IoError::IoError(int os_code) : std::runtime_error(IoErrorText(os_code)), code_(os_code) {}

}  // namespace rtl
