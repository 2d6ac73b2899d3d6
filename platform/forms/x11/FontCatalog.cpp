#include "platform/forms/x11/FontCatalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace forms::x11 {

namespace {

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

// Catalogs that have started fontconfig and not yet ended.
int catalogs_using_fontconfig = 0;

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

}  // namespace

FontCatalog::FontCatalog() = default;

FontCatalog::~FontCatalog() {
    faces_.clear();
    if (library_) FT_Done_FreeType(library_);
    if (font_config_) FcConfigDestroy(font_config_);
    // Nothing else in the program uses fontconfig, so its caches can go
    // with the last catalog.
    if (library_tried_ && --catalogs_using_fontconfig == 0) FcFini();
}

bool FontCatalog::EnsureLibrary() {
    // Fontconfig and FreeType start on the first text drawn, not with the
    // program, so that a window without text opens without their cost.
    if (!library_tried_) {
        library_tried_ = true;
        ++catalogs_using_fontconfig;
        font_config_ = CreateFontConfig();
        if (font_config_ == nullptr && FcInit() != FcTrue) return false;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0) library_ = library;
    }
    return library_ != nullptr;
}

FontCatalog::Family* FontCatalog::Find(const std::string& name, int height) {
    const auto key = std::make_pair(name, height);
    if (const auto found = families_.find(key); found != families_.end()) return found->second.get();
    auto& slot = families_[key];
    if (!EnsureLibrary()) return nullptr;

    FcPattern* request = FcPatternCreate();
    if (!request) return nullptr;
    FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddDouble(request, FC_PIXEL_SIZE, static_cast<double>(height));
    FcConfigSubstitute(font_config_, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(font_config_, request, &result);
    FcPatternDestroy(request);
    if (!match) return nullptr;
    FontFace* main = OpenMatch(match, height);
    FcPatternDestroy(match);
    if (!main) return nullptr;
    slot = std::make_unique<Family>();
    slot->main = main;
    return slot.get();
}

FontFace* FontCatalog::OpenMatch(FcPattern* match, int height) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    const auto key = std::make_tuple(std::string(reinterpret_cast<const char*>(file)), index, height);
    auto& slot = faces_[key];
    if (!slot) slot = FontFace::Open(library_, std::get<0>(key).c_str(), index, height);
    return slot.get();
}

}  // namespace forms::x11
