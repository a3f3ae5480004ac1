// A difference of two programs as text: one line per item with the NC line
// of each program, or as JSON.
#include <algorithm>
#include <cmath>
#include <string>

#include "ncplot/diff.h"
#include "ncplot/diff_parts.h"
#include "ncplot/fixed_text.h"
#include "ncplot/json_text.h"

namespace ncplot {
namespace diff_detail {

// ---- Text of the programs ----------------------------------------------------

std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into text, so the caller's string has to outlive the result. Blank lines are
    // kept, which makes line n of the program entry n - 1. "G90\r\nM0\n" gives "G90" and "M0",
    // with no empty third line for the final newline.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Without a newline the rest was the last line. Going on would add 1 to npos, wrap to 0,
        // remove nothing and loop forever.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Line numbers count from 1. Zero, a negative number or one past the end gives an empty text, so
// callers need not check the range. Longer lines are cut to their first 80 bytes to keep a report
// line short.
std::string_view line_text(const std::vector<std::string_view> &lines, int line) {
    if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return {};
    std::string_view s = lines[static_cast<std::size_t>(line) - 1];
    return s.substr(0, std::min<std::size_t>(s.size(), 80));
}

// The text of a number with "?" where there is none to write: infinities and NaN are caught first,
// and fixed_text returns an empty string when the digits do not fit its buffer. With 3 decimals
// 90.0 gives "90" and 12.5 gives "12.5".
std::string trimmed(double v, int decimals) {
    if (!std::isfinite(v)) return "?";
    std::string s = fixed_text(v, decimals);
    return s.empty() ? "?" : s;
}

// Wording for the text report, with the plural chosen by the caller. A value without a case falls
// through to "?".
const char *what_name(DiffWhat w, bool plural) {
    switch (w) {
    case DiffWhat::stroke: return plural ? "strokes" : "stroke";
    case DiffWhat::nibble: return plural ? "nibbled paths" : "nibbled path";
    case DiffWhat::cut: return plural ? "cuts" : "cut";
    case DiffWhat::tool_change: return plural ? "tool changes" : "tool change";
    case DiffWhat::clamp_cycle: return plural ? "clamp cycles" : "clamp cycle";
    case DiffWhat::stop: return plural ? "stops" : "stop";
    case DiffWhat::dwell: return plural ? "dwells" : "dwell";
    }
    return "?";
}

const char *change_name(DiffChange c) {
    switch (c) {
    case DiffChange::only_a: return "only in A";
    case DiffChange::only_b: return "only in B";
    case DiffChange::moved: return "moved";
    case DiffChange::changed: return "changed";
    }
    return "?";
}

// Spelled for programs that read the JSON, with underscores, apart from the wording of
// change_name; changing a string here changes the output format.
const char *change_key(DiffChange c) {
    switch (c) {
    case DiffChange::only_a: return "only_a";
    case DiffChange::only_b: return "only_b";
    case DiffChange::moved: return "moved";
    case DiffChange::changed: return "changed";
    }
    return "?";
}

}  // namespace diff_detail

using namespace diff_detail;

namespace {

// The JSON counterpart of what_name. diff_json puts these strings between quotes without escaping
// them, so they must stay free of quotes and backslashes.
const char *what_key(DiffWhat w) {
    switch (w) {
    case DiffWhat::stroke: return "stroke";
    case DiffWhat::nibble: return "nibble";
    case DiffWhat::cut: return "cut";
    case DiffWhat::tool_change: return "tool_change";
    case DiffWhat::clamp_cycle: return "clamp_cycle";
    case DiffWhat::stop: return "stop";
    case DiffWhat::dwell: return "dwell";
    }
    return "?";
}


// Where an event stands: "T1 X-1100 Y100 Z90" for strokes and paths.
std::string place(const Printer &p, DiffWhat what, const Event &e) {
    // item_text also compares two of these strings to decide whether the machine's position
    // differs, so a difference lost in rounding to the printed decimals counts as none there.
    switch (what) {
    case DiffWhat::stroke: {
        std::string s = "T" + std::to_string(e.tool) + " " + p.point(e.x, e.y);
        // The angle is left out when same_angle takes it as equal to 0, so an unturned stroke
        // reads "T1 X100 Y50" and one at 90 degrees gets " Z90" added.
        if (!same_angle(e.angle, 0)) s += " Z" + trimmed(e.angle, 3);
        return s;
    }
    case DiffWhat::nibble:
        return "T" + std::to_string(e.tool) + " G" + std::to_string(e.motion) + " " +
               p.point(e.x0, e.y0) + " to " + p.point(e.x, e.y);
    // A cut is given by its start, then the step after X, the direction after A in two decimals
    // and the count after C, not by its end point.
    case DiffWhat::cut:
        return "T" + std::to_string(e.tool) + " " + p.point(e.x0, e.y0) + " X" + p.len(e.step) +
               " A" + trimmed(e.direction, 2) + " C" + std::to_string(e.count);
    case DiffWhat::tool_change: return "T" + std::to_string(e.tool);
    case DiffWhat::clamp_cycle: return "shift " + p.point(e.dx, e.dy);
    case DiffWhat::stop: return "M0";
    case DiffWhat::dwell: return "G4 X" + trimmed(e.seconds, 3) + " s";
    }
    return {};
}

// Strokes, paths and cuts are compared as points of the sheet.
bool on_sheet(DiffWhat what) {
    return what == DiffWhat::stroke || what == DiffWhat::nibble || what == DiffWhat::cut;
}

// A clamp cycle has moved the sheet: the machine's position is not the sheet's.
bool shifted(const Event &e) { return std::hypot(shift_x(e), shift_y(e)) > 1e-9; }

// Where a stroke, path or cut lies on the sheet: "X100 Y300", a path's
// "X100 Y300 to X200 Y300", a cut's start.
std::string sheet_place(const Printer &p, DiffWhat what, const Event &e) {
    const Pt start = sheet_start(e), end = sheet_end(e);
    if (what == DiffWhat::nibble) return p.point(start.x, start.y) + " to " + p.point(end.x, end.y);
    if (what == DiffWhat::cut) return p.point(start.x, start.y);
    return p.point(end.x, end.y);
}

std::string where(const std::vector<std::string_view> &lines, const char *side, const Event &e) {
    std::string s = std::string(side) + " line " + std::to_string(e.line);
    if (e.call_line > 0) s += " (called at line " + std::to_string(e.call_line) + ")";
    s += ": " + std::string(line_text(lines, e.line));
    return s;
}

}  // namespace

namespace diff_detail {

// Tallies the items by kind and change together, in the order in which the pairs first turn up.
// Two moved strokes and one changed dwell give "2 strokes moved, 1 dwell changed"; a diff without
// items gives an empty string.
std::string counts_line(const Diff &d) {
    struct Count {
        DiffWhat what;
        DiffChange change;
        int n;
    };
    std::vector<Count> counts;
    for (const DiffItem &it : d.items) {
        auto f = std::find_if(counts.begin(), counts.end(), [&](const Count &c) {
            return c.what == it.what && c.change == it.change;
        });
        if (f == counts.end()) counts.push_back({it.what, it.change, 1});
        else ++f->n;
    }
    std::string s;
    for (const Count &c : counts)
        s += (s.empty() ? "" : ", ") + std::to_string(c.n) + " " + what_name(c.what, c.n != 1) +
             " " + change_name(c.change);
    return s;
}

// Ends without a newline, which diff_text adds. Equal programs are reported with their stroke
// counts, others with the number of items.
std::string heading_text(const Diff &diff, std::string_view name_a, std::string_view name_b) {
    std::string s = "A: " + std::string(name_a) + ", B: " + std::string(name_b) + ": ";
    if (diff.same())
        return s + "same on the press (" + std::to_string(diff.strokes_a) + " strokes in A, " +
               std::to_string(diff.strokes_b) + " in B)";
    return s + std::to_string(diff.items.size()) +
           (diff.items.size() == 1 ? " difference" : " differences") + " on the press";
}

std::string item_text(const Printer &p, const DiffItem &it, const std::vector<std::string_view> &la,
                      const std::vector<std::string_view> &lb) {
    std::string s = "  " + std::string(what_name(it.what, false)) + " " + change_name(it.change) + ": ";
    // An item found in both programs is described from A's event; B's is used when A has none.
    const Event &e = it.has_a ? it.a : it.b;
    // For these kinds a change is told by its detail alone, in place of the position. With an
    // empty detail the item falls back to the position like the others.
    const bool in_sequence = it.what == DiffWhat::tool_change ||
                             it.what == DiffWhat::clamp_cycle || it.what == DiffWhat::dwell;
    if (it.change == DiffChange::changed && in_sequence && !it.detail.empty()) {
        s += it.detail;
    } else {
        s += place(p, it.what, e);
        // Both events are read below, so a move needs both sides present. A stroke's new place is
        // its point alone, as in "T1 X100 Y50 → X110 Y50"; the other kinds repeat their whole
        // place.
        const bool moved = it.has_a && it.has_b && it.change == DiffChange::moved;
        // Where the machine's positions are the same, the sheet's alone differ.
        if (moved && place(p, it.what, it.a) != place(p, it.what, it.b))
            s += " → " + (it.what == DiffWhat::stroke ? p.point(it.b.x, it.b.y)
                                                       : place(p, it.what, it.b));
        // After a clamp cycle the machine's position is not the sheet's,
        // and what is compared is the sheet's.
        if (moved && (shifted(it.a) || shifted(it.b)))
            s += ", on the sheet " + sheet_place(p, it.what, it.a) + " → " +
                 sheet_place(p, it.what, it.b);
        else if (!moved && on_sheet(it.what) && shifted(e))
            s += ", on the sheet " + sheet_place(p, it.what, e);
        // Added in this branch alone, because the other one has already written the detail as the
        // main text.
        if (!it.detail.empty()) s += " (" + it.detail + ")";
    }
    if (it.has_a) s += "; " + where(la, "A", it.a);
    if (it.has_b) s += "; " + where(lb, "B", it.b);
    return s;
}

}  // namespace diff_detail

std::string diff_text(const Diff &diff, std::string_view text_a, std::string_view text_b,
                      std::string_view name_a, std::string_view name_b, std::size_t max_items) {
    const Printer p{diff.units};
    std::string s = heading_text(diff, name_a, name_b) + "\n";
    // Equal programs need just the heading, so the texts are not split for them.
    if (diff.same()) return s;
    const auto la = split_lines(text_a), lb = split_lines(text_b);
    std::size_t shown = 0;
    for (const DiffItem &it : diff.items) {
        // A limit of 0 means no limit. The test comes before the count goes up, so with 5 items
        // and a limit of 2 two are written, followed by "... and 3 more".
        if (max_items > 0 && shown == max_items) {
            s += "  ... and " + std::to_string(diff.items.size() - shown) + " more\n";
            break;
        }
        ++shown;
        s += item_text(p, it, la, lb) + "\n";
    }
    // Counted over the whole diff, so the totals include the items that the limit kept out.
    s += "  in all: " + counts_line(diff) + "\n";
    return s;
}

std::string diff_json(const Diff &diff, std::string_view text_a, std::string_view text_b,
                      std::string_view name_a, std::string_view name_b) {
    const auto la = split_lines(text_a), lb = split_lines(text_b);
    auto num = [](double v) { return trimmed(v, 4); };
    // Writes one event as an object. The caller pairs the event with the lines of its own program,
    // and call_line is left out when it is not above 0.
    auto event_json = [&](const Event &e, const std::vector<std::string_view> &lines) {
        std::string s = "{\"line\":" + std::to_string(e.line);
        if (e.call_line > 0) s += ",\"call_line\":" + std::to_string(e.call_line);
        s += ",\"block\":" + json_string(line_text(lines, e.line)) +
             ",\"tool\":" + std::to_string(e.tool) + ",\"x\":" + num(e.x) + ",\"y\":" + num(e.y) +
             ",\"sheet_x\":" + num(e.sx) + ",\"sheet_y\":" + num(e.sy) +
             ",\"angle\":" + num(e.angle) + "}";
        return s;
    };
    // Numbers go out as they are stored, without the Printer and the diff's units that the text
    // report uses. Names, program lines and details pass through json_string, as they can hold
    // characters that need escaping.
    std::string s = "{\"a\":" + json_string(name_a) + ",\"b\":" + json_string(name_b) +
                    ",\"same\":" + (diff.same() ? "true" : "false") +
                    ",\"tolerance_mm\":" + num(diff.tolerance) + ",\"pair_mm\":" + num(diff.pair) +
                    ",\"strokes_a\":" + std::to_string(diff.strokes_a) +
                    ",\"strokes_b\":" + std::to_string(diff.strokes_b) + ",\"items\":[";
    bool first = true;
    // Unlike diff_text there is no limit here: the list holds the whole diff, and stays an empty
    // array when there are no items.
    for (const DiffItem &it : diff.items) {
        s += first ? "" : ",";
        first = false;
        s += "{\"what\":\"" + std::string(what_key(it.what)) + "\",\"change\":\"" +
             change_key(it.change) + "\"";
        if (!it.detail.empty()) s += ",\"detail\":" + json_string(it.detail);
        // The keys in_a and in_b are present just for the sides that have the event, so a reader
        // tells a one-sided item by the missing key.
        if (it.has_a) s += ",\"in_a\":" + event_json(it.a, la);
        if (it.has_b) s += ",\"in_b\":" + event_json(it.b, lb);
        s += "}";
    }
    s += "]}\n";
    return s;
}

}  // namespace ncplot
