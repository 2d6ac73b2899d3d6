#include "platform/rtl/OsFile.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/rtl/IoError.h"
#include "platform/rtl/OsFileShared_win32.h"

namespace rtl::os {

namespace {

// Antivirus programs and indexers hold a freshly written file for a moment,
// so the replace step alone is tried again for about half a second.
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryDelayMs = 50;
// Names of new files that already exist are skipped; this many are tried.
constexpr int kTempNameAttempts = 100;
// What the user sets on a file that a new file must carry over.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// A new file is named "<target>.~XXXXXXXX.tmp" with eight hexadecimal digits,
// so that one left behind can be told from the user's files.
constexpr std::wstring_view kTempMarker = L".~";
constexpr std::wstring_view kTempEnd = L".tmp";
constexpr std::size_t kTempDigits = 8;
constexpr std::wstring_view kHexDigits = L"0123456789ABCDEF";
// A save takes milliseconds, so a new file this old was left by a process
// that died; file times count in 100 ns steps.
constexpr ULONGLONG kLeftoverAge = 5ULL * 60 * 10'000'000;
// How a file system says that it keeps no attributes or access control list,
// or will not let them be set. Wine answers a call that the Unix file system
// under it does not implement (ENOSYS) with ERROR_GEN_FAILURE. Such a refusal
// is no failure of the save: the file is written in place instead.
bool IsRefusal(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_PARAMETER || error == ERROR_GEN_FAILURE ||
           error == ERROR_PRIVILEGE_NOT_HELD;
}

// Closes the handle when it goes out of scope.
class ScopedFile {
public:
    explicit ScopedFile(HANDLE handle) : handle_(handle) {}
    ~ScopedFile() {
        if (Valid()) {
            CloseHandle(handle_);
        }
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle)) {
            ThrowLastError();
        }
    }

private:
    HANDLE handle_;
};

std::wstring DirectoryOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring NameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// The file that the links on the way lead to, so that the replace keeps the
// links and changes the file they point to; empty when the system cannot say,
// as for a device or a file that is missing. The path is opened without asking
// for any access, since Windows tells where links lead only through a handle.
std::wstring ResolveLinks(const std::wstring& path) {
    const ScopedFile file(
        CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid() || GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return {};
    }
    const DWORD size = GetFinalPathNameByHandleW(file.Get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) {
        return {};
    }
    std::wstring resolved(size, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file.Get(), resolved.data(), size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= size) {
        return {};
    }
    resolved.resize(length);
    return resolved;
}

std::wstring RandomSuffix(int attempt) {
    // Not secret, only different between processes and attempts.
    ULONGLONG mixed = (GetTickCount64() << 20) ^ (static_cast<ULONGLONG>(GetCurrentProcessId()) << 8) ^
                      static_cast<ULONGLONG>(attempt) * 0x9E3779B97F4A7C15ULL;
    mixed ^= mixed >> 29;
    mixed *= 0xBF58476D1CE4E5B9ULL;
    mixed ^= mixed >> 32;
    std::wstring digits(kTempDigits, L'0');
    for (wchar_t& digit : digits) {
        digit = kHexDigits[mixed & 0xF];
        mixed >>= 4;
    }
    return digits;
}

bool IsTempName(std::wstring_view name, std::wstring_view prefix) {
    if (name.size() != prefix.size() + kTempDigits + kTempEnd.size() ||
        CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                             static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL ||
        CompareStringOrdinal(name.data() + name.size() - kTempEnd.size(), static_cast<int>(kTempEnd.size()),
                             kTempEnd.data(), static_cast<int>(kTempEnd.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return name.substr(prefix.size(), kTempDigits).find_first_not_of(kHexDigits) == std::wstring_view::npos;
}

// Writes every piece from the current position.
void WriteAll(HANDLE file, std::span<const std::string_view> pieces) {
    for (const std::string_view piece : pieces) {
        std::size_t done = 0;
        while (done < piece.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, kMaxChunk));
            DWORD written = 0;
            if (!WriteFile(file, piece.data() + done, chunk, &written, nullptr)) {
                ThrowLastError();
            }
            if (written == 0) {
                throw IoError(ERROR_DISK_FULL);
            }
            done += written;
        }
    }
}

LONGLONG TotalSize(std::span<const std::string_view> pieces) {
    LONGLONG size = 0;
    for (const std::string_view piece : pieces) {
        size += static_cast<LONGLONG>(piece.size());
    }
    return size;
}

bool IsAlreadyThere(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// A new file beside the target under a name nobody uses yet, removed again
// unless it has taken the target's place.
class NewFile {
public:
    NewFile(const std::wstring& target, DWORD attributes) {
        for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
            path_ = target + std::wstring(kTempMarker) + RandomSuffix(attempt) + std::wstring(kTempEnd);
            handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                                  attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) {
                return;
            }
            if (!IsAlreadyThere(GetLastError())) {
                path_.clear();
                ThrowLastError();
            }
        }
        path_.clear();
        throw IoError(ERROR_FILE_EXISTS);
    }
    ~NewFile() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        if (!placed_ && !path_.empty()) {
            DeleteFileW(path_.c_str());
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    HANDLE Get() const { return handle_; }

    // Whether the file system kept the attributes that it was created with;
    // FAT without its attribute store, and many network and FUSE file
    // systems, drop them.
    bool Has(DWORD attributes) const {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle_, &info)) {
            ThrowLastError();
        }
        return (info.dwFileAttributes & attributes) == attributes;
    }

    // Writes the pieces, flushes them to disk and closes the file.
    void WriteAndClose(std::span<const std::string_view> pieces) {
        WriteAll(handle_, pieces);
        if (!FlushFileBuffers(handle_)) {
            ThrowLastError();
        }
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle)) {
            ThrowLastError();
        }
    }

    // Puts the file in the target's place. False when the replace was refused
    // for want of rights.
    bool Replace(const std::wstring& target) {
        const DWORD error = Move(target, MOVEFILE_REPLACE_EXISTING);
        if (error != 0 && error != ERROR_ACCESS_DENIED) {
            throw IoError(static_cast<int>(error));
        }
        return error == 0;
    }

    // Puts the file where there is none yet. False when a file is there.
    bool PlaceWhereNothingIs(const std::wstring& target) {
        const DWORD error = Move(target, 0);
        if (error != 0 && !IsAlreadyThere(error)) {
            throw IoError(static_cast<int>(error));
        }
        return error == 0;
    }

private:
    // Moves the file to `target`; 0 when that went well, else the code.
    DWORD Move(const std::wstring& target, DWORD flags) {
        for (int attempt = 1;; ++attempt) {
            // No folder flush follows, unlike on POSIX: a write-through move returns once it is on disk.
            if (MoveFileExW(path_.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
                placed_ = true;
                return 0;
            }
            const DWORD error = GetLastError();
            if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == kReplaceAttempts) {
                return error;
            }
            Sleep(kReplaceRetryDelayMs);
        }
    }

    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool placed_ = false;
};

// The access control list that the user set on a file themselves, as opposed
// to one it only inherits from its folder, which a new file inherits as well.
class OwnAccessList {
public:
    // False when the file's security cannot be read.
    bool Read(HANDLE file) {
        PACL list = nullptr;
        if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor_) != ERROR_SUCCESS) {
            return false;
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (!GetSecurityDescriptorControl(descriptor_, &control, &revision)) {
            return false;
        }
        protected_ = (control & SE_DACL_PROTECTED) != 0;
        bool own_entry = false;
        for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
            void* entry = nullptr;
            if (GetAce(list, i, &entry) && (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0) {
                own_entry = true;
            }
        }
        if (protected_ || own_entry) {
            list_ = list;
        }
        return true;
    }
    ~OwnAccessList() {
        if (descriptor_ != nullptr) {
            LocalFree(descriptor_);
        }
    }
    OwnAccessList() = default;
    OwnAccessList(const OwnAccessList&) = delete;
    OwnAccessList& operator=(const OwnAccessList&) = delete;

    // Puts the list on another file; true when there was none to put, false
    // when the file system refused it.
    bool CopyTo(HANDLE file) const {
        if (list_ == nullptr) {
            return true;
        }
        // Wine makes a list from the Unix rights of every file, the new one's
        // the same as the old one's where they have the same rights; such a
        // list is not set again, since file systems without rights refuse it.
        OwnAccessList theirs;
        if (theirs.Read(file) && theirs.list_ != nullptr && theirs.protected_ == protected_ &&
            SameEntries(theirs.list_, list_)) {
            return true;
        }
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            (protected_ ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
        const DWORD error = SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, list_, nullptr);
        if (error != ERROR_SUCCESS && !IsRefusal(error)) {
            throw IoError(static_cast<int>(error));
        }
        return error == ERROR_SUCCESS;
    }

private:
    static bool SameEntries(PACL a, PACL b) {
        if (a->AceCount != b->AceCount) {
            return false;
        }
        for (DWORD i = 0; i < a->AceCount; ++i) {
            void* first = nullptr;
            void* second = nullptr;
            if (!GetAce(a, i, &first) || !GetAce(b, i, &second)) {
                return false;
            }
            const WORD size = static_cast<ACE_HEADER*>(first)->AceSize;
            if (size != static_cast<ACE_HEADER*>(second)->AceSize || std::memcmp(first, second, size) != 0) {
                return false;
            }
        }
        return true;
    }

    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    PACL list_ = nullptr;
    bool protected_ = false;
};

// Whether the volume that holds the file keeps access control lists. FAT and
// exFAT do not; a new file there could not carry the old one's rights.
// Unlike on POSIX, where the file system's refusal tells it, the volume is asked before anything is made.
bool KeepsAccessLists(HANDLE file) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
        return false;
    }
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// Fails with the system's code when an existing target may not be written.
// The read-only attribute is looked at first because the file system layer of
// Wine lets an administrator open such a file for writing, unlike Windows.
void CheckNotReadOnly(const std::wstring& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw IoError(ERROR_ACCESS_DENIED);
    }
}

// Writes over the target, which is opened without being emptied. Room for the
// new content is claimed first, so that a full disk fails before any byte has
// changed; the old content's tail is cut off last. A device is only written to.
void WriteInPlace(const std::wstring& target, std::span<const std::string_view> pieces) {
    ScopedFile file(
        CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        ThrowLastError();
    }
    const bool disk = GetFileType(file.Get()) == FILE_TYPE_DISK;
    const LONGLONG size = TotalSize(pieces);
    LARGE_INTEGER old_size{};
    if (disk && GetFileSizeEx(file.Get(), &old_size) && old_size.QuadPart < size) {
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = size;
        if (!SetFileInformationByHandle(file.Get(), FileAllocationInfo, &room, sizeof room)) {
            const DWORD error = GetLastError();
            if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
                error != ERROR_CALL_NOT_IMPLEMENTED) {
                throw IoError(static_cast<int>(error));
            }
        }
    }
    WriteAll(file.Get(), pieces);
    if (disk) {
        LARGE_INTEGER end{};
        end.QuadPart = size;
        if (!SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
            ThrowLastError();
        }
    }
    // Devices cannot be flushed.
    if (!FlushFileBuffers(file.Get()) && disk) {
        ThrowLastError();
    }
    file.Close();
}

// A process ended in the middle of a save leaves its new file behind. Once a
// save has succeeded, such files of ours that are too old to belong to a save
// still running are removed; nothing else in the folder is touched.
void RemoveLeftovers(const std::wstring& target) noexcept {
    const std::wstring directory = DirectoryOf(target);
    const std::wstring prefix = NameOf(target) + std::wstring(kTempMarker);
    const std::wstring pattern = directory + L"\\" + prefix + L"*";
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    FILETIME now_time{};
    GetSystemTimeAsFileTime(&now_time);
    const ULONGLONG now = (static_cast<ULONGLONG>(now_time.dwHighDateTime) << 32) | now_time.dwLowDateTime;
    do {
        const ULONGLONG written =
            (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
        const DWORD not_a_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (IsTempName(found.cFileName, prefix) && (found.dwFileAttributes & not_a_file) == 0 &&
            written + kLeftoverAge < now) {
            DeleteFileW((directory + L"\\" + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Creates the file where there is none yet. False when one appeared meanwhile.
bool CreateWhereNothingIs(const std::wstring& target, std::span<const std::string_view> pieces) {
    NewFile file(target, 0);
    file.WriteAndClose(pieces);
    if (!file.PlaceWhereNothingIs(target)) {
        return false;
    }
    // MOVEFILE_WRITE_THROUGH has flushed the folder already.
    RemoveLeftovers(target);
    return true;
}

// Replaces the regular file `target` by a new file that carries its kept
// attributes and its own access control list. False when that cannot be done
// without losing what a write in place would keep: the right to create the
// new file or to replace the old one, its attributes or its access control
// list, where the file system refuses them.
bool ReplaceRegularFile(const std::wstring& target, DWORD attributes, const OwnAccessList& access,
                        std::span<const std::string_view> pieces) {
    const DWORD kept = attributes & kKeptAttributes;
    std::optional<NewFile> file;
    try {
        file.emplace(target, kept);
    } catch (const IoError& error) {
        if (IsRefusal(static_cast<DWORD>(error.Code()))) {
            return false;
        }
        throw;
    }
    if (!file->Has(kept) || !access.CopyTo(file->Get())) {
        return false;
    }
    file->WriteAndClose(pieces);
    // Unlike on POSIX, the file's identity is not looked at again before the
    // replace: Windows refuses to replace a file that another program holds.
    if (!file->Replace(target)) {
        return false;
    }
    return true;
}

}  // namespace

bool ReplaceFileSafely(const std::string& target_path, std::span<const std::string_view> pieces,
                       ExistingFile existing_file) {
    // No signals are held back as on POSIX: a Windows program is ended through
    // its message loop, which does not run during a save, or not at all.
    const std::wstring requested = LongPath(target_path);
    // A link whose file is missing is not followed: without a file there is no handle to ask.
    const std::wstring resolved = ResolveLinks(requested);
    const std::wstring& target = resolved.empty() ? requested : resolved;

    if (existing_file == ExistingFile::kKeep) {
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return false;
        }
        return CreateWhereNothingIs(target, pieces);
    }

    CheckNotReadOnly(target);
    // Opening the target for writing fails, as a write in place would, when it
    // may not be written, although the replace itself would only need the
    // folder's rights. Nothing is emptied by it.
    ScopedFile existing(
        CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.Valid()) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            ThrowLastError();
        }
        // A file that appeared meanwhile is somebody else's to keep.
        if (!CreateWhereNothingIs(target, pieces)) {
            throw IoError(ERROR_ACCESS_DENIED);
        }
        return true;
    }
    // Only a file on disk whose links could be followed is ever replaced, so
    // that the links stay.
    BY_HANDLE_FILE_INFORMATION info{};
    OwnAccessList access;
    const bool replaceable = !resolved.empty() && GetFileInformationByHandle(existing.Get(), &info) &&
                             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                             KeepsAccessLists(existing.Get()) && access.Read(existing.Get());
    // Windows does not replace a file that is open, not even by us. Nothing
    // was written through it, so how it closes does not matter.
    CloseHandle(existing.Release());
    if (!replaceable || !ReplaceRegularFile(target, info.dwFileAttributes, access, pieces)) {
        WriteInPlace(target, pieces);
    }
    if (!resolved.empty()) {
        RemoveLeftovers(target);
    }
    return true;
}

}  // namespace rtl::os
