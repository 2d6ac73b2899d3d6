// org.a11y.atspi.Component: where an object is on the screen, and what lies
// at a point of it.

#include <cstdint>

#include "platform/forms/x11/atspi/AtSpiInterface.h"

namespace forms::x11 {

namespace {

// AtspiCoordType and AtspiComponentLayer.
constexpr std::uint32_t kCoordScreen = 0;
constexpr std::uint32_t kCoordWindow = 1;
constexpr std::uint32_t kLayerWidget = 3;
constexpr std::uint32_t kLayerWindow = 7;

// The object's place in device pixels: on the screen, or relative to its
// window. Relative to the parent is relative to the window for a control;
// for the window, whose parent has no place, it is the screen.
Rect Extents(const AtSpiCall& call, std::uint32_t coord_type) {
    const AccessibleTree* tree = call.objects.TreeOf(call.object.window);
    if (tree == nullptr) {
        return {};
    }
    AccessiblePlacement placement = call.objects.Placement(call.object.window);
    const bool window = call.object.kind == AtSpiObject::kWindow;
    const bool screen = coord_type == kCoordScreen || (coord_type != kCoordWindow && window);
    if (!screen) {
        placement.x = placement.y = 0;
    }
    return tree->ScreenRect(call.node, placement);
}

AtSpiAnswer Answer(AtSpiCall& call) {
    DBusWriter& reply = call.reply;
    const std::string_view member = call.member;
    std::uint32_t coord_type = kCoordScreen;
    if (member == "GetExtents") {
        if (!call.Read(coord_type)) {
            return AtSpiAnswer::kBadArguments;
        }
        const Rect extents = Extents(call, coord_type);
        reply.OpenStruct();
        reply.Int32(extents.x);
        reply.Int32(extents.y);
        reply.Int32(extents.width);
        reply.Int32(extents.height);
        reply.CloseStruct();
    } else if (member == "GetPosition") {
        if (!call.Read(coord_type)) {
            return AtSpiAnswer::kBadArguments;
        }
        const Rect extents = Extents(call, coord_type);
        reply.Int32(extents.x);
        reply.Int32(extents.y);
    } else if (member == "GetSize") {
        const Rect extents = Extents(call, kCoordScreen);
        reply.Int32(extents.width);
        reply.Int32(extents.height);
    } else if (member == "Contains" || member == "GetAccessibleAtPoint") {
        std::int32_t x = 0, y = 0;
        if (!call.Read(x, y, coord_type)) {
            return AtSpiAnswer::kBadArguments;
        }
        if (member == "Contains") {
            reply.Boolean(Extents(call, coord_type).Contains(x, y));
            return AtSpiAnswer::kAnswered;
        }
        const AccessibleTree* tree = call.objects.TreeOf(call.object.window);
        int hit = -1;
        if (call.object.kind == AtSpiObject::kWindow && tree != nullptr) {
            AccessiblePlacement placement = call.objects.Placement(call.object.window);
            if (coord_type != kCoordScreen) {
                placement.x = placement.y = 0;
            }
            hit = tree->HitTest(x, y, placement);
        }
        if (hit > 0) {
            call.objects.AppendReference(reply, AtSpiObject{AtSpiObject::kControl, call.object.window, hit});
        } else {
            call.objects.AppendNullReference(reply);
        }
    } else if (member == "GetLayer") {
        reply.Uint32(call.object.kind == AtSpiObject::kWindow ? kLayerWindow : kLayerWidget);
    } else if (member == "GetMDIZOrder") {
        reply.Int16(0);
    } else if (member == "GetAlpha") {
        reply.Double(1.0);
    } else if (member == "GrabFocus" || member == "SetExtents" || member == "SetPosition" || member == "SetSize" ||
               member == "ScrollTo" || member == "ScrollToPoint") {
        // The window takes no focus and nothing in it moves at a reader's wish.
        reply.Boolean(false);
    } else {
        return AtSpiAnswer::kUnknownMember;
    }
    return AtSpiAnswer::kAnswered;
}

bool Property(const AtSpiCall&, std::string_view, DBusWriter&) { return false; }

}  // namespace

const AtSpiInterface kAtSpiComponent = {
    "org.a11y.atspi.Component",
    [](const AtSpiObject& object, const AccessibleNode&) { return object.kind != AtSpiObject::kRoot; },
    Answer,
    {},
    Property,
};

}  // namespace forms::x11
