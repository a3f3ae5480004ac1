// The press as its JSON machine file describes it, the file that korvante
// reads (docs/machine-file.schema.json): the table and the load position,
// the clamps, the turret, the dynamics and the program's units. ncplot reads
// it on its own, for the keys the press's reading needs; the rest of the
// file is korvante's.
#pragma once

#include <string>
#include <string_view>

#include "ncplot/cycle_time.h"
#include "ncplot/ncplot.h"

namespace ncplot {

struct Press {
    // The table as the axis words map it: X from the load position less the
    // table's size up to the load position, Y from 0 to the table's size.
    Extent table;
    double load_offset = 0;  // machine X of the sheet's x 0 at loading
    Clamps clamps;           // in machine X
    std::vector<Station> turret;
    Dynamics dynamics;
    bool units_given = false;  // program.units stands in the file
    Units units = Units::mm;
};

// Reads the file's text over press (its defaults: a 2500 x 1250 table,
// load position X 1000). false with the place and the reason in why on the
// first fault.
bool read_press(std::string_view text, Press &press, std::string *why);

// The sheet as the program's second line names it, a comment alone
// "(SHEET - 2 x 2500 x 1250)" (thickness x X x Y in the program's units),
// placed at the load offset, Y 0. Unknown when the line is no such comment.
Extent sheet_of_program(std::string_view text, Units units, double load_offset);

}  // namespace ncplot
