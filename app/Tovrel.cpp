/*
 * Prepares the application, then stores its window in Form1 before the event loop runs.
 */
#include "app/Tovrel.h"

#include "window/TForm1.h"

namespace tovrel {

void RunTovrel(forms::Application& Application) {
    Application.Initialize();
    Application.Title = "Tovrel";
    Form1 = Application.CreateForm<TForm1>();
    Application.Run();
}

}  // namespace tovrel
