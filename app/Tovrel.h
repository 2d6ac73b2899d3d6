#pragma once

#include "platform/forms/Application.h"

namespace tovrel {

// The program's entry after the platform is set up: titles the application,
// creates the window (which arms the close timer and counts this start) and
// runs the event loop. The normal end is the close timer's, from inside the
// loop; this returns only when the window was closed some other way.
void RunTovrel(forms::Application& Application);

}  // namespace tovrel
