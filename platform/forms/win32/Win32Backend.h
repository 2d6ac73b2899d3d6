#pragma once

// The Win32 backend: a window per form, its pixels presented from a DIB
// section, text drawn with GDI, and the core's timers driven by one native
// window timer so that they keep ticking inside the system's modal loops.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/forms/Backend.h"

namespace forms::win32 {

class AccessibilityBridge;
class GdiText;
class TimerWindow;

class Win32Backend : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    WindowId OpenWindow(const WindowSpec& window_spec) override;
    void ShowWindow(WindowId window) override;
    void CloseWindow(WindowId window) override;
    int ScaleOf(WindowId window) const override;
    void Present(WindowId window, const Framebuffer& pixels, const Rect& area) override;
    void WaitForEvents() override;
    std::int64_t NowMs() override;
    int TimeOfDayMSec() override;
    void DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
                  Alignment alignment) override;
    bool ShowSystemReport(WindowId owner, const std::string& caption, const std::string& text) override;
    void SetAccessible(WindowId window, AccessibleWindow* description) override;
    void AccessibleChanged(WindowId window, const AccessibleTree& before, const AccessibleTree& after) override;
    [[noreturn]] void ExitProcess(int code) override;

    // The window procedure's way in; public for the procedure only. Every
    // message may have changed the core's timers, so the native timer is
    // armed afresh after each.
    std::intptr_t HandleMessage(WindowId window, void* hwnd, unsigned message, std::uintptr_t wparam,
                                std::intptr_t lparam);

    // What the window procedure finds the backend and the window by.
    struct WindowLink {
        Win32Backend* backend;
        WindowId id;
    };

private:
    struct NativeWindow;
    struct Message;

    NativeWindow* Find(WindowId window) const;
    // A window's scale factor follows its DPI: WM_DPICHANGED, whose lparam
    // is the suggested RECT, and WM_GETDPISCALEDSIZE, whose lparam is the
    // SIZE to fill.
    void ChangeDpi(NativeWindow& native, unsigned dpi, std::intptr_t suggested_rect);
    bool SizeForDpi(const NativeWindow& native, unsigned dpi, std::intptr_t size) const;
    // Hands one message to the sink: a short switch to one handler per
    // group of messages. The timer window's messages go to OnTimer.
    std::intptr_t DeliverEvent(const Message& message);
    std::intptr_t Default(const Message& message);
    std::intptr_t OnTimer(const Message& message);
    std::intptr_t OnPaint(const Message& message);
    std::intptr_t OnPointer(const Message& message);
    std::intptr_t OnKey(const Message& message);
    std::intptr_t OnDpi(const Message& message);
    std::intptr_t OnGetObject(const Message& message);
    std::intptr_t OnClose(const Message& message);
    // Arms the native timer for the core's next deadline.
    void ArmTimer();

    WindowId next_id_ = 1;
    std::map<WindowId, std::unique_ptr<NativeWindow>> windows_;
    // The window of the one native timer. It exists from the start, so that
    // the timers tick even in an error report that comes before the main
    // window; its link outlives it.
    WindowLink timer_link_{this, kNoWindow};
    std::unique_ptr<TimerWindow> timer_window_;
    std::unique_ptr<GdiText> text_;
    // Screen readers' way in; it loads nothing until one asks.
    std::unique_ptr<AccessibilityBridge> accessibility_;
    // Whether the thread waits for the next message in the loop or in the
    // system's message box, where the core may run, rather than inside a
    // call of the core.
    bool resting_ = false;
};

}  // namespace forms::win32
