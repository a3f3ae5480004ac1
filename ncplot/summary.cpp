// What the press did with a program, in figures: the summary of the command,
// as text for a person and as JSON for a program.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "ncplot/fixed_text.h"
#include "ncplot/json_text.h"
#include "ncplot/ncplot.h"

namespace ncplot {
namespace {

// Counts the events of a reading in one pass and prints the result in two forms. summary_text and
// summary_json both take their figures from figures(), so their counts cannot differ; they differ
// only in layout and in some decimals. For a text that is no NC program, both return the error
// alone and count nothing.
struct ToolFigures {
    long strokes = 0;
    long cut_strokes = 0;
};

// Everything starts at zero and extent as not known. The map is ordered, so both forms list the
// tools by rising number.
struct Figures {
    std::map<int, ToolFigures> tools;
    long strokes = 0, tool_changes = 0, nibbled_paths = 0, cuts = 0, repositionings = 0,
         stops = 0, dwells = 0;
    double nibbled_length = 0, dwell_seconds = 0;
    Extent extent;  // of strokes and nibbled paths, machine mm
};

// Widens r to cover b. The first known extent is copied whole, since the corners of an unknown one
// must not enter the minimum. Points (100, 50) and (300, 20) give X 100 to 300 and Y 20 to 50.
void take(Extent &r, const Extent &b) {
    if (!b.known) return;
    if (!r.known) {
        r = b;
        return;
    }
    r.x0 = std::min(r.x0, b.x0);
    r.y0 = std::min(r.y0, b.y0);
    r.x1 = std::max(r.x1, b.x1);
    r.y1 = std::max(r.y1, b.y1);
}

Figures figures(const Reading &reading) {
    Figures f;
    for (const Event &e : reading.events) {
        switch (e.kind) {
        case Kind::stroke: {
            ++f.strokes;
            // The entry is made at a tool's first stroke, so a tool that only nibbles is not
            // listed.
            ToolFigures &t = f.tools[e.tool];
            ++t.strokes;
            // Strokes in a cut are counted in both figures, so this one is a part of strokes and
            // not an addition to it.
            if (e.in_cut) ++t.cut_strokes;
            // A stroke counts as a single point: the extents cover where the tool struck, not the
            // outline of its hole.
            take(f.extent, Extent{e.x, e.y, e.x, e.y, true});
            break;
        }
        case Kind::nibble:
            ++f.nibbled_paths;
            f.nibbled_length += path_length(e);
            take(f.extent, path_bounds(e));
            break;
        // Adds only to the number of cuts; the strokes of a cut are counted from their own events.
        case Kind::cut: ++f.cuts; break;
        case Kind::tool_change: ++f.tool_changes; break;
        case Kind::repositioning: ++f.repositionings; break;
        case Kind::stop: ++f.stops; break;
        case Kind::dwell:
            ++f.dwells;
            f.dwell_seconds += e.seconds;
            break;
        default: break;
        }
    }
    return f;
}

// A number as the summary shows it: fixed decimals, trailing zeros cut.
std::string num(double v, int decimals = 3) {
    // JSON has no way to write infinity or NaN, so such a value becomes 0.
    if (!std::isfinite(v)) return "0";
    const std::string s = fixed_text(v, decimals);
    return s.empty() ? "0" : s;
}

// Callers cast an int to long first: a plain int would fit this overload and the one for double
// equally well, and the call would not compile.
std::string num(long v) {
    char buf[32];
    // A 64-bit long takes 20 characters at most, so the buffer cannot run out and the error code
    // needs no look.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string warning_line(const Warning &w) {
    return w.line > 0 ? "line " + num(static_cast<long>(w.line)) + ": " + w.text : w.text;
}

}  // namespace

std::string summary_text(const Reading &reading) {
    if (!reading.is_program) return "not an NC program: " + reading.error + "\n";
    Figures f = figures(reading);
    std::string s;
    s += "strokes: " + num(f.strokes) + "\n";
    for (const auto &[tool, t] : f.tools) {
        s += "  T" + num(static_cast<long>(tool)) + ": " + num(t.strokes);
        if (t.cut_strokes) s += " (" + num(t.cut_strokes) + " in cuts)";
        s += "\n";
    }
    s += "tool changes: " + num(f.tool_changes) + "\n";
    s += "nibbled: " + num(f.nibbled_paths) + " paths, " + num(f.nibbled_length, 2) + " mm\n";
    s += "cuts: " + num(f.cuts) + "\n";
    s += "repositionings: " + num(f.repositionings) + "\n";
    s += "stops: " + num(f.stops) + "\n";
    if (f.dwells) s += "dwells: " + num(f.dwells) + ", " + num(f.dwell_seconds) + " s\n";
    // Unknown when the program has neither a stroke nor a nibbled path.
    if (f.extent.known)
        s += "extents: X " + num(f.extent.x0) + " to " + num(f.extent.x1) + ", Y " +
             num(f.extent.y0) + " to " + num(f.extent.y1) + " (machine, mm)\n";
    else
        s += "extents: none (nothing struck)\n";
    s += "warnings: " + num(static_cast<long>(reading.warnings.size())) + "\n";
    for (const Warning &w : reading.warnings) s += warning_line(w) + "\n";
    return s;
}

// A reader of the JSON must look at "program" first: when it is false, "error" is the only other
// member.
std::string summary_json(const Reading &reading) {
    if (!reading.is_program)
        return "{\"program\": false, \"error\": " + json_string(reading.error) + "}\n";
    Figures f = figures(reading);
    std::string s = "{\"program\": true";
    s += ", \"units\": \"" + std::string(reading.units == Units::inch ? "inch" : "mm") + "\"";
    s += ", \"lines\": " + num(static_cast<long>(reading.lines));
    s += ", \"blocks\": " + num(static_cast<long>(reading.blocks));
    s += ", \"strokes\": " + num(f.strokes);
    s += ", \"strokes_per_tool\": [";
    bool first = true;
    for (const auto &[tool, t] : f.tools) {
        if (!first) s += ", ";
        first = false;
        s += "{\"tool\": " + num(static_cast<long>(tool)) + ", \"strokes\": " + num(t.strokes) +
             ", \"in_cuts\": " + num(t.cut_strokes) + "}";
    }
    s += "]";
    s += ", \"tool_changes\": " + num(f.tool_changes);
    s += ", \"nibbled_paths\": " + num(f.nibbled_paths);
    // Four decimals here and in the extents, where the text for a person shows two and three.
    s += ", \"nibbled_length\": " + num(f.nibbled_length, 4);
    s += ", \"cuts\": " + num(f.cuts);
    s += ", \"repositionings\": " + num(f.repositionings);
    s += ", \"stops\": " + num(f.stops);
    s += ", \"dwells\": " + num(f.dwells);
    // The member is there in either case, null when nothing was struck, so that zeros are not
    // taken for a place.
    if (f.extent.known)
        s += ", \"extents\": {\"x0\": " + num(f.extent.x0, 4) + ", \"y0\": " + num(f.extent.y0, 4) +
             ", \"x1\": " + num(f.extent.x1, 4) + ", \"y1\": " + num(f.extent.y1, 4) + "}";
    else
        s += ", \"extents\": null";
    s += ", \"ended\": " + std::string(reading.ended ? "true" : "false");
    s += ", \"truncated\": " + std::string(reading.truncated ? "true" : "false");
    s += ", \"warnings\": [";
    first = true;
    for (const Warning &w : reading.warnings) {
        if (!first) s += ", ";
        first = false;
        s += "{\"line\": " + num(static_cast<long>(w.line));
        // Left out when it is 0, unlike "line", which is written even then.
        if (w.call_line) s += ", \"call_line\": " + num(static_cast<long>(w.call_line));
        s += ", \"text\": " + json_string(w.text) + "}";
    }
    s += "]}\n";
    return s;
}

}  // namespace ncplot
