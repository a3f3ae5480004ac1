// What a tool cuts out of the sheet at one stroke: its shape as the program's
// tool comment names it, and the footprint that shape leaves at a point and
// an index angle. The picture draws the footprint's outline; the press's
// checks ask whether a footprint reaches into a rectangle (the sheet, a
// clamp's dead zone) with the exact shape: circles as circles, flats and
// corners where they are.
#pragma once

#include <string_view>
#include <vector>

#include "ncplot/ncplot.h"

namespace ncplot {

// The shape of a tool as its comment line names it, sizes in millimetres.
enum class Shape {
    mark,  // no comment, or one that names no built-in shape with its sizes
    round,              // a: diameter
    square,             // a: side
    rectangle,          // a along X at index angle 0, b along Y
    obround,            // a along X, b across
    cross,              // a along X, b along Y, c: the width of its bars
    triangle,           // a: base along X, b: height, c: the tool's own angle, degrees
    trapezoid,          // a: long side along X, b: short side, c: height, d: angle, degrees
    single_d,           // a: diameter, b: across the flat (the flat at +X)
    double_d,           // a: diameter, b: across the flats (at -X and +X)
    rounded_rectangle,  // a along X, b along Y, c: corner radius
};

struct ToolShape {
    Shape shape = Shape::mark;
    double a = 0, b = 0, c = 0, d = 0;
};

// Reads a tool comment (the text between the parentheses, e.g. "OBROUND 30 x 8")
// whose sizes are in the program's units. The shape names are matched without
// regard to case; anything else, or sizes that do not fit the shape, gives a
// plain mark.
ToolShape tool_shape(std::string_view comment, Units units);

struct Point {
    double x = 0, y = 0;
};

// The outline of a footprint at index angle 0, machine frame (Y up), centred
// on the punch; curves broken into short chords. A mark is a diamond 6 mm
// across, to be seen.
std::vector<Point> footprint_outline(const ToolShape &tool);

// The outline turned by degrees (counter-clockwise) and moved to at.
std::vector<Point> turned(const std::vector<Point> &outline, double degrees, Point at);

// The convex hull of points, counter-clockwise.
std::vector<Point> convex_hull(std::vector<Point> points);

// The width of the band a tool leaves when it nibbles.
double band_width(const ToolShape &tool);

// The radius of the smallest circle about the punch's centre that holds the
// footprint, mm; 0 for a mark.
double footprint_reach(const ToolShape &tool);

// The footprint as the checks see it: a union of convex pieces, each a
// convex polygon, a circle, or a circle cut by a convex polygon (the flats
// of a D). A mark is the punch's centre alone.
struct Piece {
    std::vector<Point> polygon;  // counter-clockwise; empty: no polygon
    bool round = false;
    Point centre;
    double radius = 0;
};
struct Footprint {
    std::vector<Piece> pieces;
    Point at;            // the punch's centre
    bool point = false;  // a mark: only the centre is known
};
Footprint footprint_at(const ToolShape &tool, double degrees, Point at);

// Whether the footprint and the rectangle share more than their edges: a
// footprint that only touches the rectangle does not reach into it (nor
// does one within 1e-6 mm of it). A mark reaches into the rectangle when
// its centre lies inside it.
bool reaches_into(const Footprint &footprint, const Extent &rectangle);

}  // namespace ncplot
