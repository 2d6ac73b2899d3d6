#pragma once

// What the read and the save of OsFile on Windows share.

#include <windows.h>

#include <limits>
#include <string>

namespace rtl::os {

inline constexpr DWORD kMaxChunk = std::numeric_limits<DWORD>::max();
// Other programs (backup, sync, antivirus) may have the file open; sharing
// everything keeps us from failing against them.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The full path in the form that has no MAX_PATH limit, so that a folder of
// any depth holds the file and the new file beside it.
std::wstring LongPath(const std::string& path);

}  // namespace rtl::os
