// X11Backend: the frame synchronisation that compositing window managers
// offer (_NET_WM_SYNC_REQUEST). The window manager asks before it shows a
// window, or when it changes the window's frame, and waits until the
// window's counter reaches the number it sent. Tovrel answers with a whole
// frame presented after the request, so the compositor never shows the
// window, or its new frame, before the picture that belongs to it. Under
// kwin's Wayland session this also makes XWayland pass the whole picture on
// once the frame has its final size, which a bare map sometimes does not.

#include "platform/forms/x11/X11Backend.h"

// After Xlib, whose types the extension's header takes as given.
#include <X11/Xatom.h>
#include <X11/extensions/sync.h>

namespace forms::x11 {

// Without the SYNC extension the window simply does not offer the protocol.
// The extension's version is not asked for: a counter and setting it are in
// every version, and the question would cost the start a round trip more.
::XID X11Backend::CreateSyncCounter(::Window xid) {
    int event_base = 0, error_base = 0;
    if (!XSyncQueryExtension(display_, &event_base, &error_base)) {
        return None;
    }
    const XSyncCounter counter = XSyncCreateCounter(display_, XSyncValue{0, 0});
    // Format 32 properties are passed as arrays of long, whatever its size.
    const long value = static_cast<long>(counter);
    XChangeProperty(display_, xid, atoms_[kNetWmSyncRequestCounter], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    return counter;
}

void X11Backend::DestroySyncCounter(::XID counter) {
    if (counter != None) {
        XSyncDestroyCounter(display_, counter);
    }
}

// The number arrives as two halves; the whole window is drawn anew, and
// Present answers once it has sent the pixels.
bool X11Backend::OnSyncRequest(const XClientMessageEvent& message) {
    const WindowId id = IdOf(message.window);
    if (id == kNoWindow) {
        return false;
    }
    WindowState& state = windows_[id];
    if (state.sync_counter == None) {
        return false;
    }
    state.sync_low = static_cast<std::uint32_t>(message.data.l[2]);
    state.sync_high = static_cast<std::uint32_t>(message.data.l[3]);
    state.sync_pending = true;
    if (!Sink()) {
        AnswerSyncRequest(state);
        return false;
    }
    Sink()->OnExpose(id, Rect{0, 0, state.width, state.height});
    return true;
}

void X11Backend::AnswerSyncRequest(WindowState& state) {
    if (!state.sync_pending) {
        return;
    }
    state.sync_pending = false;
    XSyncValue value;
    XSyncIntsToValue(&value, state.sync_low, static_cast<int>(state.sync_high));
    XSyncSetCounter(display_, state.sync_counter, value);
}

}  // namespace forms::x11
