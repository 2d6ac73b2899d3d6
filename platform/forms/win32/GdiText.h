#pragma once

// Text drawn with GDI, in the fonts of the machine.

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/forms/Framebuffer.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/win32/Surface.h"

namespace forms::win32 {

// Text drawn with GDI into a framebuffer: the fonts made so far, and a
// surface to draw on that grows to the largest text drawn.
class GdiText {
public:
    GdiText() = default;
    ~GdiText();
    GdiText(const GdiText&) = delete;
    GdiText& operator=(const GdiText&) = delete;

    // Draws as Backend::DrawText does.
    void Draw(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
              Alignment alignment);

private:
    HFONT FontFor(const Font& font);

    std::map<std::pair<std::string, int>, HFONT> fonts_;
    std::unique_ptr<Surface> surface_;
};

}  // namespace forms::win32
