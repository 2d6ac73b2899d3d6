#include "platform/forms/x11/TextShaper.h"

#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <unordered_map>

#include "platform/forms/x11/FontFace.h"
#include "platform/forms/x11/SharedLibrary.h"

namespace forms::x11 {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// The characters that need neither shaping nor reordering, in order. The
// gaps hold combining marks, right-to-left and complex scripts, and the
// invisible characters that only shaping hides.
constexpr Range kSimpleRanges[] = {
    {0x0000, 0x02FF},    // Latin, IPA, spacing modifiers
    {0x0370, 0x0482},    // Greek, Cyrillic
    {0x048A, 0x058F},    // Cyrillic, Armenian
    {0x10A0, 0x10FF},    // Georgian
    {0x1D00, 0x1DBF},    // phonetic extensions
    {0x1E00, 0x200A},    // Latin and Greek extended, spaces
    {0x2010, 0x2027},    // punctuation
    {0x202F, 0x205F},    // punctuation
    {0x2070, 0x20CF},    // super- and subscripts, currency
    {0x2100, 0x2BFF},    // symbols, arrows, mathematics, shapes
    {0x2E00, 0x3029},    // punctuation, CJK radicals and symbols
    {0x3030, 0x3098},    // CJK symbols, Hiragana
    {0x309B, 0x9FFF},    // Katakana, Bopomofo, CJK ideographs
    {0xA000, 0xA4CF},    // Yi
    {0xAC00, 0xD7A3},    // Hangul syllables
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE30, 0xFE6F},    // CJK compatibility and small forms
    {0xFF00, 0xFFEF},    // half- and full-width forms
    {0xFFFC, 0xFFFD},    // replacement characters
    {0x20000, 0x3FFFF},  // CJK ideographs beyond the first plane
};

constexpr int kFixed26Dot6One = 64;
constexpr FriBidiLevel kParagraphLevel = 0;

std::int64_t RoundToPixels(std::int64_t value) {
    return (value >= 0 ? value + kFixed26Dot6One / 2 : value - kFixed26Dot6One / 2) / kFixed26Dot6One;
}

// A stretch of the line that is shaped at once: one face, one level, one
// script.
struct Run {
    int start;
    int end;
    FriBidiLevel level;
    hb_script_t script;
};

}  // namespace

struct TextShaper::Api {
    SharedLibrary harfbuzz;
    SharedLibrary fribidi;
    decltype(&hb_buffer_create) buffer_create = nullptr;
    decltype(&hb_buffer_destroy) buffer_destroy = nullptr;
    decltype(&hb_buffer_clear_contents) buffer_clear_contents = nullptr;
    decltype(&hb_buffer_add_utf32) buffer_add_utf32 = nullptr;
    decltype(&hb_buffer_set_direction) buffer_set_direction = nullptr;
    decltype(&hb_buffer_set_script) buffer_set_script = nullptr;
    decltype(&hb_buffer_guess_segment_properties) buffer_guess_segment_properties = nullptr;
    decltype(&hb_buffer_get_glyph_infos) buffer_get_glyph_infos = nullptr;
    decltype(&hb_buffer_get_glyph_positions) buffer_get_glyph_positions = nullptr;
    decltype(&hb_shape) shape = nullptr;
    decltype(&hb_ft_font_create) ft_font_create = nullptr;
    decltype(&hb_ft_font_set_load_flags) ft_font_set_load_flags = nullptr;
    decltype(&hb_font_destroy) font_destroy = nullptr;
    decltype(&hb_unicode_funcs_get_default) unicode_funcs_get_default = nullptr;
    decltype(&hb_unicode_script) unicode_script = nullptr;
    decltype(&fribidi_get_bidi_types) get_bidi_types = nullptr;
    decltype(&fribidi_get_bracket_types) get_bracket_types = nullptr;
    decltype(&fribidi_get_par_embedding_levels_ex) get_par_embedding_levels_ex = nullptr;

    hb_buffer_t* buffer = nullptr;
    std::unordered_map<FontFace*, hb_font_t*> fonts;

    Api(const std::string& harfbuzz_file, const std::string& fribidi_file)
        : harfbuzz(harfbuzz_file.c_str()), fribidi(fribidi_file.c_str()) {}

    ~Api() {
        for (const auto& [face, font] : fonts) {
            font_destroy(font);
        }
        if (buffer) {
            buffer_destroy(buffer);
        }
    }

    bool Bind() {
        return harfbuzz.Find("hb_buffer_create", buffer_create) && harfbuzz.Find("hb_buffer_destroy", buffer_destroy) &&
               harfbuzz.Find("hb_buffer_clear_contents", buffer_clear_contents) &&
               harfbuzz.Find("hb_buffer_add_utf32", buffer_add_utf32) &&
               harfbuzz.Find("hb_buffer_set_direction", buffer_set_direction) &&
               harfbuzz.Find("hb_buffer_set_script", buffer_set_script) &&
               harfbuzz.Find("hb_buffer_guess_segment_properties", buffer_guess_segment_properties) &&
               harfbuzz.Find("hb_buffer_get_glyph_infos", buffer_get_glyph_infos) &&
               harfbuzz.Find("hb_buffer_get_glyph_positions", buffer_get_glyph_positions) &&
               harfbuzz.Find("hb_shape", shape) && harfbuzz.Find("hb_ft_font_create", ft_font_create) &&
               harfbuzz.Find("hb_ft_font_set_load_flags", ft_font_set_load_flags) &&
               harfbuzz.Find("hb_font_destroy", font_destroy) &&
               harfbuzz.Find("hb_unicode_funcs_get_default", unicode_funcs_get_default) &&
               harfbuzz.Find("hb_unicode_script", unicode_script) &&
               fribidi.Find("fribidi_get_bidi_types", get_bidi_types) &&
               fribidi.Find("fribidi_get_bracket_types", get_bracket_types) &&
               fribidi.Find("fribidi_get_par_embedding_levels_ex", get_par_embedding_levels_ex) &&
               (buffer = buffer_create()) != nullptr;
    }

    hb_font_t* FontOf(FontFace* face) {
        auto& font = fonts[face];
        if (!font) {
            // Advances hinted as the glyphs are drawn, so that shaped and
            // plain text line up alike.
            font = ft_font_create(face->Handle(), nullptr);
            ft_font_set_load_flags(font, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO);
        }
        return font;
    }

    // The embedding level of each character, with the paragraph left to
    // right as the form's labels are.
    std::vector<FriBidiLevel> Levels(const std::vector<FriBidiChar>& text) const {
        const auto length = static_cast<FriBidiStrIndex>(text.size());
        std::vector<FriBidiCharType> types(text.size());
        std::vector<FriBidiBracketType> brackets(text.size());
        std::vector<FriBidiLevel> levels(text.size(), kParagraphLevel);
        get_bidi_types(text.data(), length, types.data());
        get_bracket_types(text.data(), length, types.data(), brackets.data());
        FriBidiParType direction = FRIBIDI_PAR_LTR;
        if (get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0) {
            std::fill(levels.begin(), levels.end(), kParagraphLevel);
        }
        // Separators, and white space before them and at the line's end, go
        // back to the paragraph's level.
        bool trailing = true;
        for (auto i = text.size(); i-- > 0;) {
            if (FRIBIDI_IS_SEPARATOR(types[i])) {
                levels[i] = kParagraphLevel;
                trailing = true;
            } else if (trailing && (FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(types[i]) || FRIBIDI_IS_ISOLATE(types[i]))) {
                levels[i] = kParagraphLevel;
            } else {
                trailing = false;
            }
        }
        return levels;
    }
};

TextShaper::TextShaper(std::string harfbuzz, std::string fribidi)
    : harfbuzz_file_(std::move(harfbuzz)), fribidi_file_(std::move(fribidi)) {}

TextShaper::~TextShaper() = default;

bool TextShaper::NeedsShaping(char32_t code_point) {
    if (code_point <= kSimpleRanges[0].last) {
        return false;
    }
    const auto after = std::upper_bound(std::begin(kSimpleRanges), std::end(kSimpleRanges), code_point,
                                        [](char32_t c, const Range& range) { return c < range.first; });
    return after == std::begin(kSimpleRanges) || code_point > std::prev(after)->last;
}

bool TextShaper::Load() {
    if (!tried_) {
        tried_ = true;
        auto api = std::make_unique<Api>(harfbuzz_file_, fribidi_file_);
        if (api->Bind()) {
            api_ = std::move(api);
        }
    }
    return api_ != nullptr;
}

std::int64_t TextShaper::Shape(const std::vector<LogicalChar>& line, std::vector<PlacedGlyph>& glyphs) {
    Api& api = *api_;
    std::vector<FriBidiChar> text(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        text[i] = line[i].code_point;
    }
    const std::vector<FriBidiLevel> levels = api.Levels(text);

    // Runs break where the face, the level or the script changes; common
    // characters such as spaces and digits belong to the run they are in.
    hb_unicode_funcs_t* unicode = api.unicode_funcs_get_default();
    std::vector<Run> runs;
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
        const hb_script_t script = api.unicode_script(unicode, text[i]);
        const bool own = script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
        if (runs.empty() || levels[i] != runs.back().level || line[i].face != line[runs.back().start].face ||
            (own && runs.back().script != HB_SCRIPT_INVALID && script != runs.back().script)) {
            runs.push_back({i, i + 1, levels[i], own ? script : HB_SCRIPT_INVALID});
        } else {
            runs.back().end = i + 1;
            if (own && runs.back().script == HB_SCRIPT_INVALID) {
                runs.back().script = script;
            }
        }
    }

    // From the highest level down to the lowest odd one, every stretch of
    // runs at that level or above is reversed.
    std::vector<std::size_t> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    FriBidiLevel highest = 0;
    FriBidiLevel lowest_odd = 1;
    for (const Run& run : runs) {
        highest = std::max(highest, run.level);
    }
    for (FriBidiLevel level = highest; level >= lowest_odd; --level) {
        for (std::size_t i = 0; i < order.size();) {
            std::size_t end = i;
            while (end < order.size() && runs[order[end]].level >= level) {
                ++end;
            }
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(end));
            i = std::max(end, i + 1);
        }
    }

    std::int64_t pen = 0;  // 26.6 fixed point
    for (const std::size_t r : order) {
        const Run& run = runs[r];
        FontFace* face = line[run.start].face;
        api.buffer_clear_contents(api.buffer);
        // The whole line goes in as context, so that letters join across
        // the edges of a run.
        api.buffer_add_utf32(api.buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run.start),
                             run.end - run.start);
        api.buffer_set_direction(api.buffer, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (run.script != HB_SCRIPT_INVALID) {
            api.buffer_set_script(api.buffer, run.script);
        }
        api.buffer_guess_segment_properties(api.buffer);
        api.shape(api.FontOf(face), api.buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = api.buffer_get_glyph_infos(api.buffer, &count);
        const hb_glyph_position_t* positions = api.buffer_get_glyph_positions(api.buffer, &count);
        for (unsigned k = 0; k < count; ++k) {
            glyphs.push_back({face, infos[k].codepoint, RoundToPixels(pen + positions[k].x_offset),
                              static_cast<int>(RoundToPixels(positions[k].y_offset)), line[infos[k].cluster].byte});
            pen += positions[k].x_advance;
        }
    }
    return RoundToPixels(pen);
}

}  // namespace forms::x11
