/*
 * Opens, reads and closes files through Win32 handles, which travel as integers in Handle and are
 * cast back for each call.
 */
#include "platform/rtl/OsFile.h"

#include <algorithm>

#include "platform/rtl/IoError.h"
#include "platform/rtl/OsFileShared_win32.h"

namespace rtl::os {

namespace {

HANDLE ToNative(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Handle OpenForReading(const std::string& path) {
    const HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with this value, not with null.
    if (file == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    return reinterpret_cast<Handle>(file);
}

bool IsRegularFile(Handle handle) { return GetFileType(ToNative(handle)) == FILE_TYPE_DISK; }

std::size_t Read(Handle handle, char* buffer, std::size_t size) {
    DWORD read = 0;
    // The size is capped before it is narrowed to a 32-bit DWORD, so one call may give fewer bytes
    // than asked for without being at the end.
    if (!ReadFile(ToNative(handle), buffer, static_cast<DWORD>(std::min<std::size_t>(size, kMaxChunk)), &read,
                  nullptr)) {
        ThrowLastError();
    }
    return read;
}

void Close(Handle handle) {
    if (!CloseHandle(ToNative(handle))) {
        ThrowLastError();
    }
}

// Ignores a failed close, since a noexcept function must not throw.
void CloseQuietly(Handle handle) noexcept { CloseHandle(ToNative(handle)); }

}  // namespace rtl::os
