// The Windows half of the run-time services: the error texts of Win32 codes
// and the safe replace of a file, through the real file system under Wine,
// with the counter file where users really keep it.

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "counters/Counting.h"
#include "platform/rtl/IoError.h"
#include "platform/rtl/TextFile.h"
#include "tests/support/ScratchDirectory.h"

namespace {

// A bare name with no folder, so the tests that use it alone work in the current directory.
constexpr const char* kFileName = "resetw.dat";
// The old and the new content are both 19 bytes long but differ in each line, so a comparison of
// the bytes, not of the size, tells a kept file from a replaced one.
constexpr const char* kOldContent = "41\r\n14.12.2026\r\n7\r\n";
constexpr const char* kNewContent = "42\r\n15.12.2026\r\n8\r\n";
// In milliseconds: a helper that does not end costs ten seconds instead of hanging the whole run,
// since the result of the wait is not looked at.
constexpr DWORD kHelperWaitMs = 10000;

using tovrel::test::ReadBytes;
using tovrel::test::ScratchDirectory;
using tovrel::test::WriteBytes;

// Passes the lines without line ends; the writer puts "\r\n" after each, the last included, which
// gives kNewContent. A failure reaches the caller as rtl::IoError.
void Save(const std::string& path) {
    const std::string_view lines[] = {"42", "15.12.2026", "8"};
    rtl::WriteTextFile(path, lines);
}

// Holds a file open the way another program may: nobody else may open it.
class ExclusiveHandle {
public:
    // A share mode of 0 makes a later open of the file for reading or writing fail with
    // ERROR_SHARING_VIOLATION for as long as this object lives. The constructor does not throw, so
    // callers check Valid() before they rely on the hold.
    explicit ExclusiveHandle(const char* path)
        : handle_(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ExclusiveHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    // A copy would close the same handle a second time. The tests build the object where it stays,
    // also through optional::emplace, so it needs no move either.
    ExclusiveHandle(const ExclusiveHandle&) = delete;
    ExclusiveHandle& operator=(const ExclusiveHandle&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(IoErrorWin32, TextForEachCode) {
    // Two codes have words of their own; the other three come out as "I/O error" and the decimal
    // code, so ERROR_SHARING_VIOLATION, which is 32, gives "I/O error 32".
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "File not found"}, {ERROR_ACCESS_DENIED, "File access denied"},
        {ERROR_PATH_NOT_FOUND, "I/O error 3"},    {ERROR_SHARING_VIOLATION, "I/O error 32"},
        {ERROR_DISK_FULL, "I/O error 112"},
    };
    for (const auto& c : cases) {
        const rtl::IoError error(c.code);
        EXPECT_EQ(error.Code(), c.code);
        EXPECT_STREQ(error.what(), c.text) << "code " << c.code;
    }
}

TEST(WriteTextFileWin32, ReplacesTheFileWholeAndLeavesNoOtherFile) {
    ScratchDirectory scratch;
    // Far longer than the 19 bytes saved next: a save that wrote over the start without cutting
    // the file would leave a tail of x behind.
    WriteBytes(kFileName, std::string(100000, 'x'));
    Save(kFileName);
    EXPECT_EQ(ReadBytes(kFileName), kNewContent);
    EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
}

// Every failed save reports the first failing code, keeps the old content
// and its read-only attribute, and removes its new file; once the cause is
// gone a save succeeds.
TEST(WriteTextFileWin32, FailureKeepsTheOldFile) {
    const struct {
        const char* name;
        bool read_only;
        bool held;
        int code;
    } cases[] = {
        {"read-only file", true, false, ERROR_ACCESS_DENIED},
        {"held by another program", false, true, ERROR_SHARING_VIOLATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        WriteBytes(kFileName, kOldContent);
        if (c.read_only) {
            ASSERT_TRUE(SetFileAttributesA(kFileName, FILE_ATTRIBUTE_READONLY));
        }
        {
            // The optional is filled just for the held case. The block around it closes the handle
            // before ReadBytes below, which could not open the file while it is held.
            std::optional<ExclusiveHandle> held;
            if (c.held) {
                ASSERT_TRUE(held.emplace(kFileName).Valid());
            }
            try {
                Save(kFileName);
                // ADD_FAILURE and not FAIL: the test goes on, so the checks of the content and the
                // leftovers still run for this case and the next one.
                ADD_FAILURE() << "saved";
            } catch (const rtl::IoError& error) {
                EXPECT_EQ(error.Code(), c.code);
            }
        }
        EXPECT_EQ(ReadBytes(kFileName), kOldContent);
        EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
        // Checked both ways: the read-only file must still be read-only, and the held one must not
        // have become so.
        EXPECT_EQ((GetFileAttributesA(kFileName) & FILE_ATTRIBUTE_READONLY) != 0, c.read_only);
        // Takes away the cause of the first case, the read-only attribute; the cause of the second
        // went with the block above. The same save must now succeed.
        SetFileAttributesA(kFileName, FILE_ATTRIBUTE_NORMAL);
        Save(kFileName);
        EXPECT_EQ(ReadBytes(kFileName), kNewContent);
    }
}

TEST(WriteTextFileWin32, MissingDirectoryCreatesNothing) {
    ScratchDirectory scratch;
    try {
        Save("no-such-dir\\resetw.dat");
        FAIL() << "saved";
    } catch (const rtl::IoError& error) {
        // The folder is what is missing, so the code is 3 and not the 2 of a missing file.
        EXPECT_EQ(error.Code(), ERROR_PATH_NOT_FOUND);
    }
    EXPECT_TRUE(scratch.Names().empty());
}

TEST(TextReaderWin32, OpenFailuresCarryTheWin32Code) {
    ScratchDirectory scratch;
    try {
        rtl::TextReader reader(kFileName);
        FAIL() << "opened a missing file";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), ERROR_FILE_NOT_FOUND);
        EXPECT_STREQ(error.what(), "File not found");
    }
    WriteBytes(kFileName, kOldContent);
    // Declared after scratch and so destroyed before it: the handle is closed by the time the
    // scratch directory's destructor runs.
    const ExclusiveHandle held(kFileName);
    ASSERT_TRUE(held.Valid());
    try {
        rtl::TextReader reader(kFileName);
        FAIL() << "opened a file held by another program";
    } catch (const rtl::IoError& error) {
        EXPECT_EQ(error.Code(), ERROR_SHARING_VIOLATION);
        EXPECT_STREQ(error.what(), "I/O error 32");
    }
}

// --- Where users really keep the file ------------------------------------------

// Another program, file_holder.exe beside these tests, that holds a file open
// until it is let go.
class HeldByAnotherProgram {
public:
    // Starts the helper with a pipe as its input and another as its output, and returns once it
    // has printed its first line or ended. After "holding" the file is surely open in the helper.
    // If the pipes or the process cannot be made the reply stays empty, so tests compare Reply()
    // before going on.
    HeldByAnotherProgram(const char* path, const char* how) {
        // TRUE makes both ends of each pipe inheritable, which the helper's ends need in order to
        // reach it through CreateProcessA.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE input_read = nullptr;
        HANDLE output_write = nullptr;
        HANDLE output_read = nullptr;
        if (!CreatePipe(&input_read, &input_, &inherited, 0) ||
            !CreatePipe(&output_read, &output_write, &inherited, 0)) {
            return;
        }
        // Our own ends must stay out of the helper. If it inherited a copy of the writing end of
        // its input, closing ours in LetGo would never bring it the end of input, and it would go
        // on holding the file.
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input_read;
        startup.hStdOutput = output_write;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        // The quotes keep a path with spaces in one argument. The text lives in a std::string
        // because CreateProcessA takes a writable buffer for the command line.
        std::string command = "\"" + HelperPath() + "\" \"" + path + "\" " + how;
        started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process_) != 0;
        // The helper has its own copies by now. With output_write still open here, the loop below
        // would wait for ever on a helper that ended without printing a line, as the pipe would
        // never break.
        CloseHandle(input_read);
        CloseHandle(output_write);
        char c = 0;
        DWORD got = 0;
        // Reads one byte at a time up to the line feed and drops the carriage return that text
        // output adds on Windows, so "holding\r\n" becomes "holding". The loop also ends when the
        // helper ends and its side of the pipe closes.
        while (started_ && ReadFile(output_read, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
            if (c != '\r') {
                reply_ += c;
            }
        }
        CloseHandle(output_read);
    }
    ~HeldByAnotherProgram() { LetGo(); }
    HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
    HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;

    // "holding", or why not.
    const std::string& Reply() const { return reply_; }

    // Closing the input is the signal: the helper's fread meets the end, and it closes the file
    // and exits. Waiting for the process afterwards means the file is normally free again on
    // return. The cleared members make a second call, such as the destructor's after a test's own,
    // do nothing.
    void LetGo() {
        if (input_ != nullptr) {
            CloseHandle(input_);
            input_ = nullptr;
        }
        if (started_) {
            WaitForSingleObject(process_.hProcess, kHelperWaitMs);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
            started_ = false;
        }
    }

private:
    static std::string HelperPath() {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string path = self;
        // Keeps all up to and including the last separator: "C:\bin\tests.exe" gives
        // "C:\bin\file_holder.exe". Without a separator npos + 1 wraps to 0, and the bare helper
        // name is left.
        return path.substr(0, path.find_last_of("\\/") + 1) + "file_holder.exe";
    }

    HANDLE input_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    std::string reply_;
};

TEST(SharingWin32, FileThatAnotherProgramWritesIsReadAndSaved) {
    ScratchDirectory scratch;
    WriteBytes(kFileName, kOldContent);
    // The helper has the file open for writing and shares everything, so the reader below can open
    // it only if it, too, allows others to write.
    HeldByAnotherProgram held(kFileName, "shared");
    ASSERT_EQ(held.Reply(), "holding");
    rtl::TextReader reader(kFileName);
    EXPECT_EQ(reader.ReadLine(), "41");
    EXPECT_EQ(reader.ReadLine(), "14.12.2026");
    // Closed before the save, so that the helper's handle is the one left open on the file while
    // it is replaced.
    reader.Close();
    Save(kFileName);
    held.LetGo();
    EXPECT_EQ(ReadBytes(kFileName), kNewContent);
    EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
}

// Held by another program at start-up, the file is never saved over with the
// texts before start-up: not while it is held, nor once it is let go. A reset
// by the user still saves.
TEST(HeldAtStartWin32, FileKeepsItsCountsUntilTheUserResets) {
    ScratchDirectory scratch;
    WriteBytes(kFileName, kOldContent);
    tovrel::CounterTexts texts;
    {
        HeldByAnotherProgram held(kFileName, "exclusive");
        ASSERT_EQ(held.Reply(), "holding");
        try {
            tovrel::CountStart(texts, "15.12.2026");
            FAIL() << "read a file held by another program";
        } catch (const rtl::IoError& error) {
            EXPECT_STREQ(error.what(), "I/O error 32");
        }
        // The failed start must leave the texts as they were before it, which is what the two
        // saves below would write if they were not held back.
        EXPECT_EQ(texts.LoadingsText, "0");
        tovrel::SaveCounts(texts);
    }
    // The helper is gone here and nothing in the file system stops a write any more, so the old
    // content survives only if SaveCounts itself remembers that the counts were never read.
    tovrel::SaveCounts(texts);
    EXPECT_EQ(ReadBytes(kFileName), kOldContent);
    tovrel::ResetCounts(texts);
    EXPECT_EQ(ReadBytes(kFileName), "1\r\n00.00.00\r\n1\r\n");
    EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
}

// Sets the last-write time of a file or folder to now less the given age, in units of 100 ns.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder. A failed ASSERT here leaves
// this function, not the test that called it.
void SetAge(const char* path, ULONGLONG age_100ns) {
    const HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The two halves are joined to one 64-bit number first, so that the subtraction borrows across
    // them; the casts below split it again.
    const ULONGLONG then = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - age_100ns;
    const FILETIME written{static_cast<DWORD>(then), static_cast<DWORD>(then >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
}

TEST(LeftoversWin32, OnlyOurOwnOldNewFilesGoWithTheNextSave) {
    // 3600 seconds of 10,000,000 units each make 36,000,000,000, more than 32 bits hold, hence the
    // ULL.
    constexpr ULONGLONG kAnHour = 3600ULL * 10'000'000;
    ScratchDirectory scratch;
    WriteBytes(kFileName, kOldContent);
    // These two must go: they have the saved file's name, ".~", eight hexadecimal digits and
    // ".tmp", and they are an hour old.
    for (const char* name : {"resetw.dat.~0123ABCD.tmp", "resetw.dat.~FEDCBA98.tmp"}) {
        WriteBytes(name, "42\r\n");
        SetAge(name, kAnHour);
    }
    // Collects what must survive the save. The second name fits the pattern as well, and its fresh
    // time alone keeps it.
    std::set<std::string> kept = {kFileName, "resetw.dat.~7654ABCD.tmp"};
    WriteBytes("resetw.dat.~7654ABCD.tmp", "42\r\n");  // perhaps another save, still running
    // Names that we do not make: the user's, and another file's.
    for (const char* name : {"resetw.dat.~0123ABC.tmp", "resetw.dat.bak", "other.dat.~0123ABCD.tmp"}) {
        // Aged like the ones that go, so that the name alone must keep them: the first has seven
        // digits instead of eight, the second another ending, the third another file's name in
        // front.
        WriteBytes(name, "42\r\n");
        SetAge(name, kAnHour);
        kept.insert(name);
    }
    // Fits in both name and age but is a folder, so it must stay.
    ASSERT_TRUE(CreateDirectoryA("resetw.dat.~FFFFFFFF.tmp", nullptr));
    SetAge("resetw.dat.~FFFFFFFF.tmp", kAnHour);
    kept.insert("resetw.dat.~FFFFFFFF.tmp");
    Save(kFileName);
    EXPECT_EQ(ReadBytes(kFileName), kNewContent);
    EXPECT_EQ(scratch.Names(), kept);
}

// A folder that lets nobody create a file in it, through its access control
// list. Wine does not keep to such a list; there refusing_folder.sh lends an
// immutable Unix directory instead, which stops even root.
class FolderRefusingNewFiles {
public:
    // The folder may exist already, as in the test below, which first puts the file in it. Setting
    // the list is not proof enough, because a system may accept it and not keep to it; so the
    // constructor also tries to create a file, and Refusing() tells how that went.
    explicit FolderRefusingNewFiles(const char* name) : name_(name) {
        CreateDirectoryA(name, nullptr);
        // Everyone may do all but add a file to the folder itself; its files stay writable.
        refuses_ =
            ApplyList("D:P(A;;0x1F01FD;;;WD)(A;OIIO;FA;;;WD)", PROTECTED_DACL_SECURITY_INFORMATION) && Refuses(name_);
    }
    ~FolderRefusingNewFiles() { Unlock(); }
    FolderRefusingNewFiles(const FolderRefusingNewFiles&) = delete;
    FolderRefusingNewFiles& operator=(const FolderRefusingNewFiles&) = delete;

    bool Refusing() const { return refuses_; }

    // Lets files be created again, so that the tests' cleanup can go.
    void Unlock() { ApplyList("D:(A;OICI;FA;;;WD)", UNPROTECTED_DACL_SECURITY_INFORMATION); }

    // True only when creating a file is denied; another failure, such as a missing folder, gives
    // false. CREATE_NEW never touches a file that is already there, and a probe that could be made
    // is deleted again, so the folder's names stay as they were.
    static bool Refuses(const std::string& folder) {
        const std::string probe = folder + "\\probe";
        const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return GetLastError() == ERROR_ACCESS_DENIED;
        }
        CloseHandle(file);
        DeleteFileA(probe.c_str());
        return false;
    }

private:
    // Turns the text into a security descriptor and puts its access list on the folder. The
    // protection flag decides about the parent's entries: PROTECTED keeps them out, UNPROTECTED
    // lets them be inherited again.
    bool ApplyList(const char* text, SECURITY_INFORMATION protection) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, &descriptor, nullptr)) {
            return false;
        }
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL list = nullptr;
        // The list points into the descriptor's memory, so the descriptor is freed only after the
        // list has been set.
        GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
        const bool applied = SetNamedSecurityInfoA(name_.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection,
                                                   nullptr, nullptr, list, nullptr) == ERROR_SUCCESS;
        LocalFree(descriptor);
        return applied;
    }

    std::string name_;
    bool refuses_ = false;
};

// An empty set also stands for a folder that could not be searched.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileA has already delivered an entry, so it is taken in before the next one is
    // asked for.
    do {
        if (std::string_view(found.cFileName) != "." && std::string_view(found.cFileName) != "..") {
            names.insert(found.cFileName);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

TEST(InPlaceWin32, FolderThatRefusesNewFilesHasTheFileWrittenInPlace) {
    ScratchDirectory scratch;
    // refusing_folder.sh passes its folder, which holds the old counter file.
    char lent[MAX_PATH] = {};
    // The call gives 0 when the variable is not set, and the test then makes a folder of its own.
    std::string folder = GetEnvironmentVariableA("TOVREL_REFUSING_FOLDER", lent, MAX_PATH) > 0 ? lent : "";
    // Destroyed before scratch, so the folder is unlocked ahead of the cleanup also when the test
    // is skipped or an ASSERT ends it early.
    std::optional<FolderRefusingNewFiles> own;
    if (folder.empty()) {
        folder = "shared";
        CreateDirectoryA(folder.c_str(), nullptr);
        // Has to come before the folder is locked, since the file could not be created afterwards.
        WriteBytes(folder + "\\" + kFileName, kOldContent);
        if (!own.emplace(folder.c_str()).Refusing()) {
            GTEST_SKIP() << "this system does not keep to a folder's access control list (Wine does not; "
                            "tests/win32/refusing_folder.sh runs this case in an immutable folder)";
        }
    }
    // Holds for a lent folder too: in one that takes new files the save could go its usual way,
    // and the test would prove nothing about writing in place.
    ASSERT_TRUE(FolderRefusingNewFiles::Refuses(folder));
    const std::string path = folder + "\\" + kFileName;
    ASSERT_EQ(ReadBytes(path), kOldContent);
    Save(path);
    EXPECT_EQ(ReadBytes(path), kNewContent);
    if (own) {
        own->Unlock();
    }
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{kFileName});
}

TEST(AttributesWin32, HiddenAndSystemStayWithTheFile) {
    for (const DWORD kept : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                             DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}) {
        SCOPED_TRACE(kept);
        ScratchDirectory scratch;
        WriteBytes(kFileName, kOldContent);
        ASSERT_TRUE(SetFileAttributesA(kFileName, kept));
        ASSERT_EQ(GetFileAttributesA(kFileName) & kept, kept) << "the file system does not keep the attributes";
        Save(kFileName);
        EXPECT_EQ(ReadBytes(kFileName), kNewContent);
        // Compares just the attributes under test, as the save may change others, such as the
        // archive bit.
        EXPECT_EQ(GetFileAttributesA(kFileName) & kept, kept);
        EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
        SetFileAttributesA(kFileName, FILE_ATTRIBUTE_NORMAL);
    }
}

// The access control list as text, and whether it is the file's own.
std::string OwnAccessList(const char* path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Gives "" when the list cannot be read. In the text a P right after "D:" marks a list that
    // takes no entries from the folder above.
    if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
        return "";
    }
    char* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                         nullptr);
    // Copied before the buffer is freed; text is still null if the conversion failed.
    std::string result = text != nullptr ? text : "";
    LocalFree(text);
    LocalFree(descriptor);
    return result;
}

TEST(AttributesWin32, OwnAccessControlListStaysWithTheFile) {
    ScratchDirectory scratch;
    WriteBytes(kFileName, kOldContent);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Protected, with one entry that gives everyone full access. A new file that merely inherited
    // its folder's entries would lack the P, so losing the list in a save shows in the text.
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    const DWORD set = SetNamedSecurityInfoA(const_cast<char*>(kFileName), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, list, nullptr);
    LocalFree(descriptor);
    const std::string before = OwnAccessList(kFileName);
    // rfind with position 0 tests the start of the text alone, so further flags after the P do no
    // harm.
    if (set != ERROR_SUCCESS || before.rfind("D:P", 0) != 0) {
        GTEST_SKIP() << "this system does not keep an access control list on a file (Wine does not)";
    }
    Save(kFileName);
    EXPECT_EQ(ReadBytes(kFileName), kNewContent);
    // Compared with the text read back before the save and not with the literal above, which the
    // system may write out in another form.
    EXPECT_EQ(OwnAccessList(kFileName), before);
    EXPECT_EQ(scratch.Names(), std::set<std::string>{kFileName});
}

TEST(SymbolicLinkWin32, LinkStaysAndTheFileItPointsToIsReplaced) {
    ScratchDirectory scratch;
    WriteBytes("real.dat", kOldContent);
    const bool made = CreateSymbolicLinkA(kFileName, "real.dat", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesA(kFileName);
    // Success of the call is not enough: the name must also carry the reparse point attribute, or
    // there is no link to test.
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "cannot make a symbolic link here (Wine does not; on Windows it needs developer mode)";
    }
    Save(kFileName);
    // GetFileAttributesA tells of the link itself and not of its target. A save that moved its new
    // file over the link would clear this bit and leave real.dat with the old content.
    EXPECT_NE(GetFileAttributesA(kFileName) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(ReadBytes("real.dat"), kNewContent);
    EXPECT_EQ(scratch.Names(), (std::set<std::string>{kFileName, "real.dat"}));
}

// Deeper than MAX_PATH the ANSI functions fail, so the tests make and clear
// such folders through the long form of a path themselves.
std::wstring LongForm(const std::wstring& relative) {
    // The prefix lifts the length limit but also turns off the handling of relative paths, so the
    // path is made full before the prefix goes on.
    wchar_t full[32768] = {};
    GetFullPathNameW(relative.c_str(), 32768, full, nullptr);
    return L"\\\\?\\" + std::wstring(full);
}

TEST(LongPathWin32, FolderOfAnyDepthHoldsTheFile) {
    // Lengths around MAX_PATH, which is 260 with the closing null. The file adds 11 characters
    // with its separator, a name like resetw.dat.~0123ABCD.tmp adds 25. At 230 both fit (241 and
    // 255), at 248 the file just fits (259) and the longer name does not (273), at 300 neither
    // does.
    constexpr std::size_t kFolderPathLengths[] = {230, 248, 300};
    for (const std::size_t length : kFolderPathLengths) {
        SCOPED_TRACE(length);
        ScratchDirectory scratch;
        wchar_t current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        std::wstring relative;
        std::vector<std::wstring> made;
        // Adds folders until the full path has the wanted length. From a current path of 50
        // towards 230 the first step is 40 and gives a name of 39; three more add a separator and
        // 39 each, to 159; the last adds the remaining 20, and 50 + 1 + 179 is 230. The case for a
        // step of 1 keeps a name from being empty.
        while (wcslen(current) + 1 + relative.size() < length) {
            const std::size_t step = std::min<std::size_t>(length - wcslen(current) - 1 - relative.size(), 40);
            relative += (relative.empty() ? L"" : L"\\") + std::wstring(step == 1 ? 1 : step - 1, L'd');
            ASSERT_TRUE(CreateDirectoryW(LongForm(relative).c_str(), nullptr));
            made.push_back(relative);
        }
        // The path holds nothing but the letter d and backslashes, so narrowing each character
        // loses nothing.
        const std::string folder(relative.begin(), relative.end());
        const std::string path = folder + "\\" + kFileName;
        // Saved twice on purpose: the first save finds no file there, the second has one to
        // replace.
        Save(path);
        Save(path);
        rtl::TextReader reader(path);
        EXPECT_EQ(reader.ReadLine(), "42");
        reader.Close();
        // Only the file itself is in the folder.
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW((LongForm(relative) + L"\\*").c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        std::set<std::wstring> names;
        do {
            names.insert(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        EXPECT_EQ(names, (std::set<std::wstring>{L".", L"..", L"resetw.dat"}));
        EXPECT_TRUE(DeleteFileW((LongForm(relative) + L"\\resetw.dat").c_str()));
        // Parents were added before their children, and RemoveDirectoryW takes only empty folders,
        // so the way back starts at the deepest one, after the file is deleted.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            RemoveDirectoryW(LongForm(*it).c_str());
        }
    }
}

TEST(DeviceWin32, NulIsWrittenToAndReadsEmpty) {
    ScratchDirectory scratch;
    // NUL is a device that swallows what is written and is at its end at once when read. There is
    // nothing to replace, so the save must not leave a file named after it or a temporary one.
    Save("NUL");
    rtl::TextReader reader("NUL");
    EXPECT_EQ(reader.ReadLine(), "");
    reader.Close();
    EXPECT_TRUE(scratch.Names().empty());
}

}  // namespace
