#include "platform/forms/win32/Win32Backend.h"

#include "platform/forms/win32/AccessibilityBridge.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>
// <windows.h> maps DrawText to DrawTextA; the backend's own member has that name.
#undef DrawText

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>
#include <vector>

namespace forms {

std::unique_ptr<Backend> CreateNativeBackend() { return std::make_unique<win32::Win32Backend>(); }

namespace win32 {

namespace {

constexpr const char* kWindowClass = "FormsWindow";
constexpr UINT_PTR kTimerId = 1;
// The icon that the resource script gives the program, for windows without one.
constexpr WORD kProgramIconId = 1;
constexpr int kIconSize = 32;
constexpr Color kRgbMask = 0x00FFFFFF;
constexpr UINT kTextFormat = DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;
constexpr UINT kMessageBoxStyle = MB_ICONERROR | MB_OK | MB_SETFOREGROUND;
constexpr int kBaseDpi = 96;
constexpr UINT kMonitorEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// What a window procedure needs to find its way back to the backend.
struct WindowLink {
    Win32Backend* backend;
    WindowId id;
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    const auto* link = reinterpret_cast<const WindowLink*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (link == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    return link->backend->HandleMessage(link->id, hwnd, message, wparam, lparam);
}

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

void RegisterWindowClass() {
    WNDCLASSEXA window_class{};
    if (GetClassInfoExA(Instance(), kWindowClass, &window_class)) return;
    window_class.cbSize = sizeof window_class;
    // No CS_DBLCLKS: a double-click arrives as two presses.
    window_class.style = 0;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = Instance();
    window_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    window_class.lpszClassName = kWindowClass;
    RegisterClassExA(&window_class);
}

COLORREF ToColorRef(Color color) { return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }

HICON MakeIcon(const Bitmap& picture) {
    if (picture.Empty()) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.Width();
    info.bmiHeader.biHeight = -picture.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (color == nullptr) return nullptr;
    // An opaque alpha channel, so that the all-clear mask shows every pixel.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (const Color pixel : picture.Pixels()) *out++ = (pixel & kRgbMask) | 0xFF000000u;
    const std::size_t mask_stride = static_cast<std::size_t>((picture.Width() + 15) / 16 * 2);
    const std::vector<std::uint8_t> mask_bits(mask_stride * static_cast<std::size_t>(picture.Height()), 0);
    HBITMAP mask = CreateBitmap(picture.Width(), picture.Height(), 1, 1, mask_bits.data());
    ICONINFO icon_info{};
    icon_info.fIcon = TRUE;
    icon_info.hbmMask = mask;
    icon_info.hbmColor = color;
    HICON icon = mask != nullptr ? CreateIconIndirect(&icon_info) : nullptr;
    if (mask != nullptr) DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

// The whole scale factor for a DPI: the nearest whole number to DPI / 96
// (halves up), from 1 to kMaxScale.
int ScaleOfDpi(UINT dpi) { return std::clamp((static_cast<int>(dpi) + kBaseDpi / 2) / kBaseDpi, 1, kMaxScale); }

// The DPI that a window has, or that a new one would have where there is
// none yet. GetDpiForWindow came with Windows 10 and GetDpiForMonitor with
// 8.1, so each is looked up the first time it is needed; Windows 7 and 8
// have only the system's one DPI.
UINT DpiOf(HWND hwnd) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, UINT, UINT*, UINT*);
    static const auto get_dpi_for_window =
        std::bit_cast<GetDpiForWindowFunction>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow"));
    if (hwnd != nullptr && get_dpi_for_window != nullptr) {
        if (const UINT dpi = get_dpi_for_window(hwnd); dpi != 0) return dpi;
    }
    if (hwnd != nullptr && get_dpi_for_window == nullptr) {
        static const HMODULE shcore = LoadLibraryA("shcore.dll");
        static const auto get_dpi_for_monitor = std::bit_cast<GetDpiForMonitorFunction>(
            shcore != nullptr ? GetProcAddress(shcore, "GetDpiForMonitor") : nullptr);
        UINT dpi_x = 0, dpi_y = 0;
        if (get_dpi_for_monitor != nullptr &&
            SUCCEEDED(get_dpi_for_monitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), kMonitorEffectiveDpi,
                                          &dpi_x, &dpi_y)) &&
            dpi_x != 0)
            return dpi_x;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : kBaseDpi;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

Rect WorkArea() {
    RECT area{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

}  // namespace

// A 32-bit top-down DIB section selected into a memory DC: 0x00RRGGBB pixels
// in the same layout as a framebuffer.
struct Win32Backend::Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;

    Surface(int wanted_width, int wanted_height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = std::max(wanted_width, 1);
        info.bmiHeader.biHeight = -std::max(wanted_height, 1);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* pixels = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (dc == nullptr || bitmap == nullptr) return;
        old_bitmap = SelectObject(dc, bitmap);
        bits = static_cast<std::uint32_t*>(pixels);
        width = std::max(wanted_width, 1);
        height = std::max(wanted_height, 1);
        std::fill(bits, bits + static_cast<std::size_t>(width) * height, 0u);
    }
    ~Surface() {
        if (old_bitmap != nullptr) SelectObject(dc, old_bitmap);
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (dc != nullptr) DeleteDC(dc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool Valid() const { return bits != nullptr; }

    // Copies `area` (framebuffer coordinates) of `pixels` to this surface at
    // `to_x`, `to_y`, or back again.
    void CopyFrom(const Framebuffer& pixels, const Rect& area, int to_x, int to_y) {
        for (int y = 0; y < area.height; ++y) {
            std::uint32_t* row = bits + static_cast<std::size_t>(to_y + y) * width + to_x;
            for (int x = 0; x < area.width; ++x) row[x] = pixels.At(area.x + x, area.y + y) & kRgbMask;
        }
    }
    void CopyTo(Framebuffer& pixels, const Rect& area, int from_x, int from_y) const {
        for (int y = 0; y < area.height; ++y) {
            const std::uint32_t* row = bits + static_cast<std::size_t>(from_y + y) * width + from_x;
            for (int x = 0; x < area.width; ++x) pixels.At(area.x + x, area.y + y) = row[x] & kRgbMask;
        }
    }
};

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
};

struct Win32Backend::FontCache {
    std::map<std::pair<std::string, int>, HFONT> fonts;

    ~FontCache() {
        for (const auto& entry : fonts) DeleteObject(entry.second);
    }
    HFONT Get(const Font& font) {
        const auto key = std::make_pair(font.Name, font.Height);
        if (const auto found = fonts.find(key); found != fonts.end()) return found->second;
        // A negative height asks for the character height, without the
        // internal leading, as the form's font is specified.
        HFONT created =
            CreateFontA(-font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
        fonts.emplace(key, created);
        return created;
    }
};

Win32Backend::Win32Backend()
    : timer_window_(std::make_unique<NativeWindow>()),
      fonts_(std::make_unique<FontCache>()),
      accessibility_(std::make_unique<AccessibilityBridge>([this] { ArmTimer(); })) {
    RegisterWindowClass();
    timer_window_->link = {this, kNoWindow};
    timer_window_->hwnd =
        CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), &timer_window_->link);
}

Win32Backend::~Win32Backend() {
    for (auto& entry : windows_) {
        NativeWindow& window = *entry.second;
        SetWindowLongPtrA(window.hwnd, GWLP_USERDATA, 0);
        DestroyWindow(window.hwnd);
        if (window.owns_icon) DestroyIcon(window.icon);
        if (window.scaled_icon != nullptr) DestroyIcon(window.scaled_icon);
    }
    if (timer_window_->hwnd != nullptr) {
        KillTimer(timer_window_->hwnd, kTimerId);
        SetWindowLongPtrA(timer_window_->hwnd, GWLP_USERDATA, 0);
        DestroyWindow(timer_window_->hwnd);
    }
}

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
    if (!window_spec.borderless) style |= WS_CAPTION;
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
        if (window->scale > 1) window->scaled_icon = MakeIcon(window_spec.icon->AtScale(window->scale));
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
    if (changed && Sink() != nullptr) Sink()->OnScaleChange(native.link.id);
}

// The window size for a DPI, for the system to suggest with WM_DPICHANGED:
// the client area at that DPI's whole factor, in the frame the window has.
bool Win32Backend::SizeForDpi(const NativeWindow& native, UINT dpi, std::intptr_t size_pointer) const {
    SIZE& size = *reinterpret_cast<SIZE*>(size_pointer);
    RECT window_rect{}, client_rect{};
    if (!GetWindowRect(native.hwnd, &window_rect) || !GetClientRect(native.hwnd, &client_rect)) return false;
    const int scale = ScaleOfDpi(dpi);
    size.cx = native.width * scale + (window_rect.right - window_rect.left) - client_rect.right;
    size.cy = native.height * scale + (window_rect.bottom - window_rect.top) - client_rect.bottom;
    return true;
}

void Win32Backend::ShowWindow(WindowId window) {
    if (NativeWindow* native = Find(window))
        ::ShowWindow(native->hwnd, native->takes_keyboard ? SW_SHOW : SW_SHOWNOACTIVATE);
}

void Win32Backend::CloseWindow(WindowId window) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    accessibility_->SetAccessible(window, nullptr, nullptr, {});
    NativeWindow& native = *found->second;
    if (GetCapture() == native.hwnd) ReleaseCapture();
    SetWindowLongPtrA(native.hwnd, GWLP_USERDATA, 0);
    DestroyWindow(native.hwnd);
    if (native.owns_icon) DestroyIcon(native.icon);
    if (native.scaled_icon != nullptr) DestroyIcon(native.scaled_icon);
    windows_.erase(found);
}

void Win32Backend::Present(WindowId window, const Framebuffer& pixels, const Rect& area) {
    NativeWindow* native = Find(window);
    if (native == nullptr || !native->surface->Valid()) return;
    Surface& surface = *native->surface;
    const Rect copied =
        area.Intersect({0, 0, pixels.width, pixels.height}).Intersect({0, 0, surface.width, surface.height});
    if (copied.Empty()) return;
    GdiFlush();
    surface.CopyFrom(pixels, copied, copied.x, copied.y);
    const RECT dirty{copied.x, copied.y, copied.Right(), copied.Bottom()};
    InvalidateRect(native->hwnd, &dirty, FALSE);
}

void Win32Backend::ArmTimer() {
    const HWND hwnd = timer_window_->hwnd;
    if (hwnd == nullptr) return;
    const std::optional<std::int64_t> next = NextDeadline();
    // Left alone while the deadline stands, or a stream of input would keep
    // pushing a timer at its minimum delay ahead of it.
    if (next == armed_deadline_) return;
    armed_deadline_ = next;
    if (!next) {
        KillTimer(hwnd, kTimerId);
        return;
    }
    const std::int64_t delay = std::clamp<std::int64_t>(*next - NowMs(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    SetTimer(hwnd, kTimerId, static_cast<UINT>(delay), nullptr);
}

void Win32Backend::WaitForEvents() {
    if (DeliverDeadlineIfDue()) return;
    ArmTimer();
    MSG message{};
    if (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

std::intptr_t Win32Backend::HandleMessage(WindowId window, void* hwnd, unsigned message, std::uintptr_t wparam,
                                          std::intptr_t lparam) {
    const std::intptr_t result = Dispatch(window, hwnd, message, wparam, lparam);
    ArmTimer();
    return result;
}

std::intptr_t Win32Backend::Dispatch(WindowId window, void* hwnd_pointer, unsigned message, std::uintptr_t wparam,
                                     std::intptr_t lparam) {
    const HWND hwnd = static_cast<HWND>(hwnd_pointer);
    if (window == kNoWindow) {
        if (message == WM_TIMER && wparam == kTimerId) {
            // The native timer repeats; it is armed afresh on the way out.
            armed_deadline_.reset();
            DeliverDeadlineIfDue();
            return 0;
        }
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }

    EventSink* const sink = Sink();
    NativeWindow* const native_window = Find(window);
    const auto pointer = [&](PointerKind kind, MouseButton button) {
        if (sink == nullptr || native_window == nullptr) return;
        PointerInput input;
        input.window = window;
        input.kind = kind;
        input.button = button;
        input.x = PixelToUnit(GET_X_LPARAM(lparam), native_window->scale);
        input.y = PixelToUnit(GET_Y_LPARAM(lparam), native_window->scale);
        sink->OnPointer(input);
    };

    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(hwnd, &paint);
            if (const NativeWindow* native = Find(window); native != nullptr && native->surface->Valid()) {
                const RECT& r = paint.rcPaint;
                BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, native->surface->dc, r.left, r.top,
                       SRCCOPY);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEACTIVATE:
            if (const NativeWindow* native = Find(window); native != nullptr && !native->takes_keyboard)
                return MA_NOACTIVATE;
            return DefWindowProcA(hwnd, message, wparam, lparam);
        case WM_LBUTTONDOWN:
            SetCapture(hwnd);
            pointer(PointerKind::Press, MouseButton::mbLeft);
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) ReleaseCapture();
            pointer(PointerKind::Release, MouseButton::mbLeft);
            return 0;
        case WM_RBUTTONDOWN:
            pointer(PointerKind::Press, MouseButton::mbRight);
            return 0;
        case WM_RBUTTONUP:
            pointer(PointerKind::Release, MouseButton::mbRight);
            return 0;
        case WM_MBUTTONDOWN:
            pointer(PointerKind::Press, MouseButton::mbMiddle);
            return 0;
        case WM_MBUTTONUP:
            pointer(PointerKind::Release, MouseButton::mbMiddle);
            return 0;
        case WM_MOUSEMOVE:
            pointer(PointerKind::Move, MouseButton::mbLeft);
            return 0;
        case WM_KEYDOWN:
            if (sink != nullptr) {
                const Key key = wparam == VK_RETURN   ? Key::Enter
                                : wparam == VK_SPACE  ? Key::Space
                                : wparam == VK_ESCAPE ? Key::Escape
                                                      : Key::Other;
                sink->OnKey(window, key);
            }
            return 0;
        case WM_CLOSE:
            if (sink != nullptr) sink->OnCloseRequest(window);
            return 0;
        case WM_GETDPISCALEDSIZE:
            if (native_window == nullptr) return FALSE;
            return SizeForDpi(*native_window, static_cast<UINT>(wparam), lparam) ? TRUE : FALSE;
        case WM_DPICHANGED:
            if (native_window != nullptr) ChangeDpi(*native_window, LOWORD(wparam), lparam);
            return 0;
        case WM_GETOBJECT:
            if (const auto answer = accessibility_->AnswerGetObject(window, wparam, lparam)) return *answer;
            return DefWindowProcA(hwnd, message, wparam, lparam);
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

std::int64_t Win32Backend::NowMs() { return static_cast<std::int64_t>(GetTickCount64()); }

int Win32Backend::TimeOfDayMSec() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wMilliseconds;
}

void Win32Backend::DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text,
                            const Font& font, Alignment alignment) {
    const Rect area = clip.Intersect({0, 0, target.width, target.height});
    if (area.Empty() || text.empty()) return;
    if (!text_surface_ || text_surface_->width < area.width || text_surface_->height < area.height) {
        const int width = std::max(area.width, text_surface_ ? text_surface_->width : 0);
        const int height = std::max(area.height, text_surface_ ? text_surface_->height : 0);
        text_surface_ = std::make_unique<Surface>(width, height);
    }
    Surface& surface = *text_surface_;
    if (!surface.Valid()) return;

    // GDI draws over a copy of what is there, so the background shows
    // between the letters.
    GdiFlush();
    surface.CopyFrom(target, area, 0, 0);
    const HDC dc = surface.dc;
    const HRGN clip_region = CreateRectRgn(0, 0, area.width, area.height);
    SelectClipRgn(dc, clip_region);
    DeleteObject(clip_region);
    const HGDIOBJ old_font = SelectObject(dc, fonts_->Get(font));
    SetTextColor(dc, ToColorRef(font.Color));
    SetBkMode(dc, TRANSPARENT);
    RECT rect{box.x - area.x, box.y - area.y, box.Right() - area.x, box.Bottom() - area.y};
    const UINT format = kTextFormat | (alignment == Alignment::taCenter ? DT_CENTER : DT_LEFT);
    DrawTextA(dc, text.data(), static_cast<int>(text.size()), &rect, format);
    SelectObject(dc, old_font);
    SelectClipRgn(dc, nullptr);
    GdiFlush();
    surface.CopyTo(target, area, 0, 0);
}

bool Win32Backend::ShowMessageBox(WindowId owner, const std::string& caption, const std::string& text) {
    const NativeWindow* native = Find(owner);
    // The box runs its own message loop; the native timer keeps the core's
    // timers ticking in it.
    ArmTimer();
    MessageBoxA(native != nullptr ? native->hwnd : nullptr, text.c_str(), caption.c_str(), kMessageBoxStyle);
    return true;
}

void Win32Backend::SetAccessible(WindowId window, AccessibleWindow* description) {
    const NativeWindow* native = Find(window);
    accessibility_->SetAccessible(window, native != nullptr ? native->hwnd : nullptr, description,
                                  [this, window] { return ScaleOf(window); });
}

void Win32Backend::AccessibleChanged(WindowId window, int id, AccessibleChange change) {
    accessibility_->Changed(window, id, change);
}

void Win32Backend::ExitProcess(int code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace win32

}  // namespace forms
