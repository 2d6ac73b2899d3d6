#include "platform/rtl/OsFile.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/rtl/IoError.h"

namespace rtl::os {

namespace {

// Antivirus programs and indexers hold a freshly written file for a moment,
// so the replace step alone is tried again for about half a second.
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryDelayMs = 50;
// Names of new files that already exist are skipped; this many are tried.
constexpr int kTempNameAttempts = 100;
constexpr DWORD kMaxChunk = std::numeric_limits<DWORD>::max();

HANDLE ToNative(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] void ThrowLastError() { throw IoError(static_cast<int>(GetLastError())); }

// Fails with the system's code when an existing target may not be written.
// The file is opened without being truncated, so a check leaves it as it was.
// The read-only attribute is looked at first because the file system layer of
// Wine lets an administrator open such a file for writing, unlike Windows.
void CheckTargetWritable(const std::string& target) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw IoError(ERROR_ACCESS_DENIED);
    }
    const HANDLE file =
        CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return;
        }
        throw IoError(static_cast<int>(error));
    }
    CloseHandle(file);
}

// Creates a new file beside the target under a name nobody uses yet.
HANDLE CreateTempBeside(const std::string& target, std::string& temp_name) {
    const std::string prefix = target + ".~" + std::to_string(GetCurrentProcessId()) + "-";
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        temp_name = prefix + std::to_string(GetTickCount64() + static_cast<ULONGLONG>(attempt)) + ".tmp";
        const HANDLE file =
            CreateFileA(temp_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            ThrowLastError();
        }
    }
    ThrowLastError();
}

// Writes every piece, flushes them to disk and closes the file; 0 when all
// went well, else the first failing step's code.
DWORD WriteAllAndClose(HANDLE file, std::span<const std::string_view> pieces) {
    DWORD error = 0;
    for (const std::string_view piece : pieces) {
        std::size_t done = 0;
        while (error == 0 && done < piece.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, kMaxChunk));
            DWORD written = 0;
            if (!WriteFile(file, piece.data() + done, chunk, &written, nullptr)) {
                error = GetLastError();
            } else if (written == 0) {
                error = ERROR_DISK_FULL;
            }
            done += written;
        }
    }
    if (error == 0 && !FlushFileBuffers(file)) {
        error = GetLastError();
    }
    if (!CloseHandle(file) && error == 0) {
        error = GetLastError();
    }
    return error;
}

DWORD ReplaceWith(const std::string& temp_name, const std::string& target) {
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExA(temp_name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == kReplaceAttempts) {
            return error;
        }
        Sleep(kReplaceRetryDelayMs);
    }
}

}  // namespace

Handle OpenForReading(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    return reinterpret_cast<Handle>(file);
}

std::size_t Read(Handle handle, char* buffer, std::size_t size) {
    DWORD read = 0;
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

void CloseQuietly(Handle handle) noexcept { CloseHandle(ToNative(handle)); }

bool IsRegularFile(Handle handle) { return GetFileType(ToNative(handle)) == FILE_TYPE_DISK; }

bool ReplaceFileSafely(const std::string& target, std::span<const std::string_view> pieces, IfExists if_exists) {
    if (if_exists == IfExists::kKeep && GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    CheckTargetWritable(target);
    std::string temp_name;
    const HANDLE file = CreateTempBeside(target, temp_name);
    DWORD error = WriteAllAndClose(file, pieces);
    if (error == 0) {
        if (if_exists == IfExists::kKeep) {
            error = MoveFileExA(temp_name.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
                DeleteFileA(temp_name.c_str());
                return false;
            }
        } else {
            error = ReplaceWith(temp_name, target);
        }
    }
    if (error != 0) {
        DeleteFileA(temp_name.c_str());
        throw IoError(static_cast<int>(error));
    }
    return true;
}

}  // namespace rtl::os
