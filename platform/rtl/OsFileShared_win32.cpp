/*
 * Makes a full wide path in the prefixed form from a narrow path in the system code page. LongPath
 * widens the text, has Windows complete it against the current folder, then chooses the prefix by
 * how the result begins.
 */
#include "platform/rtl/OsFileShared_win32.h"

#include <string_view>

#include "platform/rtl/IoError.h"
#include "platform/rtl/OsFile.h"

namespace rtl::os {

namespace {

// Paths in this form may be up to 32767 characters long, not MAX_PATH.
constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kUncPrefix = L"\\\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

bool StartsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::wstring Widen(const std::string& text) {
    // A length of 0 is an error to MultiByteToWideChar, so empty text never reaches it.
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

std::wstring LongPath(const std::string& path) {
    const std::wstring wide = Widen(path);
    // Without a buffer the count includes the closing null; the second call's count leaves it out,
    // and the resize cuts to that.
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        ThrowLastError();
    }
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (size == 0) {
        ThrowLastError();
    }
    full.resize(size);
    if (StartsWith(full, kLongPathPrefix) || StartsWith(full, kDevicePrefix)) {
        return full;
    }
    // Both forms tested above also begin with two backslashes, so this test must come after them.
    // \\host\share\a becomes \\?\UNC\host\share\a.
    if (StartsWith(full, kUncPrefix)) {
        return std::wstring(kLongUncPrefix) + full.substr(kUncPrefix.size());
    }
    return std::wstring(kLongPathPrefix) + full;
}

}  // namespace rtl::os
