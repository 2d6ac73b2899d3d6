#pragma once

// The fonts of the machine, found through fontconfig: the face that a font
// name stands for at a pixel height, chosen by name and by width, and for
// each character that face lacks, the best installed font that has it.

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/forms/x11/FontFace.h"

struct _FcConfig;
struct _FcPattern;

namespace forms::x11 {

class FontCatalog {
public:
    // What one font name at one pixel height stands for.
    struct Family {
        FontFace* main = nullptr;
        int height = 0;
        // The request after fontconfig's substitutions, kept for fallback.
        _FcPattern* request = nullptr;
        // Per character the main face lacks: the face to take it from.
        std::unordered_map<char32_t, FontFace*> fallback;
    };

    FontCatalog();
    ~FontCatalog();
    FontCatalog(const FontCatalog&) = delete;
    FontCatalog& operator=(const FontCatalog&) = delete;

    // The family for a name and pixel height, or null when no font can be
    // had. A failed look-up is remembered too, so it is tried only once.
    Family* Find(const std::string& name, int height);
    // The face to draw a character in: the main face when it has it, else
    // the best font that has it, else the main face with its missing-glyph
    // box.
    FontFace* FaceFor(Family& family, char32_t code_point);

private:
    bool EnsureLibrary();
    FontFace* ChooseMainFace(_FcPattern* request, int height);
    // The face of a fontconfig match, opened once per file, index and height.
    FontFace* OpenMatch(_FcPattern* match, int height);

    bool library_tried_ = false;
    FT_LibraryRec_* library_ = nullptr;
    // Our own small fontconfig configuration, or null for the system's.
    _FcConfig* font_config_ = nullptr;
    std::map<std::tuple<std::string, int, int>, std::unique_ptr<FontFace>> faces_;
    std::map<std::pair<std::string, int>, std::unique_ptr<Family>> families_;
};

}  // namespace forms::x11
