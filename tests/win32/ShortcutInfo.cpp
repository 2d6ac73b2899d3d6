// Prints what a Windows shortcut (.lnk) starts, read through the shell's own
// IShellLink as Explorer reads it, one line each, in UTF-8:
//   target=C:\...\tovrel.exe
//   folder=C:\...\Tovrel
//   arguments=
// Usage: shortcut_info.exe SHORTCUT.lnk; exit code 1 when it cannot be read.

#include <windows.h>

#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

// Length of each text buffer in wide characters, not bytes, with the terminator included: 4 * 260
// = 1040.
constexpr int kTextSize = 4 * MAX_PATH;

std::string Utf8(const wchar_t* text) {
    // A length of -1 makes the count include the terminator, so L"abc" gives 4 and a string of 3
    // characters; a failed conversion gives 0 and so an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    }
    return result;
}

int Fail(const char* what, HRESULT result) {
    std::fprintf(stderr, "shortcut_info: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(result));
    return 1;
}

int PrintShortcut(const wchar_t* path) {
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link));
    if (FAILED(result)) {
        return Fail("CoCreateInstance(ShellLink)", result);
    }
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
        // Skipped when QueryInterface failed, so that result keeps the first error.
        result = file->Load(path, STGM_READ);
    }
    // Released before result is checked, so that both ways out drop it; link still holds the
    // loaded object.
    if (file != nullptr) {
        file->Release();
    }
    if (FAILED(result)) {
        link->Release();
        return Fail("loading the shortcut", result);
    }

    wchar_t target[kTextSize] = L"";
    wchar_t folder[kTextSize] = L"";
    wchar_t arguments[kTextSize] = L"";
    // The raw path, as stored, without resolving it against the file system.
    link->GetPath(target, kTextSize, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, kTextSize);
    link->GetArguments(arguments, kTextSize);
    link->Release();
    std::printf("target=%s\nfolder=%s\narguments=%s\n", Utf8(target).c_str(), Utf8(folder).c_str(),
                Utf8(arguments).c_str());
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // The program's own name counts too, so one shortcut makes 2. Wrong usage exits with 2, a
    // failure told by Fail with 1.
    if (arguments == nullptr || count != 2) {
        std::fprintf(stderr, "usage: shortcut_info.exe SHORTCUT.lnk\n");
        return 2;
    }
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) {
        return Fail("CoInitializeEx", result);
    }
    // PrintShortcut has released its interfaces by the time it returns, as CoUninitialize needs.
    // The path points into the block that LocalFree gives back, so that call comes after it.
    const int code = PrintShortcut(arguments[1]);
    CoUninitialize();
    LocalFree(arguments);
    return code;
}
