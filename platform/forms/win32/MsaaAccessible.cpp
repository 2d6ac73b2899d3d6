/*
 * Answers MSAA calls about a window and its controls from the view that the link hands over. Calls
 * that look up a child go through Resolve, which reads a view anew each time, so two calls in a
 * row may see different descriptions. The getters empty their results before the lookup, so a
 * failed call leaves nothing stale behind. Actions go back through the link, which only queues
 * them. The same object also enumerates the children, and its place among them is state shared by
 * everyone who holds the object; Clone gives a separate place.
 */
#include "platform/forms/win32/MsaaAccessible.h"

#include <utility>
#include <vector>

#include "platform/forms/win32/AccessibilityLibraries.h"

namespace forms::win32 {

namespace {

// What a withdrawn description answers, as the objects of a closed window do.
constexpr HRESULT kGone = CO_E_OBJNOTCONNECTED;

// A role without a case falls out of the switch and is reported as a client area.
LONG RoleOf(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::Notification:
        case AccessibleRole::Alert:
            return ROLE_SYSTEM_ALERT;
        case AccessibleRole::Text:
            return ROLE_SYSTEM_STATICTEXT;
        case AccessibleRole::StatusLine:
            return ROLE_SYSTEM_STATUSBAR;
        case AccessibleRole::PushButton:
            return ROLE_SYSTEM_PUSHBUTTON;
        case AccessibleRole::ToggleButton:
            return ROLE_SYSTEM_CHECKBUTTON;
    }
    return ROLE_SYSTEM_CLIENT;
}

// The flags add up: a checked node that is not showing carries invisible, offscreen and checked
// together.
LONG StateOf(const AccessibleNode& node) {
    LONG state = 0;
    if (ShowsValue(node)) {
        state |= STATE_SYSTEM_READONLY;
    }
    if ((node.states & kAccessibleShowing) == 0) {
        state |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    }
    if ((node.states & kAccessibleChecked) != 0) {
        state |= STATE_SYSTEM_CHECKED;
    }
    return state;
}

// Roles and states travel in the same VT_I4 form as child ids, so get_accRole and get_accState use
// this too.
void SetChild(VARIANT& variant, int id) {
    variant.vt = VT_I4;
    variant.lVal = id;
}

}  // namespace

MsaaAccessible::MsaaAccessible(std::shared_ptr<const AccessibleLink> link) : link_(std::move(link)) {}

HRESULT MsaaAccessible::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // IUnknown is answered with the IAccessible base, since COM wants the same pointer for it
    // every time, and with two COM bases a direct cast to IUnknown would be ambiguous.
    if (IsEqualGUID(iid, kIidUnknown) || IsEqualGUID(iid, kIidDispatch) || IsEqualGUID(iid, kIidAccessible)) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualGUID(iid, kIidEnumVariant)) {
        *object = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG MsaaAccessible::AddRef() { return ++references_; }

ULONG MsaaAccessible::Release() {
    // The count is kept in a local because the member is gone once delete has run.
    const ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

// Success with a count of zero tells a client that there is no type information to ask for.
HRESULT MsaaAccessible::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = 0;
    return S_OK;
}

HRESULT MsaaAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info != nullptr) {
        *info = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT MsaaAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT MsaaAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// Tells three failures apart: a VARIANT that is not VT_I4 and an id that is unknown or parked are
// both the caller's error, while a withdrawn description gives kGone. The view is handed back
// along with the node because the node was looked up in its tree; keep the view for as long as the
// node is in use.
HRESULT MsaaAccessible::Resolve(const VARIANT& child, std::optional<AccessibleLink::View>& view,
                                const AccessibleNode*& node) const {
    if (child.vt != VT_I4) {
        return E_INVALIDARG;
    }
    view = link_->Read();
    if (!view) {
        return kGone;
    }
    node = view->Reachable(static_cast<int>(child.lVal));
    return node != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT MsaaAccessible::get_accParent(IDispatch** parent) {
    if (parent == nullptr) {
        return E_POINTER;
    }
    *parent = nullptr;
    const auto create = AccessibilityLibraries::Get().create_std_accessible_object;
    // Without the system's function there is no parent to give, which is S_FALSE with a null
    // pointer and not an error.
    if (create == nullptr) {
        return S_FALSE;
    }
    // The window itself, with its frame, as the system describes it.
    return create(link_->Hwnd(), OBJID_WINDOW, kIidAccessible, reinterpret_cast<void**>(parent));
}

HRESULT MsaaAccessible::get_accChildCount(LONG* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = 0;
    const auto view = link_->Read();
    if (!view) {
        return kGone;
    }
    *count = static_cast<LONG>(view->tree.Children().size());
    return S_OK;
}

HRESULT MsaaAccessible::get_accChild(VARIANT child, IDispatch** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    // The lookup only checks the id. For a child, S_FALSE with a null object tells the client to
    // go on asking this object with that child id; the window is not a child of itself, so its own
    // id is refused.
    if (const HRESULT result = Resolve(child, view, node); FAILED(result)) {
        return result;
    }
    // The children are simple elements, answered by this object.
    return node->id == kAccessibleWindowId ? E_INVALIDARG : S_FALSE;
}

HRESULT MsaaAccessible::get_accName(VARIANT child, BSTR* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    *name = nullptr;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Resolve(child, view, node); FAILED(result)) {
        return result;
    }
    *name = AccessibilityLibraries::Get().AnsiString(node->name);
    // The string now belongs to the client, which frees it; a null one can only be reported as a
    // lack of memory.
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT MsaaAccessible::get_accValue(VARIANT child, BSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Resolve(child, view, node); FAILED(result)) {
        return result;
    }
    // A node that shows no value says that it has no such property, which a client can tell from a
    // value that is empty.
    if (!ShowsValue(*node)) {
        return DISP_E_MEMBERNOTFOUND;
    }
    *value = AccessibilityLibraries::Get().AnsiString(node->value);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Answers alike for every child without reading the link, so the result stays the same after the
// window is withdrawn.
HRESULT MsaaAccessible::get_accDescription(VARIANT, BSTR* description) {
    if (description != nullptr) {
        *description = nullptr;
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT MsaaAccessible::get_accRole(VARIANT child, VARIANT* role) {
    if (role == nullptr) {
        return E_POINTER;
    }
    // The caller's VARIANT may be uninitialized, so its type is set outright; VariantClear could
    // try to free whatever it seems to hold.
    role->vt = VT_EMPTY;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Resolve(child, view, node); FAILED(result)) {
        return result;
    }
    SetChild(*role, RoleOf(node->role));
    return S_OK;
}

HRESULT MsaaAccessible::get_accState(VARIANT child, VARIANT* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    state->vt = VT_EMPTY;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Resolve(child, view, node); FAILED(result)) {
        return result;
    }
    SetChild(*state, StateOf(*node));
    return S_OK;
}

HRESULT MsaaAccessible::get_accHelp(VARIANT, BSTR* help) {
    if (help != nullptr) {
        *help = nullptr;
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT MsaaAccessible::get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) {
    if (file != nullptr) {
        *file = nullptr;
    }
    if (topic != nullptr) {
        *topic = 0;
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT MsaaAccessible::get_accKeyboardShortcut(VARIANT, BSTR* shortcut) {
    if (shortcut != nullptr) {
        *shortcut = nullptr;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// The window takes no keyboard and nothing in it is selected.
HRESULT MsaaAccessible::get_accFocus(VARIANT* focus) {
    if (focus == nullptr) {
        return E_POINTER;
    }
    focus->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT MsaaAccessible::get_accSelection(VARIANT* selection) {
    if (selection == nullptr) {
        return E_POINTER;
    }
    selection->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT MsaaAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
    if (action == nullptr) {
        return E_POINTER;
    }
    *action = nullptr;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Resolve(child, view, node); FAILED(result)) {
        return result;
    }
    if (!node->has_action) {
        return DISP_E_MEMBERNOTFOUND;
    }
    // The verb names what the action will do, not the present state: a checked toggle button
    // answers "Uncheck", and anything but a toggle button answers "Press".
    const char* verb = node->role != AccessibleRole::ToggleButton ? "Press"
                       : (node->states & kAccessibleChecked) != 0 ? "Uncheck"
                                                                  : "Check";
    *action = AccessibilityLibraries::Get().AnsiString(verb);
    return *action != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT MsaaAccessible::accSelect(LONG, VARIANT) { return DISP_E_MEMBERNOTFOUND; }

HRESULT MsaaAccessible::accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
        return E_POINTER;
    }
    *left = *top = *width = *height = 0;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Resolve(child, view, node); FAILED(result)) {
        return result;
    }
    // The node and the placement come from one view, so the rectangle is worked out with the scale
    // that was read along with it.
    const Rect rect = view->tree.ScreenRect(*node, view->Placement());
    *left = rect.x;
    *top = rect.y;
    *width = rect.width;
    *height = rect.height;
    return S_OK;
}

// Turns the direction into an index among the children, and leaves both ends to the one range test
// after the switch.
HRESULT MsaaAccessible::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
    if (end == nullptr) {
        return E_POINTER;
    }
    end->vt = VT_EMPTY;
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Resolve(start, view, node); FAILED(result)) {
        return result;
    }
    const bool from_window = node->id == kAccessibleWindowId;
    const std::vector<const AccessibleNode*> children = view->tree.Children();
    int index = -1;
    switch (direction) {
        case NAVDIR_FIRSTCHILD:
        case NAVDIR_LASTCHILD:
            // Only the window has children here, so asking a control for its first or last child
            // is an error.
            if (!from_window) {
                return E_INVALIDARG;
            }
            index = direction == NAVDIR_FIRSTCHILD ? 0 : static_cast<int>(children.size()) - 1;
            break;
        case NAVDIR_NEXT:
        case NAVDIR_DOWN:
        case NAVDIR_RIGHT:
        case NAVDIR_PREVIOUS:
        case NAVDIR_UP:
        case NAVDIR_LEFT:
            // Reading order; the window's own siblings are the system's to give.
            if (from_window) {
                return S_FALSE;
            }
            // Resolve lets a control through only if it has a place among the children, so the
            // index starts from zero or more. With three children, next from index 2 gives 3 and
            // previous from index 0 gives -1; both fail the range test.
            index = view->tree.IndexInParent(node->id) +
                    (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN || direction == NAVDIR_RIGHT ? 1 : -1);
            break;
        default:
            return E_INVALIDARG;
    }
    // This also covers a window without children, where the first child comes out as index 0 and
    // the last as -1.
    if (index < 0 || index >= static_cast<int>(children.size())) {
        return S_FALSE;
    }
    SetChild(*end, children[static_cast<std::size_t>(index)]->id);
    return S_OK;
}

HRESULT MsaaAccessible::accHitTest(LONG x, LONG y, VARIANT* child) {
    if (child == nullptr) {
        return E_POINTER;
    }
    child->vt = VT_EMPTY;
    const auto view = link_->Read();
    if (!view) {
        return kGone;
    }
    // The point comes in screen pixels, so the placement goes along to relate it to the
    // description. A negative result means that nothing was hit, and the VARIANT stays empty.
    const int found = view->tree.HitTest(x, y, view->Placement());
    if (found < 0) {
        return S_FALSE;
    }
    SetChild(*child, found);
    return S_OK;
}

HRESULT MsaaAccessible::accDoDefaultAction(VARIANT child) {
    std::optional<AccessibleLink::View> view;
    const AccessibleNode* node = nullptr;
    if (const HRESULT result = Resolve(child, view, node); FAILED(result)) {
        return result;
    }
    if (!node->has_action) {
        return DISP_E_MEMBERNOTFOUND;
    }
    // S_OK means only that the action is queued, not that it has run. The id is sent rather than
    // the node, which is part of this call's view, and a full queue comes back as kBusy.
    return link_->ActResultCode(node->id, kGone);
}

// Clients can read names and values but not change them.
HRESULT MsaaAccessible::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }

HRESULT MsaaAccessible::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

// Hands out up to count ids from the current place on. With five children and the place at 3, a
// request for four yields two, moves the place to 5 and returns S_FALSE.
HRESULT MsaaAccessible::Next(ULONG count, VARIANT* children, ULONG* fetched) {
    if (fetched != nullptr) {
        *fetched = 0;
    }
    if (children == nullptr) {
        return E_POINTER;
    }
    const auto view = link_->Read();
    if (!view) {
        return kGone;
    }
    // The children are read again on each call and the place is a plain index into them; if the
    // list has become shorter than the place, the loop does not run and the call ends with
    // S_FALSE.
    const std::vector<const AccessibleNode*> nodes = view->tree.Children();
    ULONG done = 0;
    ULONG at = next_child_;
    for (; done < count && at < nodes.size(); ++done, ++at) {
        SetChild(children[done], nodes[at]->id);
    }
    next_child_ = at;
    if (fetched != nullptr) {
        *fetched = done;
    }
    return done == count ? S_OK : S_FALSE;
}

HRESULT MsaaAccessible::Skip(ULONG count) {
    const auto view = link_->Read();
    if (!view) {
        return kGone;
    }
    const ULONG children = static_cast<ULONG>(view->tree.Children().size());
    const ULONG at = next_child_ + count;
    // The place stops at the end. With four children and the place at 3, skipping one lands on 4
    // and is S_OK; skipping two would reach 5, so the place is held at 4 and the answer is
    // S_FALSE.
    next_child_ = at < children ? at : children;
    return at <= children ? S_OK : S_FALSE;
}

HRESULT MsaaAccessible::Reset() {
    // The place does not depend on a view, so this succeeds even after the window is withdrawn.
    next_child_ = 0;
    return S_OK;
}

HRESULT MsaaAccessible::Clone(IEnumVARIANT** copy) {
    if (copy == nullptr) {
        return E_POINTER;
    }
    // The copy shares the link but has its own place, which starts where this one stands. Its
    // first reference belongs to the caller.
    auto* clone = new MsaaAccessible(link_);
    clone->next_child_ = next_child_.load();
    *copy = static_cast<IEnumVARIANT*>(clone);
    return S_OK;
}

}  // namespace forms::win32
