/*
 * Answers UI Automation's questions about one window and its controls from a description that is
 * read afresh when a call needs it. An object holds little more than a shared link and a node id;
 * Read fetches a view and looks the id up in it, so an element that has gone gives an error
 * instead of old data. Navigation and hit tests turn ids into new objects, whose first reference
 * goes to the client. Pattern requests pass through Offers, and Invoke and Toggle both end in Act,
 * which sends the action over the link. Output pointers are checked for null before anything else.
 */
#include "platform/forms/win32/UiaProvider.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/forms/win32/AccessibilityLibraries.h"

namespace forms::win32 {

namespace {

// The id is tested before the role, so the root is a window whatever role its node has.
CONTROLTYPEID ControlTypeOf(const AccessibleNode& node) {
    if (node.id == kAccessibleWindowId) {
        return uia::kWindowControlType;
    }
    switch (node.role) {
        case AccessibleRole::Text:
            return uia::kTextControlType;
        case AccessibleRole::StatusLine:
            return uia::kStatusBarControlType;
        case AccessibleRole::PushButton:
        case AccessibleRole::ToggleButton:
            return uia::kButtonControlType;
        // These roles leave the switch for the return below. There is no default label, so a
        // compiler that warns about unhandled enumerators can point here when a role is added.
        case AccessibleRole::Notification:
        case AccessibleRole::Alert:
            break;
    }
    return uia::kWindowControlType;
}

// Decides which patterns an element has. A button or switch without an action offers neither
// Invoke nor Toggle, so a client is not shown a control that it cannot work.
bool Offers(const AccessibleNode& node, PATTERNID pattern) {
    switch (pattern) {
        case uia::kWindowPattern:
            return node.id == kAccessibleWindowId;
        case uia::kTogglePattern:
            return node.role == AccessibleRole::ToggleButton && node.has_action;
        case uia::kInvokePattern:
            return node.role == AccessibleRole::PushButton && node.has_action;
        case uia::kValuePattern:
            return ShowsValue(node);
        default:
            return false;
    }
}

void SetBool(VARIANT& variant, bool value) {
    variant.vt = VT_BOOL;
    // VARIANT_TRUE is -1, all bits set, and not 1, so a C++ bool must not be stored here directly.
    variant.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetInt(VARIANT& variant, int value) {
    variant.vt = VT_I4;
    variant.lVal = value;
}

}  // namespace

UiaProvider::UiaProvider(std::shared_ptr<const AccessibleLink> link, int id) : link_(std::move(link)), id_(id) {}

// Each cast picks one base of this object. The bases have their own virtual tables at different
// addresses, so passing plain `this` through the void pointer would make the client call into the
// wrong table. IUnknown is answered with the same base every time, because COM compares that
// pointer to tell whether two interfaces belong to one object.
HRESULT UiaProvider::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // Patterns are answered here for every element; GetPatternProvider
    // tells which each element offers.
    if (IsEqualGUID(iid, kIidUnknown) || IsEqualGUID(iid, kIidRawElementProviderSimple)) {
        *object = static_cast<IRawElementProviderSimple*>(this);
    } else if (IsEqualGUID(iid, kIidRawElementProviderFragment)) {
        *object = static_cast<IRawElementProviderFragment*>(this);
    } else if (IsEqualGUID(iid, kIidRawElementProviderFragmentRoot) && id_ == kAccessibleWindowId) {
        *object = static_cast<IRawElementProviderFragmentRoot*>(this);
    } else if (IsEqualGUID(iid, kIidInvokeProvider)) {
        *object = static_cast<IInvokeProvider*>(this);
    } else if (IsEqualGUID(iid, kIidToggleProvider)) {
        *object = static_cast<IToggleProvider*>(this);
    } else if (IsEqualGUID(iid, kIidValueProvider)) {
        *object = static_cast<IValueProvider*>(this);
    } else if (IsEqualGUID(iid, kIidWindowProvider) && id_ == kAccessibleWindowId) {
        *object = static_cast<IWindowProvider*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The pointer handed out counts as a reference of its own, which the client gives back with
    // Release.
    AddRef();
    return S_OK;
}

ULONG UiaProvider::AddRef() { return ++references_; }

ULONG UiaProvider::Release() {
    // The count is kept in a local because the member is gone after `delete this`. The decrement
    // is atomic and yields the new value, so of several threads releasing at once just one sees 0
    // and deletes.
    const ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

// The node is found through the view, so the caller owns both variables and keeps the view for as
// long as it uses the node. With no view, or no reachable node of this id, the node is null and
// the result is a failure code.
HRESULT UiaProvider::Read(std::optional<AccessibleLink::View>& view, const AccessibleNode*& node) const {
    view = link_->Read();
    node = view ? view->Reachable(id_) : nullptr;
    return node != nullptr ? S_OK : uia::kElementNotAvailable;
}

// The new object's starting reference passes to the client, so no AddRef follows. The id is not
// looked up here: if its node goes away later, the new element's own Read reports that.
IRawElementProviderFragment* UiaProvider::Element(int id) const {
    return static_cast<IRawElementProviderFragment*>(new UiaProvider(link_, id));
}

// Providers are called on UI Automation's own threads; the link carries
// each read to the windows' thread.
HRESULT UiaProvider::get_ProviderOptions(ProviderOptions* options) {
    if (options == nullptr) {
        return E_POINTER;
    }
    *options = ProviderOptions_ServerSideProvider;
    return S_OK;
}

HRESULT UiaProvider::GetPatternProvider(PATTERNID pattern, IUnknown** provider) {
    if (provider == nullptr) {
        return E_POINTER;
    }
    *provider = nullptr;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Read(view, node); FAILED(result)) {
        return result;
    }
    if (!Offers(*node, pattern)) {
        // A null provider with S_OK is the regular answer for a pattern that is not supported; an
        // error would mean that the element itself failed.
        return S_OK;
    }
    // Offers let through just the four patterns it knows, so the default label stands for Value. A
    // pattern added to Offers needs a case here too, or clients would get a value provider for it.
    switch (pattern) {
        case uia::kWindowPattern:
            *provider = static_cast<IWindowProvider*>(this);
            break;
        case uia::kTogglePattern:
            *provider = static_cast<IToggleProvider*>(this);
            break;
        case uia::kInvokePattern:
            *provider = static_cast<IInvokeProvider*>(this);
            break;
        default:
            *provider = static_cast<IValueProvider*>(this);
            break;
    }
    (*provider)->AddRef();
    return S_OK;
}

HRESULT UiaProvider::GetPropertyValue(PROPERTYID property, VARIANT* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    // Set before Read, so that the variant is valid on failure too. Left empty with S_OK, it says
    // that this provider does not supply the property. The old contents are not released, since
    // this is an output parameter.
    value->vt = VT_EMPTY;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Read(view, node); FAILED(result)) {
        return result;
    }
    const AccessibilityLibraries& libraries = AccessibilityLibraries::Get();
    switch (property) {
        case uia::kControlTypeProperty:
            SetInt(*value, ControlTypeOf(*node));
            break;
        case uia::kNameProperty:
            libraries.SetString(*value, node->name);
            break;
        // The id in decimal, so node 7 gives "7". The window's own element is left without one.
        case uia::kAutomationIdProperty:
            if (node->id != kAccessibleWindowId) {
                libraries.SetString(*value, std::to_string(node->id));
            }
            break;
        case uia::kIsEnabledProperty:
        case uia::kIsControlElementProperty:
        case uia::kIsContentElementProperty:
            SetBool(*value, true);
            break;
        // The window takes no keyboard, and nothing in it does.
        case uia::kIsKeyboardFocusableProperty:
        case uia::kHasKeyboardFocusProperty:
            SetBool(*value, false);
            break;
        case uia::kIsOffscreenProperty:
            // The property is the reverse of the state bit: a node without kAccessibleShowing is
            // off screen.
            SetBool(*value, (node->states & kAccessibleShowing) == 0);
            break;
        case uia::kValueValueProperty:
            if (ShowsValue(*node)) {
                libraries.SetString(*value, node->value);
            }
            break;
        case uia::kValueIsReadOnlyProperty:
            if (ShowsValue(*node)) {
                SetBool(*value, true);
            }
            break;
        case uia::kToggleToggleStateProperty:
            // Only the role is tested, so a switch without an action still tells its state here,
            // although Offers refuses it the Toggle pattern.
            if (node->role == AccessibleRole::ToggleButton) {
                SetInt(*value, (node->states & kAccessibleChecked) != 0 ? ToggleState_On : ToggleState_Off);
            }
            break;
        // New values of the texts are spoken as they come.
        case uia::kLiveSettingProperty:
            if (ShowsValue(*node)) {
                SetInt(*value, LiveSetting_Polite);
            }
            break;
        default:
            break;
    }
    return S_OK;
}

HRESULT UiaProvider::get_HostRawElementProvider(IRawElementProviderSimple** host) {
    if (host == nullptr) {
        return E_POINTER;
    }
    *host = nullptr;
    const auto host_from_hwnd = AccessibilityLibraries::Get().host_provider_from_hwnd;
    // Only the root stands for a native window. A control, or a system without the library
    // function, gets null and S_OK, which means that there is no host.
    if (id_ != kAccessibleWindowId || host_from_hwnd == nullptr) {
        return S_OK;
    }
    return host_from_hwnd(link_->Hwnd(), host);
}

// The tree has two levels: the window, and its controls in the order of Children. Each direction
// but Parent is turned into an index into that list, and one range check covers the ends. Of three
// controls, the next after index 1 is 2; the next after 2 is 3, which is out of range and gives
// null.
HRESULT UiaProvider::Navigate(NavigateDirection direction, IRawElementProviderFragment** found) {
    if (found == nullptr) {
        return E_POINTER;
    }
    *found = nullptr;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Read(view, node); FAILED(result)) {
        return result;
    }
    const bool is_root = id_ == kAccessibleWindowId;
    const std::vector<const AccessibleNode*> children = view->tree.Children();
    // Stays -1 where the root is asked for a sibling or a control for a child, so both find
    // nothing.
    int index = -1;
    switch (direction) {
        case NavigateDirection_Parent:
            // The root's parent is the desktop, which its host gives.
            if (!is_root) {
                *found = Element(kAccessibleWindowId);
            }
            return S_OK;
        case NavigateDirection_FirstChild:
        case NavigateDirection_LastChild:
            if (is_root) {
                // In a window without controls the first child is index 0 and the last is -1; the
                // range check refuses both.
                index = direction == NavigateDirection_FirstChild ? 0 : static_cast<int>(children.size()) - 1;
            }
            break;
        case NavigateDirection_NextSibling:
        case NavigateDirection_PreviousSibling:
            if (!is_root) {
                index = view->tree.IndexInParent(id_) + (direction == NavigateDirection_NextSibling ? 1 : -1);
            }
            break;
    }
    if (index >= 0 && index < static_cast<int>(children.size())) {
        *found = Element(children[static_cast<std::size_t>(index)]->id);
    }
    return S_OK;
}

HRESULT UiaProvider::GetRuntimeId(SAFEARRAY** id) {
    if (id == nullptr) {
        return E_POINTER;
    }
    // The root's id is its window's, which the host gives.
    *id = nullptr;
    if (id_ == kAccessibleWindowId) {
        return S_OK;
    }
    // The leading constant has UI Automation put the host window's own id in front, so that node 7
    // of two windows gets two different ids. Elements are made anew on each navigation, and this
    // id is how a client recognises the same one again.
    const int parts[] = {uia::kAppendRuntimeId, id_};
    *id = AccessibilityLibraries::Get().IntArray(parts, 2);
    return *id != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT UiaProvider::get_BoundingRectangle(UiaRect* rect) {
    if (rect == nullptr) {
        return E_POINTER;
    }
    *rect = {};
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Read(view, node); FAILED(result)) {
        return result;
    }
    // The root is the whole window, frame and all, as its host has it.
    if (id_ == kAccessibleWindowId) {
        RECT screen{};
        // A RECT holds right and bottom edges while UiaRect wants sizes: left 100 and right 420
        // become left 100 and width 320.
        GetWindowRect(link_->Hwnd(), &screen);
        *rect = {static_cast<double>(screen.left), static_cast<double>(screen.top),
                 static_cast<double>(screen.right - screen.left), static_cast<double>(screen.bottom - screen.top)};
        return S_OK;
    }
    // Placement comes from the same view as the node, so the rectangle and the window's position
    // belong to one reading.
    const Rect screen = view->tree.ScreenRect(*node, view->Placement());
    *rect = {static_cast<double>(screen.x), static_cast<double>(screen.y), static_cast<double>(screen.width),
             static_cast<double>(screen.height)};
    return S_OK;
}

HRESULT UiaProvider::GetEmbeddedFragmentRoots(SAFEARRAY** roots) {
    if (roots == nullptr) {
        return E_POINTER;
    }
    *roots = nullptr;
    return S_OK;
}

// Succeeds without doing anything, in keeping with the focus properties, which are false for every
// element.
HRESULT UiaProvider::SetFocus() { return S_OK; }

// Makes a new root object even when this element is the root; its starting reference is the
// caller's. Element cannot serve here, since it returns the fragment interface.
HRESULT UiaProvider::get_FragmentRoot(IRawElementProviderFragmentRoot** root) {
    if (root == nullptr) {
        return E_POINTER;
    }
    *root = static_cast<IRawElementProviderFragmentRoot*>(new UiaProvider(link_, kAccessibleWindowId));
    return S_OK;
}

HRESULT UiaProvider::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** found) {
    if (found == nullptr) {
        return E_POINTER;
    }
    *found = nullptr;
    const auto view = link_->Read();
    if (!view) {
        return uia::kElementNotAvailable;
    }
    // The casts drop the fraction, so 10.9 is tested as pixel 10. Any result that is not a
    // positive id falls back to the window itself.
    const int hit = view->tree.HitTest(static_cast<int>(x), static_cast<int>(y), view->Placement());
    *found = Element(hit > 0 ? hit : kAccessibleWindowId);
    return S_OK;
}

HRESULT UiaProvider::GetFocus(IRawElementProviderFragment** focus) {
    if (focus == nullptr) {
        return E_POINTER;
    }
    *focus = nullptr;
    return S_OK;
}

// QueryInterface gives the Invoke and Toggle interfaces to every element, so a call can come for a
// node without an action; it is checked again here instead of relying on Offers.
HRESULT UiaProvider::Act() const {
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Read(view, node); FAILED(result)) {
        return result;
    }
    if (!node->has_action) {
        return uia::kInvalidOperation;
    }
    // The link is given the id and not the node, which belongs to this call's view.
    return link_->ActResultCode(id_, uia::kElementNotAvailable);
}

HRESULT UiaProvider::Invoke() { return Act(); }

HRESULT UiaProvider::Toggle() { return Act(); }

// Reports Off or On from the state bit alone; Indeterminate is not used.
HRESULT UiaProvider::get_ToggleState(ToggleState* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = ToggleState_Off;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Read(view, node); FAILED(result)) {
        return result;
    }
    if ((node->states & kAccessibleChecked) != 0) {
        *state = ToggleState_On;
    }
    return S_OK;
}

HRESULT UiaProvider::SetValue(LPCWSTR) { return uia::kElementNotEnabled; }

HRESULT UiaProvider::get_Value(BSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Read(view, node); FAILED(result)) {
        return result;
    }
    *value = AccessibilityLibraries::Get().AnsiString(node->value);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT UiaProvider::get_IsReadOnly(BOOL* read_only) {
    if (read_only == nullptr) {
        return E_POINTER;
    }
    *read_only = TRUE;
    return S_OK;
}

// The window is always reported as normal and can be neither maximized nor minimized, so asking
// for the normal state succeeds with nothing to do and the other states are refused.
HRESULT UiaProvider::SetVisualState(WindowVisualState state) {
    return state == WindowVisualState_Normal ? S_OK : uia::kInvalidOperation;
}

// Closing asks the window as its close box does.
HRESULT UiaProvider::Close() {
    // The message is posted, not sent, so the call does not wait for the window's thread. S_OK
    // means that the request was queued; the window may still be open when the client gets it.
    return PostMessageA(link_->Hwnd(), WM_CLOSE, 0, 0) != 0 ? S_OK : uia::kElementNotAvailable;
}

// Answers at once that the window is idle, whatever time the client allows.
HRESULT UiaProvider::WaitForInputIdle(int, BOOL* idle) {
    if (idle == nullptr) {
        return E_POINTER;
    }
    *idle = TRUE;
    return S_OK;
}

HRESULT UiaProvider::get_CanMaximize(BOOL* can) {
    if (can == nullptr) {
        return E_POINTER;
    }
    *can = FALSE;
    return S_OK;
}

HRESULT UiaProvider::get_CanMinimize(BOOL* can) {
    if (can == nullptr) {
        return E_POINTER;
    }
    *can = FALSE;
    return S_OK;
}

// The answer is FALSE unless the node's role is Alert, and it is already set to FALSE if Read
// fails.
HRESULT UiaProvider::get_IsModal(BOOL* modal) {
    if (modal == nullptr) {
        return E_POINTER;
    }
    *modal = FALSE;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Read(view, node); FAILED(result)) {
        return result;
    }
    *modal = node->role == AccessibleRole::Alert ? TRUE : FALSE;
    return S_OK;
}

HRESULT UiaProvider::get_WindowVisualState(WindowVisualState* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = WindowVisualState_Normal;
    return S_OK;
}

HRESULT UiaProvider::get_WindowInteractionState(WindowInteractionState* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = WindowInteractionState_ReadyForUserInteraction;
    return S_OK;
}

// Asks the live window for its extended style, since the answer does not come from the
// description; no view is read.
HRESULT UiaProvider::get_IsTopmost(BOOL* topmost) {
    if (topmost == nullptr) {
        return E_POINTER;
    }
    *topmost = (GetWindowLongPtrA(link_->Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0 ? TRUE : FALSE;
    return S_OK;
}

}  // namespace forms::win32
