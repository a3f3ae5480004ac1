// The backplot: a picture of what the press does with a program, drawn from
// the press model's events (ncplot.h), so that a doubled hole, a stroke off
// the table or a nibbling that runs along a rapid move shows where it lands.
//
// Every picture is in the machine's frame at the start of the program, in
// millimetres: a point of the sheet stays where it is across a clamp cycle
// (the events' sheet points), so that every hole is drawn on the sheet where
// the press puts it. SVG y runs down, so the machine's Y is drawn negated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ncplot/cycle_time.h"
#include "ncplot/ncplot.h"

namespace ncplot {

// A station of the turret as the job sets it up, when the caller knows it.
struct StationNote {
    int station = 0;      // the T word's number
    int tool = 0;         // the job's tool in that station
    std::string comment;  // the job's own words for the tool
};

struct PlotOptions {
    Extent table;  // the table as the axis words map it at the start, when known
    Extent sheet;  // the sheet's outline at the start, when known
    std::string name;  // a title for a program without comment lines at its head
    // Per NC line (index: line - 1): what wrote it, e.g. the job's
    // "operations[12]"; empty or shorter than the program when not known.
    std::vector<std::string> origins;
    // For the set-up sheet and the player's press time.
    std::string program_number;        // empty: not known
    double thickness = 0;              // the sheet's, mm; 0: not known
    std::vector<StationNote> stations;  // empty: the T words' stations only
    std::vector<double> clamps;        // the clamps' X places, machine frame, mm; empty: not known
    Dynamics dynamics;
};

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

// The picture as a standalone SVG document. With for_page the document comes
// without its XML declaration, ready to stand inside an HTML page.
std::string plot_svg(const Reading &reading, const PlotOptions &options, bool for_page = false);

// One self-contained HTML page: the picture drawn on a canvas from a compact
// list of what the press does, with pan and zoom, tool layers, a player that
// runs the program block by block, beside the program text; a click on a
// stroke shows its block, a click on a block shows its strokes; the warnings
// link to their lines; the set-up sheet prints on one A4 page. text is the
// program as read.
std::string plot_html(std::string_view text, const Reading &reading, const PlotOptions &options);

// The operator's set-up sheet alone, as a page that prints on one A4 page:
// the program, the sheet, the turret in station order, the clamps, the press
// time and the warnings.
std::string setup_sheet_html(const Reading &reading, const PlotOptions &options);

}  // namespace ncplot
