#include "platform/rtl/ConvertError.h"

namespace rtl {

ConvertError::ConvertError(std::string_view text, std::string_view kind)
    : std::runtime_error("'" + std::string(text) + "' is not a valid " + std::string(kind) + " value") {}

}  // namespace rtl
