#pragma once

// The system libraries that assistive technologies are served through:
// COM's run time, MSAA (oleacc) and UI Automation (uiautomationcore). None
// is linked into the program; each is loaded the first time a client asks,
// so that a run without one loads nothing of them.

#include <string_view>

#include "platform/forms/win32/UiaInterfaces.h"

namespace forms::win32 {

class AccessibilityLibraries {
public:
    // The process's one set; loading and the first call happen on the
    // thread of the windows.
    static AccessibilityLibraries& Get();

    // Each loads what it needs (COM's run time first, with the calling
    // thread in the multithreaded apartment) and tells whether it is there.
    bool LoadMsaa();
    bool LoadUia();
    bool UiaLoaded() const { return uia_loaded_; }
    bool MsaaLoaded() const { return msaa_loaded_; }

    // A BSTR of a text in the system's code page; null for none.
    BSTR AnsiString(std::string_view text) const;
    void FreeString(BSTR text) const;
    // A VARIANT that owns a BSTR of the text.
    void SetString(VARIANT& variant, std::string_view text) const;
    void ClearVariant(VARIANT& variant) const;
    // A SAFEARRAY of VT_I4 with the values.
    SAFEARRAY* IntArray(const int* values, int count) const;

    // oleacc.dll.
    decltype(&::LresultFromObject) lresult_from_object = nullptr;
    decltype(&::CreateStdAccessibleObject) create_std_accessible_object = nullptr;

    // uiautomationcore.dll; the last is missing where the system is
    // older than they are.
    LRESULT(WINAPI* return_raw_element_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* host_provider_from_hwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raise_automation_event)(IRawElementProviderSimple*, EVENTID) = nullptr;
    HRESULT(WINAPI* raise_property_changed_event)(IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
    HRESULT(WINAPI* raise_structure_changed_event)
    (IRawElementProviderSimple*, StructureChangeType, int*, int) = nullptr;
    HRESULT(WINAPI* raise_notification_event)
    (IRawElementProviderSimple*, NotificationKind, NotificationProcessing, BSTR, BSTR) = nullptr;

private:
    AccessibilityLibraries() = default;
    bool LoadCom();

    bool com_tried_ = false;
    bool com_loaded_ = false;
    bool msaa_tried_ = false;
    bool msaa_loaded_ = false;
    bool uia_tried_ = false;
    bool uia_loaded_ = false;

    BSTR(WINAPI* sys_alloc_string_len_)(const OLECHAR*, UINT) = nullptr;
    void(WINAPI* sys_free_string_)(BSTR) = nullptr;
    HRESULT(WINAPI* variant_clear_)(VARIANTARG*) = nullptr;
    SAFEARRAY*(WINAPI* safe_array_create_vector_)(VARTYPE, LONG, ULONG) = nullptr;
    HRESULT(WINAPI* safe_array_put_element_)(SAFEARRAY*, LONG*, void*) = nullptr;
};

}  // namespace forms::win32
