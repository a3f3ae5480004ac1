// The page's compact list of what the press does: every event as a few
// numbers in program order, the tools' outlines once, the table, the sheet
// and the reach of the table after each clamp cycle. The page's script draws
// the picture from it on a canvas.
//
// An event is its kind, then its line as a step from the line before, its
// press time in hundredths of a second, and its end on the sheet (X, Y in
// mm, the frame of the machine at the start of the program); some kinds add
// numbers of their own. What seldom changes (the tool, the index angle, the
// line of the call that runs a subprogram) is a record of its own when it
// changes:
//   0 stroke, 1 rapid move, 2 park move, 3 nibbled line, 6 cut (the band
//   from the point before; its strokes follow), 7 tool change, 9 stop,
//   11 end: kind, dl, dt, x, y
//   4 clockwise arc, 5 counter-clockwise arc: kind, dl, dt, x, y, cx, cy
//   8 clamp cycle: kind, dl, dt, x, y, dx, dy
//   10 dwell: kind, dl, dt, x, y, seconds
//   20 tool: kind, index into tools; 21 angle: kind, degrees; 22 call: kind, line
#include <cmath>
#include <map>

#include "ncplot/json_text.h"
#include "ncplot/plot_internal.h"

namespace ncplot {
namespace drawing {
namespace {

// A rectangle as [x0,y0,x1,y1], without its closing bracket.
void corners(std::string &s, const Extent &e) {
    s += '[';
    num(s, e.x0);
    s += ',';
    num(s, e.y0);
    s += ',';
    num(s, e.x1);
    s += ',';
    num(s, e.y1);
}

void extent(std::string &s, const char *name, const Extent &e) {
    s += ",\"";
    s += name;
    s += "\":";
    if (!e.known) {
        s += "null";
        return;
    }
    corners(s, e);
    s += ']';
}

int kind_code(const Event &e) {
    switch (e.kind) {
    case Kind::stroke: return 0;
    case Kind::rapid: return 1;
    case Kind::park_move: return 2;
    case Kind::nibble: return e.motion == 2 ? 4 : e.motion == 3 ? 5 : 3;
    case Kind::cut: return 6;
    case Kind::tool_change: return 7;
    case Kind::repositioning: return 8;
    case Kind::stop: return 9;
    case Kind::dwell: return 10;
    case Kind::end: return 11;
    }
    return 9;
}

}  // namespace

std::string plot_data(const Reading &r, const PlotOptions &o) {
    // The tools in the order they come: the comments' first, as the SVG's legend.
    std::map<int, int> index;  // T -> index into the list
    std::vector<int> order;
    auto tool_index = [&](int t) {
        auto it = index.find(t);
        if (it != index.end()) return it->second;
        int i = static_cast<int>(order.size());
        index.emplace(t, i);
        order.push_back(t);
        return i;
    };
    tool_index(0);
    for (const ToolNote &n : r.tools) tool_index(n.tool);
    for (const Event &e : r.events) tool_index(e.tool);

    std::string s;
    s.reserve(r.events.size() * 28 + 4096);
    s += "{\"units\":\"";
    s += r.units == Units::inch ? "inch" : "mm";
    s += '"';
    extent(s, "table", o.table);
    extent(s, "sheet", o.sheet);
    s += ",\"clamps\":[";
    for (std::size_t i = 0; i < o.clamps.at.size(); ++i) {
        if (i) s += ',';
        num(s, o.clamps.at[i]);
    }
    s += "],\"tools\":[";
    std::size_t coloured = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int t = order[i];
        std::string comment;
        for (const ToolNote &n : r.tools)
            if (n.tool == t && !n.comment.empty()) {
                comment = n.comment;
                break;
            }
        const ToolShape shape = t > 0 ? tool_shape(comment, r.units) : ToolShape{};
        if (i) s += ',';
        s += "{\"t\":" + std::to_string(t) + ",\"c\":\"" + (t > 0 ? tool_colour(coloured++) : "#606060") + "\",\"n\":";
        json_string(s, comment);
        s += ",\"w\":";
        num(s, band_width(shape));
        s += ",\"o\":[";
        const std::vector<P> out = outline(shape);
        for (std::size_t k = 0; k < out.size(); ++k) {
            if (k) s += ',';
            num(s, out[k].x);
            s += ',';
            num(s, out[k].y);
        }
        s += "]}";
    }
    s += "]";

    // The reach of the table after each clamp cycle, and where each warned
    // line first drew.
    s += ",\"reach\":[";
    {
        Extent table = o.table;
        bool first = true;
        for (const Event &e : r.events) {
            if (e.kind != Kind::repositioning || !table.known) continue;
            table.x0 -= e.dx;
            table.x1 -= e.dx;
            table.y0 -= e.dy;
            table.y1 -= e.dy;
            if (!first) s += ',';
            first = false;
            corners(s, table);
            s += ',' + std::to_string(e.line) + ']';
        }
    }
    // The clamps' dead zones, which stay in the machine's frame: at loading
    // (the last number 0) and where they grip the sheet after each clamp
    // cycle (the number of its M11 line).
    s += "],\"zones\":[";
    if (o.clamps.known()) {
        bool first = true;
        double shift_x = 0, shift_y = 0;
        auto zones = [&](int line) {
            for (double x : o.clamps.at) {
                if (!first) s += ',';
                first = false;
                corners(s, {x - o.clamps.width / 2 - shift_x, -o.clamps.depth / 2 - shift_y,
                            x + o.clamps.width / 2 - shift_x, o.clamps.depth - shift_y, true});
                s += ',' + std::to_string(line) + ']';
            }
        };
        zones(0);
        for (const Event &e : r.events) {
            if (e.kind != Kind::repositioning) continue;
            shift_x += e.dx;
            shift_y += e.dy;
            zones(e.line);
        }
    }
    s += "],\"warn\":[";
    {
        std::map<std::pair<int, int>, const Event *> first_of;
        for (const Warning &w : r.warnings)
            if (w.line > 0) first_of.emplace(std::make_pair(w.line, w.call_line), nullptr);
        if (!first_of.empty())
            for (const Event &e : r.events) {
                auto it = first_of.find({e.line, e.call_line});
                if (it == first_of.end()) it = first_of.find({e.line, 0});
                if (it != first_of.end() && !it->second) it->second = &e;
            }
        bool first = true;
        for (const Warning &w : r.warnings) {
            if (w.line <= 0) continue;
            auto it = first_of.find({w.line, w.call_line});
            if (it == first_of.end() || !it->second) continue;
            if (!first) s += ',';
            first = false;
            s += '[';
            num(s, it->second->sx);
            s += ',';
            num(s, it->second->sy);
            s += ',' + std::to_string(w.line) + ',' + std::to_string(w.call_line) + ']';
        }
    }

    s += "],\"ev\":[";
    CycleTimer timer(o.dynamics);
    long long shown_time = 0;  // hundredths of a second, as the steps so far add up
    int line = 0, tool = -1, call = 0;
    double angle = 0;
    bool first = true;
    auto put = [&](long long v) {
        if (!first) s += ',';
        first = false;
        s += std::to_string(v);
    };
    auto put_num = [&](double v) {
        s += ',';
        num(s, v);
    };
    for (const Event &e : r.events) {
        timer.add(e);
        const int ti = tool_index(e.tool);
        if (ti != tool) {
            put(20);
            put(ti);
            tool = ti;
        }
        if (e.angle != angle) {
            put(21);
            s += ',';
            num(s, e.angle);
            angle = e.angle;
        }
        if (e.call_line != call) {
            put(22);
            put(e.call_line);
            call = e.call_line;
        }
        const long long now = std::llround(timer.time().total() * 100);
        put(kind_code(e));
        put(e.line - line);
        put(now - shown_time);
        line = e.line;
        shown_time = now;
        put_num(e.sx);
        put_num(e.sy);
        if (e.kind == Kind::nibble && (e.motion == 2 || e.motion == 3)) {
            put_num(e.cx - (e.x - e.sx));
            put_num(e.cy - (e.y - e.sy));
        } else if (e.kind == Kind::repositioning) {
            put_num(e.dx);
            put_num(e.dy);
        } else if (e.kind == Kind::dwell) {
            put_num(e.seconds);
        }
    }
    s += "]}";
    return s;
}

// A JSON string that may stand inside a script element: '<', '>' and '&'
// (in strings only) written as escapes, so that no "</script>" or "<!--"
// can end or change the element.
void json_string(std::string &out, std::string_view s) {
    for (char c : ncplot::json_string(s)) {
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else out += c;
    }
}

}  // namespace drawing
}  // namespace ncplot
