#pragma once

// The thin layer of operating-system calls that the text files stand on.
// Two source files per system implement it: the read (OsFileRead_posix.cpp,
// OsFileRead_win32.cpp) and the safe save (OsFileSave_posix.cpp, OsFileSave_win32.cpp).
// Every function throws IoError with the system's own code on failure.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/ExistingFile.h"

namespace rtl::os {

using Handle = std::intptr_t;

// Throws IoError with the code of the system call that failed last (errno on
// POSIX, GetLastError on Windows). Each system's IoError source defines it.
[[noreturn]] void ThrowLastError();

// Never waits: a FIFO without a writer, or a device with nothing to give,
// opens at once and reads as if it were empty.
Handle OpenForReading(const std::string& path);
// Whether the handle is a regular file on disk. Anything else (a device, a
// FIFO) may never come to an end, so readers bound what they take from it.
bool IsRegularFile(Handle handle);
// 0 at the end, and also when a device or FIFO has nothing more to give now.
std::size_t Read(Handle handle, char* buffer, std::size_t size);
void Close(Handle handle);
void CloseQuietly(Handle handle) noexcept;

// Writes the pieces, one after another, to a new, uniquely named file beside
// `target`, flushed to disk, and replaces `target` with it in one step; a
// symbolic link stays and the file it points to is replaced. An existing
// target that may not be written fails before anything is created. Where the
// replace would lose something of the old file (its owner and group, its
// access control list, its attributes), where it is not allowed although the
// file may be written, or where the target is no regular file, the target is
// written in place instead. On failure the new file is removed and the first
// failing step's code is reported.
//
// With ExistingFile::kKeep an existing target is left as it is: the file is only
// created. Gives whether anything was written.
bool ReplaceFileSafely(const std::string& target, std::span<const std::string_view> pieces, ExistingFile existing);

}  // namespace rtl::os
