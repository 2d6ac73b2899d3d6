#include "platform/forms/win32/AccessibilityBridge.h"

#include <utility>

#include "platform/forms/win32/AccessibilityLibraries.h"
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

// Sets a flag for as long as it lives.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// Tells apart what UI Automation's notification of a new window says.
constexpr const char* kShownActivity = "WindowShown";

LONG ObjectId(LPARAM lparam) { return static_cast<LONG>(static_cast<DWORD>(lparam)); }

// What a screen reader should say when the window appears: its name, then
// each shown text with what it means, in the order shown.
std::string Summary(const AccessibleLink::View& view) {
    std::string summary = view.window.name + ".";
    for (const AccessibleNode& child : view.children) {
        if ((child.states & kAccessibleShowing) == 0 || !ShowsValue(child) || child.value.empty()) continue;
        summary += " " + child.name + " " + child.value + ".";
    }
    return summary;
}

// UI Automation's event of a changed property, from old to new.
void RaisePropertyChange(const std::shared_ptr<AccessibleLink>& link, int id, PROPERTYID property, VARIANT before,
                         VARIANT after) {
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    auto* provider = new UiaProvider(link, id);
    libraries.raise_property_changed_event(provider, property, before, after);
    provider->Release();
    libraries.ClearVariant(before);
    libraries.ClearVariant(after);
}

VARIANT BoolVariant(bool value) {
    VARIANT variant{};
    variant.vt = VT_BOOL;
    variant.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return variant;
}

VARIANT IntVariant(int value) {
    VARIANT variant{};
    variant.vt = VT_I4;
    variant.lVal = value;
    return variant;
}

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
    Refresh();
    if (after_action_) after_action_();
}

void AccessibilityBridge::Refresh() {
    for (auto& [window, described] : windows_) {
        if (described.known) described.link->Publish();
    }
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
    // UI Automation is told too once a client has loaded it, with the whole
    // text to speak where the system can say it.
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    if (!libraries.UiaLoaded()) return;
    const std::optional<AccessibleLink::View> view = described.link->ReadHere();
    if (!view) return;
    auto* root = new UiaProvider(described.link, kAccessibleWindowId);
    if (libraries.raise_automation_event != nullptr) libraries.raise_automation_event(root, uia::kSystemAlertEvent);
    if (libraries.raise_notification_event != nullptr) {
        const BSTR text = libraries.AnsiString(Summary(*view));
        const BSTR activity = libraries.AnsiString(kShownActivity);
        libraries.raise_notification_event(root, NotificationKind_Other, NotificationProcessing_ImportantAll, text,
                                           activity);
        libraries.FreeString(text);
        libraries.FreeString(activity);
    }
    root->Release();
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
    const std::optional<AccessibleLink::View> now = described.link->ReadHere();
    const AccessibleNode* after = now ? now->Node(id) : nullptr;
    AccessibleNode* before = id == kAccessibleWindowId ? &described.known->window : nullptr;
    for (AccessibleNode& node : described.known->children) {
        if (node.id == id) before = &node;
    }
    if (before == nullptr || after == nullptr) return;
    if (before->name != after->name) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_CLIENT, child);
    if (((before->states ^ after->states) & kAccessibleShowing) != 0) {
        const DWORD event = (after->states & kAccessibleShowing) != 0 ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE;
        NotifyWinEvent(event, hwnd, OBJID_CLIENT, child);
    }
    if (AccessibilityLibraries::Get().UiaLoaded()) TellUia(described.link, *before, *after);
    // Only this node is known anew: others that changed with it are told by
    // their own calls, from what clients last learned of them.
    *before = *after;
}

void AccessibilityBridge::TellUia(const std::shared_ptr<AccessibleLink>& link, const AccessibleNode& before,
                                  const AccessibleNode& after) const {
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    if (libraries.raise_property_changed_event == nullptr) return;
    const int id = after.id;
    if (before.name != after.name) {
        VARIANT old_name{}, new_name{};
        libraries.SetString(old_name, before.name);
        libraries.SetString(new_name, after.name);
        RaisePropertyChange(link, id, uia::kNameProperty, old_name, new_name);
    }
    if (ShowsValue(after) && before.value != after.value) {
        VARIANT old_value{}, new_value{};
        libraries.SetString(old_value, before.value);
        libraries.SetString(new_value, after.value);
        RaisePropertyChange(link, id, uia::kValueValueProperty, old_value, new_value);
        if (libraries.raise_automation_event != nullptr) {
            auto* provider = new UiaProvider(link, id);
            libraries.raise_automation_event(provider, uia::kLiveRegionChangedEvent);
            provider->Release();
        }
    }
    const unsigned changed = before.states ^ after.states;
    if ((changed & kAccessibleChecked) != 0 && after.role == AccessibleRole::ToggleButton) {
        const auto state = [](const AccessibleNode& node) {
            return (node.states & kAccessibleChecked) != 0 ? ToggleState_On : ToggleState_Off;
        };
        RaisePropertyChange(link, id, uia::kToggleToggleStateProperty, IntVariant(state(before)),
                            IntVariant(state(after)));
    }
    if ((changed & kAccessibleShowing) != 0 && id != kAccessibleWindowId) {
        RaisePropertyChange(link, id, uia::kIsOffscreenProperty, BoolVariant((before.states & kAccessibleShowing) == 0),
                            BoolVariant((after.states & kAccessibleShowing) == 0));
    }
}

std::optional<LRESULT> AccessibilityBridge::AnswerGetObject(WindowId window, WPARAM wparam, LPARAM lparam) {
    const LONG object_id = ObjectId(lparam);
    if (object_id != uia::kRootObjectId && object_id != OBJID_CLIENT) return std::nullopt;
    // An answer marshals an object, and UI Automation's waits on a thread of
    // its own, during which other clients' requests come in: those are left
    // to the system, as are requests beyond the budget. Loading the
    // libraries happens once and is not charged to it.
    if (answering_ || !WithinBudget()) return std::nullopt;
    const FlagScope answering(answering_);
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    const bool loaded = object_id == uia::kRootObjectId ? libraries.UiaLoaded() : libraries.MsaaLoaded();
    const ULONGLONG started = GetTickCount64();
    const std::optional<LRESULT> answer = Answer(window, object_id, wparam, lparam);
    if (loaded) spent_in_interval_ms_ += GetTickCount64() - started;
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
    if (object_id == uia::kRootObjectId) libraries.LoadUia();
    const auto found = windows_.find(window);
    if (found == windows_.end()) return std::nullopt;
    Described& described = found->second;
    if (object_id == uia::kRootObjectId) {
        if (!libraries.LoadUia() || !MakeThreadWindow()) return std::nullopt;
        if (!described.known) described.known = described.link->ReadHere();
        described.link->Publish();
        auto* root = new UiaProvider(described.link, kAccessibleWindowId);
        const LRESULT result = libraries.return_raw_element_provider(described.link->Hwnd(), wparam, lparam, root);
        root->Release();
        return result;
    }
    if (object_id != OBJID_CLIENT) return std::nullopt;
    if (!libraries.LoadMsaa() || !MakeThreadWindow()) return std::nullopt;
    if (!described.known) described.known = described.link->ReadHere();
    described.link->Publish();
    auto* accessible = new MsaaAccessible(described.link);
    const LRESULT result = libraries.lresult_from_object(kIidAccessible, wparam, accessible);
    accessible->Release();
    return result;
}

}  // namespace forms::win32
