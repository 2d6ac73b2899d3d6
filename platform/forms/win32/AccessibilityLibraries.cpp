/*
 * Loads COM's run time, oleacc and uiautomationcore on demand and looks up by name the functions
 * that are then called through pointers. LoadMsaa and LoadUia both go through LoadCom first, and
 * each of the three does its work once and keeps the outcome, so a failure is not tried again. A
 * null pointer means that the function is not there: the loaders test those they cannot do
 * without, and callers test the others. The string, VARIANT and SAFEARRAY helpers rest on the
 * pointers that LoadCom fills.
 */
#include "platform/forms/win32/AccessibilityLibraries.h"

#include <bit>
#include <string>

namespace forms::win32 {

namespace {

template <typename Function>
void Find(HMODULE module, const char* name, Function& function) {
    // A library that did not load comes in as a null module and leaves the pointer null, so the
    // loaders need no test of their own after LoadLibraryA.
    function = module != nullptr ? std::bit_cast<Function>(GetProcAddress(module, name)) : nullptr;
}

// Wine's ntdll exports this name and Windows' does not; ntdll is in every process, so its handle
// is there without loading it.
bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace

AccessibilityLibraries& AccessibilityLibraries::Get() {
    static AccessibilityLibraries libraries;
    return libraries;
}

bool AccessibilityLibraries::LoadCom() {
    if (com_tried_) {
        return com_loaded_;
    }
    com_tried_ = true;
    const HMODULE ole32 = LoadLibraryA("ole32.dll");
    const HMODULE oleaut32 = LoadLibraryA("oleaut32.dll");
    HRESULT(WINAPI * co_initialize_ex)(void*, DWORD) = nullptr;
    Find(ole32, "CoInitializeEx", co_initialize_ex);
    Find(oleaut32, "SysAllocStringLen", sys_alloc_string_len_);
    Find(oleaut32, "SysFreeString", sys_free_string_);
    Find(oleaut32, "VariantClear", variant_clear_);
    Find(oleaut32, "SafeArrayCreateVector", safe_array_create_vector_);
    Find(oleaut32, "SafeArrayPutElement", safe_array_put_element_);
    if (co_initialize_ex == nullptr || sys_alloc_string_len_ == nullptr || sys_free_string_ == nullptr ||
        variant_clear_ == nullptr || safe_array_create_vector_ == nullptr || safe_array_put_element_ == nullptr) {
        return false;
    }
    // The windows' thread joins the multithreaded apartment, so that a
    // client's calls through COM reach the objects handed out on COM's own
    // threads, never on the windows' thread: a client that floods them, or
    // hangs while COM calls back into it, holds one of those threads and
    // not the timers, the save or the end. The apartment stays until the
    // process ends.
    const HRESULT initialized = co_initialize_ex(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE means that the thread already joined a single-threaded apartment: COM
    // works there too, so this counts as loaded. S_FALSE, for a repeated start, passes SUCCEEDED.
    com_loaded_ = SUCCEEDED(initialized) || initialized == RPC_E_CHANGED_MODE;
    return com_loaded_;
}

bool AccessibilityLibraries::LoadMsaa() {
    if (msaa_tried_) {
        return msaa_loaded_;
    }
    msaa_tried_ = true;
    if (!LoadCom()) {
        return false;
    }
    const HMODULE oleacc = LoadLibraryA("oleacc.dll");
    Find(oleacc, "LresultFromObject", lresult_from_object);
    Find(oleacc, "CreateStdAccessibleObject", create_std_accessible_object);
    // Only LresultFromObject decides; create_std_accessible_object may still be null after this
    // returned true.
    msaa_loaded_ = lresult_from_object != nullptr;
    return msaa_loaded_;
}

bool AccessibilityLibraries::LoadUia() {
    if (uia_tried_) {
        return uia_loaded_;
    }
    // Set before anything can fail, so that after a failed LoadCom later calls return the false
    // that uia_loaded_ began with.
    uia_tried_ = true;
    if (!LoadCom()) {
        return false;
    }
    const HMODULE core = LoadLibraryA("uiautomationcore.dll");
    Find(core, "UiaReturnRawElementProvider", return_raw_element_provider);
    Find(core, "UiaHostProviderFromHwnd", host_provider_from_hwnd);
    Find(core, "UiaRaiseAutomationEvent", raise_automation_event);
    Find(core, "UiaRaiseAutomationPropertyChangedEvent", raise_property_changed_event);
    // Wine's library names this function, but calling it ends the process.
    if (!UnderWine()) {
        Find(core, "UiaRaiseStructureChangedEvent", raise_structure_changed_event);
    }
    Find(core, "UiaRaiseNotificationEvent", raise_notification_event);
    uia_loaded_ = return_raw_element_provider != nullptr;
    return uia_loaded_;
}

BSTR AccessibilityLibraries::AnsiString(std::string_view text) const {
    if (sys_alloc_string_len_ == nullptr) {
        return nullptr;
    }
    const int length = static_cast<int>(text.size());
    // The first call only counts: "OK" gives 2, with no terminator, as the length is passed. An
    // empty text skips it, since MultiByteToWideChar takes a length of 0 for an error, and ends as
    // an empty BSTR rather than null.
    const int wide_length = length == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    if (wide_length > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), wide_length);
    }
    return sys_alloc_string_len_(wide.data(), static_cast<UINT>(wide.size()));
}

void AccessibilityLibraries::FreeString(BSTR text) const {
    if (text != nullptr && sys_free_string_ != nullptr) {
        sys_free_string_(text);
    }
}

void AccessibilityLibraries::SetString(VARIANT& variant, std::string_view text) const {
    variant.vt = VT_BSTR;
    variant.bstrVal = AnsiString(text);
    // Without a string the variant must not claim to hold one.
    if (variant.bstrVal == nullptr) {
        variant.vt = VT_EMPTY;
    }
}

void AccessibilityLibraries::ClearVariant(VARIANT& variant) const {
    if (variant_clear_ != nullptr) {
        variant_clear_(&variant);
    }
    variant.vt = VT_EMPTY;
}

SAFEARRAY* AccessibilityLibraries::IntArray(const int* values, int count) const {
    if (safe_array_create_vector_ == nullptr) {
        return nullptr;
    }
    SAFEARRAY* array = safe_array_create_vector_(VT_I4, 0, static_cast<ULONG>(count));
    if (array == nullptr) {
        return nullptr;
    }
    for (LONG index = 0; index < count; ++index) {
        int value = values[index];
        // The element is copied into the array, so the address of a local will do.
        safe_array_put_element_(array, &index, &value);
    }
    return array;
}

}  // namespace forms::win32
