// Assistive-technology clients that misbehave, for the Wine tests: each finds
// the window titled Tovrel and keeps at it until the window is gone.
//   guest_client flood THREADS   THREADS threads read the window through MSAA
//                                and UI Automation as fast as they can, ask for
//                                its objects with WM_GETOBJECT and drop the
//                                answers, and press the author disc
//   guest_client block           hangs in its WinEvent callback while the window
//                                tells of itself, and hands the window an object
//                                of its own that never returns from Release
// It prints "started seen_ms=TIME" once the window answered, TIME being when
// it was first seen, in milliseconds since 1970; a flood prints one line of
// counts when the window is gone. The exit code is 0 when the window
// answered, 1 when it did not, 2 for a wrong command line. A blocked client
// never ends by itself.

#include <ole2.h>
#include <oleacc.h>
#include <uiautomationcore.h>
#include <windows.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/win32/ClientSupport.h"

namespace {

using client::Child;
using client::kBoundingRectangleProperty;
using client::kNameProperty;
using client::UiaNode;

// The window is looked for often, so that the time it was seen is close to
// the time it showed.
constexpr int kWindowPollMs = 10;
constexpr int kWindowWaitPolls = 3000;
constexpr int kMaxThreads = 64;
constexpr char kPressed[] = "Author Of The Program";
// How long one unanswered WM_GETOBJECT may hold the flooding thread.
constexpr UINT kSendTimeoutMs = 1000;
constexpr LONG kUiaRootObjectId = -25;

// UI Automation's flat client functions, as Microsoft documents them.
struct Uia {
    HRESULT(WINAPI* node_from_handle)(HWND, UiaNode*) = nullptr;
    HRESULT(WINAPI* get_property_value)(UiaNode, PROPERTYID, VARIANT*) = nullptr;
    BOOL(WINAPI* node_release)(UiaNode) = nullptr;

    bool Load() {
        const HMODULE core = LoadLibraryA("uiautomationcore.dll");
        if (core == nullptr) {
            return false;
        }
        node_from_handle = std::bit_cast<decltype(node_from_handle)>(GetProcAddress(core, "UiaNodeFromHandle"));
        get_property_value = std::bit_cast<decltype(get_property_value)>(GetProcAddress(core, "UiaGetPropertyValue"));
        node_release = std::bit_cast<decltype(node_release)>(GetProcAddress(core, "UiaNodeRelease"));
        return node_from_handle != nullptr && get_property_value != nullptr && node_release != nullptr;
    }
};

HWND tovrel = nullptr;
std::atomic<bool> window_gone{false};
std::atomic<long> msaa_calls{0}, uia_calls{0}, get_objects{0}, presses{0};

// The time of day in milliseconds since 1970, as the shell's clock gives it.
long long UnixMs() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr ULONGLONG kTicksTo1970 = 116444736000000000ULL;
    return static_cast<long long>((ticks - kTicksTo1970) / 10000);
}

// The first line, once the window showed: when it was seen.
void SayStarted(long long seen_ms) {
    std::printf("started seen_ms=%lld\n", seen_ms);
    std::fflush(stdout);
}

bool Gone() {
    if (!IsWindow(tovrel)) {
        window_gone = true;
    }
    return window_gone;
}

IAccessible* ClientObject() { return client::ClientObject(tovrel); }

// Every child's name and place, and a press on the author disc, per round.
void FloodMsaa() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!Gone()) {
        IAccessible* accessible = ClientObject();
        if (accessible == nullptr) {
            continue;
        }
        LONG count = 0;
        accessible->get_accChildCount(&count);
        for (LONG id = 0; id <= count; ++id) {
            BSTR name = nullptr;
            LONG left = 0, top = 0, width = 0, height = 0;
            if (SUCCEEDED(accessible->get_accName(Child(id), &name)) && name != nullptr &&
                std::wstring_view(name) == L"Author Of The Program") {
                if (SUCCEEDED(accessible->accDoDefaultAction(Child(id)))) {
                    ++presses;
                }
            }
            accessible->accLocation(&left, &top, &width, &height, Child(id));
            SysFreeString(name);
            msaa_calls += 2;
        }
        accessible->Release();
    }
    CoUninitialize();
}

void FloodUia() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Uia uia;
    if (!uia.Load()) {
        return;
    }
    while (!Gone()) {
        UiaNode root = nullptr;
        if (FAILED(uia.node_from_handle(tovrel, &root)) || root == nullptr) {
            continue;
        }
        for (int round = 0; round < 50 && !Gone(); ++round) {
            for (const PROPERTYID property : {kNameProperty, kBoundingRectangleProperty}) {
                VARIANT value;
                VariantInit(&value);
                uia.get_property_value(root, property, &value);
                VariantClear(&value);
                ++uia_calls;
            }
        }
        uia.node_release(root);
    }
    CoUninitialize();
}

// Asks for the window's objects and drops every answer unread.
void FloodGetObject() {
    DWORD_PTR answer = 0;
    while (!Gone()) {
        for (const LONG object : {static_cast<LONG>(OBJID_CLIENT), kUiaRootObjectId}) {
            SendMessageTimeoutA(tovrel, WM_GETOBJECT, 0, object, SMTO_NORMAL, kSendTimeoutMs, &answer);
            ++get_objects;
        }
    }
}

int Flood(int threads, long long seen_ms) {
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        switch (i % 3) {
            case 0:
                workers.emplace_back(FloodMsaa);
                break;
            case 1:
                workers.emplace_back(FloodUia);
                break;
            default:
                workers.emplace_back(FloodGetObject);
                break;
        }
    }
    SayStarted(seen_ms);
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::printf("msaa_calls=%ld uia_calls=%ld get_objects=%ld presses=%ld\n", msaa_calls.load(), uia_calls.load(),
                get_objects.load(), presses.load());
    return 0;
}

// An object that never comes back from Release once another thread than its
// own calls it: the window's side of COM ends up holding it.
class Stuck : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        if (GetCurrentThreadId() != owner_) {
            Sleep(INFINITE);
        }
        return --references_;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    std::atomic<ULONG> references_{1};
    DWORD owner_ = GetCurrentThreadId();
};

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    char class_name[32] = {};
    GetClassNameA(hwnd, class_name, sizeof class_name);
    if (std::string_view(class_name) == "FormsWindow") {
        Sleep(INFINITE);
    }
}

// The hooking thread hangs in its callback at the window's first event; the
// main thread hands the window the stuck object as the child asked about.
int Block() {
    std::thread([] {
        SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnWinEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            DispatchMessageA(&message);
        }
    }).detach();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    tovrel = client::FindTovrel(kWindowPollMs, kWindowWaitPolls);
    if (tovrel == nullptr) {
        return 1;
    }
    const long long seen_ms = UnixMs();
    IAccessible* accessible = ClientObject();
    if (accessible == nullptr) {
        return 1;
    }
    SayStarted(seen_ms);
    auto* stuck = new Stuck;
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_DISPATCH;
    child.pdispVal = stuck;
    BSTR name = nullptr;
    const HRESULT result = accessible->get_accName(child, &name);
    std::printf("get_accName with an object as the child: 0x%lx\n", static_cast<unsigned long>(result));
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    if (command == "block") {
        return Block();
    }
    if (command != "flood" || threads < 1 || threads > kMaxThreads) {
        std::fprintf(stderr, "usage: guest_client flood THREADS | block\n");
        return 2;
    }
    tovrel = client::FindTovrel(kWindowPollMs, kWindowWaitPolls);
    if (tovrel == nullptr) {
        std::fprintf(stderr, "no window titled Tovrel\n");
        return 1;
    }
    return Flood(threads, UnixMs());
}
