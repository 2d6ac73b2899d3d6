/*
 * Supplies neutral defaults for the optional backend calls, and passes a due deadline on to the
 * sink, which is asked afresh each time.
 */
#include "platform/forms/Backend.h"

namespace forms {

int Backend::ScaleOf(WindowId) const { return 1; }

bool Backend::ShowSystemReport(WindowId, const std::string&, const std::string&) { return false; }

void Backend::SetAccessible(WindowId, AccessibleWindow*) {}

void Backend::AccessibleChanged(WindowId, const AccessibleTree&, const AccessibleTree&) {}

std::optional<std::int64_t> Backend::NextDeadline() const {
    if (sink_ == nullptr) {
        return std::nullopt;
    }
    return sink_->NextDeadline();
}

bool Backend::DeliverDeadlineIfDue() {
    const std::optional<std::int64_t> deadline = NextDeadline();
    // A deadline equal to the current time is due. Without a sink there is no deadline, so sink_
    // is not null below.
    if (!deadline || *deadline > NowMs()) {
        return false;
    }
    sink_->OnDeadline();
    return true;
}

}  // namespace forms
