// X11Backend: where a window goes and what the window manager is told of
// it, all set before the window maps.

#include "platform/forms/x11/X11Backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/forms/x11/Monitors.h"

namespace forms::x11 {

namespace {

constexpr const char* kDefaultClassName = "Forms";
constexpr long kMotifHintsDecorations = 1L << 1;  // the decorations field is set
constexpr int kMotifHintsLength = 5;
constexpr unsigned long kOpaqueAlpha = 0xFF000000UL;

std::string ToLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

}  // namespace

// Centred on the owner when it is on screen, else on the primary monitor;
// either way wholly on that monitor where it fits.
void X11Backend::PlaceWindow(const WindowSpec& window_spec, int& x, int& y) {
    const Rect monitor = PrimaryMonitor(display_, screen_);
    Rect area = monitor;
    const auto owner = windows_.find(window_spec.owner);
    const bool over_owner = owner != windows_.end() && owner->second.mapped;
    if (over_owner) {
        ::Window child = 0;
        XTranslateCoordinates(display_, owner->second.xid, RootWindow(display_, screen_), 0, 0, &area.x, &area.y,
                              &child);
        area.width = owner->second.width;
        area.height = owner->second.height;
    }
    x = area.x + (area.width - window_spec.width) / 2;
    y = area.y + (area.height - window_spec.height) / 2;
    const Rect bounds =
        over_owner ? Rect{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)} : monitor;
    x = std::max(bounds.x, std::min(x, bounds.Right() - window_spec.width));
    y = std::max(bounds.y, std::min(y, bounds.Bottom() - window_spec.height));
}

void X11Backend::SetProperties(::Window xid, const WindowSpec& window_spec, int x, int y, bool frame_sync) {
    SetIcccmHints(xid, window_spec, x, y);
    SetTitle(xid, window_spec.title);
    SetProtocols(xid, frame_sync);
    SetWindowType(xid, window_spec.owner);
    SetDecorations(xid, window_spec.borderless);
    SetIcon(xid, window_spec.icon);
}

// Position, fixed size, initial state and class: what every window manager
// reads.
void X11Backend::SetIcccmHints(::Window xid, const WindowSpec& window_spec, int x, int y) {
    const int width = std::max(1, window_spec.width);
    const int height = std::max(1, window_spec.height);
    XSizeHints* size_hints = XAllocSizeHints();
    size_hints->flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize;
    size_hints->x = x;
    size_hints->y = y;
    size_hints->width = size_hints->min_width = size_hints->max_width = width;
    size_hints->height = size_hints->min_height = size_hints->max_height = height;

    // Only a report takes the keyboard, so that Enter and Escape close it.
    // The main window uses no keys and leaves them where the user types.
    XWMHints* wm_hints = XAllocWMHints();
    wm_hints->flags = InputHint | StateHint;
    wm_hints->input = window_spec.owner != kNoWindow ? True : False;
    wm_hints->initial_state = NormalState;

    const std::string class_name = window_spec.title.empty() ? kDefaultClassName : window_spec.title;
    std::string instance_name = ToLower(class_name);
    XClassHint* class_hint = XAllocClassHint();
    class_hint->res_name = instance_name.data();
    class_hint->res_class = const_cast<char*>(class_name.c_str());

    XSetWMProperties(display_, xid, nullptr, nullptr, nullptr, 0, size_hints, wm_hints, class_hint);
    XFree(size_hints);
    XFree(wm_hints);
    XFree(class_hint);
}

void X11Backend::SetTitle(::Window xid, const std::string& title) {
    // WM_NAME in the encoding its type names, for window managers that do
    // not read _NET_WM_NAME. A plain ASCII title is already Latin-1; only
    // other titles need Xlib's locale conversion, which costs a noticeable
    // part of start-up.
    XTextProperty name{};
    const bool ascii =
        std::all_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    char* utf8 = const_cast<char*>(title.c_str());
    if (ascii || Xutf8TextListToTextProperty(display_, &utf8, 1, XStdICCTextStyle, &name) < 0) {
        std::string latin = title;
        for (char& c : latin) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                c = '?';
            }
        }
        char* plain = latin.data();
        XStringListToTextProperty(&plain, 1, &name);
    }
    XSetWMName(display_, xid, &name);
    XSetWMIconName(display_, xid, &name);
    if (name.value) {
        XFree(name.value);
    }

    const auto* utf8_title = reinterpret_cast<const unsigned char*>(title.data());
    const int title_length = static_cast<int>(title.size());
    XChangeProperty(display_, xid, atoms_[kNetWmName], atoms_[kUtf8String], 8, PropModeReplace, utf8_title,
                    title_length);
    XChangeProperty(display_, xid, atoms_[kNetWmIconName], atoms_[kUtf8String], 8, PropModeReplace, utf8_title,
                    title_length);
}

// The close request, the window manager's "are you alive" ping, the frames
// it may wait for, and the process that the ping belongs to.
void X11Backend::SetProtocols(::Window xid, bool frame_sync) {
    Atom protocols[] = {atoms_[kWmDeleteWindow], atoms_[kNetWmPing], atoms_[kNetWmSyncRequest]};
    const int count = static_cast<int>(std::size(protocols)) - (frame_sync ? 0 : 1);
    XSetWMProtocols(display_, xid, protocols, count);

    // Format 32 properties are passed as arrays of long, whatever its size.
    const long pid = getpid();
    XChangeProperty(display_, xid, atoms_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

// A dialog is a modal child of its owner. An owner that is not on screen
// yet (a report before the main window shows) is no parent the window
// manager could place it over.
// Any other window is a notice: it shows for a moment, takes no keys (the
// input hint says so), and must still come on top of the window the user
// types in. A notification kept above says that to the window managers of
// GNOME, KDE, MATE, Xfce and the small ones alike, normal being the type for
// those that know no notifications. It carries no _NET_WM_USER_TIME: a time
// of 0 asks for no focus, and mutter, metacity, marco and kwin answer that
// by stacking the window below the focused one.
void X11Backend::SetWindowType(::Window xid, WindowId owner_id) {
    const auto owner = windows_.find(owner_id);
    const bool dialog = owner_id != kNoWindow;
    const Atom notice_types[] = {atoms_[kNetWmWindowTypeNotification], atoms_[kNetWmWindowTypeNormal]};
    const Atom dialog_type = atoms_[kNetWmWindowTypeDialog];
    XChangeProperty(display_, xid, atoms_[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(dialog ? &dialog_type : notice_types),
                    dialog ? 1 : static_cast<int>(std::size(notice_types)));
    if (dialog && owner != windows_.end() && owner->second.mapped) {
        XSetTransientForHint(display_, xid, owner->second.xid);
    }
    const Atom state = atoms_[dialog ? kNetWmStateModal : kNetWmStateAbove];
    XChangeProperty(display_, xid, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&state), 1);
}

void X11Backend::SetDecorations(::Window xid, bool borderless) {
    if (!borderless) {
        return;
    }
    // flags, functions, decorations, input mode, status
    const long motif_hints[kMotifHintsLength] = {kMotifHintsDecorations, 0, 0, 0, 0};
    XChangeProperty(display_, xid, atoms_[kMotifWmHints], atoms_[kMotifWmHints], 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif_hints), kMotifHintsLength);
}

void X11Backend::SetIcon(::Window xid, const Bitmap* icon) {
    if (icon == nullptr || icon->Empty()) {
        return;
    }
    std::vector<unsigned long> data;
    // The icon as drawn for the screen's factor goes beside the plain one;
    // the window manager takes the size it shows.
    const Bitmap scaled = scale_ > 1 ? icon->AtScale(scale_) : Bitmap();
    for (const Bitmap* size : {icon, &scaled}) {
        if (size->Empty()) {
            continue;
        }
        data.push_back(static_cast<unsigned long>(size->Width()));
        data.push_back(static_cast<unsigned long>(size->Height()));
        for (const Color pixel : size->Pixels()) {
            data.push_back(kOpaqueAlpha | pixel);
        }
    }
    XChangeProperty(display_, xid, atoms_[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

}  // namespace forms::x11
