/*
 * Presents the program's windows and their controls to assistive technologies over the AT-SPI bus,
 * both by answering their calls and by sending events. A call comes into Handle, which turns its
 * path into an Object, asks the window for the node as it is now, and lets the handler of the
 * called interface write the reply and return an Answer. Events go the other way: Announce,
 * Changed and Withdraw build them through Emit, which stays silent until Attach and SetDesktop
 * have run. The last description of a window is kept in `told`, which Changed compares with the
 * present one and ObjectOf uses to recognise controls. A window must therefore be added before it
 * is announced, and withdrawn before it is removed. DoAction is not carried out here: its call
 * waits in actions_ until the program takes it with TakeActions and ends it with AnswerAction.
 */
#include "platform/forms/x11/AtSpiTree.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/forms/Utf8Reader.h"

namespace forms::x11 {

namespace {

constexpr const char* kObjectPrefix = "/org/a11y/atspi/accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
// An item of the Cache interface, which a client asks for when it meets the
// application: the object, its application, its parent, its index there, its
// number of children, its interfaces, name, role, description and states.
// With the windows and their controls in one answer, a client need not ask
// each object for each of these, one round trip at a time.
constexpr const char* kCacheItem = "((so)(so)(so)iiassusau)";
// The fields of kCacheItem without the outer parentheses: opening a struct container takes the
// signature of its contents, while the array around it is opened with the whole struct's
// signature.
constexpr const char* kCacheItemFields = "(so)(so)(so)iiassusau";
constexpr const char* kToolkitName = "Tovrel forms";
constexpr const char* kAtSpiVersion = "2.1";
// The form library goes with the program, so it has the program's version.
constexpr const char* kToolkitVersion = FORMS_VERSION;

constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* kApplicationInterface = "org.a11y.atspi.Application";
constexpr const char* kComponentInterface = "org.a11y.atspi.Component";
constexpr const char* kTextInterface = "org.a11y.atspi.Text";
constexpr const char* kActionInterface = "org.a11y.atspi.Action";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kObjectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* kWindowEvents = "org.a11y.atspi.Event.Window";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* kPropertyReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";
// The longest name of an object under kObjectPrefix: a window's id, '_'
// and a node's id.
constexpr std::size_t kMaxObjectName = 24;

// What an interface's handler did with a call.
enum Answer : int {
    // Several handlers return a plain 0 or 1 in place of this name and the next, so these two
    // values must stay as they are.
    kUnknownMember = 0,     // no such method: answered with UnknownMethod
    kAnswered = 1,          // the reply is written
    kDeferred = 2,          // answered later, by AnswerAction
    kBadArguments = -1,     // the arguments are not what the method takes
    kNoSuchProperty = -2,   // Get or Set of a property the object lacks
    kReadOnlyProperty = -3  // Set of a property that only the program sets
};

// AtspiRole values and the names that go with them.
struct RoleInfo {
    std::uint32_t code;
    const char* name;
};
// The root is not described by a window and its node carries no role of its own, so Accessible
// picks this by the kind of object instead of calling RoleOf.
constexpr RoleInfo kApplicationRole = {75, "application"};
// The switch has no default, so a compiler that checks enum switches can point out a role added
// without a case.
RoleInfo RoleOf(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::Notification:
            return {101, "notification"};
        case AccessibleRole::Alert:
            return {2, "alert"};
        case AccessibleRole::Text:
            return {29, "label"};
        case AccessibleRole::StatusLine:
            return {54, "status bar"};
        case AccessibleRole::PushButton:
            return {43, "push button"};
        case AccessibleRole::ToggleButton:
            return {62, "toggle button"};
    }
    return {67, "unknown"};
}

// AtspiStateType bits.
enum StateBit : int {
    // These are bit positions, not masks: AppendStates shifts a 1 by them.
    kStateActive = 1,
    kStateChecked = 4,
    kStateEnabled = 8,
    kStateSensitive = 24,
    kStateShowing = 25,
    kStateVisible = 30,
    // Position 41 lies beyond the first 32 bits, so on the bus it becomes bit 9 (41 - 32) of the
    // second word.
    kStateCheckable = 41,
};

// AtspiCoordType and AtspiComponentLayer.
constexpr std::uint32_t kCoordScreen = 0;
// ScreenExtents takes a value other than these two as relative to the parent.
constexpr std::uint32_t kCoordWindow = 1;
constexpr std::uint32_t kLayerWidget = 3;
constexpr std::uint32_t kLayerWindow = 7;

// AtspiTextGranularity (GetStringAtOffset) and AtspiTextBoundaryType
// (GetTextAtOffset and its neighbours).
constexpr std::uint32_t kGranularityChar = 0;
// Granularities and boundaries agree on 0 and 1 but not on 2, which is a word's end as a boundary
// and no kind of word as a granularity. Text must therefore look at the method's name before it
// reads the number.
constexpr std::uint32_t kGranularityWord = 1;
constexpr std::uint32_t kBoundaryChar = 0;
constexpr std::uint32_t kBoundaryWordStart = 1;
constexpr std::uint32_t kBoundaryWordEnd = 2;

constexpr const char* kActionName = "click";
// SpokenName adds no full stop after one of these, so "Done!" does not become "Done!.".
constexpr const char* kSentenceEnds = ".!?:";
constexpr const char* kActionDescription = "Does what a click on it does";

// What a reader speaks for a text: what it means, then what it shows, as
// one sentence. Orca reads a notification's texts by their names alone and
// runs them together, so the full stop is the pause between two of them.
std::string SpokenName(const AccessibleNode& node) {
    // Other roles, the status line among them, are spoken by name alone, so a change of their
    // value does not change their name. A text without a value also keeps its bare name, with no
    // full stop added.
    if (node.role != AccessibleRole::Text || node.value.empty()) return node.name;
    // The name "Copied" with the value "3 files" becomes "Copied 3 files" and then gets its full
    // stop. Since the value is not empty here, the result has a last character for name.back() to
    // read.
    std::string name = node.name.empty() ? node.value : node.name + " " + node.value;
    if (std::string_view(kSentenceEnds).find(name.back()) == std::string_view::npos) name += '.';
    return name;
}

// InterfacesOf and AppendProperty both ask this, so the Text interface is listed for the same
// controls whose Text properties can be read.
bool HasText(const AccessibleNode& node) {
    return node.role == AccessibleRole::Text || node.role == AccessibleRole::StatusLine;
}

// The characters of a UTF-8 text, each as its bytes: AT-SPI counts offsets
// in characters.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        // A character is its first byte plus the continuation bytes after it, those whose top two
        // bits are 10. The bytes 61 C3 A9 give two characters, of one and two bytes. Taking at
        // least one byte keeps the loop moving even if the text began with a continuation byte.
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// The part of a one-line text around `offset` that a boundary asks for:
// one character, the word, or the whole line (sentences, lines and
// paragraphs are all the one line).
void TextAround(const std::string& text, int offset, bool character, bool word, std::string& part, int& start,
                int& end) {
    const std::vector<std::string> characters = Characters(text);
    const int count = static_cast<int>(characters.size());
    // The whole line is the default, left as it is when neither `character` nor `word` is set.
    start = 0;
    end = count;
    // An offset equal to the count is accepted, because it is the position after the last
    // character. Beyond it, or below zero, the answer is an empty part at 0, which Text relies on
    // when it steps past either end of the line.
    if (offset < 0 || offset > count) {
        start = end = 0;
    } else if (character) {
        // At the position after the last character both ends become the count, which gives an
        // empty part there.
        start = std::min(offset, count);
        end = std::min(offset + 1, count);
    } else if (word) {
        // Just the space separates words: punctuation stays with its word, and so does a tab.
        auto space = [&](int i) { return characters[static_cast<std::size_t>(i)] == " "; };
        // The range grows from the offset in both directions until it meets a space. In "save the
        // file", offset 6 grows to 5 and 8, which is "the". Offset 4, the space itself, grows only
        // backwards and gives "save", 0 to 4.
        start = std::min(offset, count);
        end = start;
        while (start > 0 && !space(start - 1)) --start;
        while (end < count && !space(end)) ++end;
    }
    // Text calls this twice with the same `part`, so what the first call left must go.
    part.clear();
    for (int i = start; i < end; ++i) part += characters[static_cast<std::size_t>(i)];
}

// The characters from `start` up to but not including `end`, where a negative `end` means the end
// of the text.
std::string Substring(const std::string& text, int start, int end) {
    const std::vector<std::string> characters = Characters(text);
    const int count = static_cast<int>(characters.size());
    // This must come before the clamp, which needs an upper bound that is not below 0. With
    // "label", 0 and -1 give the whole word, while 3 and 1 clamp the start to 1 and give an empty
    // text.
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0, end);
    std::string part;
    for (int i = start; i < end; ++i) part += characters[static_cast<std::size_t>(i)];
    return part;
}

int CharacterCount(const std::string& text) { return static_cast<int>(Characters(text).size()); }

// sd-bus calls back through a plain C function, so the tree travels as the userdata given in
// Attach. It must stay at the same address for as long as the slots exist. The error argument is
// left alone because Handle sends its error replies itself.
int StaticHandle(sd_bus_message* message, void* userdata, sd_bus_error*) {
    return static_cast<AtSpiTree*>(userdata)->Handle(message);
}

}  // namespace

AtSpiTree::AtSpiTree(const SdBus& sd, PlacementOf placement_of) : sd_(sd), placement_of_(std::move(placement_of)) {}

AtSpiTree::~AtSpiTree() {
    // Each waiting action holds the reference to its call that Action took. Actions already handed
    // out by TakeActions are no longer in this list, and AnswerAction releases those.
    for (const PendingAction& action : actions_) sd_.message_unref(action.call);
    // Releasing a slot takes its handler off the bus, so sd-bus no longer calls back with a
    // pointer to this tree.
    if (slot_) sd_.slot_unref(slot_);
    if (cache_slot_) sd_.slot_unref(cache_slot_);
}

bool AtSpiTree::Attach(sd_bus* bus) {
    // Once attached, the tree stays with its first bus, and a further call changes nothing.
    if (bus_) return true;
    const char* unique = nullptr;
    // An AT-SPI reference is a bus name and a path, so without the connection's own name no object
    // here could be referred to.
    if (sd_.bus_get_unique_name(bus, &unique) < 0 || !unique) return false;
    // A fallback handler receives the calls to its path and to the paths below it, so windows and
    // controls need no registration of their own. The cache's path is not below the objects'
    // prefix and needs a second one.
    if (sd_.bus_add_fallback(bus, &slot_, kObjectPrefix, StaticHandle, this) < 0 ||
        sd_.bus_add_fallback(bus, &cache_slot_, kCachePath, StaticHandle, this) < 0) {
        return false;
    }
    // Set last: Emit and AnswerAction take a bus_ that is not null to mean that the tree is ready
    // to send.
    bus_ = bus;
    unique_name_ = unique;
    return true;
}

// Until this has given a name that is not empty, Emit sends nothing and the root gives the null
// reference as its parent.
void AtSpiTree::SetDesktop(std::string bus_name, std::string path) {
    desktop_name_ = std::move(bus_name);
    desktop_path_ = std::move(path);
}

// The description is borrowed, not owned: it is asked again at each call and each change, so it
// must outlive the window's entry here, up to RemoveWindow.
void AtSpiTree::AddWindow(WindowId window, AccessibleWindow* description) {
    windows_[window].description = description;
    // The first window with a name that is not empty names the application, and later windows
    // leave that name as it is.
    if (application_name_.empty()) application_name_ = ValidUtf8(description->DescribeWindow().name);
    Remember(window);
}

// Withdraw must come first if clients are to be told, since it does nothing for a window that is
// no longer in windows_.
void AtSpiTree::RemoveWindow(WindowId window) {
    windows_.erase(window);
    // A repeated showing event that was still due for the window is dropped along with it.
    renewed_.erase(window);
}

// The ids are copied, so a caller can remove windows while it goes through them.
std::vector<WindowId> AtSpiTree::Windows() const {
    std::vector<WindowId> ids;
    for (const auto& [id, window] : windows_) ids.push_back(id);
    return ids;
}

// Takes down the window and its controls as they are now. Besides being the base for Changed, the
// result decides which control paths ObjectOf accepts: a control that appears later is unknown
// until this or Changed records it. The window must already be in windows_, or at() throws.
void AtSpiTree::Remember(WindowId window) {
    Window& state = windows_.at(window);
    // Emptied first, so that controls the window no longer has are forgotten and their paths stop
    // working.
    state.told.clear();
    // The window's own node shares the map with its controls, under an id that ObjectOf refuses as
    // a control's.
    state.told[kAccessibleWindowId] = state.description->DescribeWindow();
    for (AccessibleNode& node : state.description->DescribeChildren()) state.told[node.id] = std::move(node);
}

// The list is left empty, so an action is handed out once. The references to the calls pass to the
// caller, who gives each back through AnswerAction.
std::vector<AtSpiTree::PendingAction> AtSpiTree::TakeActions() { return std::exchange(actions_, {}); }

// Describes the control anew, so one that has vanished, been hidden or lost its action since
// DoAction was queued gives false. DoAction itself does not look at whether the control is
// showing.
bool AtSpiTree::CanAct(WindowId window, int id) const {
    AccessibleNode node;
    // The window itself is ruled out, as InterfacesOf does not offer it the Action interface
    // either.
    if (id == kAccessibleWindowId || !Describe(Object{Object::kChild, window, id}, node)) return false;
    return node.has_action && (node.states & kAccessibleShowing);
}

// Ends a DoAction call that Handle left unanswered. It uses up the reference taken when the call
// was queued, whether or not a reply could be sent, so it must run exactly once for an action from
// TakeActions.
void AtSpiTree::AnswerAction(sd_bus_message* call, bool done) {
    sd_bus_message* reply = nullptr;
    if (bus_ && sd_.message_new_method_return(call, &reply) >= 0) {
        // sd-bus reads an int for "b", which is what a bool becomes when passed as a variable
        // argument.
        sd_.message_append(reply, "b", done);
        sd_.bus_send(bus_, reply, nullptr);
        sd_.message_unref(reply);
    }
    sd_.message_unref(call);
}

// Judges a path by its form alone, without asking whether the window or control exists. ObjectOf
// decides that later, and is stricter about the form too.
bool AtSpiTree::Serves(std::string_view path) {
    const std::string_view prefix = kObjectPrefix;
    if (path.size() > prefix.size() + 1 + kMaxObjectName) return false;
    if (path == kRootPath || path == kCachePath) return true;
    // The prefix's own parents, down to "/", for introspection.
    if (path.size() <= prefix.size() && prefix.substr(0, path.size()) == path &&
        (path.size() == prefix.size() || prefix[path.size()] == '/' || path == "/")) {
        // A part of the prefix counts only if it ends where a path element ends: "/org/a11y"
        // passes, while "/org/a1" does not, because the prefix goes on with '1' there and not with
        // '/'.
        return true;
    }
    // The length is tested first, so that the character after the prefix exists when it is read. A
    // longer last element, such as "accessibleX", fails because no '/' follows the prefix.
    if (path.size() <= prefix.size() + 1 || path.substr(0, prefix.size()) != prefix || path[prefix.size()] != '/') {
        return false;
    }
    const std::string_view name = path.substr(prefix.size() + 1);
    // Looser than ObjectOf: "7_" or "_" passes here and is refused there as an unknown object.
    return name.find_first_not_of("0123456789_") == std::string_view::npos;
}

// --- Objects and their paths ---------------------------------------------------
// The root is .../root, a window .../W and a control .../W_ID, with W the
// backend's window id and ID the node's.

AtSpiTree::Object AtSpiTree::ObjectOf(const char* path) const {
    // A missing path is read as an empty one, which matches nothing below.
    const std::string_view text = path ? path : "";
    const std::string_view prefix = kObjectPrefix;
    if (text == kRootPath) return Object{Object::kRoot};
    if (text.size() <= prefix.size() + 1 || text.substr(0, prefix.size()) != prefix || text[prefix.size()] != '/') {
        return {};
    }
    const std::string_view name = text.substr(prefix.size() + 1);
    // The window's number, then the control's; `count` is the index of the one being read.
    int numbers[2] = {0, 0};
    int count = 0;
    bool digits = false;
    for (const char c : name) {
        if (c >= '0' && c <= '9') {
            // Tested before the multiplication, so an int cannot overflow: 100000 may still take
            // one more digit, which makes 1000009 the largest number that can arise.
            if (numbers[count] > 100000) return {};
            numbers[count] = numbers[count] * 10 + (c - '0');
            digits = true;
        } else if (c == '_' && digits && count == 0) {
            // One '_' is accepted, after a digit, and clearing `digits` demands another digit
            // behind it. So "7_3" gives 7 and 3, "7_" fails after the loop, and "_3" and "7_3_1"
            // fail in the branch below.
            count = 1;
            digits = false;
        } else {
            return {};
        }
    }
    if (!digits) return {};
    const auto window = windows_.find(numbers[0]);
    if (window == windows_.end()) return {};
    if (count == 0) return Object{Object::kWindow, numbers[0], kAccessibleWindowId};
    // A control must have been recorded in `told`. The window's own id is in there as well and is
    // refused, so that the window is not reachable by a second path.
    if (window->second.told.count(numbers[1]) == 0 || numbers[1] == kAccessibleWindowId) return {};
    return Object{Object::kChild, numbers[0], numbers[1]};
}

// The reverse of ObjectOf: a path written here into a reply or an event is parsed there when a
// client calls it, so the two must change together.
std::string AtSpiTree::PathOf(const Object& object) const {
    switch (object.kind) {
        case Object::kRoot:
            return kRootPath;
        case Object::kWindow:
            return std::string(kObjectPrefix) + "/" + std::to_string(object.window);
        case Object::kChild:
            return std::string(kObjectPrefix) + "/" + std::to_string(object.window) + "_" + std::to_string(object.id);
        case Object::kNone:
            break;
    }
    return kNullPath;
}

// The node as its window describes it now. The root has no node of its own.
bool AtSpiTree::Describe(const Object& object, AccessibleNode& node) const {
    // The default node stands in, so that code which reads a node needs no case for the root. Its
    // name stays empty until a window has supplied one.
    if (object.kind == Object::kRoot) {
        node = AccessibleNode{};
        node.name = application_name_;
        return true;
    }
    const auto window = windows_.find(object.window);
    if (window == windows_.end()) return false;
    if (object.kind == Object::kWindow) {
        node = window->second.description->DescribeWindow();
        return true;
    }
    // The controls are described anew for each question, so an answer shows their present text and
    // states, not those in `told`.
    for (AccessibleNode& child : window->second.description->DescribeChildren()) {
        if (child.id == object.id) {
            node = std::move(child);
            return true;
        }
    }
    // ObjectOf may still know a control that its window has ceased to describe. False here makes
    // Handle answer that there is no such object.
    return false;
}

// The order of this list is the order of child indexes: GetChildAtIndex picks from it and
// IndexInParent searches it, so both agree as long as they share it. A control has no children.
std::vector<AtSpiTree::Object> AtSpiTree::ChildrenOf(const Object& object) const {
    std::vector<Object> children;
    if (object.kind == Object::kRoot) {
        for (const auto& [id, window] : windows_) children.push_back(Object{Object::kWindow, id});
    } else if (object.kind == Object::kWindow) {
        const auto window = windows_.find(object.window);
        if (window == windows_.end()) return children;
        for (const AccessibleNode& node : window->second.description->DescribeChildren()) {
            children.push_back(Object{Object::kChild, object.window, node.id});
        }
    }
    return children;
}

AtSpiTree::Object AtSpiTree::ParentOf(const Object& object) const {
    switch (object.kind) {
        case Object::kWindow:
            return Object{Object::kRoot};
        case Object::kChild:
            return Object{Object::kWindow, object.window};
        default:
            // The root's parent is the desktop, which belongs to another connection and cannot be
            // named by an Object, so AppendProperty writes that reference itself.
            return {};
    }
}

// Gives -1 for the root and for an object that its parent no longer lists.
int AtSpiTree::IndexInParent(const Object& object) const {
    if (object.kind == Object::kRoot) return -1;
    const std::vector<Object> siblings = ChildrenOf(ParentOf(object));
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        // ChildrenOf leaves a window's id at its default, while ObjectOf sets kAccessibleWindowId.
        // The two have to be the same value for a window to be found here.
        if (siblings[i].window == object.window && siblings[i].id == object.id) return static_cast<int>(i);
    }
    return -1;
}

// Serves two purposes: it is what clients are told, and it is what Handle checks before it lets a
// call through to a handler. The Properties interface is not listed, as Handle serves it for each
// object regardless.
std::vector<const char*> AtSpiTree::InterfacesOf(const Object& object, const AccessibleNode& node) const {
    if (object.kind == Object::kRoot) return {kAccessibleInterface, kApplicationInterface};
    std::vector<const char*> interfaces = {kAccessibleInterface, kComponentInterface};
    if (object.kind == Object::kChild && HasText(node)) interfaces.push_back(kTextInterface);
    if (object.kind == Object::kChild && node.has_action) interfaces.push_back(kActionInterface);
    return interfaces;
}

// Device pixels: the window's place on the screen plus units times its
// scale factor.
Rect AtSpiTree::ScreenExtents(const Object& object, const AccessibleNode& node, std::uint32_t coord_type) const {
    // Asked for at each call, so a window that has moved or changed its scale is answered with its
    // present place. With a scale of 2 and the window at 100, 50, a control at 10, 5 of size 20 by
    // 8 is at 120, 60 on the screen and at 20, 10 in the window, sized 40 by 16 in both.
    const Placement placement = placement_of_(object.window);
    Rect extents = node.bounds.Scaled(placement.scale);
    // A window begins at its own origin, whatever position its bounds give. Its place on the
    // screen comes from the placement alone.
    if (object.kind == Object::kWindow) extents.x = extents.y = 0;
    // Relative to the parent is relative to the window for a control; for
    // the window, whose parent has no place, it is the screen.
    const bool screen = coord_type == kCoordScreen || (coord_type != kCoordWindow && object.kind == Object::kWindow);
    if (screen) {
        extents.x += placement.x;
        extents.y += placement.y;
    }
    return extents;
}

// --- Writing --------------------------------------------------------------------
// sd-bus poisons a message at its first failed append and then refuses to
// send it, so the appends are checked once, when the message goes.

int AtSpiTree::AppendReference(sd_bus_message* message, const Object& object) const {
    return sd_.message_append(message, "(so)", unique_name_.c_str(), PathOf(object).c_str());
}

// The reference for "no object": the name is still this connection's, and the path alone says that
// nothing is there.
int AtSpiTree::AppendNullReference(sd_bus_message* message) const {
    return sd_.message_append(message, "(so)", unique_name_.c_str(), kNullPath);
}

int AtSpiTree::AppendStates(sd_bus_message* message, const Object& object, const AccessibleNode& node) const {
    std::uint64_t states = 0;
    // The 1 is widened to 64 bits before the shift, since a shift by 41 is too far for an int.
    const auto set = [&](int bit) { states |= std::uint64_t{1} << bit; };
    // The root has no states, so its answer is two zero words.
    if (object.kind != Object::kRoot) {
        set(kStateEnabled);
        set(kStateSensitive);
        set(kStateVisible);
        // A window in the tree counts as showing whatever its node says; for a control the node
        // decides.
        const bool window_showing = object.kind == Object::kWindow || (node.states & kAccessibleShowing);
        if (window_showing) set(kStateShowing);
        // The error report takes the keyboard when it shows.
        if (object.kind == Object::kWindow && node.role == AccessibleRole::Alert) set(kStateActive);
        if (node.role == AccessibleRole::ToggleButton) set(kStateCheckable);
        if (node.states & kAccessibleChecked) set(kStateChecked);
    }
    // The 2 is the number of array elements, low word first. A showing toggle button that is not
    // checked has bits 8, 24, 25, 30 and 41, which gives 0x43000100 and 0x200.
    return sd_.message_append(message, "au", 2, static_cast<std::uint32_t>(states),
                              static_cast<std::uint32_t>(states >> 32));
}

// One item of the cache: what a client would otherwise ask of the object
// one call at a time.
int AtSpiTree::AppendCacheItem(sd_bus_message* message, const Object& object) const {
    AccessibleNode node;
    // Leaves before a container is opened, so an object that has just vanished is skipped and the
    // rest of the answer stays well formed.
    if (!Describe(object, node)) return 0;
    const RoleInfo role = RoleOf(node.role);
    // The appends from here to the closing must follow the order of kCacheItemFields exactly. One
    // value of the wrong type would spoil the answer for all the items, as they share one message.
    sd_.message_open_container(message, 'r', kCacheItemFields);
    AppendReference(message, object);
    AppendReference(message, Object{Object::kRoot});
    AppendReference(message, ParentOf(object));
    // Variable arguments are not converted to what "i" reads, so the size is cast to 32 bits by
    // hand.
    sd_.message_append(message, "ii", IndexInParent(object), static_cast<std::int32_t>(ChildrenOf(object).size()));
    sd_.message_open_container(message, 'a', "s");
    for (const char* name : InterfacesOf(object, node)) sd_.message_append(message, "s", name);
    sd_.message_close_container(message);
    // The empty string at the end is the description, which is also empty when asked for as a
    // property.
    sd_.message_append(message, "sus", ValidUtf8(SpokenName(node)).c_str(), role.code, "");
    AppendStates(message, object, node);
    return sd_.message_close_container(message);
}

// Sends one event in the form the AT-SPI events share: a detail, two numbers, a value and a
// dictionary of properties. `append_value` must append exactly one variant, or the rest no longer
// fits that form. It runs before this returns, so callers can pass lambdas that capture their
// locals by reference.
void AtSpiTree::Emit(const Object& object, const char* interface, const char* member, const char* detail, int detail1,
                     int detail2, const std::function<int(sd_bus_message*)>& append_value) {
    if (!bus_ || desktop_name_.empty()) return;
    sd_bus_message* signal = nullptr;
    if (sd_.message_new_signal(bus_, &signal, PathOf(object).c_str(), interface, member) < 0) return;
    sd_.message_append(signal, "sii", detail, detail1, detail2);
    append_value(signal);
    // A count of 0 writes the dictionary with no entries.
    sd_.message_append(signal, "a{sv}", 0);
    sd_.bus_send(bus_, signal, nullptr);
    sd_.message_unref(signal);
}

void AtSpiTree::Announce(WindowId window) {
    if (windows_.count(window) == 0) return;
    // Recorded before anything is sent, so that Changed later compares with what clients could
    // read at the time of the announcement. It also makes the controls' paths valid before a
    // client reacts and asks for them.
    Remember(window);
    const Object object{Object::kWindow, window};
    const auto no_value = [this](sd_bus_message* m) { return sd_.message_append(m, "v", "i", 0); };
    // The root's new child comes first, so that a client has heard of the window when the window's
    // own events arrive. The first number is the window's index under the root.
    Emit(Object{Object::kRoot}, kObjectEvents, "ChildrenChanged", "add", IndexInParent(object), 0,
         [&](sd_bus_message* m) {
             // The variant is opened by hand because AppendReference writes the bare struct,
             // without a variant around it.
             sd_.message_open_container(m, 'v', "(so)");
             AppendReference(m, object);
             return sd_.message_close_container(m);
         });
    const std::string name = ValidUtf8(windows_.at(window).told.at(kAccessibleWindowId).name);
    Emit(object, kWindowEvents, "Create", "", 0, 0,
         [&](sd_bus_message* m) { return sd_.message_append(m, "v", "s", name.c_str()); });
    // For a StateChanged event the first number is the state's new value: 1 for set, 0 for
    // cleared.
    Emit(object, kObjectEvents, "StateChanged", "showing", 1, 0, no_value);
    // A report is read when it becomes the active window, as a dialog is.
    if (windows_.at(window).told.at(kAccessibleWindowId).role == AccessibleRole::Alert) {
        Emit(object, kWindowEvents, "Activate", "", 0, 0,
             [&](sd_bus_message* m) { return sd_.message_append(m, "v", "s", name.c_str()); });
    }
}

// Meant to run after a pass's calls to Changed. renewed_ holds a window once however many of its
// texts changed, so three changes in one window lead to one event.
void AtSpiTree::AnnounceRenewed() {
    const auto no_value = [this](sd_bus_message* m) { return sd_.message_append(m, "v", "i", 0); };
    // The set is emptied before sending, so a window renewed after this waits for the next pass.
    for (const WindowId window : std::exchange(renewed_, {})) {
        if (windows_.count(window) == 0) continue;
        // Says that the window shows although it was not hidden in between; the repetition is what
        // makes it count as shown anew.
        Emit(Object{Object::kWindow, window}, kObjectEvents, "StateChanged", "showing", 1, 0, no_value);
    }
}

// Takes back what Announce told, in the opposite order: hidden, destroyed, then gone from the
// root. The window must still be in windows_, both for the check here and for its index in the
// last event.
void AtSpiTree::Withdraw(WindowId window) {
    if (windows_.count(window) == 0) return;
    const Object object{Object::kWindow, window};
    const auto no_value = [this](sd_bus_message* m) { return sd_.message_append(m, "v", "i", 0); };
    Emit(object, kObjectEvents, "StateChanged", "showing", 0, 0, no_value);
    Emit(object, kWindowEvents, "Destroy", "", 0, 0, no_value);
    Emit(Object{Object::kRoot}, kObjectEvents, "ChildrenChanged", "remove", IndexInParent(object), 0,
         [&](sd_bus_message* m) {
             sd_.message_open_container(m, 'v', "(so)");
             AppendReference(m, object);
             return sd_.message_close_container(m);
         });
}

void AtSpiTree::Changed(WindowId window, int id, AccessibleChange change) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    const Object object =
        id == kAccessibleWindowId ? Object{Object::kWindow, window} : Object{Object::kChild, window, id};
    AccessibleNode now;
    if (!Describe(object, now)) return;
    // An id not seen before gets an empty node here. Its first change is then compared with
    // nothing, and from then on ObjectOf accepts its path.
    AccessibleNode& before = found->second.told[id];
    const auto no_value = [this](sd_bus_message* m) { return sd_.message_append(m, "v", "i", 0); };
    // A report of a changed value that is in fact the same sends no event.
    if (change == AccessibleChange::Value && before.value != now.value) {
        const std::string old_text = ValidUtf8(before.value), new_text = ValidUtf8(now.value);
        // The text is replaced as a whole: first all the old characters go, then all the new ones
        // come. "Copying" becoming "Done" is a delete of 7 at 0 and an insert of 4 at 0. An empty
        // side is left out, so a text that was empty sends just the insert.
        if (!old_text.empty()) {
            Emit(object, kObjectEvents, "TextChanged", "delete", 0, CharacterCount(old_text),
                 [&](sd_bus_message* m) { return sd_.message_append(m, "v", "s", old_text.c_str()); });
        }
        if (!new_text.empty()) {
            Emit(object, kObjectEvents, "TextChanged", "insert", 0, CharacterCount(new_text),
                 [&](sd_bus_message* m) { return sd_.message_append(m, "v", "s", new_text.c_str()); });
        }
        // A text's spoken name contains its value, so the name usually changes along with it. A
        // status line's does not, and then no name event is sent.
        const std::string name = ValidUtf8(SpokenName(now));
        if (name != ValidUtf8(SpokenName(before))) {
            Emit(object, kObjectEvents, "PropertyChange", "accessible-name", 0, 0,
                 [&](sd_bus_message* m) { return sd_.message_append(m, "v", "s", name.c_str()); });
        }
        // Orca speaks no change of a text outside the focus, and this
        // window never has it: a notification whose texts changed is shown
        // anew, once for all the changes of one pass of the loop.
        if (now.role == AccessibleRole::Text && (now.states & kAccessibleShowing)) renewed_.insert(window);
    }
    if (change == AccessibleChange::States) {
        // The exclusive or leaves the bits that differ, so a state that stayed as it was sends
        // nothing even when the change was reported.
        const unsigned flipped = before.states ^ now.states;
        if (flipped & kAccessibleShowing) {
            Emit(object, kObjectEvents, "StateChanged", "showing", (now.states & kAccessibleShowing) ? 1 : 0, 0,
                 no_value);
        }
        if (flipped & kAccessibleChecked) {
            Emit(object, kObjectEvents, "StateChanged", "checked", (now.states & kAccessibleChecked) ? 1 : 0, 0,
                 no_value);
        }
    }
    // Stored last, because the comparisons above, the one of the spoken names included, need the
    // old node.
    before = std::move(now);
}

// --- Answering ------------------------------------------------------------------

int AtSpiTree::Handle(sd_bus_message* call) {
    std::uint8_t type = 0;
    // Returning 0 tells sd-bus that the message was not handled here and may be offered to others.
    if (sd_.message_get_type(call, &type) < 0 || type != SdBus::kMethodCall) return 0;
    const char* path = sd_.message_get_path(call);
    // The cache is no object of the tree, so it branches off before its path is looked up as one.
    if (path && std::strcmp(path, kCachePath) == 0) return AnswerCache(call);
    const Object object = ObjectOf(path);
    if (object.kind == Object::kNone) {
        return sd_.reply_method_errorf(call, kUnknownObject, "No such object");
    }
    AccessibleNode node;
    if (!Describe(object, node)) return sd_.reply_method_errorf(call, kUnknownObject, "No such object");
    const char* interface_name = sd_.message_get_interface(call);
    const char* member_name = sd_.message_get_member(call);
    const std::string interface = interface_name ? interface_name : "";
    const std::string member = member_name ? member_name : "";
    const std::vector<const char*> interfaces = InterfacesOf(object, node);
    const bool offered =
        std::any_of(interfaces.begin(), interfaces.end(), [&](const char* name) { return interface == name; });

    sd_bus_message* reply = nullptr;
    // The reply is created before it is known whether the call can be answered, so that the
    // handlers can write straight into it. In the error cases it is dropped, half written or not,
    // and an error goes out in its place.
    if (sd_.message_new_method_return(call, &reply) < 0) return -1;
    // Stays 0, and so ends as UnknownMethod, when the interface is unknown, is not offered by this
    // object, or is missing from the call.
    int answered = 0;
    // No test of `offered` here, as Properties is not in the list. AppendProperty checks for
    // itself which object has which property.
    if (interface == kPropertiesInterface) {
        answered = Properties(call, reply, object, node, member);
    } else if (offered && interface == kAccessibleInterface) {
        answered = Accessible(call, reply, object, node, member);
    } else if (offered && interface == kComponentInterface) {
        answered = Component(call, reply, object, node, member);
    } else if (offered && interface == kTextInterface) {
        answered = Text(call, reply, node, member);
    } else if (offered && interface == kActionInterface) {
        answered = Action(call, reply, object, node, member);
    } else if (offered && interface == kApplicationInterface) {
        answered = Application(call, reply, member);
    }
    int result = 0;
    switch (answered) {
        case kAnswered:
            // A failed append inside a handler comes to light here, as an error from the send.
            result = sd_.bus_send(bus_, reply, nullptr);
            break;
        // Nothing is sent now. The reply made above is released below, and AnswerAction creates
        // its own when the action is done.
        case kDeferred:
            break;
        case kBadArguments:
            result = sd_.reply_method_errorf(call, kInvalidArgs, "Wrong arguments for %s.%s", interface.c_str(),
                                             member.c_str());
            break;
        case kNoSuchProperty:
            result = sd_.reply_method_errorf(call, kUnknownProperty, "No such property");
            break;
        case kReadOnlyProperty:
            result = sd_.reply_method_errorf(call, kPropertyReadOnly, "The property is read-only");
            break;
        default:
            result = sd_.reply_method_errorf(call, kUnknownMethod, "No method %s.%s here", interface.c_str(),
                                             member.c_str());
            break;
    }
    sd_.message_unref(reply);
    // A positive result tells sd-bus that the call is dealt with, so no further handler is tried.
    // That also holds for a deferred call.
    return result < 0 ? result : 1;
}

int AtSpiTree::AnswerCache(sd_bus_message* call) {
    const char* member = sd_.message_get_member(call);
    if (!member || std::strcmp(member, "GetItems") != 0) {
        return sd_.reply_method_errorf(call, kUnknownMethod, "No such method");
    }
    sd_bus_message* reply = nullptr;
    if (sd_.message_new_method_return(call, &reply) < 0) return -1;
    sd_.message_open_container(reply, 'a', kCacheItem);
    for (const auto& [id, window] : windows_) {
        const Object object{Object::kWindow, id};
        // A window goes before its controls, so a client meets a parent ahead of its children. The
        // root is not among the items.
        AppendCacheItem(reply, object);
        for (const Object& child : ChildrenOf(object)) AppendCacheItem(reply, child);
    }
    sd_.message_close_container(reply);
    const int result = sd_.bus_send(bus_, reply, nullptr);
    sd_.message_unref(reply);
    return result < 0 ? result : 1;
}

int AtSpiTree::Accessible(sd_bus_message* call, sd_bus_message* reply, const Object& object, const AccessibleNode& node,
                          const std::string& member) {
    const RoleInfo role = object.kind == Object::kRoot ? kApplicationRole : RoleOf(node.role);
    if (member == "GetRole") {
        sd_.message_append(reply, "u", role.code);
        return 1;
    }
    // The role names are not translated, so both methods give the same one.
    if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
        sd_.message_append(reply, "s", role.name);
        return 1;
    }
    if (member == "GetChildAtIndex") {
        std::int32_t index = 0;
        // message_read gives 0 when the arguments have run out and a negative number when the type
        // does not fit; both count as wrong arguments. The other handlers test their reads in the
        // same way.
        if (sd_.message_read(call, "i", &index) <= 0) return kBadArguments;
        const std::vector<Object> children = ChildrenOf(object);
        // An index outside the list, a negative one included, is answered with the null reference
        // and not with an error.
        if (index >= 0 && index < static_cast<std::int32_t>(children.size())) {
            AppendReference(reply, children[static_cast<std::size_t>(index)]);
        } else {
            AppendNullReference(reply);
        }
        return 1;
    }
    if (member == "GetChildren") {
        sd_.message_open_container(reply, 'a', "(so)");
        for (const Object& child : ChildrenOf(object)) AppendReference(reply, child);
        sd_.message_close_container(reply);
        return 1;
    }
    if (member == "GetIndexInParent") {
        sd_.message_append(reply, "i", IndexInParent(object));
        return 1;
    }
    if (member == "GetRelationSet") {
        sd_.message_append(reply, "a(ua(so))", 0);
        return 1;
    }
    if (member == "GetAttributes") {
        sd_.message_append(reply, "a{ss}", 0);
        return 1;
    }
    if (member == "GetApplication") {
        AppendReference(reply, Object{Object::kRoot});
        return 1;
    }
    if (member == "GetInterfaces") {
        sd_.message_open_container(reply, 'a', "s");
        for (const char* name : InterfacesOf(object, node)) sd_.message_append(reply, "s", name);
        sd_.message_close_container(reply);
        return 1;
    }
    if (member == "GetState") {
        AppendStates(reply, object, node);
        return 1;
    }
    return 0;
}

// Writes the property as one variant, or returns false without having written anything, so the
// caller can still choose an error. Properties uses that answer for Get, and also to find out for
// Set whether a property exists.
bool AtSpiTree::AppendProperty(sd_bus_message* message, const Object& object, const AccessibleNode& node,
                               const std::string& interface, const std::string& name) const {
    if (interface == kAccessibleInterface) {
        if (name == "Name") {
            sd_.message_append(message, "v", "s", ValidUtf8(SpokenName(node)).c_str());
            return true;
        }
        // These exist but have no content here. An empty string lets a client read on where an
        // unknown property would be an error.
        if (name == "Description" || name == "Locale" || name == "AccessibleId" || name == "HelpText") {
            sd_.message_append(message, "v", "s", "");
            return true;
        }
        if (name == "ChildCount") {
            sd_.message_append(message, "v", "i", static_cast<std::int32_t>(ChildrenOf(object).size()));
            return true;
        }
        if (name == "Parent") {
            sd_.message_open_container(message, 'v', "(so)");
            // The desktop's reference carries its own bus name, which AppendReference cannot
            // write, as it puts in this connection's.
            if (object.kind == Object::kRoot && !desktop_name_.empty()) {
                sd_.message_append(message, "(so)", desktop_name_.c_str(), desktop_path_.c_str());
            } else if (object.kind == Object::kRoot) {
                AppendNullReference(message);
            } else {
                AppendReference(message, ParentOf(object));
            }
            sd_.message_close_container(message);
            return true;
        }
    } else if (interface == kApplicationInterface && object.kind == Object::kRoot) {
        if (name == "ToolkitName") {
            sd_.message_append(message, "v", "s", kToolkitName);
            return true;
        }
        if (name == "Version") {
            sd_.message_append(message, "v", "s", kToolkitVersion);
            return true;
        }
        if (name == "AtspiVersion") {
            sd_.message_append(message, "v", "s", kAtSpiVersion);
            return true;
        }
        if (name == "Id") {
            sd_.message_append(message, "v", "i", application_id_);
            return true;
        }
    } else if (interface == kTextInterface && object.kind == Object::kChild && HasText(node)) {
        if (name == "CharacterCount") {
            sd_.message_append(message, "v", "i", CharacterCount(ValidUtf8(node.value)));
            return true;
        }
        if (name == "CaretOffset") {
            sd_.message_append(message, "v", "i", 0);
            return true;
        }
    } else if (interface == kActionInterface && object.kind == Object::kChild) {
        // Answered for a control without an action too, with 0, although InterfacesOf then does
        // not list the Action interface.
        if (name == "NActions") {
            sd_.message_append(message, "v", "i", node.has_action ? 1 : 0);
            return true;
        }
    }
    return false;
}

int AtSpiTree::AppendAllProperties(sd_bus_message* message, const Object& object, const AccessibleNode& node,
                                   const std::string& interface) const {
    // Built at the first call and kept. A name listed here must be one that AppendProperty knows
    // for that interface, or GetAll fails for the whole interface.
    static const std::map<std::string, std::vector<const char*>> kNames = {
        {kAccessibleInterface, {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"}},
        {kApplicationInterface, {"ToolkitName", "Version", "AtspiVersion", "Id"}},
        {kTextInterface, {"CharacterCount", "CaretOffset"}},
        {kActionInterface, {"NActions"}},
    };
    sd_.message_open_container(message, 'a', "{sv}");
    // An interface that is not in the table, such as Component, gives an empty dictionary and not
    // an error.
    const auto names = kNames.find(interface);
    if (names != kNames.end()) {
        for (const char* name : names->second) {
            // The entry is opened before it is known whether the property has a value. If it has
            // none, the 0 returned below makes Handle drop the reply with its containers still
            // open and send an error.
            sd_.message_open_container(message, 'e', "sv");
            sd_.message_append(message, "s", name);
            // A property of an interface this object lacks has no value;
            // the entry would be incomplete, so such a call finds none.
            if (!AppendProperty(message, object, node, interface, name)) return 0;
            sd_.message_close_container(message);
        }
    }
    sd_.message_close_container(message);
    return 1;
}

int AtSpiTree::Properties(sd_bus_message* call, sd_bus_message* reply, const Object& object, const AccessibleNode& node,
                          const std::string& member) {
    const char* interface = nullptr;
    if (member == "Get") {
        const char* name = nullptr;
        if (sd_.message_read(call, "ss", &interface, &name) <= 0) return kBadArguments;
        return AppendProperty(reply, object, node, interface, name) ? kAnswered : kNoSuchProperty;
    }
    if (member == "GetAll") {
        if (sd_.message_read(call, "s", &interface) <= 0) return kBadArguments;
        return AppendAllProperties(reply, object, node, interface);
    }
    if (member == "Set") {
        // Only the application's id may be set: the client that meets the
        // application first numbers it.
        const char* name = nullptr;
        // Reads the two names and leaves the value in the message, where the later read picks it
        // up once the property has proved to be the id.
        if (sd_.message_read(call, "ss", &interface, &name) <= 0) return kBadArguments;
        if (object.kind != Object::kRoot || std::strcmp(interface, kApplicationInterface) != 0 ||
            std::strcmp(name, "Id") != 0) {
            // Whether the property exists at all decides the error.
            sd_bus_message* scratch = nullptr;
            // AppendProperty can tell whether a property exists only by writing it, so it gets a
            // message that is thrown away afterwards.
            if (sd_.message_new_method_return(call, &scratch) < 0) return kNoSuchProperty;
            const bool exists = AppendProperty(scratch, object, node, interface, name);
            sd_.message_unref(scratch);
            return exists ? kReadOnlyProperty : kNoSuchProperty;
        }
        std::int32_t id = 0;
        // The value must be a variant that holds a 32-bit integer; another type is answered as a
        // wrong argument and leaves the id unchanged.
        if (sd_.message_read(call, "v", "i", &id) <= 0) return kBadArguments;
        application_id_ = id;
        // Set returns no value, so the reply goes out empty.
        return kAnswered;
    }
    return kUnknownMember;
}

int AtSpiTree::Component(sd_bus_message* call, sd_bus_message* reply, const Object& object, const AccessibleNode& node,
                         const std::string& member) {
    std::uint32_t coord_type = kCoordScreen;
    if (member == "GetExtents") {
        if (sd_.message_read(call, "u", &coord_type) <= 0) return kBadArguments;
        const Rect extents = ScreenExtents(object, node, coord_type);
        {
            sd_.message_append(reply, "(iiii)", extents.x, extents.y, extents.width, extents.height);
            return 1;
        }
    }
    if (member == "GetPosition") {
        if (sd_.message_read(call, "u", &coord_type) <= 0) return kBadArguments;
        const Rect extents = ScreenExtents(object, node, coord_type);
        {
            sd_.message_append(reply, "ii", extents.x, extents.y);
            return 1;
        }
    }
    if (member == "GetSize") {
        // The coordinate type moves the position alone, so it makes no difference to the size
        // which one is used.
        const Rect extents = ScreenExtents(object, node, kCoordScreen);
        {
            sd_.message_append(reply, "ii", extents.width, extents.height);
            return 1;
        }
    }
    if (member == "Contains" || member == "GetAccessibleAtPoint") {
        std::int32_t x = 0, y = 0;
        // The point is in the coordinate type that the caller names, and the extents it is
        // compared with are computed in that same type.
        if (sd_.message_read(call, "iiu", &x, &y, &coord_type) <= 0) return kBadArguments;
        if (member == "Contains") {
            sd_.message_append(reply, "b", ScreenExtents(object, node, coord_type).Contains(x, y));
            return 1;
        }
        if (object.kind == Object::kWindow) {
            // The first showing control that contains the point wins, so where controls overlap
            // the order of description decides. Handle has already described this window, so at()
            // finds it. For a control there is nothing below to search, and the null reference is
            // the answer.
            for (const AccessibleNode& child : windows_.at(object.window).description->DescribeChildren()) {
                const Object candidate{Object::kChild, object.window, child.id};
                if ((child.states & kAccessibleShowing) && ScreenExtents(candidate, child, coord_type).Contains(x, y)) {
                    AppendReference(reply, candidate);
                    return 1;
                }
            }
        }
        {
            AppendNullReference(reply);
            return 1;
        }
    }
    if (member == "GetLayer") {
        sd_.message_append(reply, "u", object.kind == Object::kWindow ? kLayerWindow : kLayerWidget);
        return 1;
    }
    if (member == "GetMDIZOrder") {
        sd_.message_append(reply, "n", std::int16_t{0});
        return 1;
    }
    if (member == "GetAlpha") {
        sd_.message_append(reply, "d", 1.0);
        return 1;
    }
    // The window takes no focus and nothing in it moves at a reader's wish.
    if (member == "GrabFocus" || member == "SetExtents" || member == "SetPosition" || member == "SetSize" ||
        member == "ScrollTo" || member == "ScrollToPoint") {
        // The answer is false, for "not done", and not an unknown method, since the interface does
        // have these methods.
        sd_.message_append(reply, "b", 0);
        return 1;
    }
    return 0;
}

int AtSpiTree::Text(sd_bus_message* call, sd_bus_message* reply, const AccessibleNode& node,
                    const std::string& member) {
    // Offsets are counted in the cleaned text, as in the events Changed sends, so a client can use
    // the positions from an event in its calls here.
    const std::string text = ValidUtf8(node.value);
    const int count = CharacterCount(text);
    std::int32_t first = 0, second = 0;
    std::uint32_t kind = 0;
    if (member == "GetText") {
        if (sd_.message_read(call, "ii", &first, &second) <= 0) return kBadArguments;
        {
            sd_.message_append(reply, "s", Substring(text, first, second).c_str());
            return 1;
        }
    }
    if (member == "GetStringAtOffset" || member == "GetTextAtOffset" || member == "GetTextBeforeOffset" ||
        member == "GetTextAfterOffset") {
        if (sd_.message_read(call, "iu", &first, &kind) <= 0) return kBadArguments;
        // Fixes which of the two lists of numbers `kind` comes from before it is compared.
        const bool granularity = member == "GetStringAtOffset";
        const bool character = granularity ? kind == kGranularityChar : kind == kBoundaryChar;
        const bool word =
            granularity ? kind == kGranularityWord : kind == kBoundaryWordStart || kind == kBoundaryWordEnd;
        // These stay empty and 0 when the text before or after a whole line is asked for, because
        // there is just the one line.
        std::string part;
        int start = 0, end = 0;
        if (member == "GetTextBeforeOffset" && (character || word)) {
            // Finds the unit at the offset, then the one that holds the position just before it.
            // In "save the file", offset 6 gives 5 to 8, and position 4 then gives "save". From
            // the first unit the second call gets -1 and comes back empty.
            TextAround(text, first, character, word, part, start, end);
            TextAround(text, start - 1, character, word, part, start, end);
        } else if (member == "GetTextAfterOffset" && (character || word)) {
            TextAround(text, first, character, word, part, start, end);
            // A word ends at a space, which has to be stepped over: from "the", 5 to 8, the search
            // goes on at 9 and finds "file". A character's end is already the next character, so
            // nothing is added. Past the last word the position exceeds the count and the part is
            // empty.
            TextAround(text, end + (word ? 1 : 0), character, word, part, start, end);
        } else if (member == "GetTextAtOffset" || member == "GetStringAtOffset") {
            TextAround(text, first, character, word, part, start, end);
        }
        {
            sd_.message_append(reply, "sii", part.c_str(), start, end);
            return 1;
        }
    }
    if (member == "GetCharacterAtOffset") {
        if (sd_.message_read(call, "i", &first) <= 0) return kBadArguments;
        const std::vector<std::string> characters = Characters(text);
        // Stays 0 for an offset outside the text.
        std::int32_t code = 0;
        if (first >= 0 && first < count) {
            // Decode the one character's UTF-8 bytes.
            const std::string& bytes = characters[static_cast<std::size_t>(first)];
            const auto lead = static_cast<unsigned char>(bytes[0]);
            // The shifted mask strips the length marker from the first byte: 0x1F for two bytes,
            // 0x0F for three, 0x07 for four. Each further byte then adds its low 6 bits. C3 A9
            // gives 3, then 3 * 64 + 0x29, which is 0xE9.
            code = bytes.size() == 1 ? lead : lead & (0x7F >> bytes.size());
            for (std::size_t i = 1; i < bytes.size(); ++i) code = (code << 6) | (bytes[i] & 0x3F);
        }
        {
            sd_.message_append(reply, "i", code);
            return 1;
        }
    }
    if (member == "GetNSelections") {
        sd_.message_append(reply, "i", 0);
        return 1;
    }
    if (member == "GetSelection") {
        sd_.message_append(reply, "ii", 0, 0);
        return 1;
    }
    if (member == "GetCaretOffset") {
        sd_.message_append(reply, "i", 0);
        return 1;
    }
    if (member == "GetAttributes" || member == "GetAttributeRun") {
        // No attributes, valid from 0 to the count: the whole text is one run, so a client that
        // walks from run to run is done after the first.
        sd_.message_append(reply, "a{ss}ii", 0, 0, count);
        return 1;
    }
    if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet") {
        sd_.message_append(reply, "a{ss}", 0);
        return 1;
    }
    return 0;
}

int AtSpiTree::Action(sd_bus_message* call, sd_bus_message* reply, const Object& object, const AccessibleNode& node,
                      const std::string& member) {
    std::int32_t index = 0;
    const bool valid = node.has_action;
    if (member == "GetActions") {
        sd_.message_open_container(reply, 'a', "(sss)");
        if (valid) sd_.message_append(reply, "(sss)", kActionName, kActionDescription, "");
        sd_.message_close_container(reply);
        return 1;
    }
    if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription" ||
        member == "GetKeyBinding") {
        if (sd_.message_read(call, "i", &index) <= 0) return kBadArguments;
        const char* text = "";
        // The one action has index 0. Another index, or a control without an action, gets an empty
        // string and not an error.
        if (valid && index == 0) {
            text = member == "GetDescription" ? kActionDescription : member == "GetKeyBinding" ? "" : kActionName;
        }
        {
            sd_.message_append(reply, "s", text);
            return 1;
        }
    }
    if (member == "DoAction") {
        if (sd_.message_read(call, "i", &index) <= 0) return kBadArguments;
        // Refused at once with false, so nothing is queued that could not be carried out.
        if (!valid || index != 0 || object.kind != Object::kChild) {
            sd_.message_append(reply, "b", 0);
            return kAnswered;
        }
        // sd-bus gives up its own reference once Handle has returned, so the call needs another to
        // live until it is answered. AnswerAction releases it, or the destructor if the action was
        // not taken by then.
        actions_.push_back(PendingAction{object.window, object.id, sd_.message_ref(call)});
        return kDeferred;
    }
    return 0;
}

int AtSpiTree::Application(sd_bus_message* call, sd_bus_message* reply, const std::string& member) {
    if (member == "GetLocale") {
        std::uint32_t category = 0;
        // The category is read just to check the arguments; the answer is the same empty string
        // for each.
        if (sd_.message_read(call, "u", &category) <= 0) return kBadArguments;
        {
            sd_.message_append(reply, "s", "");
            return 1;
        }
    }
    return 0;
}

}  // namespace forms::x11
