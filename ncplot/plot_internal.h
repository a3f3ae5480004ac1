// What the backplot's SVG, its page and the set-up sheet share: the numbers
// of the picture and the tools' footprints.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ncplot/constants.h"
#include "ncplot/plot.h"

namespace ncplot {
namespace drawing {

using P = Point;

// A number with at most two decimals, trailing zeros dropped, never a
// locale's comma.
void num(std::string &out, double v);
std::string num(double v);
// A length given in millimetres, in the program's units: millimetres with at
// most two decimals, inches with at most three; length_text adds " mm" or " in".
std::string length_number(double mm, Units units);
std::string length_text(double mm, Units units);

// The footprints' outlines and hulls (footprint.h; band_width and turned
// are its own).
inline std::vector<P> outline(const ToolShape &t) { return footprint_outline(t); }
inline std::vector<P> hull(std::vector<P> pts) { return convex_hull(std::move(pts)); }
// How far the outline reaches from the punch's centre.
double reach(const std::vector<P> &o);
// The colour of the tool that came order-th into the program.
const char *tool_colour(std::size_t order);

// The page's compact list of what the press does (a JSON object; see
// plot_data.cpp), and a JSON string that may stand inside a script element.
std::string plot_data(const Reading &reading, const PlotOptions &options);
void json_string(std::string &out, std::string_view s);

// The page's own script and style (plot_page_assets.cpp).
extern const char *const page_script;
extern const char *const page_style;

// A page's title: the comment lines at the head of the program (two at
// most), else the caller's name for it.
std::string page_title(const Reading &reading, const PlotOptions &options);

// The set-up sheet as a section of a page, and the style it prints with.
std::string setup_sheet_section(const Reading &reading, const PlotOptions &options);
extern const char *const setup_sheet_style;

}  // namespace drawing
}  // namespace ncplot
