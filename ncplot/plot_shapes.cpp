// The numbers of the picture, how far an outline reaches and the tools'
// colours; the shapes and their footprints are footprint.h's.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include "ncplot/plot_internal.h"

namespace ncplot {
namespace drawing {

// ---- Text ------------------------------------------------------------------

// A number with at most two decimals, trailing zeros dropped; the C++ number
// conversion, so that no locale puts a comma in the picture.
void num(std::string &out, double v) {
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, -1e9, 1e9);
    char text[48];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) {
        out += '0';
        return;
    }
    char *end = r.ptr;
    while (end > text && end[-1] == '0') --end;
    if (end > text && end[-1] == '.') --end;
    std::string_view s(text, static_cast<std::size_t>(end - text));
    if (s == "-0" || s.empty()) s = "0";
    out += s;
}

std::string num(double v) {
    std::string s;
    num(s, v);
    return s;
}

std::string length_number(double mm, Units units) {
    if (units == Units::mm) return num(mm);
    double v = mm / mm_per_inch;
    if (!std::isfinite(v)) v = 0;
    char text[48];
    auto r = std::to_chars(text, text + sizeof text, std::clamp(v, -1e9, 1e9), std::chars_format::fixed, 3);
    char *end = r.ptr;
    while (end > text && end[-1] == '0') --end;
    if (end > text && end[-1] == '.') --end;
    std::string s(text, static_cast<std::size_t>(end - text));
    return s == "-0" || s.empty() ? std::string("0") : s;
}

std::string length_text(double mm, Units units) {
    return length_number(mm, units) + (units == Units::mm ? " mm" : " in");
}

}  // namespace drawing

namespace drawing {

double reach(const std::vector<P> &o) {
    double r = 0;
    for (const P &p : o) r = std::max(r, std::hypot(p.x, p.y));
    return r;
}

const char *tool_colour(std::size_t order) {
    static const char *const palette[] = {
        "#1f5fbf", "#e07b00", "#1a9641", "#7b3fbf", "#8c564b", "#d63c9a",
        "#0f9fb0", "#9a9a00", "#4d4d9f", "#2f7f5f", "#b35900", "#5f8f00",
    };
    return palette[order % (sizeof palette / sizeof palette[0])];
}

}  // namespace drawing
}  // namespace ncplot
