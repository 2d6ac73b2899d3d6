#include "app/Tovrel.h"
#include "platform/forms/Application.h"
#include "platform/forms/Backend.h"
#include "platform/rtl/Locale.h"

int main() {
    rtl::InitLocale();
    forms::Application Application(forms::CreateNativeBackend());
    tovrel::RunTovrel(Application);
    // Closed other than by the close timer: the counts of this run are not saved.
    return 0;
}
