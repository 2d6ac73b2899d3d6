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
    ~AtSpiDispatch();
    AtSpiDispatch(const AtSpiDispatch&) = delete;
    AtSpiDispatch& operator=(const AtSpiDispatch&) = delete;

    // Serves the objects on this connection from now on.
    bool Attach(sd_bus* bus);

    // Answers one method call to a path of ours.
    int Handle(sd_bus_message* call);

    // The actions asked for since the last call, in order.
    std::vector<AtSpiPendingAction> TakeActions();
    // Whether the node's action would do something now.
    bool CanAct(WindowId window, int id) const;
    // Answers the action's call with whether it runs, and lets go of it.
    void AnswerAction(sd_bus_message* call, bool done);

private:
    int Answer(sd_bus_message* call, const AtSpiObject& object, const AccessibleNode& node);
    AtSpiAnswer Properties(AtSpiCall& call);

    AtSpiObjects& objects_;
    sd_bus_slot* slot_ = nullptr;
    sd_bus_slot* cache_slot_ = nullptr;
    std::vector<AtSpiPendingAction> actions_;
};

}  // namespace forms::x11
