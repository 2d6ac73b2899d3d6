#include "platform/forms/win32/Dpi.h"

#include <algorithm>
#include <bit>

#include "platform/forms/Graphics.h"

namespace forms::win32 {

namespace {

constexpr int kBaseDpi = 96;
constexpr UINT kMonitorEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

}  // namespace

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
        if (const UINT dpi = get_dpi_for_window(hwnd); dpi != 0) {
            return dpi;
        }
    }
    if (hwnd != nullptr && get_dpi_for_window == nullptr) {
        static const HMODULE shcore = LoadLibraryA("shcore.dll");
        static const auto get_dpi_for_monitor = std::bit_cast<GetDpiForMonitorFunction>(
            shcore != nullptr ? GetProcAddress(shcore, "GetDpiForMonitor") : nullptr);
        UINT dpi_x = 0, dpi_y = 0;
        if (get_dpi_for_monitor != nullptr &&
            SUCCEEDED(get_dpi_for_monitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), kMonitorEffectiveDpi,
                                          &dpi_x, &dpi_y)) &&
            dpi_x != 0) {
            return dpi_x;
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : kBaseDpi;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

}  // namespace forms::win32
