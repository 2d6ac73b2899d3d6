#pragma once

// The thin layer of operating-system calls that the text files stand on.
// One source file per system implements it (OsFile_posix.cpp, OsFile_win32.cpp).
// Every function throws IoError with the system's own code on failure.

#include <cstddef>
#include <cstdint>
#include <string>

namespace rtl::os {

using Handle = std::intptr_t;

Handle OpenForReading(const std::string& path);
std::size_t Read(Handle handle, char* buffer, std::size_t size);  // 0 at the end
void Close(Handle handle);
void CloseQuietly(Handle handle) noexcept;

// Writes `content` to a new, uniquely named file beside `target`, flushed to
// disk, and replaces `target` with it in one step. An existing target that may
// not be written fails before anything is created. On failure the new file is
// removed and the first failing step's code is reported.
void ReplaceFileSafely(const std::string& target, const std::string& content);

}  // namespace rtl::os
