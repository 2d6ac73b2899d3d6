// The strip below the background explains whatever the pointer is over. It
// keeps its text until another control sets one.
#include "window/TForm1.h"

namespace tovrel {

void TForm1::SetHintLine(const std::string& text) { Label5->Caption = text; }

void TForm1::Image1MouseMove() { SetHintLine(""); }
void TForm1::Label1MouseMove() { SetHintLine("Today`s Date."); }
void TForm1::Label2MouseMove() { SetHintLine("Number Of Loadings."); }
void TForm1::Label4MouseMove() { SetHintLine("Number Of Days."); }
void TForm1::Image2MouseMove() { SetHintLine("Author Of The Program."); }
void TForm1::Image3MouseMove() { SetHintLine("To Reset Numbers."); }
void TForm1::Image5MouseMove() { SetHintLine("The Switch."); }
void TForm1::Image6MouseMove() { SetHintLine("The Switch."); }

}  // namespace tovrel
