#pragma once

// One element of a described window for UI Automation: the window itself
// (kAccessibleWindowId), the fragment root with the Window pattern, or one
// of its controls: a text with its value, the switch with the Toggle pattern,
// a button with the Invoke pattern. Elements are made afresh whenever a
// client navigates; they are told apart by the window and the node's id.

#include <atomic>
#include <memory>

#include "platform/forms/win32/AccessibleLink.h"

namespace forms::win32 {

class UiaProvider final : public IRawElementProviderSimple,
                          public IRawElementProviderFragment,
                          public IRawElementProviderFragmentRoot,
                          public IInvokeProvider,
                          public IToggleProvider,
                          public IValueProvider,
                          public IWindowProvider {
public:
    // Starts with one reference, the caller's.
    UiaProvider(std::shared_ptr<const AccessibleLink> link, int id);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** provider) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override;

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** found) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override;

    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                       IRawElementProviderFragment** found) override;
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** focus) override;

    // IInvokeProvider and IToggleProvider: the node's action, as a click.
    HRESULT STDMETHODCALLTYPE Invoke() override;
    HRESULT STDMETHODCALLTYPE Toggle() override;
    HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* state) override;

    // IValueProvider: the value of a text, which a client cannot change.
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) override;

    // IWindowProvider
    HRESULT STDMETHODCALLTYPE SetVisualState(WindowVisualState state) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE WaitForInputIdle(int milliseconds, BOOL* idle) override;
    HRESULT STDMETHODCALLTYPE get_CanMaximize(BOOL* can) override;
    HRESULT STDMETHODCALLTYPE get_CanMinimize(BOOL* can) override;
    HRESULT STDMETHODCALLTYPE get_IsModal(BOOL* modal) override;
    HRESULT STDMETHODCALLTYPE get_WindowVisualState(WindowVisualState* state) override;
    HRESULT STDMETHODCALLTYPE get_WindowInteractionState(WindowInteractionState* state) override;
    HRESULT STDMETHODCALLTYPE get_IsTopmost(BOOL* topmost) override;

private:
    ~UiaProvider() = default;
    // Reads the description and finds this element's node in it, or gives
    // the error to return.
    HRESULT Read(std::optional<AccessibleLink::View>& view, const AccessibleNode*& node) const;
    // Runs the node's action if it has one.
    HRESULT Act() const;
    // A new element of the same window, as a fragment; null for id 0 of a
    // node that is not there.
    IRawElementProviderFragment* Element(int id) const;

    std::atomic<ULONG> references_{1};
    std::shared_ptr<const AccessibleLink> link_;
    int id_;
};

}  // namespace forms::win32
