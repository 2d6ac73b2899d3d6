/*
 * Turns two desktop settings into one whole window scale. A usable `gdk_scale` decides alone;
 * otherwise the resource text is searched line by line for a resolution. The parsing helpers
 * return an empty optional for malformed text, so a bad setting counts as absent and the next
 * source, or finally 1, applies.
 */
#include "platform/forms/x11/ScreenScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/forms/Graphics.h"

namespace forms::x11 {

namespace {

constexpr double kBaseDpi = 96.0;
constexpr std::string_view kDpiResource = "Xft.dpi";
constexpr std::string_view kBlanks = " \t";
// Leading zeros count too, so "0000002" is refused.
constexpr std::size_t kMaxDigits = 6;

std::string_view TrimLeft(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// A positive number that makes up the whole text, blanks around it allowed.
std::optional<double> PositiveNumber(std::string_view text) {
    // Copied because strtod needs a terminated string, which a view does not promise.
    const std::string value(TrimLeft(text));
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // strtod also accepts "nan" and "inf"; the negated comparison rejects the first, isfinite the
    // second.
    if (end == value.c_str() || TrimLeft(end) != std::string_view{} || !(number > 0) || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// The value of the last "Xft.dpi:" line, as xrdb keeps only one per name.
std::optional<double> XftDpi(std::string_view resources) {
    std::optional<double> dpi;
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        // Without a newline `end` is npos, and substr then takes all that is left.
        std::string_view line = TrimLeft(resources.substr(0, end));
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        if (!line.starts_with(kDpiResource)) {
            continue;
        }
        line = TrimLeft(line.substr(kDpiResource.size()));
        // Rejects longer names that merely begin alike, while blanks before the colon are allowed.
        if (line.empty() || line.front() != ':') {
            continue;
        }
        // A malformed later line leaves an earlier good value in place.
        if (const std::optional<double> value = PositiveNumber(line.substr(1))) {
            dpi = value;
        }
    }
    return dpi;
}

// A whole number of digits only, at least 1.
std::optional<double> PositiveWholeNumber(std::string_view text) {
    if (text.empty() || text.size() > kMaxDigits || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const double number = std::strtod(std::string(text).c_str(), nullptr);
    return number >= 1 ? std::optional<double>(number) : std::nullopt;
}

}  // namespace

int ScreenScale(const char* resources, const char* gdk_scale) {
    double scale = 1;
    if (const std::optional<double> asked = gdk_scale ? PositiveWholeNumber(gdk_scale) : std::nullopt) {
        scale = *asked;
    } else if (const std::optional<double> dpi = resources ? XftDpi(resources) : std::nullopt) {
        // 144 gives floor(1.5 + 0.5) = 2, and 120 gives floor(1.75) = 1.
        scale = std::floor(*dpi / kBaseDpi + 0.5);
    }
    // Clamped while still a double, since a huge resolution would not fit an int.
    return static_cast<int>(std::clamp(scale, 1.0, static_cast<double>(kMaxScale)));
}

}  // namespace forms::x11
