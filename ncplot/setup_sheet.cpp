// The operator's set-up sheet: what to load before the program runs, on one
// A4 page. Lengths are in the program's units, as the operator reads them on
// the drawing and on the control.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "ncplot/markup.h"
#include "ncplot/plot_internal.h"
#include "ncplot/sha256.h"

namespace ncplot {
namespace drawing {
namespace {

// Builds the sheet as one HTML string, written from top to bottom. setup_sheet_section first
// gathers the work of each station from the tool notes, the events and the stations of the options
// into one map, and only then writes the facts, the turret table and the warnings from it. Names,
// comments and warning texts pass through escape on their way into the markup. setup_sheet_html
// puts that section into a page of its own, whose policy admits exactly the style it carries.
void escape(std::string &out, std::string_view s) { escape_markup(out, s, false); }

// What one station did, summed over the whole program. Nibbled length stays in mm until it is
// printed; the set keeps each angle once and in rising order.
struct StationWork {
    std::string comment;  // the NC comment before its T word
    long strokes = 0;     // hits and a cut's strokes
    double nibbled = 0;   // mm
    std::set<long> angles;  // hundredths of a degree, 0 to 35999
};

// The empty name stands for Shape::mark, which shape_text answers before it asks for a name. With
// no default in the switch, a compiler that warns about missing cases can point out a new shape.
const char *shape_name(Shape s) {
    switch (s) {
    case Shape::round: return "round";
    case Shape::square: return "square";
    case Shape::rectangle: return "rectangle";
    case Shape::obround: return "obround";
    case Shape::cross: return "cross";
    case Shape::triangle: return "triangle";
    case Shape::trapezoid: return "trapezoid";
    case Shape::single_d: return "single D";
    case Shape::double_d: return "double D";
    case Shape::rounded_rectangle: return "rounded rectangle";
    case Shape::mark: break;
    }
    return "";
}

// The shape and its sizes in the program's units, from the NC comment.
std::string shape_text(const std::string &comment, Units units) {
    const ToolShape t = tool_shape(comment, units);
    // A comment that gives no shape is still shown, so that the operator can read it himself.
    if (t.shape == Shape::mark) return comment.empty() ? "(no tool comment)" : comment + " (shape not read)";
    std::string s = shape_name(t.shape);
    s += ' ';
    // Sizes are held in mm and turned into the program's units only here.
    auto len = [&](double mm) { return length_number(mm, units); };
    const std::string unit = units == Units::mm ? " mm" : " in";
    switch (t.shape) {
    case Shape::round:
    case Shape::square: s += len(t.a); break;
    case Shape::rectangle:
    case Shape::obround:
    case Shape::single_d:
    case Shape::double_d: s += len(t.a) + " x " + len(t.b); break;
    case Shape::cross:
    case Shape::rounded_rectangle: s += len(t.a) + " x " + len(t.b) + " x " + len(t.c); break;
    // Returns at once because the unit belongs before the angle, as in "10 x 8 mm, at 30 deg". The
    // angle is in degrees, so it goes through num and not through len.
    case Shape::triangle: return s + len(t.a) + " x " + len(t.b) + unit + ", at " + num(t.c) + " deg";
    case Shape::trapezoid: return s + len(t.a) + " x " + len(t.b) + " x " + len(t.c) + unit + ", at " + num(t.d) + " deg";
    case Shape::mark: break;
    }
    return s + unit;
}

// The value is escaped but the head is written as it stands, so a head must already be valid
// markup.
void row(std::string &s, const char *head, const std::string &value) {
    s += "<tr><th>";
    s += head;
    s += "</th><td>";
    escape(s, value);
    s += "</td></tr>\n";
}

}  // namespace

std::string page_title(const Reading &r, const PlotOptions &o) {
    std::string title;
    int expect = 1;
    for (const Comment &c : r.comments) {
        if (c.line != expect || expect > 2) break;
        if (!title.empty()) title += " | ";
        title += c.text;
        ++expect;
    }
    if (!title.empty()) return title;
    return o.name.empty() ? std::string("NC program") : o.name;
}

// Apart from @page, the rules are bound to #setup, so they leave the rest of a page that holds the
// section alone.
const char *const setup_sheet_style = R"CSS(
#setup { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 12px; color: #000; }
#setup h2 { font-size: 16px; margin: 0 0 6px 0; }
#setup h3 { font-size: 13px; margin: 10px 0 4px 0; }
#setup table { border-collapse: collapse; width: 100%; }
#setup th, #setup td { border: 1px solid #999; padding: 2px 5px; text-align: left; vertical-align: top; }
#setup .facts th { width: 9em; background: #f0f0f0; }
#setup .turret th { background: #f0f0f0; }
#setup .turret td.n { text-align: right; }
#setup ul { margin: 0; padding-left: 18px; }
#setup .warn { color: #b00000; }
@page { size: A4; margin: 12mm; }
@media print {
  #setup { font-size: 9pt; }
  #setup tr { break-inside: avoid; }
}
)CSS";

std::string setup_sheet_section(const Reading &r, const PlotOptions &o) {
    const Units u = r.units;
    std::map<int, StationWork> work;
    // The first comment that is not empty wins. Looking it up with [] also creates the station, so
    // a tool that is called but never strikes still gets its row.
    for (const ToolNote &n : r.tools)
        if (n.tool > 0 && work[n.tool].comment.empty()) work[n.tool].comment = n.comment;
    for (const Event &e : r.events) {
        // Events without a tool belong to no station and must not create a row.
        if (e.tool <= 0) continue;
        StationWork &w = work[e.tool];
        if (e.kind == Kind::stroke) {
            ++w.strokes;
            // Z0 and Z360 are one angle.
            long a = std::lround(std::fmod(std::fmod(e.angle, 360.0) + 360.0, 360.0) * 100) % 36000;
            // The angle is now in 0 to 35999: -90 is lifted to 270 and becomes 27000, while
            // 359.996 rounds to 36000, which the last remainder turns into 0.
            w.angles.insert(a);
        } else if (e.kind == Kind::nibble) {
            w.nibbled += path_length(e);
        }
    }
    std::map<int, const StationNote *> notes;
    // The pointers reach into o.stations, which outlives them. Of two notes for one station the
    // later counts.
    for (const StationNote &n : o.stations) notes[n.station] = &n;
    // Creates a row for a station that is loaded but that the program does not use; it shows 0
    // strokes.
    for (const StationNote &n : o.stations) work[n.station];

    std::string s = "<section id=\"setup\">\n<h2>Set-up sheet: ";
    escape(s, page_title(r, o));
    s += "</h2>\n<table class=\"facts\">\n";
    row(s, "Program", (o.program_number.empty() ? std::string("number not given") : "number " + o.program_number) +
                          (o.name.empty() ? std::string() : ", " + o.name));
    std::string sheet = o.sheet.known ? length_number(o.sheet.x1 - o.sheet.x0, u) + " x " +
                                            length_number(o.sheet.y1 - o.sheet.y0, u) + (u == Units::mm ? " mm" : " in")
                                      : std::string("size not given");
    sheet += o.thickness > 0 ? ", thickness " + length_number(o.thickness, u) +
                                   (u == Units::mm ? " mm" : " in")
                             : ", thickness not given";
    row(s, "Sheet", sheet);
    row(s, "Units", u == Units::mm ? "millimetres (mm)" : "inches (in)");
    std::string clamps;
    for (double x : o.clamps.at) clamps += (clamps.empty() ? "X " : ", X ") + length_number(x, u);
    // The unit of the places is added here only if dead zones follow; the last unit comes with the
    // row below. So it reads "X 100, X 400 mm, dead zones 80 x 50 mm", or just "X 100, X 400 mm".
    if (!clamps.empty() && o.clamps.known())
        clamps += std::string(u == Units::mm ? " mm" : " in") + ", dead zones " + length_number(o.clamps.width, u) +
                  " x " + length_number(o.clamps.depth, u);
    row(s, "Clamps", clamps.empty() ? std::string("places not given") : clamps + (u == Units::mm ? " mm" : " in"));
    const CycleTime t = cycle_time(r, o.dynamics);
    row(s, "Press time", duration_text(t.total()) + (t.stops > 0 ? " and " + std::to_string(t.stops) +
                                                                       (t.stops == 1 ? " stop" : " stops") + " (not timed)"
                                                                 : std::string()));
    row(s, "Breakdown", "positioning " + duration_text(t.positioning) + ", strokes " + duration_text(t.strokes) +
                            ", nibbling " + duration_text(t.nibbling) + ", tool changes " +
                            duration_text(t.tool_changes) + " (" + std::to_string(t.tool_change_count) +
                            "), index " + duration_text(t.index) + ", clamp cycles " + duration_text(t.clamp_cycles) +
                            " (" + std::to_string(t.clamp_cycle_count) + "), dwells " + duration_text(t.dwells));
    s += "</table>\n<h3>Turret</h3>\n<table class=\"turret\">\n<tr><th>Station</th><th>Tool</th>"
         "<th>Shape and sizes</th><th>Angle</th><th>Strokes</th></tr>\n";
    // The map is ordered, so the rows run by rising station number.
    for (const auto &[station, w] : work) {
        s += "<tr data-station=\"" + std::to_string(station) + "\"><td class=\"n\">T" + std::to_string(station) +
             "</td><td>";
        auto note = notes.find(station);
        if (note != notes.end()) {
            std::string tool = std::to_string(note->second->tool);
            if (!note->second->comment.empty()) tool += ": " + note->second->comment;
            escape(s, tool);
        } else {
            s += "-";
        }
        s += "</td><td>";
        // The shape comes from the program's comment, the tool beside it from the options, so the
        // operator can compare the two.
        escape(s, shape_text(w.comment, u));
        s += "</td><td>";
        std::string angles;
        int shown = 0;
        for (long a : w.angles) {
            // Six angles at most, the smallest ones; a seventh is replaced by the dots and ends
            // the loop.
            if (shown++ == 6) {
                angles += ", ...";
                break;
            }
            angles += (angles.empty() ? "" : ", ") + num(static_cast<double>(a) / 100);
        }
        // A station that only nibbled or did nothing has no angles, as only strokes add them.
        s += angles.empty() ? "-" : angles;
        s += "</td><td class=\"n\">" + std::to_string(w.strokes);
        if (w.nibbled > 0) s += " and nibbled " + length_text(w.nibbled, u);
        s += "</td></tr>\n";
    }
    s += "</table>\n<h3>";
    s += r.warnings.empty() ? std::string("No warnings")
                            : std::to_string(r.warnings.size()) + (r.warnings.size() == 1 ? " warning" : " warnings");
    s += "</h3>\n";
    if (!r.warnings.empty()) {
        // As many as one page holds beside the turret; the page lists all.
        const std::size_t shown = std::min<std::size_t>(r.warnings.size(), 12);
        s += "<ul class=\"warn\">\n";
        for (std::size_t i = 0; i < shown; ++i) {
            const Warning &w = r.warnings[i];
            s += "<li>";
            // A warning without a line of its own has no "line" before it.
            escape(s, (w.line > 0 ? "line " + std::to_string(w.line) + ": " : std::string()) + w.text);
            s += "</li>\n";
        }
        // Of 15 warnings 12 are listed, and this line says that 3 more exist.
        if (shown < r.warnings.size())
            s += "<li>... and " + std::to_string(r.warnings.size() - shown) + " more</li>\n";
        s += "</ul>\n";
    }
    s += "</section>\n";
    return s;
}

}  // namespace drawing

std::string setup_sheet_html(const Reading &reading, const PlotOptions &options) {
    // This one string is both hashed for the policy and written into the style element. The two
    // must agree byte for byte: even a line break added after the opening tag would change the
    // digest, and the browser would ignore the style.
    const std::string style = std::string(drawing::setup_sheet_style) + "body { margin: 0; }\n";
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    // The empty first list allows no script at all.
    s += content_security_policy({}, {style});
    s += "\">\n<title>Set-up sheet</title>\n<style>";
    s += style;
    s += "</style>\n</head>\n<body>\n";
    s += drawing::setup_sheet_section(reading, options);
    s += "</body>\n</html>\n";
    return s;
}

}  // namespace ncplot
