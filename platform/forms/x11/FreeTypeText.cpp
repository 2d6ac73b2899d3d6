#include "platform/forms/x11/FreeTypeText.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

namespace forms::x11 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr int kMinPixelHeight = 1;
constexpr int kGrayInkThreshold = 128;  // for embedded grey bitmaps a face may bring
constexpr int kFixed26Dot6One = 64;

// Reading the system's fontconfig rules costs most of the program's start-up
// (dozens of XML files), and the program asks for a single fixed family. So
// fonts are looked up in the usual folders through their caches, with the
// one alias that matters; the system's rules are read only when this finds no
// font at all.
constexpr char kFontConfig[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="same">
    <family>MS Sans Serif</family>
    <prefer>
      <family>Microsoft Sans Serif</family>
      <family>DejaVu Sans</family>
      <family>Liberation Sans</family>
      <family>Noto Sans</family>
    </prefer>
  </alias>
</fontconfig>
)";

// Our configuration, or null when it finds no font.
FcConfig* CreateFontConfig() {
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return nullptr;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfig), FcFalse) == FcTrue &&
        FcConfigBuildFonts(config) == FcTrue) {
        const FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
        if (fonts != nullptr && fonts->nfont > 0) return config;
    }
    FcConfigDestroy(config);
    return nullptr;
}

int Round26Dot6(long value) { return static_cast<int>((value + kFixed26Dot6One / 2) / kFixed26Dot6One); }

// Picks the fixed size nearest to `height` in a face that has no outlines.
bool SelectNearestStrike(FT_Face face, int height) {
    if (face->num_fixed_sizes <= 0) return false;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (std::abs(face->available_sizes[i].height - height) < std::abs(face->available_sizes[best].height - height))
            best = i;
    }
    return FT_Select_Size(face, best) == 0;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
            } else {
                code = (code << 6) | (next & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past Unicode are not text.
        if (valid && (code < minimum || code > kMaxCodePoint || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (valid) {
            out.push_back(code);
            i += length;
        } else {
            out.push_back(kReplacement);
            ++i;
        }
    }
    return out;
}

FreeTypeText::FreeTypeText() = default;

FreeTypeText::~FreeTypeText() {
    for (auto& [key, face] : faces_) {
        if (face) FT_Done_Face(face->face);
    }
    if (library_) FT_Done_FreeType(library_);
    if (font_config_) FcConfigDestroy(font_config_);
    // Nothing else in the program uses fontconfig, so its caches can go too.
    if (library_tried_) FcFini();
}

bool FreeTypeText::EnsureLibrary() {
    // Fontconfig and FreeType start on the first text drawn, not with the
    // program, so that a window without text opens without their cost.
    if (!library_tried_) {
        library_tried_ = true;
        font_config_ = CreateFontConfig();
        if (font_config_ == nullptr && FcInit() != FcTrue) return false;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0) library_ = library;
    }
    return library_ != nullptr;
}

FreeTypeText::Face* FreeTypeText::FaceFor(const std::string& name, int height) {
    const auto key = std::make_pair(name, height);
    if (const auto found = faces_.find(key); found != faces_.end()) return found->second.get();
    auto& slot = faces_[key];
    if (!EnsureLibrary()) return nullptr;

    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, static_cast<double>(height));
    FcConfigSubstitute(font_config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(font_config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;

    FcChar8* file = nullptr;
    int index = 0;
    FT_Face ft_face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &ft_face) != 0) ft_face = nullptr;
    }
    FcPatternDestroy(match);
    if (!ft_face) return nullptr;

    const bool sized = FT_IS_SCALABLE(ft_face) ? FT_Set_Pixel_Sizes(ft_face, 0, static_cast<FT_UInt>(height)) == 0
                                               : SelectNearestStrike(ft_face, height);
    if (!sized) {
        FT_Done_Face(ft_face);
        return nullptr;
    }
    slot = std::make_unique<Face>();
    slot->face = ft_face;
    slot->ascent = Round26Dot6(ft_face->size->metrics.ascender);
    return slot.get();
}

const FreeTypeText::Glyph& FreeTypeText::GlyphFor(Face& face, char32_t code_point) {
    if (const auto found = face.glyphs.find(code_point); found != face.glyphs.end()) return found->second;
    Glyph& glyph = face.glyphs[code_point];
    FT_Face ft = face.face;
    const FT_UInt index = FT_Get_Char_Index(ft, code_point);
    if (FT_Load_Glyph(ft, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return glyph;
    const FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;

    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.advance = Round26Dot6(slot->advance.x);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.ink.assign(static_cast<std::size_t>(glyph.width) * glyph.rows, 0);
    const int pitch = bitmap.pitch;
    for (int row = 0; row < glyph.rows; ++row) {
        const unsigned char* line = pitch >= 0
                                        ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * pitch
                                        : bitmap.buffer + static_cast<std::ptrdiff_t>(glyph.rows - 1 - row) * -pitch;
        for (int col = 0; col < glyph.width; ++col) {
            bool ink = false;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                ink = (line[col >> 3] & (0x80 >> (col & 7))) != 0;
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                ink = line[col] >= kGrayInkThreshold;
            }
            glyph.ink[static_cast<std::size_t>(row) * glyph.width + col] = ink ? 1 : 0;
        }
    }
    return glyph;
}

bool FreeTypeText::Draw(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
                        Alignment alignment) {
    Face* face = FaceFor(font.Name, std::max(font.Height, kMinPixelHeight));
    if (!face) return false;

    const std::u32string code_points = DecodeUtf8(text);
    int text_width = 0;
    for (const char32_t c : code_points) text_width += GlyphFor(*face, c).advance;

    const Rect visible = clip.Intersect(box).Intersect(Rect{0, 0, target.width, target.height});
    if (visible.Empty()) return true;

    int pen_x = box.x;
    if (alignment == Alignment::taCenter) pen_x += (box.width - text_width) / 2;
    const int baseline = box.y + face->ascent;
    for (const char32_t c : code_points) {
        const Glyph& glyph = GlyphFor(*face, c);
        const int origin_x = pen_x + glyph.left;
        const int origin_y = baseline - glyph.top;
        const Rect area = Rect{origin_x, origin_y, glyph.width, glyph.rows}.Intersect(visible);
        for (int y = area.y; y < area.Bottom(); ++y) {
            const std::uint8_t* ink = glyph.ink.data() + static_cast<std::size_t>(y - origin_y) * glyph.width;
            for (int x = area.x; x < area.Right(); ++x) {
                if (ink[x - origin_x]) target.At(x, y) = font.Color;
            }
        }
        pen_x += glyph.advance;
    }
    return true;
}

}  // namespace forms::x11
