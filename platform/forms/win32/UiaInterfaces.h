/*
 * Gives the binary contract that the provider and UI Automation share: the layouts of the COM
 * interfaces, their identifiers, and the numbers that cross between them as plain integers. A
 * client's request arrives with a GUID for QueryInterface, or with a pattern or property id, and
 * the provider compares it with the constants here and answers through one of the pattern
 * interfaces. The system fixes both the values and the order of the virtual methods. The compiler
 * cannot catch a wrong one: the call would reach another method or match nothing.
 */
#pragma once

// What the UI Automation provider needs beyond mingw-w64's headers, which
// stop at the fragment interfaces: the pattern interfaces the window and its
// controls offer, their enumerations, and the identifiers of the control
// types, properties, patterns and events, all as Microsoft documents them.
// Every interface identifier is spelled out here, so that nothing of the
// accessibility libraries is linked into the program. (mingw-w64's
// uiautomationcoreapi.h names a parameter `new` and cannot be included in
// C++; the functions' types are in AccessibilityLibraries.h.)

#include <ole2.h>
#include <oleacc.h>
#include <uiautomationcore.h>
#include <windows.h>

namespace forms::win32 {

// COM compares all 128 bits of an identifier, so one changed digit would make QueryInterface
// answer E_NOINTERFACE to a genuine request. Being inline, each constant may be included in
// several source files and still be one object.
inline constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidEnumVariant = {0x00020404, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID kIidRawElementProviderSimple = {
    0xd6dd68d1, 0x86fd, 0x4332, {0x86, 0x66, 0x9a, 0xbe, 0xde, 0xa2, 0xd2, 0x4c}};
inline constexpr GUID kIidRawElementProviderFragment = {
    0xf7063da8, 0x8359, 0x439c, {0x92, 0x97, 0xbb, 0xc5, 0x29, 0x9a, 0x7d, 0x87}};
// UiaProvider answers to this identifier, and to that of the Window pattern, only for the window's
// own element.
inline constexpr GUID kIidRawElementProviderFragmentRoot = {
    0x620ce2a5, 0xab8f, 0x40a9, {0x86, 0xcb, 0xde, 0x3c, 0x75, 0x59, 0x9b, 0x58}};
inline constexpr GUID kIidInvokeProvider = {
    0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
inline constexpr GUID kIidToggleProvider = {
    0x56d00bd0, 0xc4f4, 0x433c, {0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92}};
inline constexpr GUID kIidValueProvider = {
    0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
inline constexpr GUID kIidWindowProvider = {
    0x987df77b, 0xdb06, 0x4d77, {0x8f, 0x8a, 0x86, 0xa9, 0xc3, 0xbb, 0x90, 0xb9}};

// The enumerations cross the interface as 32-bit integers, so their numbers matter and not their
// names. GetPropertyValue puts a ToggleState into a VT_I4 variant, where On has to read as 1.
enum ToggleState { ToggleState_Off = 0, ToggleState_On = 1, ToggleState_Indeterminate = 2 };
enum WindowVisualState {
    WindowVisualState_Normal = 0,
    WindowVisualState_Maximized = 1,
    WindowVisualState_Minimized = 2
};
enum WindowInteractionState {
    WindowInteractionState_Running = 0,
    WindowInteractionState_Closing = 1,
    WindowInteractionState_ReadyForUserInteraction = 2,
    WindowInteractionState_BlockedByModalWindow = 3,
    WindowInteractionState_NotResponding = 4,
};
enum NotificationKind {
    NotificationKind_ItemAdded = 0,
    NotificationKind_ItemRemoved = 1,
    NotificationKind_ActionCompleted = 2,
    NotificationKind_ActionAborted = 3,
    NotificationKind_Other = 4,
};
enum NotificationProcessing {
    NotificationProcessing_ImportantAll = 0,
    NotificationProcessing_ImportantMostRecent = 1,
    NotificationProcessing_All = 2,
    NotificationProcessing_MostRecent = 3,
    NotificationProcessing_CurrentThenMostRecent = 4,
};
enum LiveSetting { LiveSetting_Off = 0, LiveSetting_Polite = 1, LiveSetting_Assertive = 2 };
enum StructureChangeType { StructureChangeType_ChildAdded = 0, StructureChangeType_ChildRemoved = 1 };

// Each pattern interface derives from IUnknown alone, so its own methods start after
// QueryInterface, AddRef and Release. Counted from 0, Invoke is slot 3 of the virtual table.
struct IInvokeProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

struct IToggleProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* state) = 0;
};

// The slots follow the order of declaration: SetValue 3, get_Value 4, get_IsReadOnly 5. Swapping
// two lines would still compile, but send a client's call to the wrong method.
struct IValueProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) = 0;
};

// The methods fill slots 3 to 11. One that the window has no use for still needs its place, or
// those after it would move up a slot.
struct IWindowProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetVisualState(WindowVisualState state) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // BOOL is a 32-bit integer, not the C++ bool, so an implementation writes TRUE or FALSE
    // through the pointer.
    virtual HRESULT STDMETHODCALLTYPE WaitForInputIdle(int milliseconds, BOOL* idle) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanMaximize(BOOL* can) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanMinimize(BOOL* can) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsModal(BOOL* modal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowVisualState(WindowVisualState* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowInteractionState(WindowInteractionState* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsTopmost(BOOL* topmost) = 0;
};

namespace uia {

// Control types.
inline constexpr CONTROLTYPEID kButtonControlType = 50000;
inline constexpr CONTROLTYPEID kStatusBarControlType = 50017;
inline constexpr CONTROLTYPEID kTextControlType = 50020;
inline constexpr CONTROLTYPEID kWindowControlType = 50032;

// Patterns.
inline constexpr PATTERNID kInvokePattern = 10000;
inline constexpr PATTERNID kValuePattern = 10002;
inline constexpr PATTERNID kWindowPattern = 10009;
inline constexpr PATTERNID kTogglePattern = 10015;

// Properties.
inline constexpr PROPERTYID kBoundingRectangleProperty = 30001;
// GetPropertyValue uses these ids as case labels, so they have to be compile-time constants, and
// two equal ones in its switch would not compile.
inline constexpr PROPERTYID kControlTypeProperty = 30003;
inline constexpr PROPERTYID kNameProperty = 30005;
inline constexpr PROPERTYID kHasKeyboardFocusProperty = 30008;
inline constexpr PROPERTYID kIsKeyboardFocusableProperty = 30009;
inline constexpr PROPERTYID kIsEnabledProperty = 30010;
inline constexpr PROPERTYID kAutomationIdProperty = 30011;
inline constexpr PROPERTYID kIsControlElementProperty = 30016;
inline constexpr PROPERTYID kIsContentElementProperty = 30017;
inline constexpr PROPERTYID kIsOffscreenProperty = 30022;
// GetPropertyValue has no case for the availability properties and leaves the variant empty for
// them; what an element offers is decided in GetPatternProvider.
inline constexpr PROPERTYID kIsInvokePatternAvailableProperty = 30031;
inline constexpr PROPERTYID kIsTogglePatternAvailableProperty = 30041;
inline constexpr PROPERTYID kIsValuePatternAvailableProperty = 30043;
inline constexpr PROPERTYID kIsWindowPatternAvailableProperty = 30044;
inline constexpr PROPERTYID kValueValueProperty = 30045;
inline constexpr PROPERTYID kValueIsReadOnlyProperty = 30046;
inline constexpr PROPERTYID kToggleToggleStateProperty = 30086;
inline constexpr PROPERTYID kLiveSettingProperty = 30135;

// Events.
inline constexpr EVENTID kSystemAlertEvent = 20023;
inline constexpr EVENTID kLiveRegionChangedEvent = 20024;

// The first part of a runtime id that the provider appends to its host's.
inline constexpr int kAppendRuntimeId = 3;
// WM_GETOBJECT's object id when UI Automation asks.
inline constexpr LONG kRootObjectId = -25;

// These literals are unsigned and too large for a signed 32-bit HRESULT, hence the casts. With the
// top bit set the results are negative, which is what FAILED tests.
inline constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT kElementNotEnabled = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);

}  // namespace uia

}  // namespace forms::win32
