// What the three parts of the diff share: the comparison (diff.cpp), its
// text and JSON (diff_text.cpp) and its picture (diff_picture.cpp). The
// diff's own; nothing outside ncplot/ includes it.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "ncplot/constants.h"
#include "ncplot/diff.h"
#include "ncplot/ncplot.h"

namespace ncplot::diff_detail {

// ---- Text of the programs ----------------------------------------------------

std::vector<std::string_view> split_lines(std::string_view text);

// The text of a 1-based line, cut at 80 characters; empty beyond the text.
std::string_view line_text(const std::vector<std::string_view> &lines, int line);

// ---- Numbers -----------------------------------------------------------------

// v with the given decimals, trailing zeros cut; "?" when it is no number.
std::string trimmed(double v, int decimals);

struct Printer {
    Units units;
    std::string len(double mm) const {
        return units == Units::inch ? trimmed(mm / mm_per_inch, 4) : trimmed(mm, 3);
    }
    std::string signed_len(double mm) const {
        std::string s = len(mm);
        return (s[0] == '-' || s == "0") ? s : "+" + s;
    }
    std::string point(double x, double y) const { return "X" + len(x) + " Y" + len(y); }
};

inline bool same_angle(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)) < 0.01; }

// ---- Points of the sheet -----------------------------------------------------

// The sheet's shift at an event: its machine end less its sheet point.
inline double shift_x(const Event &e) { return e.x - e.sx; }
inline double shift_y(const Event &e) { return e.y - e.sy; }

struct Pt {
    double x = 0, y = 0;
};

inline Pt sheet_end(const Event &e) { return {e.sx, e.sy}; }
inline Pt sheet_start(const Event &e) { return {e.x0 - shift_x(e), e.y0 - shift_y(e)}; }
inline Pt sheet_centre(const Event &e) { return {e.cx - shift_x(e), e.cy - shift_y(e)}; }

inline double dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---- Names of the kinds ------------------------------------------------------

const char *what_name(DiffWhat w, bool plural);
const char *change_name(DiffChange c);
const char *change_key(DiffChange c);  // the JSON's and the page's: "only_a", "moved", ...

// ---- Lines of the text ---------------------------------------------------------

// "A: NAME, B: NAME: 3 differences on the press" (or "same on the press ..."), no line end.
std::string heading_text(const Diff &diff, std::string_view name_a, std::string_view name_b);
// One item's line, indented, no line end.
std::string item_text(const Printer &p, const DiffItem &it, const std::vector<std::string_view> &la,
                      const std::vector<std::string_view> &lb);
// "2 strokes moved, 1 clamp cycle changed".
std::string counts_line(const Diff &d);

}  // namespace ncplot::diff_detail
