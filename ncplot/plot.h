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
#include "ncplot/footprint.h"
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
    Clamps clamps;  // the clamps (machine X) and their dead zones, when known
    std::string name;  // a title for a program without comment lines at its head
    // Per NC line (index: line - 1): what wrote it, e.g. the job's
    // "operations[12]"; empty or shorter than the program when not known.
    std::vector<std::string> origins;
    // For the set-up sheet and the player's press time.
    std::string program_number;        // empty: not known
    double thickness = 0;              // the sheet's, mm; 0: not known
    std::vector<StationNote> stations;  // empty: the T words' stations only
    Dynamics dynamics;
};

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
