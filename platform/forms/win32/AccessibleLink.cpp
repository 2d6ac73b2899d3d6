#include "platform/forms/win32/AccessibleLink.h"

#include <utility>

namespace forms::win32 {

const AccessibleNode* AccessibleLink::View::Reachable(int id) const {
    if (id != kAccessibleWindowId && tree.IndexInParent(id) < 0) return nullptr;
    return tree.Node(id);
}

AccessibleLink::AccessibleLink(HWND hwnd, WindowId window, AccessibleWindow* description, std::function<int()> scale)
    : hwnd_(hwnd),
      window_(window),
      description_(description),
      scale_(std::move(scale)),
      thread_id_(GetWindowThreadProcessId(hwnd, nullptr)) {}

std::optional<AccessibleLink::View> AccessibleLink::ReadHere() const {
    if (description_ == nullptr) return std::nullopt;
    View view;
    view.tree = description_->Tree();
    view.scale = scale_ ? scale_() : 1;
    ClientToScreen(hwnd_, &view.origin);
    return view;
}

std::optional<AccessibleLink::View> AccessibleLink::Read() const {
    if (GetCurrentThreadId() == thread_id_) return ReadHere();
    std::optional<View> view;
    ReadRequest request{this, &view};
    DWORD_PTR result = 0;
    if (thread_window_ == nullptr ||
        SendMessageTimeoutA(thread_window_, kReadMessage, 0, reinterpret_cast<LPARAM>(&request), SMTO_NORMAL,
                            kReadTimeoutMs, &result) == 0) {
        return std::nullopt;
    }
    return view;
}

bool AccessibleLink::Act(int id) const {
    return thread_window_ != nullptr &&
           PostMessageA(thread_window_, kActMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(window_)) != 0;
}

}  // namespace forms::win32
