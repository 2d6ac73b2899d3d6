#include "platform/forms/win32/AccessibilityBridge.h"

#include <utility>

#include "platform/forms/FlagScope.h"
#include "platform/forms/win32/AccessibilityLibraries.h"
#include "platform/forms/win32/AccessibleEvents.h"
#include "platform/forms/win32/MsaaAccessible.h"
#include "platform/forms/win32/UiaProvider.h"

namespace forms::win32 {

namespace {

constexpr const char* kThreadWindowClass = "FormsAccessibility";

// How many requests for the window's objects are answered in an interval,
// and how much of its time the windows' thread may spend on them: a screen
// reader asks a few times as it starts, a flood far more often.
constexpr int kAnswerBudget = 10;
constexpr ULONGLONG kAnswerBudgetMs = 25;
constexpr ULONGLONG kAnswerBudgetIntervalMs = 100;

LONG ObjectId(LPARAM lparam) { return static_cast<LONG>(static_cast<DWORD>(lparam)); }

}  // namespace

AccessibilityBridge::AccessibilityBridge(std::function<void()> after_action) : after_action_(std::move(after_action)) {}

AccessibilityBridge::~AccessibilityBridge() {
    for (auto& entry : windows_) {
        entry.second.link->Detach();
    }
    if (thread_window_ != nullptr) {
        SetWindowLongPtrA(thread_window_, GWLP_USERDATA, 0);
        DestroyWindow(thread_window_);
    }
}

LRESULT CALLBACK AccessibilityBridge::ThreadWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* bridge = reinterpret_cast<AccessibilityBridge*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (bridge != nullptr && message == AccessibleLink::kActMessage) {
        AccessibleLink::ActionTaken();
        bridge->RunAction(static_cast<WindowId>(lparam), static_cast<int>(wparam));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A message-only window on the windows' thread, through which the threads
// of clients reach the descriptions.
bool AccessibilityBridge::MakeThreadWindow() {
    if (thread_window_ != nullptr) {
        return true;
    }
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA window_class{};
    if (!GetClassInfoExA(instance, kThreadWindowClass, &window_class)) {
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = ThreadWindowProc;
        window_class.hInstance = instance;
        window_class.lpszClassName = kThreadWindowClass;
        if (RegisterClassExA(&window_class) == 0) {
            return false;
        }
    }
    thread_window_ =
        CreateWindowExA(0, kThreadWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (thread_window_ == nullptr) {
        return false;
    }
    SetWindowLongPtrA(thread_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    for (auto& entry : windows_) {
        entry.second.link->SetThreadWindow(thread_window_);
    }
    return true;
}

void AccessibilityBridge::RunAction(WindowId window, int id) {
    const auto found = windows_.find(window);
    if (found == windows_.end() || found->second.link->Description() == nullptr) {
        return;
    }
    found->second.link->Description()->DoAction(id);
    Refresh();
    if (after_action_) {
        after_action_();
    }
}

void AccessibilityBridge::Refresh() {
    for (auto& [window, described] : windows_) {
        if (described.asked) {
            described.link->Publish();
        }
    }
}

void AccessibilityBridge::SetAccessible(WindowId window, HWND hwnd, AccessibleWindow* description,
                                        std::function<int()> scale) {
    if (const auto found = windows_.find(window); found != windows_.end()) {
        found->second.link->Detach();
        windows_.erase(found);
    }
    if (description == nullptr || hwnd == nullptr) {
        return;
    }
    auto link = std::make_shared<AccessibleLink>(hwnd, window, description, std::move(scale));
    link->SetThreadWindow(thread_window_);
    Described& described = windows_[window];
    described.link = std::move(link);
    AccessibleEvents(described.link).Announce(description->Tree());
}

void AccessibilityBridge::Changed(WindowId window, const AccessibleTree& before, const AccessibleTree& after) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) {
        return;
    }
    AccessibleEvents(found->second.link).Changed(before, after);
}

std::optional<LRESULT> AccessibilityBridge::AnswerGetObject(WindowId window, WPARAM wparam, LPARAM lparam) {
    const LONG object_id = ObjectId(lparam);
    if (object_id != uia::kRootObjectId && object_id != OBJID_CLIENT) {
        return std::nullopt;
    }
    // An answer marshals an object, and UI Automation's waits on a thread of
    // its own, during which other clients' requests come in: those are left
    // to the system, as are requests beyond the budget. Loading the
    // libraries happens once and is not charged to it.
    if (answering_ || !WithinBudget()) {
        return std::nullopt;
    }
    const FlagScope answering(answering_);
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    const bool loaded = object_id == uia::kRootObjectId ? libraries.UiaLoaded() : libraries.MsaaLoaded();
    const ULONGLONG started = GetTickCount64();
    const std::optional<LRESULT> answer = Answer(window, object_id, wparam, lparam);
    if (loaded) {
        spent_in_interval_ms_ += GetTickCount64() - started;
    }
    return answer;
}

bool AccessibilityBridge::WithinBudget() {
    const ULONGLONG now = GetTickCount64();
    if (now - budget_start_ms_ >= kAnswerBudgetIntervalMs) {
        budget_start_ms_ = now;
        answers_in_interval_ = 0;
        spent_in_interval_ms_ = 0;
    }
    return ++answers_in_interval_ <= kAnswerBudget && spent_in_interval_ms_ < kAnswerBudgetMs;
}

std::optional<LRESULT> AccessibilityBridge::Answer(WindowId window, LONG object_id, WPARAM wparam, LPARAM lparam) {
    AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    // A UI Automation client that asks before the window is described gets
    // the system's answer this time, but hears of the window when it is.
    if (object_id == uia::kRootObjectId) {
        libraries.LoadUia();
    }
    const auto found = windows_.find(window);
    if (found == windows_.end()) {
        return std::nullopt;
    }
    Described& described = found->second;
    if (object_id == uia::kRootObjectId) {
        if (!libraries.LoadUia() || !MakeThreadWindow()) {
            return std::nullopt;
        }
        described.asked = true;
        described.link->Publish();
        auto* root = new UiaProvider(described.link, kAccessibleWindowId);
        const LRESULT result = libraries.return_raw_element_provider(described.link->Hwnd(), wparam, lparam, root);
        root->Release();
        return result;
    }
    if (object_id != OBJID_CLIENT) {
        return std::nullopt;
    }
    if (!libraries.LoadMsaa() || !MakeThreadWindow()) {
        return std::nullopt;
    }
    described.asked = true;
    described.link->Publish();
    auto* accessible = new MsaaAccessible(described.link);
    const LRESULT result = libraries.lresult_from_object(kIidAccessible, wparam, static_cast<IAccessible*>(accessible));
    accessible->Release();
    return result;
}

}  // namespace forms::win32
