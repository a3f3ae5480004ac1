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
#include <functional>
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
    // A stroke left over in one program is paired as moved with the nearest
    // stroke of the same tool left over in the other within this many mm
    // (likewise paths and cuts, by their start).
    double pair = 5;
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
    // What each program does, for the heading.
    long strokes_a = 0, strokes_b = 0;
    bool same() const { return items.empty(); }
};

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

// A stroke (or any item paired by place) as the pairing sees it: its tool
// and its point of the sheet, mm.
struct SheetPoint {
    int tool = 0;
    double x = 0, y = 0;
};

// The one-to-one pairing of the comparison: pairs the unpaired items of a
// (pa[i] < 0) with the unpaired items of b (pb[j] < 0) that lie within radius
// mm, closest pairs first (ties in the order of the lists). same_tool: only
// items of one tool pair; otherwise only items of different tools. ok(i, j)
// may refuse a pair. Each pair sets pa[i] = j and pb[j] = i.
void pair_strokes(const std::vector<SheetPoint> &a, const std::vector<SheetPoint> &b, double radius,
                  bool same_tool, const std::function<bool(int, int)> &ok, std::vector<int> &pa,
                  std::vector<int> &pb);

// Reads both texts (mm or inch) and gives diff_text of what differs, the
// first max_items items, with the first text named "expected" and the second
// "written"; empty when the press does the same with both. A text that is no
// program gives one line that says so.
std::string press_difference(std::string_view text_a, std::string_view text_b,
                             Units units = Units::mm, std::size_t max_items = 8);

}  // namespace ncplot
