// What two NC programs make the press do differently: strokes, nibbled
// paths, cuts, tool changes, clamp cycles, stops and dwells, compared as the
// press runs them and not as the texts read. A changed word order, an axis
// word left out or repeated, or a subprogram in incremental positions in
// place of absolute blocks is "same on the press"; a hole that moved is one
// moved stroke, with both NC lines.
//
// Strokes, paths and cuts are compared as points of the sheet (a clamp cycle
// moves the sheet under the head, so a job that shifts its clamp cycle
// differently but punches the same holes differs only in the cycle).
// Tool changes, clamp cycles, stops and dwells are compared as sequences, in
// the order the press runs them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ncplot/ncplot.h"

namespace ncplot {

struct DiffOptions {
    Units units = Units::mm;  // the programs' units: positions are printed in them
    // Two strokes are the same when their tools are and their points of the
    // sheet lie within this many mm of each other. 0: one unit of the last
    // decimal the dialect writes (0.01 mm, 0.001 inch), which a position
    // inside a subprogram reaches.
    double tolerance = 0;
    // A stroke left over in one program is paired as moved, one to one, with
    // the nearest stroke of the same tool left over in the other within this
    // many mm, pairs taken in order of rising distance (likewise paths and
    // cuts, by their start; see pair_strokes).
    double pair = 50;
    Extent sheet;  // the sheet's outline at the start, when known: drawn in the picture
};

enum class DiffWhat { stroke, nibble, cut, tool_change, clamp_cycle, stop, dwell };

enum class DiffChange {
    only_a,   // the first program does it, the second does not
    only_b,
    moved,    // the same tool at another point of the sheet
    changed,  // the same place, something else differs (tool, index angle, pitch, shift, ...)
};

struct DiffItem {
    DiffWhat what = DiffWhat::stroke;
    DiffChange change = DiffChange::only_a;
    bool has_a = false, has_b = false;
    Event a, b;          // the events as read (has_a / has_b say which hold one)
    int index_a = -1, index_b = -1;  // their places in the readings' events
    std::string detail;  // what differs, e.g. "T1 → T3", "moved by X0.03 Y0", "shift X-800 → X-700"
};

struct Diff {
    std::vector<DiffItem> items;
    double tolerance = 0;  // mm, as used
    double pair = 0;       // mm
    Units units = Units::mm;
    Extent sheet;          // as given in the options
    // What each program does, for the heading.
    long strokes_a = 0, strokes_b = 0;
    bool same() const { return items.empty(); }
};

// A point to pair: where a tool strikes (any frame, both lists in the same).
struct StrokePoint {
    double x = 0, y = 0;
    int tool = 0;
};

// For each point of a, the index of its partner in b, and the other way
// round; -1 for a point left without one.
struct StrokePairs {
    std::vector<int> a, b;
};

// Pairs the points of a one to one with those of b of the same tool within
// radius: of all such pairs the closest is taken first, then the closest of
// those left, and so on; pairs at one distance in the order of a, then of b.
// A point already paired (already_a[i] or already_b[j] 0 or above; empty:
// none) takes no part and keeps its partner.
StrokePairs pair_strokes(const std::vector<StrokePoint> &a, const std::vector<StrokePoint> &b,
                         double radius, const std::vector<int> &already_a = {},
                         const std::vector<int> &already_b = {});

// Compares two readings. The texts are those read (a block's text makes the
// better partner when several strokes of one tool fall on one point).
Diff diff_readings(std::string_view text_a, const Reading &a, std::string_view text_b,
                   const Reading &b, const DiffOptions &options = {});

// The difference as lines of text: a heading, then one line per item with the
// NC line (and its text) of each program, then a count by kind; "same on the
// press" when nothing differs. max_items 0 prints every item, else only the
// first max_items and how many more there are.
std::string diff_text(const Diff &diff, std::string_view text_a, std::string_view text_b,
                      std::string_view name_a = "A", std::string_view name_b = "B",
                      std::size_t max_items = 0);

std::string diff_json(const Diff &diff, std::string_view text_a, std::string_view text_b,
                      std::string_view name_a = "A", std::string_view name_b = "B");

// A picture of both: what only the first program does in one colour, what only
// the second does in another, moved strokes joined by a line, the rest faint.
// As a standalone SVG, or an HTML page with the list of differences beside it.
std::string diff_svg(const Diff &diff, const Reading &a, const Reading &b, bool for_page = false);
std::string diff_html(const Diff &diff, std::string_view text_a, const Reading &a,
                      std::string_view text_b, const Reading &b, std::string_view name_a,
                      std::string_view name_b);

// Reads both texts (mm or inch) and gives diff_text of what differs, the
// first max_items items, with the first text named "expected" and the second
// "written"; empty when the press does the same with both. A text that is no
// program gives one line that says so.
std::string press_difference(std::string_view text_a, std::string_view text_b,
                             Units units = Units::mm, std::size_t max_items = 8);

}  // namespace ncplot
