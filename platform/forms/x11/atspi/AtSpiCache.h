#pragma once

// org.a11y.atspi.Cache: a client that meets the application asks for every
// object at once, with what it would otherwise ask of each one call at a
// time: its application, parent, index there, number of children,
// interfaces, name, role, description and states.

#include "platform/forms/x11/atspi/AtSpiObjects.h"

namespace forms::x11 {

// Answers a call to the cache's path.
void AnswerCache(const AtSpiObjects& objects, const DBusMessage& call);

}  // namespace forms::x11
