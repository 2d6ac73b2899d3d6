// A screen reader's first steps, for the Wine tests: finds the window titled
// Tovrel and reads what it says of itself, or does an action.
//   accessibility_client msaa         its client object and children through MSAA, each child with
//                                     what lies at its middle, then the children's ids as
//                                     accNavigate gives them
//   accessibility_client uia          its element and children through UI Automation
//   accessibility_client press NAME   MSAA's default action on the shown child named NAME
//   accessibility_client events       the window's WinEvents, from before it appears until
//                                     it is gone (a line "listening" first)
// Lines go to standard output, in UTF-8; the exit code is 0 when the window
// answered, 1 when it did not, 2 for a wrong command line.

#include <ole2.h>
#include <oleacc.h>
#include <uiautomationcore.h>
#include <windows.h>

#include <bit>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/win32/ClientSupport.h"

namespace {

using client::Child;
using client::ClientObject;
using client::kBoundingRectangleProperty;
using client::kNameProperty;
using client::UiaNode;

// Counted in tenths of a second: 300 makes 30 seconds, the time Press keeps trying. Listen
// multiplies it by ten.
constexpr int kWindowWaitTenths = 300;
// More children than a window of Tovrel's has; navigation that goes on
// longer runs in a circle.
constexpr std::size_t kMostChildren = 64;

// UI Automation's client functions, as Microsoft documents them; mingw-w64
// has neither their declarations nor an import library.
struct UiaCondition {
    int condition_type;  // ConditionType_True is 0
};
// Handed by pointer to the system library, so the order and types of the fields are a binary
// layout and must stay as they are. The pointers with a count of 0 may be null.
struct UiaCacheRequest {
    UiaCondition* view_condition;
    int scope;  // TreeScope_Element is 1
    PROPERTYID* properties;
    int property_count;
    PATTERNID* patterns;
    int pattern_count;
    int element_mode;  // AutomationElementMode_Full is 1
};
constexpr PROPERTYID kControlTypeProperty = 30003;
constexpr PROPERTYID kValueValueProperty = 30045;
constexpr PROPERTYID kToggleStateProperty = 30086;
constexpr PROPERTYID kIsOffscreenProperty = 30022;

// Entry points that ReadUia looks up at run time; one that the library lacks stays null. The first
// two and node_release are required. Without navigate or node_from_variant only the root is
// printed, and Property copes with a null not_supported. WINAPI must stay, since it sets the
// calling convention on 32-bit Windows.
struct Uia {
    HRESULT(WINAPI* node_from_handle)(HWND, UiaNode*) = nullptr;
    HRESULT(WINAPI* get_property_value)(UiaNode, PROPERTYID, VARIANT*) = nullptr;
    HRESULT(WINAPI* navigate)
    (UiaNode, NavigateDirection, UiaCondition*, UiaCacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
    HRESULT(WINAPI* node_from_variant)(VARIANT*, UiaNode*) = nullptr;
    BOOL(WINAPI* node_release)(UiaNode) = nullptr;
    HRESULT(WINAPI* not_supported)(IUnknown**) = nullptr;
};

// Converts in two passes, the first to learn the size in bytes and the second to fill the string.
// The length is given explicitly, so no terminator is counted or written. An empty text or a
// failed conversion gives an empty string.
std::string Utf8(const wchar_t* text, int length) {
    if (text == nullptr) {
        return "(null)";
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    }
    return out;
}

// Keeps a missing string apart from an empty one: null gives (none), an empty text gives a pair of
// quotes. The length comes from the BSTR itself, so embedded null characters do not cut it short.
std::string Quoted(BSTR text) {
    return text == nullptr ? "(none)" : "\"" + Utf8(text, static_cast<int>(SysStringLen(text))) + "\"";
}

// Builds one line from whatever the object answers for this id, leaving out the parts it does not
// supply; only the name is always there, as (error) when the call fails. CHILDID_SELF asks about
// the window's client object itself.
std::string Describe(IAccessible& accessible, LONG id) {
    const VARIANT child = Child(id);
    std::string line = id == CHILDID_SELF ? "msaa client" : "msaa child=" + std::to_string(id);
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    if (SUCCEEDED(accessible.get_accRole(child, &role)) && role.vt == VT_I4) {
        line += " role=" + std::to_string(role.lVal);
    }
    BSTR name = nullptr, value = nullptr, action = nullptr;
    line += " name=" + std::string(SUCCEEDED(accessible.get_accName(child, &name)) ? Quoted(name) : "(error)");
    // Compared with S_OK and not tested with SUCCEEDED, because S_FALSE also counts as success and
    // means that there is no value. The default action below is treated alike.
    if (accessible.get_accValue(child, &value) == S_OK) {
        line += " value=" + Quoted(value);
    }
    if (SUCCEEDED(accessible.get_accState(child, &state)) && state.vt == VT_I4) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(state.lVal));
        line += std::string(" state=") + hex;
    }
    if (accessible.get_accDefaultAction(child, &action) == S_OK) {
        line += " action=" + Quoted(action);
    }
    LONG left = 0, top = 0, width = 0, height = 0;
    if (SUCCEEDED(accessible.accLocation(&left, &top, &width, &height, child))) {
        line += " location=" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "x" +
                std::to_string(height);
        VARIANT hit;
        VariantInit(&hit);
        // Both calls use screen coordinates, so the location can be fed straight back. A child at
        // 8,40 of size 100x13 is probed at 58,46. The hit differs from the child's own id when
        // something else is reported at that point.
        if (accessible.accHitTest(left + width / 2, top + height / 2, &hit) == S_OK && hit.vt == VT_I4) {
            line += " hit=" + std::to_string(hit.lVal);
        }
        // A hit may also come back as an object, which is not printed but holds a reference that
        // must be released.
        VariantClear(&hit);
    }
    // SysFreeString accepts null, so strings that were never supplied need no check.
    SysFreeString(name);
    SysFreeString(value);
    SysFreeString(action);
    return line;
}

// The children's ids as a screen reader gathers them, through
// AccessibleChildren: they need not run from 1 to their count.
std::vector<LONG> ChildIds(IAccessible& accessible) {
    LONG count = 0;
    accessible.get_accChildCount(&count);
    std::vector<LONG> ids;
    if (count <= 0) {
        return ids;
    }
    // The elements start zeroed, which is VT_EMPTY, so clearing one that was not filled would do
    // no harm.
    std::vector<VARIANT> children(static_cast<std::size_t>(count));
    LONG obtained = 0;
    if (SUCCEEDED(AccessibleChildren(&accessible, 0, count, children.data(), &obtained))) {
        // Goes by the number obtained, which can be smaller than the count asked for.
        for (LONG i = 0; i < obtained; ++i) {
            VARIANT& child = children[static_cast<std::size_t>(i)];
            // Children that are objects of their own are left out of the list, but the
            // VariantClear below still releases them.
            if (child.vt == VT_I4) {
                ids.push_back(child.lVal);
            }
            VariantClear(&child);
        }
    }
    return ids;
}

// The children's ids from the first to the last, as accNavigate goes.
std::vector<LONG> NavigatedIds(IAccessible& accessible) {
    std::vector<LONG> ids;
    LONG direction = NAVDIR_FIRSTCHILD;
    VARIANT at = Child(CHILDID_SELF);
    VARIANT found;
    VariantInit(&found);
    // The first step goes from the object to its first child, each later one from the child just
    // found to the next. The walk ends at the first answer that is not S_OK or not a plain id, and
    // at the latest after 64 ids, so a circular chain shows as a long list and not as a hang.
    while (ids.size() < kMostChildren && accessible.accNavigate(direction, at, &found) == S_OK && found.vt == VT_I4) {
        ids.push_back(found.lVal);
        at = Child(found.lVal);
        direction = NAVDIR_NEXT;
    }
    return ids;
}

// Prints the object's own line, one line per child, then the ids in navigation order, such as
// "msaa navigation 1 2 3". The two orders come from separate calls, so a test can compare them.
// The object from ClientObject is released here.
int ReadMsaa(HWND hwnd) {
    IAccessible* accessible = ClientObject(hwnd);
    if (accessible == nullptr) {
        return 1;
    }
    LONG count = 0;
    accessible->get_accChildCount(&count);
    std::printf("%s children=%ld\n", Describe(*accessible, CHILDID_SELF).c_str(), count);
    for (const LONG id : ChildIds(*accessible)) {
        std::printf("%s\n", Describe(*accessible, id).c_str());
    }
    std::string navigated = "msaa navigation";
    for (const LONG id : NavigatedIds(*accessible)) {
        navigated += " " + std::to_string(id);
    }
    std::printf("%s\n", navigated.c_str());
    accessible->Release();
    return 0;
}

// Runs the default action of the shown child named `wanted`, if the window
// describes one yet, and gives its result.
std::optional<HRESULT> TryPress(HWND hwnd, std::string_view wanted) {
    IAccessible* accessible = ClientObject(hwnd);
    if (accessible == nullptr) {
        return std::nullopt;
    }
    // Stays empty until an action was actually attempted. Press tries again on an empty result,
    // whereas a failed HRESULT is a final answer.
    std::optional<HRESULT> done;
    for (const LONG id : ChildIds(*accessible)) {
        // Stops after the first match, so of several shown children with the same name only the
        // first is pressed.
        if (done) {
            break;
        }
        BSTR name = nullptr;
        VARIANT state;
        VariantInit(&state);
        // Hidden children are skipped, as a screen reader skips them.
        const bool shown = SUCCEEDED(accessible->get_accState(Child(id), &state)) && state.vt == VT_I4 &&
                           (state.lVal & STATE_SYSTEM_INVISIBLE) == 0;
        // Compares the quoted forms, so a child without a name, which reads (none), cannot match
        // any wanted name.
        if (shown && SUCCEEDED(accessible->get_accName(Child(id), &name)) &&
            Quoted(name) == "\"" + std::string(wanted) + "\"") {
            done = accessible->accDoDefaultAction(Child(id));
            std::printf("msaa press child=%ld hresult=0x%lx\n", id, static_cast<unsigned long>(*done));
        }
        SysFreeString(name);
    }
    accessible->Release();
    return done;
}

// A window that has just appeared may not be described yet: it is asked
// again until it is.
int Press(HWND hwnd, std::string_view wanted) {
    for (int tenth = 0; tenth < kWindowWaitTenths; ++tenth) {
        if (const std::optional<HRESULT> done = TryPress(hwnd, wanted)) {
            return SUCCEEDED(*done) ? 0 : 1;
        }
        Sleep(100);
    }
    std::fprintf(stderr, "no shown child named %.*s\n", static_cast<int>(wanted.size()), wanted.data());
    return 1;
}

// Reads one property and picks the text form by the type that came back, not by the property asked
// for. Failures and unexpected types become text in brackets, so one bad property does not spoil
// the rest of the line.
std::string Property(const Uia& uia, UiaNode node, PROPERTYID property) {
    VARIANT value;
    VariantInit(&value);
    const HRESULT result = uia.get_property_value(node, property, &value);
    std::string text;
    if (FAILED(result)) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "(error 0x%lx)", static_cast<unsigned long>(result));
        text = hex;
    } else if (value.vt == VT_BSTR) {
        text = Quoted(value.bstrVal);
    } else if (value.vt == VT_I4) {
        text = std::to_string(value.lVal);
    } else if (value.vt == VT_BOOL) {
        text = value.boolVal != VARIANT_FALSE ? "true" : "false";
    } else if (value.vt == (VT_ARRAY | VT_R8)) {
        double* numbers = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&numbers)))) {
            // The rectangle arrives as four doubles: left, top, width and height. The cast drops
            // fractions, so 3.9 prints as 3.
            for (int i = 0; i < 4; ++i) {
                text += (i > 0 ? "," : "") + std::to_string(static_cast<long>(numbers[i]));
            }
            SafeArrayUnaccessData(value.parray);
        }
    } else if (value.vt == VT_UNKNOWN) {
        // UI Automation marks an unsupported property with one reserved object, so comparing the
        // pointers is enough to recognise it. If the function for fetching it is absent, the
        // pointer stays null and the value reads as (object).
        IUnknown* not_supported = nullptr;
        if (uia.not_supported != nullptr) {
            uia.not_supported(&not_supported);
        }
        text = value.punkVal == not_supported ? "(not supported)" : "(object)";
        if (not_supported != nullptr) {
            not_supported->Release();
        }
    } else {
        text = "(type " + std::to_string(value.vt) + ")";
    }
    // Frees the string, array or object that the value holds; by now the text has its own copy.
    VariantClear(&value);
    return text;
}

// Properties that an element does not support are printed too, so every line has the same fields
// in the same order.
void PrintElement(const Uia& uia, UiaNode node, const char* kind) {
    std::printf("uia %s type=%s name=%s value=%s toggle=%s offscreen=%s rect=%s\n", kind,
                Property(uia, node, kControlTypeProperty).c_str(), Property(uia, node, kNameProperty).c_str(),
                Property(uia, node, kValueValueProperty).c_str(), Property(uia, node, kToggleStateProperty).c_str(),
                Property(uia, node, kIsOffscreenProperty).c_str(),
                Property(uia, node, kBoundingRectangleProperty).c_str());
}

// The node in a given direction from `node`, or null.
UiaNode Navigate(const Uia& uia, UiaNode node, NavigateDirection direction) {
    // The condition accepts every element, both as the target and as the view. The request wants
    // the element alone, with no cached properties or patterns, which is why Property asks for
    // each one separately.
    UiaCondition all{0};
    UiaCacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* data = nullptr;
    BSTR tree = nullptr;
    // A successful call without data means that there is no element in that direction, which is
    // how the caller's walk ends.
    if (FAILED(uia.navigate(node, direction, &all, &request, &data, &tree)) || data == nullptr) {
        return nullptr;
    }
    UiaNode found = nullptr;
    VARIANT* elements = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(data, reinterpret_cast<void**>(&elements)))) {
        // The first entry of the returned array stands for the node itself. If the conversion
        // fails, found stays null and the walk ends as if there were no more nodes. The caller has
        // to release a node it receives.
        uia.node_from_variant(&elements[0], &found);
        SafeArrayUnaccessData(data);
    }
    SafeArrayDestroy(data);
    SysFreeString(tree);
    return found;
}

// Prints the root and then its direct children, going from sibling to sibling; it does not descend
// further. Gives 1 when the library, a required function or the root node cannot be had.
int ReadUia(HWND hwnd) {
    const HMODULE core = LoadLibraryA("uiautomationcore.dll");
    if (core == nullptr) {
        return 1;
    }
    Uia uia;
    uia.node_from_handle = std::bit_cast<decltype(uia.node_from_handle)>(GetProcAddress(core, "UiaNodeFromHandle"));
    uia.get_property_value =
        std::bit_cast<decltype(uia.get_property_value)>(GetProcAddress(core, "UiaGetPropertyValue"));
    uia.navigate = std::bit_cast<decltype(uia.navigate)>(GetProcAddress(core, "UiaNavigate"));
    uia.node_from_variant =
        std::bit_cast<decltype(uia.node_from_variant)>(GetProcAddress(core, "UiaHUiaNodeFromVariant"));
    uia.node_release = std::bit_cast<decltype(uia.node_release)>(GetProcAddress(core, "UiaNodeRelease"));
    uia.not_supported =
        std::bit_cast<decltype(uia.not_supported)>(GetProcAddress(core, "UiaGetReservedNotSupportedValue"));
    // These three are enough to print the root. The navigation functions are checked separately
    // below.
    if (uia.node_from_handle == nullptr || uia.get_property_value == nullptr || uia.node_release == nullptr) {
        return 1;
    }
    UiaNode root = nullptr;
    if (FAILED(uia.node_from_handle(hwnd, &root)) || root == nullptr) {
        return 1;
    }
    PrintElement(uia, root, "root");
    if (uia.navigate != nullptr && uia.node_from_variant != nullptr) {
        UiaNode child = Navigate(uia, root, NavigateDirection_FirstChild);
        while (child != nullptr) {
            PrintElement(uia, child, "child");
            // The next sibling must be fetched before this child is released, since the search
            // starts from the child.
            const UiaNode next = Navigate(uia, child, NavigateDirection_NextSibling);
            uia.node_release(child);
            child = next;
        }
    }
    uia.node_release(root);
    return 0;
}

// The events of the window titled Tovrel, as a screen reader hooks them.
HWND listened_window = nullptr;

// Called for windows of every process, so it first narrows the events down to the client area and
// its children. The first such event from a window with the right class and title fixes
// listened_window; from then on only the handle is compared.
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    static const std::pair<DWORD, const char*> kNames[] = {
        {EVENT_SYSTEM_ALERT, "alert"},
        {EVENT_OBJECT_SHOW, "show"},
        {EVENT_OBJECT_HIDE, "hide"},
        {EVENT_OBJECT_STATECHANGE, "statechange"},
        {EVENT_OBJECT_NAMECHANGE, "namechange"},
        {EVENT_OBJECT_VALUECHANGE, "valuechange"},
    };
    if (hwnd == nullptr || object != OBJID_CLIENT) {
        return;
    }
    // Class and title are read only until the window is known, so later events still get through
    // when its title can no longer be read.
    if (listened_window == nullptr) {
        char class_name[32] = {};
        char title[32] = {};
        GetClassNameA(hwnd, class_name, sizeof class_name);
        GetWindowTextA(hwnd, title, sizeof title);
        if (std::string_view(class_name) != "FormsWindow" || std::string_view(title) != "Tovrel") {
            return;
        }
        listened_window = hwnd;
    }
    if (hwnd != listened_window) {
        return;
    }
    // Event kinds outside the table print nothing, though one of them may already have fixed the
    // window above.
    for (const auto& [id, name] : kNames) {
        if (id == event) {
            std::printf("event %s child=%ld\n", name, child);
        }
    }
    // Output to a pipe is buffered, so without this a waiting test would see the lines late.
    std::fflush(stdout);
}

// Runs a message loop because out-of-context events are delivered on this thread while it fetches
// messages. The callback therefore shares listened_window with the loop without a lock. Gives 0 if
// the window was ever seen, even when the loop ran out before the window went.
int Listen() {
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnWinEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) {
        return 1;
    }
    // Printed only once the hook is in place, so whoever starts the window after reading this line
    // misses none of its first events.
    std::printf("listening\n");
    std::fflush(stdout);
    // Delivering a hooked event does not make GetMessage return. The timer does so every 100 ms,
    // which lets the loop notice that the window has gone.
    SetTimer(nullptr, 0, 100, nullptr);
    MSG message{};
    // Counts messages, not time: 3000 timer ticks at 100 ms make about 300 seconds, and other
    // messages shorten that.
    for (int tenth = 0; tenth < 10 * kWindowWaitTenths; ++tenth) {
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
            break;
        }
        DispatchMessageA(&message);
        if (listened_window != nullptr && !IsWindow(listened_window)) {
            break;
        }
    }
    UnhookWinEvent(hook);
    return listened_window != nullptr ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    // Requiring a further argument for press here is what lets argv[2] be used below without a
    // check.
    if (command != "msaa" && command != "uia" && command != "events" && !(command == "press" && argc > 2)) {
        std::fprintf(stderr, "usage: accessibility_client msaa | uia | press NAME | events\n");
        return 2;
    }
    // Branches off before the search for the window, because listening has to begin while there is
    // none yet.
    if (command == "events") {
        return Listen();
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HWND hwnd = client::FindTovrel(100, kWindowWaitTenths);
    // Stays 1 when no window is found; otherwise the chosen command replaces it.
    int result = 1;
    if (hwnd == nullptr) {
        std::fprintf(stderr, "no window titled Tovrel\n");
    } else if (command == "msaa") {
        result = ReadMsaa(hwnd);
    } else if (command == "uia") {
        result = ReadUia(hwnd);
    } else {
        result = Press(hwnd, argv[2]);
    }
    std::fflush(stdout);
    CoUninitialize();
    return result;
}
