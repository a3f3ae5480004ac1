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

#include "ncplot/footprint.h"
#include "ncplot/ncplot.h"

namespace ncplot {

struct PlotOptions {
    Extent table;  // the table as the axis words map it at the start, when known
    Extent sheet;  // the sheet's outline at the start, when known
    Clamps clamps;  // the clamps and their dead zones, when known
    std::string name;  // a title for a program without comment lines at its head
    // Per NC line (index: line - 1): what wrote it, e.g. the job's
    // "operations[12]"; empty or shorter than the program when not known.
    std::vector<std::string> origins;
};

// The picture as a standalone SVG document. With for_page the document comes
// without its XML declaration, ready to stand inside an HTML page.
std::string plot_svg(const Reading &reading, const PlotOptions &options, bool for_page = false);

// One self-contained HTML page: the picture with pan and zoom beside the
// program text; a click on a stroke shows its block, a click on a block shows
// its strokes; the warnings link to their lines. text is the program as read.
std::string plot_html(std::string_view text, const Reading &reading, const PlotOptions &options);

}  // namespace ncplot
