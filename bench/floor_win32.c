/* The Windows floor: a bare Win32 popup window of 121 x 121 pixels in the
 * middle of the screen, black, drawing nothing of its own, that ends after
 * two seconds by a window timer, as Tovrel does.
 *
 * x86_64-w64-mingw32-gcc -O2 -mwindows -o floor_win32.exe floor_win32.c */
#include <windows.h>

enum { kSize = 121, kLifeMs = 2000, kTimerId = 1 };

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wparam, lparam);
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
    (void)previous;
    (void)command_line;
    (void)show;
    WNDCLASSA window_class = {0};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    window_class.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    window_class.lpszClassName = "Floor";
    if (!RegisterClassA(&window_class)) {
        return 1;
    }
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kSize) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kSize) / 2;
    HWND window = CreateWindowExA(0, "Floor", "Floor", WS_POPUP, x, y, kSize, kSize, NULL, NULL, instance, NULL);
    if (!window) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetTimer(window, kTimerId, kLifeMs, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
