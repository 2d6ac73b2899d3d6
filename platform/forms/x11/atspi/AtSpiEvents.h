#pragma once

// The events that tell listeners of the objects: a window that appears or
// goes, and what a pass of the loop changed in one. Each change is worked
// out from the window's tree before and after the pass; nothing is kept
// here between two.

#include "platform/forms/AccessibleTree.h"
#include "platform/forms/x11/atspi/AtSpiObjects.h"

namespace forms::x11 {

class AtSpiEvents {
public:
    explicit AtSpiEvents(const AtSpiObjects& objects) : objects_(objects) {}

    // What makes a screen reader present a window that appeared without
    // taking the focus (a report is read when it becomes the active
    // window, as a dialog is), and what withdraws it again.
    void Announce(WindowId window);
    void Withdraw(WindowId window);
    // What one pass changed. Orca speaks no change of a text outside the
    // focus, and this window never has it: a notification whose texts
    // changed is shown anew, once for all the changes of the pass.
    void Changed(WindowId window, const AccessibleTree& before, const AccessibleTree& after);

private:
    // Sends one event of an object, with its detail, its two numbers and a
    // value that `append` writes.
    template <typename Append>
    void Emit(const AtSpiObject& object, const char* interface, const char* member, const char* detail, int detail1,
              int detail2, Append append);
    void EmitFlag(const AtSpiObject& object, const char* interface, const char* member, const char* detail,
                  int detail1);
    void EmitChild(const char* change, const AtSpiObject& parent, int index, const AtSpiObject& child);

    const AtSpiObjects& objects_;
};

}  // namespace forms::x11
