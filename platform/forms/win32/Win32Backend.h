#pragma once

// The Win32 backend: a window per form, its pixels presented from a DIB
// section, text drawn with GDI, and the core's timers driven by one native
// window timer so that they keep ticking inside the system's modal loops.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/forms/Backend.h"

namespace forms::win32 {

class AccessibilityBridge;

class Win32Backend : public Backend {
public:
    // The usual tick of the Windows clock; window timers fire no finer.
    static constexpr int kTimerResolutionMs = 15;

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
    int TimerResolutionMs() const override { return kTimerResolutionMs; }
    void DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
                  Alignment alignment) override;
    bool ShowMessageBox(WindowId owner, const std::string& caption, const std::string& text) override;
    void SetAccessible(WindowId window, AccessibleWindow* description) override;
    void AccessibleChanged(WindowId window, int id, AccessibleChange change) override;
    [[noreturn]] void ExitProcess(int code) override;

    // The window procedure's way in; public for the procedure only. Every
    // message may have changed the core's timers, so the native timer is
    // armed afresh after each.
    std::intptr_t HandleMessage(WindowId window, void* hwnd, unsigned message, std::uintptr_t wparam,
                                std::intptr_t lparam);

private:
    struct NativeWindow;
    struct Surface;
    struct FontCache;

    NativeWindow* Find(WindowId window) const;
    // A window's scale factor follows its DPI: WM_DPICHANGED, whose lparam
    // is the suggested RECT, and WM_GETDPISCALEDSIZE, whose lparam is the
    // SIZE to fill.
    void ChangeDpi(NativeWindow& native, unsigned dpi, std::intptr_t suggested_rect);
    bool SizeForDpi(const NativeWindow& native, unsigned dpi, std::intptr_t size) const;
    std::intptr_t Dispatch(WindowId window, void* hwnd, unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
    void ArmTimer();
    WindowId next_id_ = 1;
    std::map<WindowId, std::unique_ptr<NativeWindow>> windows_;
    // A message-only window that owns the one native timer. It exists from
    // the start, so that the timers tick even in an error report that comes
    // before the main window.
    std::unique_ptr<NativeWindow> timer_window_;
    std::optional<std::int64_t> armed_deadline_;
    std::unique_ptr<Surface> text_surface_;
    std::unique_ptr<FontCache> fonts_;
    // Screen readers' way in; it loads nothing until one asks.
    std::unique_ptr<AccessibilityBridge> accessibility_;
};

}  // namespace forms::win32
