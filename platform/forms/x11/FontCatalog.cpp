#include "platform/forms/x11/FontCatalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace forms::x11 {

namespace {

// Reading the system's fontconfig rules costs most of the program's start-up
// (dozens of XML files), and the program asks for a single fixed family. So
// fonts are looked up in the usual folders through their caches, with the
// one alias that matters; the system's rules are read only when this finds no
// font at all. The alias lists faces in the order they are tried: those with
// the metrics of MS Sans Serif first, the wider ones last.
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
      <family>Liberation Sans</family>
      <family>Arimo</family>
      <family>Nimbus Sans</family>
      <family>FreeSans</family>
      <family>DejaVu Sans Condensed</family>
      <family>Noto Sans</family>
      <family>DejaVu Sans</family>
    </prefer>
  </alias>
</fontconfig>
)";

// MS Sans Serif sets a short date of eight digits and two slashes (6 and 3
// pixels wide) in 54 pixels at 11 pixels high, and the form's labels are made
// that wide. A face that stands in for a name must set such a date no wider
// at its height, or dates get cut where MS Sans Serif showed them whole.
constexpr int kDateDigits = 8;
constexpr int kDateSeparators = 2;
constexpr char32_t kDateSeparator = U'/';
constexpr int kDateWidthAtReference = 54;
constexpr int kReferenceHeight = 11;
// Beyond the first face found, at most this many more are opened and
// measured.
constexpr int kMaxCandidates = 8;
// Faces that lean count as far from upright, whatever their weight.
constexpr int kSlantedDistance = 1000;

// Catalogs that have started fontconfig and not yet ended.
int catalogs_using_fontconfig = 0;

// Our configuration, or null when it finds no font.
FcConfig* CreateFontConfig() {
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) {
        return nullptr;
    }
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfig), FcFalse) == FcTrue &&
        FcConfigBuildFonts(config) == FcTrue) {
        const FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
        if (fonts != nullptr && fonts->nfont > 0) {
            return config;
        }
    }
    FcConfigDestroy(config);
    return nullptr;
}

// The width of the widest such date in a face, hinted as it is drawn.
int DateWidth(FontFace& face) {
    int widest_digit = 0;
    for (char32_t digit = U'0'; digit <= U'9'; ++digit) {
        if (!face.Has(digit)) {
            return INT_MAX;
        }
        widest_digit = std::max(widest_digit, face.Render(face.GlyphIndex(digit)).advance);
    }
    if (!face.Has(kDateSeparator)) {
        return INT_MAX;
    }
    return kDateDigits * widest_digit + kDateSeparators * face.Render(face.GlyphIndex(kDateSeparator)).advance;
}

bool HasFamily(FcPattern* font, const FcChar8* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, family) == 0) {
            return true;
        }
    }
    return false;
}

// The installed face of a family that is nearest to upright and regular, or
// null when no face has that family.
FcPattern* UprightRegularFace(const FcFontSet* fonts, const FcChar8* family) {
    FcPattern* nearest = nullptr;
    int nearest_distance = INT_MAX;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        if (!HasFamily(font, family)) {
            continue;
        }
        int weight = FC_WEIGHT_REGULAR, width = FC_WIDTH_NORMAL, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        const int distance = std::abs(weight - FC_WEIGHT_REGULAR) + std::abs(width - FC_WIDTH_NORMAL) +
                             (slant == FC_SLANT_ROMAN ? 0 : kSlantedDistance);
        if (distance < nearest_distance) {
            nearest = font;
            nearest_distance = distance;
        }
    }
    return nearest;
}

}  // namespace

FontCatalog::FontCatalog() = default;

FontCatalog::~FontCatalog() {
    for (auto& [key, family] : families_) {
        if (family && family->request) {
            FcPatternDestroy(family->request);
        }
    }
    faces_.clear();
    if (library_) {
        FT_Done_FreeType(library_);
    }
    if (font_config_) {
        FcConfigDestroy(font_config_);
    }
    // Nothing else in the program uses fontconfig, so its caches can go
    // with the last catalog.
    if (library_tried_ && --catalogs_using_fontconfig == 0) {
        FcFini();
    }
}

bool FontCatalog::EnsureLibrary() {
    // Fontconfig and FreeType start on the first text drawn, not with the
    // program, so that a window without text opens without their cost.
    if (!library_tried_) {
        library_tried_ = true;
        ++catalogs_using_fontconfig;
        font_config_ = CreateFontConfig();
        if (font_config_ == nullptr && FcInit() != FcTrue) {
            return false;
        }
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0) {
            library_ = library;
        }
    }
    return library_ != nullptr;
}

FontCatalog::Family* FontCatalog::Find(const std::string& name, int height) {
    const auto key = std::make_pair(name, height);
    if (const auto found = families_.find(key); found != families_.end()) {
        return found->second.get();
    }
    auto& slot = families_[key];
    if (!EnsureLibrary()) {
        return nullptr;
    }

    FcPattern* request = FcPatternCreate();
    if (!request) {
        return nullptr;
    }
    FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddDouble(request, FC_PIXEL_SIZE, static_cast<double>(height));
    FcConfigSubstitute(font_config_, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FontFace* main = ChooseMainFace(request, height);
    if (!main) {
        FcPatternDestroy(request);
        return nullptr;
    }
    slot = std::make_unique<Family>();
    slot->main = main;
    slot->height = height;
    slot->request = request;
    return slot.get();
}

FontFace* FontCatalog::ChooseMainFace(FcPattern* request, int height) {
    // The request names families in the order they are wanted, so the face
    // is the first installed family's upright regular face. That is what
    // fontconfig's match gives too, but the match weighs every installed
    // font, which on a desktop with hundreds of them costs more than all the
    // rest of a start. Should that face set a date too wide, the later
    // families are tried in their order, and the first that fits is taken,
    // else the narrowest.
    const FcFontSet* fonts = FcConfigGetFonts(font_config_, FcSetSystem);
    const int limit = height * kDateWidthAtReference / kReferenceHeight;
    FontFace* best = nullptr;
    int best_width = INT_MAX;
    int measured = 0;
    FcChar8* family = nullptr;
    for (int i = 0; measured <= kMaxCandidates && FcPatternGetString(request, FC_FAMILY, i, &family) == FcResultMatch;
         ++i) {
        FcPattern* font = UprightRegularFace(fonts, family);
        FontFace* face = font ? OpenMatch(font, height) : nullptr;
        if (!face) {
            continue;
        }
        ++measured;
        const int width = DateWidth(*face);
        if (width < best_width) {
            best = face;
            best_width = width;
        }
        if (width <= limit) {
            break;
        }
    }
    if (best) {
        return best;
    }

    // No family of the request is installed: whatever fontconfig finds.
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(font_config_, request, &result);
    if (!match) {
        return nullptr;
    }
    best = OpenMatch(match, height);
    FcPatternDestroy(match);
    return best;
}

FontFace* FontCatalog::FaceFor(Family& family, char32_t code_point) {
    if (family.main->Has(code_point)) {
        return family.main;
    }
    const auto [slot, added] = family.fallback.try_emplace(code_point, family.main);
    if (!added) {
        return slot->second;
    }

    // Fontconfig weighs covering the character above the family, so the
    // match is the first of the request's families that has it, else the
    // font that suits the request best among those that do.
    FcPattern* request = FcPatternDuplicate(family.request);
    FcCharSet* characters = FcCharSetCreate();
    if (request && characters && FcCharSetAddChar(characters, code_point) == FcTrue &&
        FcPatternAddCharSet(request, FC_CHARSET, characters) == FcTrue) {
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(font_config_, request, &result)) {
            FontFace* face = OpenMatch(match, family.height);
            if (face && face->Has(code_point)) {
                slot->second = face;
            }
            FcPatternDestroy(match);
        }
    }
    if (characters) {
        FcCharSetDestroy(characters);
    }
    if (request) {
        FcPatternDestroy(request);
    }
    return slot->second;
}

FontFace* FontCatalog::OpenMatch(FcPattern* match, int height) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        return nullptr;
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    const auto key = std::make_tuple(std::string(reinterpret_cast<const char*>(file)), index, height);
    auto& slot = faces_[key];
    if (!slot) {
        slot = FontFace::Open(library_, std::get<0>(key).c_str(), index, height);
    }
    return slot.get();
}

}  // namespace forms::x11
