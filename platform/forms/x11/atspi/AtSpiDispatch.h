#pragma once

// Serves the objects on the bus: every method call to one of them comes
// here and goes to the interface that answers it, or gets the error that
// D-Bus has for what is wrong with it.

#include <vector>

#include "platform/forms/x11/atspi/AtSpiInterface.h"
#include "platform/forms/x11/atspi/AtSpiObjects.h"

namespace forms::x11 {

class AtSpiDispatch {
public:
    explicit AtSpiDispatch(AtSpiObjects& objects) : objects_(objects) {}

    // Answers one method call to a path of ours.
    void Handle(const DBusMessage& call);

    // The actions asked for since the last call, in order.
    std::vector<AtSpiPendingAction> TakeActions();
    // Whether the node's action would do something now.
    bool CanAct(WindowId window, int id) const;
    // Answers the action's call with whether it runs.
    void AnswerAction(const DBusReplyTo& call, bool done);

private:
    AtSpiAnswer Properties(AtSpiCall& call);

    AtSpiObjects& objects_;
    std::vector<AtSpiPendingAction> actions_;
};

}  // namespace forms::x11
