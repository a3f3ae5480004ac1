// What the backplot's SVG, its page and the set-up sheet share: the numbers
// of the picture and the tools' footprints.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ncplot/plot.h"

namespace ncplot {
namespace drawing {

constexpr double pi = 3.14159265358979323846;
constexpr double mm_per_inch = 25.4;

struct P {
    double x = 0, y = 0;
};

// A number with at most two decimals, trailing zeros dropped, never a
// locale's comma.
void num(std::string &out, double v);
std::string num(double v);

// The outline of a footprint at index angle 0, machine frame (Y up), centred
// on the punch; curves broken into short chords.
std::vector<P> outline(const ToolShape &t);
// The width of the band a tool leaves when it nibbles.
double band_width(const ToolShape &t);
// How far the outline reaches from the punch's centre.
double reach(const std::vector<P> &o);
// The outline turned by degrees (counter-clockwise seen from above) and put at at.
std::vector<P> turned(const std::vector<P> &o, double degrees, P at);
// The convex hull, counter-clockwise.
std::vector<P> hull(std::vector<P> pts);
// The colour of the tool that came order-th into the program.
const char *tool_colour(std::size_t order);

}  // namespace drawing
}  // namespace ncplot
