/*
 * Draws text into a framebuffer by way of a scratch surface: the clipped area is copied in, GDI
 * draws the text over it, and the area is copied back. The surface and the fonts are kept between
 * calls, the fonts until the destructor deletes them.
 */
#include "platform/forms/win32/GdiText.h"

namespace forms::win32 {

namespace {

constexpr UINT kTextFormat = DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;

// A COLORREF has red in its lowest byte, so 0x112233 becomes 0x332211.
COLORREF ToColorRef(Color color) { return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }

}  // namespace

GdiText::~GdiText() {
    for (const auto& entry : fonts_) {
        DeleteObject(entry.second);
    }
}

void GdiText::Draw(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
                   Alignment alignment) {
    const Rect area = clip.Intersect({0, 0, target.width, target.height});
    if (area.Empty() || text.empty()) {
        return;
    }
    if (!surface_ || surface_->width < area.width || surface_->height < area.height) {
        // Each side keeps the larger of old and new, so a 200 x 20 surface asked for 50 x 40
        // becomes 200 x 40.
        const int width = std::max(area.width, surface_ ? surface_->width : 0);
        const int height = std::max(area.height, surface_ ? surface_->height : 0);
        surface_ = std::make_unique<Surface>(width, height);
    }
    Surface& surface = *surface_;
    if (!surface.Valid()) {
        return;
    }

    // GDI draws over a copy of what is there, so the background shows
    // between the letters.
    GdiFlush();
    surface.CopyFrom(target, area, 0, 0);
    const HDC dc = surface.dc;
    const HRGN clip_region = CreateRectRgn(0, 0, area.width, area.height);
    SelectClipRgn(dc, clip_region);
    DeleteObject(clip_region);
    const HGDIOBJ old_font = SelectObject(dc, FontFor(font));
    SetTextColor(dc, ToColorRef(font.Color));
    SetBkMode(dc, TRANSPARENT);
    // The box in the surface's coordinates: a box at x 30 in an area from x 50 starts at -20, so
    // text cut on the left keeps its place.
    RECT rect{box.x - area.x, box.y - area.y, box.Right() - area.x, box.Bottom() - area.y};
    const UINT format = kTextFormat | (alignment == Alignment::taCenter ? DT_CENTER : DT_LEFT);
    DrawTextA(dc, text.data(), static_cast<int>(text.size()), &rect, format);
    // A font still selected into a DC could not be deleted later.
    SelectObject(dc, old_font);
    SelectClipRgn(dc, nullptr);
    // GDI may hold drawing calls back in a batch; they must be done before the pixels are read
    // directly.
    GdiFlush();
    surface.CopyTo(target, area, 0, 0);
}

HFONT GdiText::FontFor(const Font& font) {
    // The color is no part of the key, as Draw sets it on the DC each time.
    const auto key = std::make_pair(font.Name, font.Height);
    if (const auto found = fonts_.find(key); found != fonts_.end()) {
        return found->second;
    }
    // A negative height asks for the character height, without the
    // internal leading, as the form's font is specified.
    HFONT created =
        CreateFontA(-font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
    fonts_.emplace(key, created);
    return created;
}

}  // namespace forms::win32
