/*
 * Turns a font request into a description Tk accepts, and asks Tk for the measurements of such
 * fonts. font_obj() settles the family through resolve_family(), which matches the candidates
 * against a family list cached in the interpreter's own data. The resulting object is what
 * font_metrics() and measure_text() take.
 */
#include "tk/fonts.h"

#include "tk/interp.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zelvo::tk {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    // Passing both end iterators makes names of different length unequal instead of reading past
    // the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

struct FontCache {
    bool loaded = false;
    std::vector<std::string> installed;
};

}  // namespace

std::vector<std::string> family_candidates(std::string_view requested) {
    if (same_name(requested, "Segoe UI") || same_name(requested, "Segoe UI Variable Display"))
        return {std::string(requested), "Noto Sans", "DejaVu Sans"};
    if (same_name(requested, "Consolas")) return {std::string(requested), "DejaVu Sans Mono"};
    return {std::string(requested)};
}

std::string choose_family(std::string_view requested, const std::vector<std::string>& installed) {
    // Candidate order decides, not the order of the installed list. The installed spelling is
    // returned: "consolas" with only "DejaVu Sans Mono" present gives "DejaVu Sans Mono".
    for (const std::string& c : family_candidates(requested))
        for (const std::string& i : installed)
            if (same_name(c, i)) return i;
    return std::string(requested);
}

std::string resolve_family(Interp& in, std::string_view requested) {
    FontCache& cache = in.data<FontCache>();
    if (!cache.loaded) {
        // Set whatever the call returns, so Tk is asked once; families installed later are not
        // seen by this interpreter.
        cache.loaded = true;
        auto r = in.call({"font", "families"});
        for (const Obj& o : r.value.elements()) cache.installed.push_back(o.str());
    }
    return choose_family(requested, cache.installed);
}

Obj font_obj(Interp& in, const Font& font, double scaling, std::string_view default_family, int default_size) {
    std::string family = resolve_family(in, font.family.empty() ? default_family : std::string_view(font.family));
    int size = font.size > 0 ? font.size : default_size;
    // Size 13 at scaling 1.333 is 17.3, so 17 pixels. The minimum of 1 matters because Tk reads
    // size 0 as its default size.
    int pixels = std::max(1, static_cast<int>(std::lround(size * scaling)));
    // Tk takes a negative size as pixels and a positive one as points.
    std::vector<Obj> words{family, -pixels};
    if (font.style == FontStyle::Bold || font.style == FontStyle::BoldItalic) words.emplace_back("bold");
    if (font.style == FontStyle::Italic || font.style == FontStyle::BoldItalic) words.emplace_back("italic");
    return Obj::list(words);
}

FontMetrics font_metrics(Interp& in, const Obj& font) {
    FontMetrics m;
    auto get = [&](const char* what) {
        auto r = in.call({"font", "metrics", font, what});
        // A failed call or a non-integer result counts as 0.
        return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
    };
    m.ascent = get("-ascent");
    m.descent = get("-descent");
    m.linespace = get("-linespace");
    return m;
}

int measure_text(Interp& in, const Obj& font, std::string_view text) {
    auto r = in.call({"font", "measure", font, text});
    return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
}

}  // namespace zelvo::tk
