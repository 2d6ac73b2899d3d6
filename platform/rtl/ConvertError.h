#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rtl {

// A text that could not be converted to the kind of value asked for, e.g.
// "'' is not a valid integer value". A text longer than a message box can
// show is quoted up to a cut, marked with "...".
class ConvertError : public std::runtime_error {
public:
    ConvertError(std::string_view text, std::string_view kind);
};

}  // namespace rtl
