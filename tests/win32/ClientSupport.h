#pragma once

// What the Wine tests' accessibility clients share: finding the window, its
// MSAA client object, a child's VARIANT, and UI Automation's names for what
// mingw-w64 does not declare.

#include <ole2.h>
#include <oleacc.h>
#include <uiautomationcore.h>
#include <windows.h>

namespace client {

inline constexpr GUID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// UI Automation's flat client functions take nodes, and properties by id,
// as Microsoft documents them.
DECLARE_HANDLE(UiaNode);
inline constexpr PROPERTYID kNameProperty = 30005;
inline constexpr PROPERTYID kBoundingRectangleProperty = 30001;

// The shown window titled Tovrel, looked for every `poll_ms` up to `polls`
// times; null when it does not come.
inline HWND FindTovrel(int poll_ms, int polls) {
    for (int poll = 0; poll < polls; ++poll) {
        if (const HWND hwnd = FindWindowA("FormsWindow", "Tovrel"); hwnd != nullptr && IsWindowVisible(hwnd)) {
            return hwnd;
        }
        Sleep(static_cast<DWORD>(poll_ms));
    }
    return nullptr;
}

inline VARIANT Child(LONG id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// The window's MSAA client object, or null.
inline IAccessible* ClientObject(HWND hwnd) {
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), kIidAccessible,
                                          reinterpret_cast<void**>(&accessible)))) {
        return nullptr;
    }
    return accessible;
}

}  // namespace client
