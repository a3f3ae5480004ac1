// The backplot as SVG: the table, the sheet, every stroke as its tool's
// footprint (one symbol per tool, one use per stroke), the nibbled paths and
// cuts as bands of the tool's colour, the moves, tool changes, clamp cycles
// and stops as marks, the warnings in red, a legend and a title.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "ncplot/markup.h"
#include "ncplot/plot_internal.h"

namespace ncplot {
namespace {

using namespace drawing;

void escape(std::string &out, std::string_view s) { escape_markup(out, s, true); }

std::string int_text(long long v) { return std::to_string(v); }

// ---- Tools of the program ------------------------------------------------------

constexpr const char *no_tool_colour = "#606060";
constexpr const char *warning_colour = "#e00000";

// The shape, outline and colour are fixed when the tool is first met; the three sums are raised by
// collect() and read by the legend.
struct ToolInfo {
    int tool = 0;
    std::string comment;
    ToolShape shape;
    std::vector<P> outline;
    std::string colour;
    long strokes = 0;
    double nibbled = 0;  // mm
    long cuts = 0;
};

// A box that grows by points. Until known is set the coordinates mean nothing, so an empty box is
// not mistaken for one at the origin.
struct Extent2 {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool known = false;
    void take(double x, double y) {
        // One bad coordinate drops the point, since a NaN or an infinity in the box would spoil
        // every size derived from it.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!known) {
            x0 = x1 = x;
            y0 = y1 = y;
            known = true;
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    // Both corners go through the point version, so the extent's corners may come in either order.
    void take(const Extent &e) {
        if (!e.known) return;
        take(e.x0, e.y0);
        take(e.x1, e.y1);
    }
};

// ---- The picture -------------------------------------------------------------

struct Layer {
    // SVG paints in document order, so each layer collects its text apart and the order is settled
    // when the layers are joined.
    std::string text;
    void open(const char *attrs) {
        text += "<g ";
        text += attrs;
        text += ">\n";
    }
    void close() { text += "</g>\n"; }
};

// Above this many strokes a picture is a dense sheet (see Plot::draw).
constexpr long dense_strokes = 10000;

// The width of the line that makes the footprint: a round or an obround
// with its round caps, a square or a rectangle as a piece of its length
// without caps; 0 for another shape.
double cap_width(const ToolShape &t) {
    switch (t.shape) {
    case Shape::round:
    case Shape::square: return t.a;
    case Shape::rectangle: return t.b;
    case Shape::obround: return std::min(t.a, t.b);
    default: return 0;
    }
}

// Appends one stroke to a tool's path: a piece along the footprint's long
// side (a rectangle's along X), turned by the index angle, that with the
// line's width (and round caps) is the footprint. false for a shape no
// line makes.
bool compact_stroke(std::string &d, const ToolInfo &t, double angle, P at) {
    const double w = cap_width(t.shape);
    if (!(w > 0)) return false;
    double len = 0, dir = std::fmod(angle, 360.0);
    switch (t.shape.shape) {
    case Shape::obround:
        len = std::fabs(t.shape.a - t.shape.b);
        if (t.shape.b > t.shape.a) dir += 90;
        break;
    case Shape::square:
    case Shape::rectangle: len = t.shape.a; break;
    default: break;
    }
    const double hx = len / 2 * std::cos(dir * pi / 180), hy = len / 2 * std::sin(dir * pi / 180);
    d += 'M';
    num(d, at.x - hx);
    d += ' ';
    num(d, -(at.y - hy));
    if (len < 1e-9) {
        d += "h0";
        return true;
    }
    d += 'l';
    num(d, 2 * hx);
    d += ' ';
    num(d, -2 * hy);
    return true;
}

class Plot {
public:
    Plot(const Reading &reading, const PlotOptions &options) : r_(reading), o_(options) {}
    std::string draw(bool for_page);

private:
    const Reading &r_;
    const PlotOptions &o_;
    std::map<int, ToolInfo> tools_;
    std::vector<int> tool_order_;
    Extent2 box_;       // everything the press does, and the outlines
    double u_ = 1;      // one hundredth of the picture's larger side
    std::vector<Extent> shifted_tables_;
    std::vector<int> shifted_lines_;
    std::vector<P> shifts_;         // the sheet's shift after each clamp cycle, in all
    std::vector<int> shift_lines_;  // the M11 of each

    // The parts of the picture, in the order draw() makes them.
    struct Row {
        std::string colour;  // a swatch; empty: none
        std::string text;    // a tool's row: its T, then its comment and its work in columns
        bool warning = false;
        int line = 0;
        std::string comment, work;
    };
    std::vector<std::string> title_;
    std::string subtitle_;
    std::vector<Row> rows_;
    double fs_ = 1, lh_ = 1;                // the text's size and its line's height
    double comment_x_ = 0, work_x_ = 0;     // the legend's columns
    double m_ = 0, top_ = 0, key_y_ = 0, legend_y_ = 0;
    double vx_ = 0, vw_ = 0, vy_ = 0, vh_ = 0, px_ = 1;  // the view box and the pixels per mm

    ToolInfo &tool(int number);
    void collect();
    void title_lines();
    void legend_rows();
    void frame();
    void head(std::string &s, bool for_page);
    void table_and_sheet(std::string &s);
    void clamps(std::string &s) const;
    void layers(std::string &s);
    void warning_marks(std::string &out);
    void title_and_legend(std::string &s);
    void line_attr(std::string &s, const Event &e);
    static void arc_path(std::string &s, P a, P b, P c, int motion);
    void move_path(std::string &g, const Event &e, P from, P at);
};

ToolInfo &Plot::tool(int number) {
    auto it = tools_.find(number);
    if (it != tools_.end()) return it->second;
    ToolInfo t;
    t.tool = number;
    for (const ToolNote &n : r_.tools)
        if (n.tool == number && !n.comment.empty()) {
            t.comment = n.comment;
            break;
        }
    t.shape = number > 0 ? tool_shape(t.comment, r_.units) : ToolShape{};
    t.outline = outline(t.shape);
    t.colour = number > 0 ? tool_colour(tool_order_.size()) : no_tool_colour;
    if (number > 0) tool_order_.push_back(number);
    return tools_.emplace(number, t).first->second;
}

// Ties an element to its program line. The calling line is added only when there is one, so its
// absence marks a block run directly.
void Plot::line_attr(std::string &s, const Event &e) {
    s += " data-l=\"";
    s += int_text(e.line);
    s += '"';
    if (e.call_line > 0) {
        s += " data-c=\"";
        s += int_text(e.call_line);
        s += '"';
    }
}

// An SVG arc from a to b about c (machine frame); motion 2 clockwise, 3
// counter-clockwise. A full circle is drawn as two halves.
void Plot::arc_path(std::string &s, P a, P b, P c, int motion) {
    double r = std::hypot(a.x - c.x, a.y - c.y);
    double a0 = std::atan2(a.y - c.y, a.x - c.x), a1 = std::atan2(b.y - c.y, b.x - c.x);
    // Start and end in the same place mean a full circle. It has to be known apart, because SVG
    // draws nothing for an arc whose ends coincide.
    bool full = std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6;
    // The angle travelled in the direction of motion, brought into the range above 0 and up to 2
    // pi. From (1,0) to (0,1) about the origin, motion 3 gives a quarter turn; motion 2 gives
    // minus a quarter, which becomes three quarters and sets the large-arc flag.
    double sweep = motion == 3 ? a1 - a0 : a0 - a1;
    while (sweep <= 0) sweep += 2 * pi;
    // Seen from above with Y up, a clockwise arc is clockwise on the screen:
    // SVG's sweep flag 1.
    const char *flag = motion == 2 ? " 1 " : " 0 ";
    s += "M";
    num(s, a.x);
    s += ' ';
    num(s, -a.y);
    auto piece = [&](P to, bool large) {
        s += "A";
        num(s, r);
        s += ' ';
        num(s, r);
        s += " 0 ";
        s += large ? '1' : '0';
        s += flag;
        num(s, to.x);
        s += ' ';
        num(s, -to.y);
    };
    if (full || r < 1e-9) {
        // The point opposite the start splits the circle into two half arcs, each with ends that
        // differ.
        P m{2 * c.x - a.x, 2 * c.y - a.y};
        piece(m, false);
        piece(a, false);
    } else {
        piece(b, sweep > pi);
    }
}

// The rest of a path element for the move of e from `from` to `at`: its
// line, or its arc about the centre of e moved with the start, the end of
// the d attribute, the event's line numbers and the element's end.
void Plot::move_path(std::string &g, const Event &e, P from, P at) {
    if (e.motion == 2 || e.motion == 3) {
        // The centre is given in the event's own coordinates, so it is shifted by the same amount
        // as the start. If the event starts at x0 = 100 but is drawn from 90, the centre moves by
        // -10 and the radius is kept.
        P c{e.cx - (e.x0 - from.x), e.cy - (e.y0 - from.y)};
        arc_path(g, from, at, c, e.motion);
    } else {
        g += 'M';
        num(g, from.x);
        g += ' ';
        num(g, -from.y);
        g += 'L';
        num(g, at.x);
        g += ' ';
        num(g, -at.y);
    }
    g += '"';
    line_attr(g, e);
    g += "/>\n";
}

void Plot::collect() {
    for (const ToolNote &n : r_.tools) tool(n.tool);
    P prev;
    bool have_prev = false;
    Extent table = o_.table;
    P shift;
    for (const Event &e : r_.events) {
        P at{e.sx, e.sy};
        P from = have_prev ? prev : P{e.x0 - (e.x - e.sx), e.y0 - (e.y - e.sy)};
        ToolInfo &t = tool(e.tool);
        switch (e.kind) {
        case Kind::stroke: {
            ++t.strokes;
            double rr = reach(t.outline);
            box_.take(at.x - rr, at.y - rr);
            box_.take(at.x + rr, at.y + rr);
            break;
        }
        case Kind::nibble: {
            Extent b = path_bounds(e);
            double dx = from.x - e.x0, dy = from.y - e.y0;
            double w = band_width(t.shape) / 2;
            box_.take(b.x0 + dx - w, b.y0 + dy - w);
            box_.take(b.x1 + dx + w, b.y1 + dy + w);
            t.nibbled += path_length(e);
            break;
        }
        case Kind::cut: ++t.cuts; break;
        case Kind::repositioning:
            shift = {shift.x + e.dx, shift.y + e.dy};
            shifts_.push_back(shift);
            shift_lines_.push_back(e.line);
            if (table.known) {
                // The axis words reach the same part of the table, which now
                // holds another part of the sheet.
                table.x0 -= e.dx;
                table.x1 -= e.dx;
                table.y0 -= e.dy;
                table.y1 -= e.dy;
                shifted_tables_.push_back(table);
                shifted_lines_.push_back(e.line);
            }
            box_.take(at.x, at.y);
            box_.take(at.x + e.dx, at.y + e.dy);  // the arrow of the shift
            break;
        default: box_.take(at.x, at.y); break;
        }
        if (e.kind == Kind::rapid || e.kind == Kind::park_move) box_.take(from.x, from.y);
        prev = at;
        have_prev = true;
    }
    box_.take(o_.table);
    box_.take(o_.sheet);
    for (const Extent &t : shifted_tables_) box_.take(t);
    if (o_.clamps.known())
        for (std::size_t c = 0; c <= shifts_.size(); ++c) {
            const P at = c == 0 ? P{} : shifts_[c - 1];
            for (double x : o_.clamps.at) {
                box_.take(x - o_.clamps.width / 2 - at.x, o_.clamps.depth - at.y);
                box_.take(x + o_.clamps.width / 2 - at.x, -o_.clamps.depth / 2 - at.y - 3 * static_cast<double>(c + 1));
            }
        }
    if (!box_.known) {
        box_.take(0, 0);
        box_.take(100, 100);
    }
    double side = std::max(box_.x1 - box_.x0, box_.y1 - box_.y0);
    if (side < 10) {
        double cx = (box_.x0 + box_.x1) / 2, cy = (box_.y0 + box_.y1) / 2;
        box_.x0 = cx - 5;
        box_.x1 = cx + 5;
        box_.y0 = cy - 5;
        box_.y1 = cy + 5;
        side = 10;
    }
    u_ = side / 100;
}

// The two corners may come in either order. SVG wants the upper left one, which in the machine
// frame is the greatest Y, negated: Y from 10 to 60 gives y = -60 and height 50.
void rect(std::string &s, double x0, double y0, double x1, double y1, const char *attrs) {
    s += "<rect x=\"";
    num(s, std::min(x0, x1));
    s += "\" y=\"";
    num(s, -std::max(y0, y1));
    s += "\" width=\"";
    num(s, std::fabs(x1 - x0));
    s += "\" height=\"";
    num(s, std::fabs(y1 - y0));
    s += "\" ";
    s += attrs;
    s += "/>\n";
}

// The text is escaped here, but attrs goes in unchanged, so callers must pass it as finished
// markup. y is the baseline.
void text_at(std::string &s, double x, double y, double size, std::string_view text, const char *attrs = "") {
    s += "<text x=\"";
    num(s, x);
    s += "\" y=\"";
    num(s, -y);
    s += "\" font-size=\"";
    num(s, size);
    s += '"';
    if (*attrs) {
        s += ' ';
        s += attrs;
    }
    s += '>';
    escape(s, text);
    s += "</text>\n";
}

std::string counted(long n, const char *one, const char *many) {
    return int_text(n) + " " + (n == 1 ? one : many);
}

// The title: the comment lines at the head of the program, and what it does.
void Plot::title_lines() {
    // Title: the comment lines at the head of the program.
    std::vector<std::string> &title = title_;
    {
        int expect = 1;
        for (const Comment &c : r_.comments) {
            if (c.line != expect) break;
            title.push_back(c.text);
            ++expect;
            if (title.size() == 3) break;
        }
        if (title.empty()) title.push_back(o_.name.empty() ? std::string("NC program") : o_.name);
        if (!r_.is_program) title.push_back("not a program: " + r_.error);
    }
    long strokes = 0, changes = 0, stops = 0, repos = 0;
    for (const Event &e : r_.events) {
        strokes += e.kind == Kind::stroke;
        changes += e.kind == Kind::tool_change;
        stops += e.kind == Kind::stop;
        repos += e.kind == Kind::repositioning;
    }
    subtitle_ = counted(strokes, "stroke", "strokes") + ", " +
                           counted(changes, "tool change", "tool changes") + ", " +
                           counted(repos, "clamp cycle", "clamp cycles") + ", " +
                           counted(stops, "stop", "stops") + ", " +
                           counted(static_cast<long>(r_.warnings.size()), "warning", "warnings");
}

// The legend's rows: a tool each, then the warnings.
void Plot::legend_rows() {
    const double fs = fs_;
    // Legend rows below the drawing.
    std::vector<Row> &rows = rows_;
    for (int n : tool_order_) {
        const ToolInfo &t = tools_[n];
        std::string work = counted(t.strokes, "stroke", "strokes");
        if (t.nibbled > 0) work += ", nibbled " + length_text(t.nibbled, r_.units);
        if (t.cuts > 0) work += ", " + counted(t.cuts, "cut", "cuts");
        rows.push_back({t.colour, "T" + int_text(n), false, 0, t.comment.empty() ? "(no tool comment)" : t.comment, work});
    }
    if (tools_.count(0) && (tools_[0].strokes > 0 || tools_[0].nibbled > 0))
        rows.push_back({no_tool_colour, "-", false, 0, "no tool loaded", counted(tools_[0].strokes, "stroke", "strokes")});
    std::size_t comment_chars = 0, t_chars = 0;
    for (const Row &row : rows)
        if (!row.colour.empty()) {
            comment_chars = std::max(comment_chars, row.comment.size());
            t_chars = std::max(t_chars, row.text.size());
        }
    comment_x_ = 1.6 * fs + fs * 0.65 * static_cast<double>(t_chars + 1);
    work_x_ = comment_x_ + fs * 0.62 * static_cast<double>(comment_chars + 2);
    const std::size_t legend_warnings = std::min<std::size_t>(r_.warnings.size(), 40);
    for (std::size_t i = 0; i < legend_warnings; ++i) {
        const Warning &w = r_.warnings[i];
        std::string text = (w.line > 0 ? "line " + int_text(w.line) + ": " : std::string()) + w.text;
        if (w.call_line > 0) text += " (called at line " + int_text(w.call_line) + ")";
        rows.push_back({"", text, true, w.line, "", ""});
    }
    if (r_.warnings.size() > legend_warnings)
        rows.push_back({"", "... and " + int_text(static_cast<long long>(r_.warnings.size() - legend_warnings)) + " more warnings", true, 0, "", ""});
}

// The frame: the drawing, the title above it, the legend and the key below.
void Plot::frame() {
    const double u = u_;
    const double fs = fs_;
    const double lh = lh_;
    const double work_x = work_x_;
    const std::vector<std::string> &title = title_;
    const std::vector<Row> &rows = rows_;
    const double m = 3 * u;
    const double top = box_.y1 + m + lh * static_cast<double>(title.size() + 1);
    const double key_y = box_.y0 - m - lh;
    const double legend_y = key_y - lh;
    const double bottom = legend_y - lh * static_cast<double>(rows.size()) - m + lh * 0.5;
    double text_width = 0;
    for (const std::string &t : title) text_width = std::max(text_width, 1.4 * fs * 0.6 * static_cast<double>(t.size()));
    for (const Row &row : rows)
        text_width = std::max(text_width, row.colour.empty() ? fs * 0.55 * static_cast<double>(row.text.size())
                                                             : work_x + fs * 0.6 * static_cast<double>(row.work.size()));
    text_width = std::max(text_width, fs * 0.55 * 110);  // the key
    const double vx = box_.x0 - m;
    const double vw = std::max(box_.x1 - box_.x0 + 2 * m, text_width + 2 * m);
    const double vy = -top;
    const double vh = top - bottom;
    const double px = 1600 / std::max(vw, vh);

    m_ = m;
    top_ = top;
    key_y_ = key_y;
    legend_y_ = legend_y;
    vx_ = vx;
    vw_ = vw;
    vy_ = vy;
    vh_ = vh;
    px_ = px;
}

// The document's head: the root, its title, one symbol per tool, the background.
void Plot::head(std::string &s, bool for_page) {
    const double vx = vx_;
    const double vw = vw_;
    const double vy = vy_;
    const double vh = vh_;
    const double px = px_;
    const std::vector<std::string> &title = title_;
    if (!for_page) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\"";
    s += " width=\"" + num(vw * px) + "\" height=\"" + num(vh * px) + "\"";
    s += " viewBox=\"" + num(vx) + " " + num(vy) + " " + num(vw) + " " + num(vh) + "\"";
    s += " font-family=\"DejaVu Sans, Arial, sans-serif\" id=\"plot\">\n";
    s += "<title>";
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (i) s += " | ";
        escape(s, title[i]);
    }
    s += "</title>\n";

    // One symbol per tool: its footprint at index angle 0.
    s += "<defs>\n";
    for (auto &[n, t] : tools_) {
        s += "<symbol id=\"t" + int_text(n) + "\" overflow=\"visible\">";
        if (t.shape.shape == Shape::round) {
            s += "<circle r=\"" + num(t.shape.a / 2) + "\" fill=\"" + t.colour + "\"/>";
        } else {
            s += "<path fill=\"" + t.colour + "\" d=\"";
            for (std::size_t i = 0; i < t.outline.size(); ++i) {
                s += i ? 'L' : 'M';
                num(s, t.outline[i].x);
                s += ' ';
                num(s, -t.outline[i].y);
            }
            s += "Z\"/>";
        }
        s += "</symbol>\n";
    }
    s += "</defs>\n";
    rect(s, vx, -vy - vh, vx + vw, -vy, "fill=\"#ffffff\" id=\"background\"");
}

// The table and the sheet, the extents without them, the reach after each clamp cycle.
void Plot::table_and_sheet(std::string &s) {
    const double u = u_;
    const double fs = fs_;
    std::string w02 = num(0.2 * u), w03 = num(0.3 * u);
    if (o_.table.known) {
        rect(s, o_.table.x0, o_.table.y0, o_.table.x1, o_.table.y1,
             ("id=\"table\" fill=\"#ececec\" stroke=\"#9a9a9a\" stroke-width=\"" + w02 + "\"").c_str());
        text_at(s, o_.table.x0 + u, o_.table.y1 - 2 * u, fs * 0.8, "table", "fill=\"#7a7a7a\"");
    }
    if (o_.sheet.known) {
        rect(s, o_.sheet.x0, o_.sheet.y0, o_.sheet.x1, o_.sheet.y1,
             ("id=\"sheet\" fill=\"#d9e2ec\" stroke=\"#5b7083\" stroke-width=\"" + w03 + "\"").c_str());
        text_at(s, o_.sheet.x0 + u, o_.sheet.y0 + u, fs * 0.8, "sheet", "fill=\"#5b7083\"");
    }
    if (o_.table.known && o_.sheet.known) {
        // The table's edge again over the sheet, where a sheet longer than
        // the table hides it.
        rect(s, o_.table.x0, o_.table.y0, o_.table.x1, o_.table.y1,
             ("fill=\"none\" stroke=\"#9a9a9a\" stroke-width=\"" + w02 + "\"").c_str());
    }
    if (!o_.table.known && !o_.sheet.known) {
        Extent2 ext;
        for (const Event &e : r_.events)
            if (e.kind == Kind::stroke || e.kind == Kind::nibble || e.kind == Kind::cut) ext.take(e.sx, e.sy);
        if (ext.known) {
            rect(s, ext.x0, ext.y0, ext.x1, ext.y1,
                 ("id=\"extents\" fill=\"none\" stroke=\"#9a9a9a\" stroke-dasharray=\"" + num(u) + " " + num(u) +
                  "\" stroke-width=\"" + w02 + "\"").c_str());
            text_at(s, ext.x0, ext.y0 - 2.5 * u, fs * 0.8,
                    "program extents X " + length_number(ext.x0, r_.units) + " to " + length_number(ext.x1, r_.units) +
                        ", Y " + length_number(ext.y0, r_.units) + " to " + length_text(ext.y1, r_.units),
                    "fill=\"#7a7a7a\"");
        }
    }
    for (std::size_t i = 0; i < shifted_tables_.size(); ++i) {
        const Extent &t = shifted_tables_[i];
        rect(s, t.x0, t.y0, t.x1, t.y1,
             ("class=\"reach\" fill=\"none\" stroke=\"#7a7a7a\" stroke-dasharray=\"" + num(2 * u) + " " + num(u) +
              "\" stroke-width=\"" + w02 + "\" data-l=\"" + int_text(shifted_lines_[i]) + "\"").c_str());
        text_at(s, t.x1 - 30 * u, t.y1 - 2 * u - fs * static_cast<double>(i), fs * 0.8,
                "table after the clamp cycle of line " + int_text(shifted_lines_[i]), "fill=\"#7a7a7a\"");
    }
}

// The clamps and their dead zones: at loading filled, after each clamp cycle
// as an outline where they now grip the sheet (they stay in the machine's
// frame; the sheet has moved under them). A dead zone is drawn from a little
// outside the sheet's edge; the jaw itself below the edge.
void Plot::clamps(std::string &s) const {
    if (!o_.clamps.known()) return;
    const Clamps &c = o_.clamps;
    const double u = u_;
    s += "<g id=\"clamps\">\n";
    for (std::size_t k = 0; k <= shifts_.size(); ++k) {
        const P at = k == 0 ? P{} : shifts_[k - 1];
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            const double x0 = c.at[i] - c.width / 2 - at.x, x1 = c.at[i] + c.width / 2 - at.x;
            const double top = c.depth - at.y, edge = -at.y, bottom = -c.depth / 2 - at.y;
            std::string attrs = k == 0 ? "class=\"dead-zone\" fill=\"#f2a33a\" fill-opacity=\"0.45\" stroke=\"#b05f00\" stroke-width=\"" + num(0.2 * u) + "\""
                                       : "class=\"dead-zone\" fill=\"none\" stroke=\"#b05f00\" stroke-width=\"" + num(0.2 * u) +
                                             "\" stroke-dasharray=\"" + num(u) + " " + num(0.6 * u) + "\" data-l=\"" + int_text(shift_lines_[k - 1]) + "\"";
            rect(s, x0, bottom, x1, top, attrs.c_str());
            if (k == 0) rect(s, x0, bottom, x1, edge, "class=\"clamp\" fill=\"#6b4a1f\"");
            // The labels of later cycles stand lower, clear of those before.
            text_at(s, x0, bottom - 1.6 * u - 1.4 * u * static_cast<double>(k), 1.2 * u,
                    k == 0 ? "clamp " + int_text(static_cast<long long>(i + 1))
                           : "clamp " + int_text(static_cast<long long>(i + 1)) + " after line " + int_text(shift_lines_[k - 1]),
                    "fill=\"#b05f00\"");
        }
    }
    s += "</g>\n";
}

// The warnings at the place of their block (the first event of that line).
void Plot::warning_marks(std::string &out) {
    const double u = u_;
    const double fs = fs_;
    for (const Warning &w : r_.warnings) {
        if (w.line <= 0) continue;
        const Event *found = nullptr;
        for (const Event &e : r_.events)
            if (e.line == w.line && (w.call_line == 0 || e.call_line == w.call_line)) {
                found = &e;
                break;
            }
        if (!found) continue;
        std::string &g = out;
        g += "<g class=\"warning\" data-l=\"" + int_text(w.line) + "\"><circle r=\"" + num(2 * u) + "\" cx=\"" +
             num(found->sx) + "\" cy=\"" + num(-found->sy) + "\"/><text stroke=\"none\" fill=\"" + warning_colour +
             "\" x=\"" + num(found->sx + 2.4 * u) + "\" y=\"" + num(-found->sy + 2.4 * u) + "\" font-size=\"" +
             num(fs) + "\">line " + int_text(w.line) + "</text><title>line " + int_text(w.line) + ": ";
        escape(g, w.text);
        g += "</title></g>\n";
    }
}

// The layers, filled in one pass over the events.
void Plot::layers(std::string &s) {
    const double u = u_;
    const double fs = fs_;
    const double lh = lh_;
    Layer rapids, parks, bands, cuts, marks, warns;
    std::map<int, std::string> strokes_of;  // per tool, its uses
    // A dense sheet draws the strokes of a tool whose footprint is a line's
    // cap (round, square, rectangle, obround) as one path of short pieces,
    // each as wide as the tool; the others as uses of its symbol.
    std::map<int, std::string> compact_of;  // per tool, the path data
    long stroke_count = 0;
    for (const Event &e : r_.events) stroke_count += e.kind == Kind::stroke;
    const bool dense = stroke_count > dense_strokes;
    rapids.open(("id=\"rapids\" fill=\"none\" stroke=\"#8c8c8c\" stroke-width=\"" + num(0.12 * u) +
                 "\" stroke-dasharray=\"" + num(0.8 * u) + " " + num(0.5 * u) + "\"").c_str());
    parks.open(("id=\"parks\" fill=\"none\" stroke=\"#505050\" stroke-width=\"" + num(0.15 * u) +
                "\" stroke-dasharray=\"" + num(0.3 * u) + " " + num(0.4 * u) + "\"").c_str());
    bands.open("id=\"nibbling\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-opacity=\"0.55\"");
    cuts.open("id=\"cuts\" fill-opacity=\"0.35\"");
    marks.open("id=\"marks\"");
    warns.open(("id=\"warnings\" fill=\"none\" stroke=\"" + std::string(warning_colour) + "\" stroke-width=\"" +
                num(0.35 * u) + "\"").c_str());

    // A mark's label stands where it collides with no other label, a line
    // or a few lower at most, and never below the drawing (the key and the
    // legend are there); where there is no room the mark keeps its label as
    // its title, shown when pointed at.
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> placed;
    const double floor_y = box_.y0 - 0.5 * m_;
    auto label = [&](std::string &g, double x, double baseline, double size, const std::string &text,
                     const std::string &attrs) {
        const double w = 0.62 * size * static_cast<double>(text.size());
        for (int k = 0; k < 4; ++k) {
            const double y = baseline - lh * k;
            const Box b{x, y - 0.25 * size, x + w, y + size};
            if (b.y0 < floor_y) break;
            bool free = true;
            for (const Box &o : placed)
                if (b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1) {
                    free = false;
                    break;
                }
            if (!free) continue;
            placed.push_back(b);
            g += "<text x=\"" + num(x) + "\" y=\"" + num(-y) + "\" font-size=\"" + num(size) + "\"" + attrs + ">";
            escape(g, text);
            g += "</text>";
            return;
        }
        g += "<title>";
        escape(g, text);
        g += "</title>";
    };
    const std::string unit = r_.units == Units::mm ? " mm" : " in";
    P prev;
    bool have_prev = false;
    for (const Event &e : r_.events) {
        P at{e.sx, e.sy};
        P from = have_prev ? prev : P{e.x0 - (e.x - e.sx), e.y0 - (e.y - e.sy)};
        const ToolInfo &t = tool(e.tool);
        switch (e.kind) {
        case Kind::stroke: {
            if (dense && compact_stroke(compact_of[e.tool], t, e.angle, at)) break;
            std::string &g = strokes_of[e.tool];
            g += "<use xlink:href=\"#t";
            g += int_text(e.tool);
            g += '"';
            double a = std::fmod(e.angle, 360.0);
            if (std::fabs(a) > 1e-9) {
                g += " transform=\"translate(";
                num(g, at.x);
                g += ' ';
                num(g, -at.y);
                g += ") rotate(";
                num(g, -a);
                g += ")\"";
            } else {
                g += " x=\"";
                num(g, at.x);
                g += "\" y=\"";
                num(g, -at.y);
                g += '"';
            }
            line_attr(g, e);
            g += "/>\n";
            break;
        }
        case Kind::rapid:
        case Kind::park_move: {
            // The first move starts where the press stood before the
            // program, which the program does not say.
            if (!have_prev || std::hypot(at.x - from.x, at.y - from.y) < 1e-6) break;
            std::string &g = e.kind == Kind::rapid ? rapids.text : parks.text;
            g += "<path d=\"";
            move_path(g, e, from, at);
            break;
        }
        case Kind::nibble: {
            std::string &g = bands.text;
            g += "<path stroke=\"" + t.colour + "\" stroke-width=\"" + num(band_width(t.shape)) + "\" d=\"";
            move_path(g, e, from, at);
            break;
        }
        case Kind::cut: {
            // The band the footprint sweeps from the start to the end.
            std::vector<P> pts = turned(t.outline, e.angle, from);
            std::vector<P> end = turned(t.outline, e.angle, at);
            pts.insert(pts.end(), end.begin(), end.end());
            std::vector<P> h = hull(pts);
            std::string &g = cuts.text;
            g += "<path fill=\"" + t.colour + "\" stroke=\"" + t.colour + "\" stroke-width=\"" + num(0.1 * u) + "\" d=\"";
            for (std::size_t i = 0; i < h.size(); ++i) {
                g += i ? 'L' : 'M';
                num(g, h[i].x);
                g += ' ';
                num(g, -h[i].y);
            }
            g += "Z\"";
            line_attr(g, e);
            g += "/>\n";
            break;
        }
        case Kind::tool_change: {
            std::string &g = marks.text;
            double h = 0.8 * u;
            g += "<g class=\"tool-change\"";
            line_attr(g, e);
            g += "><path fill=\"none\" stroke=\"" + t.colour + "\" stroke-width=\"" + num(0.3 * u) + "\" d=\"M";
            num(g, at.x - h);
            g += ' ';
            num(g, -at.y);
            g += 'L';
            num(g, at.x);
            g += ' ';
            num(g, -at.y - h);
            g += 'L';
            num(g, at.x + h);
            g += ' ';
            num(g, -at.y);
            g += 'L';
            num(g, at.x);
            g += ' ';
            num(g, -at.y + h);
            g += "Z\"/>";
            label(g, at.x + 1.5 * h, at.y - 0.4 * fs, fs, "T" + int_text(e.tool), " fill=\"" + t.colour + "\"");
            g += "</g>\n";
            break;
        }
        case Kind::repositioning: {
            // The clamps let go at M10 and take the sheet again at M11: the
            // carriage's move between them, drawn from the point of the sheet
            // under the head, is the sheet's shift.
            std::string &g = marks.text;
            P to{at.x + e.dx, at.y + e.dy};
            double len = std::hypot(e.dx, e.dy);
            g += "<g class=\"clamp-cycle\" stroke=\"#303030\" fill=\"#303030\"";
            line_attr(g, e);
            g += '>';
            if (len > 1e-6) {
                double ux = e.dx / len, uy = e.dy / len, h = 2 * u;
                g += "<path fill=\"none\" stroke-width=\"" + num(0.35 * u) + "\" d=\"M" + num(at.x) + ' ' + num(-at.y) +
                     'L' + num(to.x) + ' ' + num(-to.y) + "\"/>";
                g += "<path stroke=\"none\" d=\"M" + num(to.x) + ' ' + num(-to.y) + 'L' +
                     num(to.x - h * ux - 0.5 * h * uy) + ' ' + num(-(to.y - h * uy + 0.5 * h * ux)) + 'L' +
                     num(to.x - h * ux + 0.5 * h * uy) + ' ' + num(-(to.y - h * uy - 0.5 * h * ux)) + "Z\"/>";
            }
            g += "<circle fill=\"none\" stroke-width=\"" + num(0.3 * u) + "\" r=\"" + num(0.9 * u) + "\" cx=\"" +
                 num(at.x) + "\" cy=\"" + num(-at.y) + "\"/>";
            label(g, at.x + 1.6 * u, at.y + 1.2 * u, fs,
                  "M10/M11 shift X" + length_number(e.dx, r_.units) + " Y" + length_number(e.dy, r_.units) + unit,
                  " stroke=\"none\"");
            g += "</g>\n";
            break;
        }
        case Kind::stop:
        case Kind::dwell:
        case Kind::end: {
            std::string &g = marks.text;
            const char *colour = e.kind == Kind::stop ? "#c05000" : "#505050";
            std::string text = e.kind == Kind::stop    ? "M0"
                                : e.kind == Kind::dwell ? "G4 " + num(e.seconds) + " s"
                                                        : "M2";
            double h = 0.8 * u;
            g += "<g class=\"" + std::string(e.kind == Kind::stop ? "stop" : e.kind == Kind::dwell ? "dwell" : "end") + "\"";
            line_attr(g, e);
            // Hollow, so that a stroke at the same place still shows.
            g += "><path fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" + num(0.3 * u) + "\" d=\"";
            for (int i = 0; i < 8; ++i) {
                double a = pi / 8 + i * pi / 4;
                g += i ? 'L' : 'M';
                num(g, at.x + h * std::cos(a));
                g += ' ';
                num(g, -(at.y + h * std::sin(a)));
            }
            g += "Z\"/>";
            label(g, at.x + 1.5 * h, at.y - 0.4 * fs, 0.9 * fs, text, " fill=\"" + std::string(colour) + "\"");
            g += "</g>\n";
            break;
        }
        }
        prev = at;
        have_prev = true;
    }

    warning_marks(warns.text);

    rapids.close();
    parks.close();
    bands.close();
    cuts.close();
    s += rapids.text + parks.text + bands.text + cuts.text;
    s += "<g id=\"strokes\">\n";
    for (auto &[n, d] : compact_of) {
        const ToolInfo &t = tools_[n];
        s += "<path class=\"tool\" data-t=\"" + int_text(n) + "\" fill=\"none\" stroke=\"" + t.colour +
             "\" stroke-width=\"" + num(cap_width(t.shape)) + "\" stroke-linecap=\"" +
             (t.shape.shape == Shape::round || t.shape.shape == Shape::obround ? "round" : "butt") + "\" d=\"" + d +
             "\"/>\n";
    }
    for (auto &[n, uses] : strokes_of) {
        s += "<g class=\"tool\" data-t=\"" + int_text(n) + "\">\n";
        s += uses;
        s += "</g>\n";
    }
    s += "</g>\n";
    marks.close();
    warns.close();
    s += marks.text + warns.text;
}

// The title and the legend with its key.
void Plot::title_and_legend(std::string &s) {
    const double u = u_;
    const double fs = fs_;
    const double lh = lh_;
    const double m = m_;
    const double top = top_;
    const double key_y = key_y_;
    const double legend_y = legend_y_;
    const double comment_x = comment_x_;
    const double work_x = work_x_;
    const std::vector<std::string> &title = title_;
    const std::vector<Row> &rows = rows_;
    const std::string &subtitle = subtitle_;
    s += "<g id=\"title\">\n";
    for (std::size_t i = 0; i < title.size(); ++i)
        text_at(s, box_.x0, top - m * 0.5 - lh * static_cast<double>(i + 1), i == 0 ? 1.4 * fs : fs, title[i],
                i == 0 ? "font-weight=\"bold\"" : "");
    text_at(s, box_.x0, top - m * 0.5 - lh * static_cast<double>(title.size() + 1) + 0.3 * lh, 0.9 * fs, subtitle,
            "fill=\"#404040\"");
    s += "</g>\n<g id=\"legend\">\n";
    {
        // The key: what each kind of mark means.
        double x = box_.x0, y = key_y;
        std::string k;
        k += "<path fill=\"none\" stroke=\"#8c8c8c\" stroke-width=\"" + num(0.12 * u) + "\" stroke-dasharray=\"" +
             num(0.8 * u) + " " + num(0.5 * u) + "\" d=\"M" + num(x) + ' ' + num(-y - 0.3 * fs) + 'h' + num(3 * fs) + "\"/>";
        k += "<text x=\"" + num(x + 3.5 * fs) + "\" y=\"" + num(-y) + "\" font-size=\"" + num(fs) + "\">rapid move</text>";
        x += 13 * fs;
        k += "<path fill=\"none\" stroke=\"#505050\" stroke-width=\"" + num(0.15 * u) + "\" stroke-dasharray=\"" +
             num(0.3 * u) + " " + num(0.4 * u) + "\" d=\"M" + num(x) + ' ' + num(-y - 0.3 * fs) + 'h' + num(3 * fs) + "\"/>";
        k += "<text x=\"" + num(x + 3.5 * fs) + "\" y=\"" + num(-y) + "\" font-size=\"" + num(fs) +
             "\">park move, tool change (T)</text>";
        x += 21 * fs;
        k += "<text x=\"" + num(x) + "\" y=\"" + num(-y) + "\" font-size=\"" + num(fs) +
             "\">M10/M11 clamp cycle with its shift, M0 stop, G4 dwell</text>";
        x += 33 * fs;
        k += "<circle fill=\"none\" stroke=\"" + std::string(warning_colour) + "\" stroke-width=\"" + num(0.35 * u) +
             "\" r=\"" + num(0.5 * fs) + "\" cx=\"" + num(x + 0.5 * fs) + "\" cy=\"" + num(-y - 0.35 * fs) + "\"/>";
        k += "<text x=\"" + num(x + 1.5 * fs) + "\" y=\"" + num(-y) + "\" font-size=\"" + num(fs) + "\" fill=\"" +
             warning_colour + "\">warning</text>\n";
        s += k;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        double y = legend_y - lh * static_cast<double>(i);
        if (!row.colour.empty()) {
            rect(s, box_.x0, y - 0.1 * fs, box_.x0 + fs, y + 0.9 * fs, ("fill=\"" + row.colour + "\"").c_str());
            text_at(s, box_.x0 + 1.6 * fs, y, fs, row.text, "font-weight=\"bold\"");
            text_at(s, box_.x0 + comment_x, y, fs, row.comment);
            text_at(s, box_.x0 + work_x, y, fs, row.work, "fill=\"#404040\"");
            continue;
        }
        std::string attrs = row.warning ? "fill=\"" + std::string(warning_colour) + "\"" : std::string();
        if (row.warning && row.line > 0) attrs += " data-l=\"" + int_text(row.line) + "\"";
        text_at(s, box_.x0, y, fs, row.text, attrs.c_str());
    }
}

std::string Plot::draw(bool for_page) {
    collect();
    fs_ = 1.6 * u_;  // the legend's and the title's text
    lh_ = 1.5 * fs_;
    title_lines();
    legend_rows();
    frame();
    std::string s;
    s.reserve(r_.events.size() * 40 + 8192);
    head(s, for_page);
    table_and_sheet(s);
    clamps(s);
    layers(s);
    title_and_legend(s);
    s += "</g>\n</svg>\n";
    return s;
}

}  // namespace

// Builds a fresh Plot for each call, so the sums start at zero and the borrowed reading and
// options need to live only until the text is returned.
std::string plot_svg(const Reading &reading, const PlotOptions &options, bool for_page) {
    Plot plot(reading, options);
    return plot.draw(for_page);
}

}  // namespace ncplot
