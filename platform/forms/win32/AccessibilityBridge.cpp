#include "platform/forms/win32/AccessibilityBridge.h"

#include <utility>

#include "platform/forms/win32/AccessibilityLibraries.h"
#include "platform/forms/win32/MsaaAccessible.h"

namespace forms::win32 {

namespace {

constexpr const char* kThreadWindowClass = "FormsAccessibility";

LONG ObjectId(LPARAM lparam) { return static_cast<LONG>(static_cast<DWORD>(lparam)); }

}  // namespace

AccessibilityBridge::AccessibilityBridge(std::function<void()> after_action) : after_action_(std::move(after_action)) {}

AccessibilityBridge::~AccessibilityBridge() {
    for (auto& entry : windows_) entry.second.link->Detach();
    if (thread_window_ != nullptr) {
        SetWindowLongPtrA(thread_window_, GWLP_USERDATA, 0);
        DestroyWindow(thread_window_);
    }
}

LRESULT CALLBACK AccessibilityBridge::ThreadWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* bridge = reinterpret_cast<AccessibilityBridge*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (bridge != nullptr && message == AccessibleLink::kReadMessage) {
        const auto* request = reinterpret_cast<const AccessibleLink::ReadRequest*>(lparam);
        *request->view = request->link->ReadHere();
        return 1;
    }
    if (bridge != nullptr && message == AccessibleLink::kActMessage) {
        bridge->RunAction(static_cast<WindowId>(lparam), static_cast<int>(wparam));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A message-only window on the windows' thread, through which the threads
// of clients reach the descriptions.
bool AccessibilityBridge::MakeThreadWindow() {
    if (thread_window_ != nullptr) return true;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA window_class{};
    if (!GetClassInfoExA(instance, kThreadWindowClass, &window_class)) {
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = ThreadWindowProc;
        window_class.hInstance = instance;
        window_class.lpszClassName = kThreadWindowClass;
        if (RegisterClassExA(&window_class) == 0) return false;
    }
    thread_window_ =
        CreateWindowExA(0, kThreadWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (thread_window_ == nullptr) return false;
    SetWindowLongPtrA(thread_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    for (auto& entry : windows_) entry.second.link->SetThreadWindow(thread_window_);
    return true;
}

void AccessibilityBridge::RunAction(WindowId window, int id) {
    const auto found = windows_.find(window);
    if (found == windows_.end() || found->second.link->Description() == nullptr) return;
    found->second.link->Description()->DoAction(id);
    if (after_action_) after_action_();
}

void AccessibilityBridge::SetAccessible(WindowId window, HWND hwnd, AccessibleWindow* description,
                                        std::function<int()> scale) {
    if (const auto found = windows_.find(window); found != windows_.end()) {
        found->second.link->Detach();
        windows_.erase(found);
    }
    if (description == nullptr || hwnd == nullptr) return;
    auto link = std::make_shared<AccessibleLink>(hwnd, window, description, std::move(scale));
    link->SetThreadWindow(thread_window_);
    Described& described = windows_[window];
    described.link = std::move(link);
    Announce(described);
}

// The window takes no keyboard, so no focus change tells a screen reader of
// it: it says it is there as an alert does.
void AccessibilityBridge::Announce(const Described& described) const {
    NotifyWinEvent(EVENT_SYSTEM_ALERT, described.link->Hwnd(), OBJID_CLIENT, CHILDID_SELF);
}

void AccessibilityBridge::Changed(WindowId window, int id, AccessibleChange change) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    TellChange(found->second, id, change);
}

void AccessibilityBridge::TellChange(Described& described, int id, AccessibleChange change) const {
    const HWND hwnd = described.link->Hwnd();
    const LONG child = id == kAccessibleWindowId ? CHILDID_SELF : id;
    if (change == AccessibleChange::Value) {
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd, OBJID_CLIENT, child);
    } else {
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_CLIENT, child);
    }
    // Until a client has asked, no more is told, and nothing is described.
    if (!described.known) return;
    std::optional<AccessibleLink::View> now = described.link->ReadHere();
    if (!now) return;
    const AccessibleNode* before = described.known->Node(id);
    const AccessibleNode* after = now->Node(id);
    if (before != nullptr && after != nullptr) {
        if (before->name != after->name) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_CLIENT, child);
        const unsigned showing_changed = (before->states ^ after->states) & kAccessibleShowing;
        if (showing_changed != 0) {
            const DWORD event = (after->states & kAccessibleShowing) != 0 ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE;
            NotifyWinEvent(event, hwnd, OBJID_CLIENT, child);
        }
    }
    described.known = std::move(now);
}

std::optional<LRESULT> AccessibilityBridge::AnswerGetObject(WindowId window, WPARAM wparam, LPARAM lparam) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return std::nullopt;
    Described& described = found->second;
    AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    const LONG object_id = ObjectId(lparam);
    if (object_id != OBJID_CLIENT) return std::nullopt;
    if (!libraries.LoadMsaa() || !MakeThreadWindow()) return std::nullopt;
    if (!described.known) described.known = described.link->ReadHere();
    auto* accessible = new MsaaAccessible(described.link);
    const LRESULT result = libraries.lresult_from_object(kIidAccessible, wparam, accessible);
    accessible->Release();
    return result;
}

}  // namespace forms::win32
