/*
 * Turns the differences between two trees of a window into WinEvents and, once a client has loaded
 * it, UI Automation events. Changed tells of the window's own node first, then walks the new
 * tree's nodes, pairs each with the old one of the same id and sorts it by whether it showed
 * before and shows now. Each UI Automation event is raised on a provider made for that call and
 * released right after it. Those functions can be missing one by one, so each pointer is tested
 * before it is used.
 */
#include "platform/forms/win32/AccessibleEvents.h"

#include "platform/forms/win32/AccessibilityLibraries.h"
#include "platform/forms/win32/UiaProvider.h"

namespace forms::win32 {

namespace {

// Tell apart what UI Automation's notifications say: a new window, and the
// same window with new texts.
constexpr const char* kShownActivity = "WindowShown";
constexpr const char* kRenewedActivity = "WindowRenewed";

bool IsShowing(const AccessibleNode& node) { return (node.states & kAccessibleShowing) != 0; }

// MSAA knows the window itself as CHILDID_SELF, which is 0, and a control by its node id.
LONG ChildOf(const AccessibleNode& node) { return node.id == kAccessibleWindowId ? CHILDID_SELF : node.id; }

// UI Automation's event of a changed property, from old to new.
void RaisePropertyChange(const std::shared_ptr<AccessibleLink>& link, int id, PROPERTYID property, VARIANT before,
                         VARIANT after) {
    // Nothing is tested here: the caller has already made sure that the library is loaded and that
    // the function is there.
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    auto* provider = new UiaProvider(link, id);
    libraries.raise_property_changed_event(provider, property, before, after);
    provider->Release();
    // The variants are copies, but a BSTR in them is the very one the caller made. It is freed
    // here, after the raise, so the caller must not clear its own variants as well.
    libraries.ClearVariant(before);
    libraries.ClearVariant(after);
}

// UI Automation's event of a child that joined or left the window, raised
// on the child that joined or on the window that it left.
void RaiseStructureChange(const std::shared_ptr<AccessibleLink>& link, int on, StructureChangeType change, int child) {
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    if (!libraries.UiaLoaded() || libraries.raise_structure_changed_event == nullptr) {
        return;
    }
    // The first element asks UI Automation to put the host window's part of the id in its place; a
    // child 7 goes out as that constant followed by 7, hence the length of 2 below.
    int runtime_id[] = {uia::kAppendRuntimeId, child};
    auto* provider = new UiaProvider(link, on);
    libraries.raise_structure_changed_event(provider, change, runtime_id, 2);
    provider->Release();
}

VARIANT IntVariant(int value) {
    VARIANT variant{};
    variant.vt = VT_I4;
    variant.lVal = value;
    return variant;
}

}  // namespace

void AccessibleEvents::Announce(const AccessibleTree& tree) const {
    // Sent before the test below, so that MSAA clients hear of the window even where UI Automation
    // is not loaded.
    NotifyWinEvent(EVENT_SYSTEM_ALERT, link_->Hwnd(), OBJID_CLIENT, CHILDID_SELF);
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    if (!libraries.UiaLoaded()) {
        return;
    }
    auto* root = new UiaProvider(link_, kAccessibleWindowId);
    if (libraries.raise_automation_event != nullptr) {
        libraries.raise_automation_event(root, uia::kSystemAlertEvent);
    }
    root->Release();
    Notify(tree, kShownActivity);
}

void AccessibleEvents::Changed(const AccessibleTree& before, const AccessibleTree& after) const {
    TellNode(before.window, after.window);
    bool renewed = false;
    for (const AccessibleNode& now : after.nodes) {
        const AccessibleNode* old = before.Node(now.id);
        // A node that the old tree lacks is compared with a blank one, which spares the tests
        // below a null check.
        const AccessibleNode was = old ? *old : AccessibleNode{};
        // A node that shows neither before nor now falls through all three branches: its texts may
        // change while it is hidden without an event.
        if (!IsShowing(was) && IsShowing(now)) {
            TellJoined(now);
        } else if (IsShowing(was) && !IsShowing(now)) {
            TellLeft(now);
        } else if (IsShowing(now)) {
            TellNode(was, now);
            if (now.role == AccessibleRole::Text && now.value != was.value) {
                renewed = true;
            }
        }
    }
    // Told once, after the loop: a pass that changed three showing texts raises one notification,
    // as the summary speaks for the whole window.
    if (renewed) {
        Notify(after, kRenewedActivity);
    }
}

void AccessibleEvents::TellNode(const AccessibleNode& before, const AccessibleNode& after) const {
    const HWND hwnd = link_->Hwnd();
    const LONG child = ChildOf(after);
    // The three differences are independent: a node whose value and states both changed sends two
    // WinEvents.
    if (before.value != after.value) {
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd, OBJID_CLIENT, child);
    }
    if (before.states != after.states) {
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_CLIENT, child);
    }
    if (before.name != after.name) {
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_CLIENT, child);
    }
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    if (!libraries.UiaLoaded() || libraries.raise_property_changed_event == nullptr) {
        return;
    }
    const int id = after.id;
    if (before.name != after.name) {
        VARIANT old_name{}, new_name{};
        libraries.SetString(old_name, before.name);
        libraries.SetString(new_name, after.name);
        RaisePropertyChange(link_, id, uia::kNameProperty, old_name, new_name);
    }
    // Narrower than the WinEvent above, which goes out for any changed value: here ShowsValue must
    // accept the node too.
    if (ShowsValue(after) && before.value != after.value) {
        VARIANT old_value{}, new_value{};
        libraries.SetString(old_value, before.value);
        libraries.SetString(new_value, after.value);
        RaisePropertyChange(link_, id, uia::kValueValueProperty, old_value, new_value);
        // The property event alone need not make a screen reader speak; the live region event
        // tells it that the text is worth reading without the focus being there.
        if (libraries.raise_automation_event != nullptr) {
            auto* provider = new UiaProvider(link_, id);
            libraries.raise_automation_event(provider, uia::kLiveRegionChangedEvent);
            provider->Release();
        }
    }
    // The exclusive or keeps the bits that differ and the mask picks the checked one: checked
    // before and not now raises On to Off, while a change in another state alone raises nothing
    // here.
    if (((before.states ^ after.states) & kAccessibleChecked) != 0 && after.role == AccessibleRole::ToggleButton) {
        const auto state = [](const AccessibleNode& node) {
            return (node.states & kAccessibleChecked) != 0 ? ToggleState_On : ToggleState_Off;
        };
        // These variants hold plain integers, so clearing them in RaisePropertyChange frees
        // nothing.
        RaisePropertyChange(link_, id, uia::kToggleToggleStateProperty, IntVariant(state(before)),
                            IntVariant(state(after)));
    }
}

void AccessibleEvents::TellJoined(const AccessibleNode& node) const {
    NotifyWinEvent(EVENT_OBJECT_SHOW, link_->Hwnd(), OBJID_CLIENT, node.id);
    // The node is named twice, as the provider that raises the event and as the child it is about.
    RaiseStructureChange(link_, node.id, StructureChangeType_ChildAdded, node.id);
}

void AccessibleEvents::TellLeft(const AccessibleNode& node) const {
    NotifyWinEvent(EVENT_OBJECT_HIDE, link_->Hwnd(), OBJID_CLIENT, node.id);
    // Here the two differ: the window raises the event, and the node that left appears only in the
    // runtime id.
    RaiseStructureChange(link_, kAccessibleWindowId, StructureChangeType_ChildRemoved, node.id);
}

void AccessibleEvents::Notify(const AccessibleTree& tree, const char* activity) const {
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    if (!libraries.UiaLoaded() || libraries.raise_notification_event == nullptr) {
        return;
    }
    auto* root = new UiaProvider(link_, kAccessibleWindowId);
    const BSTR text = libraries.AnsiString(tree.Summary());
    const BSTR name = libraries.AnsiString(activity);
    // The strings remain this side's own through the call and are freed after it; either may be
    // null, which FreeString accepts.
    libraries.raise_notification_event(root, NotificationKind_Other, NotificationProcessing_ImportantAll, text, name);
    libraries.FreeString(text);
    libraries.FreeString(name);
    root->Release();
}

}  // namespace forms::win32
