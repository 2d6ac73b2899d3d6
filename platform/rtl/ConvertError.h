#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rtl {

// A text that could not be converted to the kind of value asked for, e.g.
// "'' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    ConvertError(std::string_view text, std::string_view kind);
};

}  // namespace rtl
