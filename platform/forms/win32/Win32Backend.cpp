#include "platform/forms/win32/Win32Backend.h"

#include <windows.h>
#include <windowsx.h>
// <windows.h> maps DrawText to DrawTextA; the backend's own member has that name.
#undef DrawText

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/forms/win32/AccessibilityBridge.h"
#include "platform/forms/win32/Dpi.h"
#include "platform/forms/win32/GdiText.h"
#include "platform/forms/win32/Surface.h"
#include "platform/forms/win32/TimerWindow.h"

namespace forms {

std::unique_ptr<Backend> CreateNativeBackend() { return std::make_unique<win32::Win32Backend>(); }

namespace win32 {

namespace {

constexpr const char* kWindowClass = "FormsWindow";
// The icon that the resource script gives the program, for windows without one.
constexpr WORD kProgramIconId = 1;
constexpr int kIconSize = 32;
constexpr UINT kMessageBoxStyle = MB_ICONERROR | MB_OK | MB_SETFOREGROUND;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    const auto* link = reinterpret_cast<const Win32Backend::WindowLink*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (link == nullptr) {
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    return link->backend->HandleMessage(link->id, hwnd, message, wparam, lparam);
}

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

void RegisterWindowClass() {
    WNDCLASSEXA window_class{};
    if (GetClassInfoExA(Instance(), kWindowClass, &window_class)) {
        return;
    }
    window_class.cbSize = sizeof window_class;
    // No CS_DBLCLKS: a double-click arrives as two presses.
    window_class.style = 0;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = Instance();
    window_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    window_class.lpszClassName = kWindowClass;
    RegisterClassExA(&window_class);
}

Rect WorkArea() {
    RECT area{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

}  // namespace

struct Win32Backend::NativeWindow {
    WindowLink link;
    HWND hwnd = nullptr;
    int width = 0;  // client size in units
    int height = 0;
    int scale = 1;
    std::unique_ptr<Surface> surface;  // device pixels
    HICON icon = nullptr;
    bool owns_icon = false;
    // Only a dialog takes the keyboard; a window without keys leaves it
    // where the user types, when it shows and when it is clicked.
    bool takes_keyboard = false;
    HICON scaled_icon = nullptr;  // the icon drawn for a factor above 1, owned

    NativeWindow() = default;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;
    // Unlinked first, so that the messages of its destruction reach no
    // backend.
    ~NativeWindow() {
        if (hwnd == nullptr) {
            return;
        }
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
        if (owns_icon) {
            DestroyIcon(icon);
        }
        if (scaled_icon != nullptr) {
            DestroyIcon(scaled_icon);
        }
    }
};

// One message to a window of the backend, as the window procedure got it.
struct Win32Backend::Message {
    WindowId window;
    HWND hwnd;
    UINT id;
    WPARAM wparam;
    LPARAM lparam;
};

// --- The window class and the backend ----------------------------------------

Win32Backend::Win32Backend()
    : text_(std::make_unique<GdiText>()),
      accessibility_(std::make_unique<AccessibilityBridge>([this] { ArmTimer(); })) {
    RegisterWindowClass();
    timer_window_ = std::make_unique<TimerWindow>(
        CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), &timer_link_));
}

Win32Backend::~Win32Backend() = default;

// --- Windows -----------------------------------------------------------------

Win32Backend::NativeWindow* Win32Backend::Find(WindowId window) const {
    const auto found = windows_.find(window);
    return found != windows_.end() ? found->second.get() : nullptr;
}

WindowId Win32Backend::OpenWindow(const WindowSpec& window_spec) {
    const WindowId id = next_id_++;
    auto window = std::make_unique<NativeWindow>();
    window->link = {this, id};
    window->width = window_spec.width;
    window->height = window_spec.height;

    const NativeWindow* owner = Find(window_spec.owner);
    const HWND owner_hwnd = owner != nullptr ? owner->hwnd : nullptr;
    DWORD style = WS_POPUP | WS_SYSMENU;
    if (!window_spec.borderless) {
        style |= WS_CAPTION;
    }
    const DWORD ex_style = owner_hwnd == nullptr ? WS_EX_APPWINDOW : WS_EX_DLGMODALFRAME;
    // Where the window goes at a scale factor, centred on its owner or on
    // the work area.
    const auto place = [&](int scale) {
        RECT outer{0, 0, window_spec.width * scale, window_spec.height * scale};
        AdjustWindowRectEx(&outer, style, FALSE, ex_style);
        const int outer_width = outer.right - outer.left;
        const int outer_height = outer.bottom - outer.top;
        Rect centre_on = WorkArea();
        if (owner_hwnd != nullptr) {
            RECT owner_rect{};
            GetWindowRect(owner_hwnd, &owner_rect);
            centre_on = {owner_rect.left, owner_rect.top, owner_rect.right - owner_rect.left,
                         owner_rect.bottom - owner_rect.top};
        }
        return Rect{centre_on.x + (centre_on.width - outer_width) / 2,
                    centre_on.y + (centre_on.height - outer_height) / 2, outer_width, outer_height};
    };

    // The window's own DPI is known once it exists; until then the owner's
    // factor, or the system's, is the best guess.
    window->scale = owner != nullptr ? owner->scale : ScaleOfDpi(DpiOf(nullptr));
    Rect outer = place(window->scale);
    window->hwnd = CreateWindowExA(ex_style, kWindowClass, window_spec.title.c_str(), style, outer.x, outer.y,
                                   outer.width, outer.height, owner_hwnd, nullptr, Instance(), &window->link);
    if (window->hwnd != nullptr) {
        if (const int scale = ScaleOfDpi(DpiOf(window->hwnd)); scale != window->scale) {
            window->scale = scale;
            outer = place(scale);
            SetWindowPos(window->hwnd, nullptr, outer.x, outer.y, outer.width, outer.height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    window->surface = std::make_unique<Surface>(window_spec.width * window->scale, window_spec.height * window->scale);

    if (window_spec.icon != nullptr) {
        window->icon = MakeIcon(*window_spec.icon);
        window->owns_icon = window->icon != nullptr;
        // Alt+Tab and the taskbar show the large icon at the screen's DPI.
        if (window->scale > 1) {
            window->scaled_icon = MakeIcon(window_spec.icon->AtScale(window->scale));
        }
    }
    if (window->icon == nullptr) {
        window->icon = static_cast<HICON>(
            LoadImageA(Instance(), MAKEINTRESOURCEA(kProgramIconId), IMAGE_ICON, kIconSize, kIconSize, LR_SHARED));
    }
    if (window->hwnd != nullptr && window->icon != nullptr) {
        const HICON big = window->scaled_icon != nullptr ? window->scaled_icon : window->icon;
        SendMessageA(window->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SendMessageA(window->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon));
    }
    window->takes_keyboard = owner_hwnd != nullptr;
    windows_.emplace(id, std::move(window));
    return id;
}

int Win32Backend::ScaleOf(WindowId window) const {
    const NativeWindow* native = Find(window);
    return native != nullptr ? native->scale : 1;
}

void Win32Backend::ShowWindow(WindowId window) {
    NativeWindow* native = Find(window);
    if (native == nullptr) {
        return;
    }
    if (native->takes_keyboard) {
        ::ShowWindow(native->hwnd, SW_SHOW);
        return;
    }
    // A window shown without activation stays behind the active window;
    // this one must come on top of it and still leave it the keyboard.
    ::ShowWindow(native->hwnd, SW_SHOWNOACTIVATE);
    SetWindowPos(native->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Backend::CloseWindow(WindowId window) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) {
        return;
    }
    accessibility_->SetAccessible(window, nullptr, nullptr, {});
    windows_.erase(found);
}

// --- Pixels ------------------------------------------------------------------

void Win32Backend::Present(WindowId window, const Framebuffer& pixels, const Rect& area) {
    NativeWindow* native = Find(window);
    if (native == nullptr || !native->surface->Valid()) {
        return;
    }
    Surface& surface = *native->surface;
    const Rect copied =
        area.Intersect({0, 0, pixels.width, pixels.height}).Intersect({0, 0, surface.width, surface.height});
    if (copied.Empty()) {
        return;
    }
    GdiFlush();
    surface.CopyFrom(pixels, copied, copied.x, copied.y);
    const RECT dirty{copied.x, copied.y, copied.Right(), copied.Bottom()};
    InvalidateRect(native->hwnd, &dirty, FALSE);
}

// --- Events ------------------------------------------------------------------

std::intptr_t Win32Backend::HandleMessage(WindowId window, void* hwnd, unsigned message, std::uintptr_t wparam,
                                          std::intptr_t lparam) {
    // Messages that other threads send are handled inside the wait for the
    // next message, before any posted one and before WM_TIMER, so a client
    // that keeps sending them would keep that wait from ever returning. Each
    // one that comes while the thread rests there is followed by the timers
    // that are due, so the save and the end keep their time; one that comes
    // while the core is busy (the thread waits on another thread for it)
    // must not run the core inside itself.
    const bool at_rest = std::exchange(resting_, false);
    const std::intptr_t result = DeliverEvent(Message{window, static_cast<HWND>(hwnd), message, wparam, lparam});
    if (at_rest && InSendMessage()) {
        DeliverDeadlineIfDue();
    }
    accessibility_->Refresh();
    ArmTimer();
    resting_ = at_rest;
    return result;
}

std::intptr_t Win32Backend::DeliverEvent(const Message& message) {
    if (message.window == kNoWindow) {
        return OnTimer(message);
    }
    switch (message.id) {
        case WM_PAINT:
        case WM_ERASEBKGND:
            return OnPaint(message);
        case WM_MOUSEACTIVATE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MOUSEMOVE:
            return OnPointer(message);
        case WM_KEYDOWN:
            return OnKey(message);
        case WM_GETDPISCALEDSIZE:
        case WM_DPICHANGED:
            return OnDpi(message);
        case WM_CLOSE:
            return OnClose(message);
        case WM_GETOBJECT:
            return OnGetObject(message);
        default:
            return Default(message);
    }
}

std::intptr_t Win32Backend::Default(const Message& message) {
    return DefWindowProcA(message.hwnd, message.id, message.wparam, message.lparam);
}

std::intptr_t Win32Backend::OnTimer(const Message& message) {
    if (message.id != WM_TIMER || !timer_window_->Fired(message.wparam)) {
        return Default(message);
    }
    DeliverDeadlineIfDue();
    return 0;
}

// The window shows its surface; it has no background of its own to erase.
std::intptr_t Win32Backend::OnPaint(const Message& message) {
    if (message.id == WM_ERASEBKGND) {
        return 1;
    }
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(message.hwnd, &paint);
    if (const NativeWindow* native = Find(message.window); native != nullptr && native->surface->Valid()) {
        const RECT& r = paint.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, native->surface->dc, r.left, r.top, SRCCOPY);
    }
    EndPaint(message.hwnd, &paint);
    return 0;
}

// A left press captures the mouse until the left button comes up; a click
// activates only a window that takes the keyboard.
std::intptr_t Win32Backend::OnPointer(const Message& message) {
    struct ButtonMessage {
        UINT id;
        PointerKind kind;
        MouseButton button;
    };
    static constexpr ButtonMessage kButtonMessages[] = {
        {WM_LBUTTONDOWN, PointerKind::Press, MouseButton::mbLeft},
        {WM_LBUTTONUP, PointerKind::Release, MouseButton::mbLeft},
        {WM_RBUTTONDOWN, PointerKind::Press, MouseButton::mbRight},
        {WM_RBUTTONUP, PointerKind::Release, MouseButton::mbRight},
        {WM_MBUTTONDOWN, PointerKind::Press, MouseButton::mbMiddle},
        {WM_MBUTTONUP, PointerKind::Release, MouseButton::mbMiddle},
        {WM_MOUSEMOVE, PointerKind::Move, MouseButton::mbLeft},
    };
    const NativeWindow* const native = Find(message.window);
    if (message.id == WM_MOUSEACTIVATE) {
        if (native != nullptr && !native->takes_keyboard) {
            return MA_NOACTIVATE;
        }
        return Default(message);
    }
    if (message.id == WM_LBUTTONDOWN) {
        SetCapture(message.hwnd);
    }
    if (message.id == WM_LBUTTONUP && GetCapture() == message.hwnd) {
        ReleaseCapture();
    }
    const auto* found = std::find_if(std::begin(kButtonMessages), std::end(kButtonMessages),
                                     [&](const ButtonMessage& entry) { return entry.id == message.id; });
    if (Sink() == nullptr || native == nullptr || found == std::end(kButtonMessages)) {
        return 0;
    }
    PointerInput input;
    input.window = message.window;
    input.kind = found->kind;
    input.button = found->button;
    input.x = PixelToUnit(GET_X_LPARAM(message.lparam), native->scale);
    input.y = PixelToUnit(GET_Y_LPARAM(message.lparam), native->scale);
    Sink()->OnPointer(input);
    return 0;
}

std::intptr_t Win32Backend::OnKey(const Message& message) {
    if (Sink() == nullptr) {
        return 0;
    }
    const Key key = message.wparam == VK_RETURN   ? Key::Enter
                    : message.wparam == VK_SPACE  ? Key::Space
                    : message.wparam == VK_ESCAPE ? Key::Escape
                                                  : Key::Other;
    Sink()->OnKey(message.window, key);
    return 0;
}

// The system asks for the window's size at a new DPI, then gives it the DPI.
std::intptr_t Win32Backend::OnDpi(const Message& message) {
    NativeWindow* const native = Find(message.window);
    if (message.id == WM_GETDPISCALEDSIZE) {
        if (native == nullptr) {
            return FALSE;
        }
        return SizeForDpi(*native, static_cast<UINT>(message.wparam), message.lparam) ? TRUE : FALSE;
    }
    if (native != nullptr) {
        ChangeDpi(*native, LOWORD(message.wparam), message.lparam);
    }
    return 0;
}

// The window size for a DPI, for the system to suggest with WM_DPICHANGED:
// the client area at that DPI's whole factor, in the frame the window has.
bool Win32Backend::SizeForDpi(const NativeWindow& native, UINT dpi, std::intptr_t size_pointer) const {
    SIZE& size = *reinterpret_cast<SIZE*>(size_pointer);
    RECT window_rect{}, client_rect{};
    if (!GetWindowRect(native.hwnd, &window_rect) || !GetClientRect(native.hwnd, &client_rect)) {
        return false;
    }
    const int scale = ScaleOfDpi(dpi);
    size.cx = native.width * scale + (window_rect.right - window_rect.left) - client_rect.right;
    size.cy = native.height * scale + (window_rect.bottom - window_rect.top) - client_rect.bottom;
    return true;
}

// A window that moved to a monitor of another DPI (or whose monitor's DPI
// changed) takes the factor of the new DPI: a new surface, the size that
// WM_GETDPISCALEDSIZE gave the system, and a repaint by the core.
void Win32Backend::ChangeDpi(NativeWindow& native, UINT dpi, std::intptr_t suggested_rect) {
    const RECT& suggested = *reinterpret_cast<const RECT*>(suggested_rect);
    const int scale = ScaleOfDpi(dpi);
    const bool changed = scale != native.scale;
    if (changed) {
        native.scale = scale;
        native.surface = std::make_unique<Surface>(native.width * scale, native.height * scale);
    }
    SetWindowPos(native.hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (changed && Sink() != nullptr) {
        Sink()->OnScaleChange(native.link.id);
    }
}

// A screen reader asks for the window's accessible object; the bridge
// answers for the windows it describes.
std::intptr_t Win32Backend::OnGetObject(const Message& message) {
    if (const auto answer = accessibility_->AnswerGetObject(message.window, message.wparam, message.lparam)) {
        return *answer;
    }
    return Default(message);
}

std::intptr_t Win32Backend::OnClose(const Message& message) {
    if (Sink() != nullptr) {
        Sink()->OnCloseRequest(message.window);
    }
    return 0;
}

// --- Time and the loop -------------------------------------------------------

void Win32Backend::WaitForEvents() {
    if (DeliverDeadlineIfDue()) {
        accessibility_->Refresh();
        return;
    }
    ArmTimer();
    MSG message{};
    resting_ = true;
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    resting_ = false;
    if (got > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void Win32Backend::ArmTimer() {
    // Messages come while the timer window is being made, before it is there.
    if (timer_window_ != nullptr) {
        timer_window_->Arm(NextDeadline(), NowMs());
    }
}

std::int64_t Win32Backend::NowMs() { return static_cast<std::int64_t>(GetTickCount64()); }

int Win32Backend::TimeOfDayMSec() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wMilliseconds;
}

// --- Text, the message box and the end ---------------------------------------

void Win32Backend::DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text,
                            const Font& font, Alignment alignment) {
    text_->Draw(target, clip, box, text, font, alignment);
}

bool Win32Backend::ShowSystemReport(WindowId owner, const std::string& caption, const std::string& text) {
    const NativeWindow* native = Find(owner);
    // The box runs its own message loop; the native timer keeps the core's
    // timers ticking in it.
    ArmTimer();
    const bool was_resting = std::exchange(resting_, true);
    MessageBoxA(native != nullptr ? native->hwnd : nullptr, text.c_str(), caption.c_str(), kMessageBoxStyle);
    resting_ = was_resting;
    return true;
}

void Win32Backend::SetAccessible(WindowId window, AccessibleWindow* description) {
    const NativeWindow* native = Find(window);
    accessibility_->SetAccessible(window, native != nullptr ? native->hwnd : nullptr, description,
                                  [this, window] { return ScaleOf(window); });
}

void Win32Backend::AccessibleChanged(WindowId window, const AccessibleTree& before, const AccessibleTree& after) {
    accessibility_->Changed(window, before, after);
}

void Win32Backend::ExitProcess(int code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace win32

}  // namespace forms
