// A difference of two programs as a picture of the sheet: an SVG, or a page
// with the list of differences under it.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "ncplot/constants.h"
#include "ncplot/diff.h"
#include "ncplot/diff_parts.h"
#include "ncplot/markup.h"
#include "ncplot/plot.h"

namespace ncplot {

using namespace diff_detail;

namespace {

const char *colour_a = "#d62728";   // only in the first program
const char *colour_b = "#1f77b4";   // only in the second
const char *colour_ch = "#ff7f0e";  // changed in place
const char *colour_same = "#b0b0b0";

struct Bounds {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void take(Pt p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    bool empty() const { return x0 > x1; }
};

std::string n(double v) { return trimmed(v, 3); }

// Each tool's footprint as its comment line names it (the backplot's
// reading of the comment, plot.h); tools without one get a plain mark.
std::unordered_map<int, ToolShape> footprints(const Reading &r) {
    std::unordered_map<int, ToolShape> out;
    for (const ToolNote &t : r.tools) {
        ToolShape shape = tool_shape(t.comment, r.units);
        auto it = out.find(t.tool);
        if (it == out.end() || it->second.shape == Shape::mark) out[t.tool] = shape;
    }
    return out;
}

// A stroke at its point of the sheet, drawn as its tool's footprint turned to
// its index angle (round, square, rectangle, obround and rounded rectangle;
// any other shape, or none, as a circle of the mark's size). Y is negated, so
// an angle counter-clockwise on the machine turns the footprint by -angle.
std::string footprint(const Event &e, const ToolShape &shape, double mark, double scale) {
    const std::string cx = n(e.sx), cy = n(-e.sy);
    auto rect = [&](double w, double h, double radius) {
        std::string t = "<rect x=\"" + n(e.sx - w / 2) + "\" y=\"" + n(-e.sy - h / 2) +
                        "\" width=\"" + n(w) + "\" height=\"" + n(h) + "\"";
        if (radius > 0) t += " rx=\"" + n(radius) + "\"";
        if (!same_angle(e.angle, 0))
            t += " transform=\"rotate(" + n(-e.angle) + " " + cx + " " + cy + ")\"";
        return t + " fill-opacity=\"0.6\"/>";
    };
    switch (shape.shape) {
    case Shape::round:
        return "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"" + n(shape.a / 2) +
               "\" fill-opacity=\"0.6\"/>";
    case Shape::square: return rect(shape.a, shape.a, 0);
    case Shape::rectangle: return rect(shape.a, shape.b, 0);
    case Shape::obround: return rect(shape.a, shape.b, shape.b / 2);
    case Shape::rounded_rectangle: return rect(shape.a, shape.b, shape.c);
    default:
        return "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"" + n(mark * scale) +
               "\" fill-opacity=\"0.6\"/>";
    }
}

// Points of a path on the sheet, arcs as short chords; y negated for SVG.
std::string path_points(const Event &e) {
    const Pt s = sheet_start(e), t = sheet_end(e);
    std::string d = "M" + n(s.x) + " " + n(-s.y);
    if (e.motion == 2 || e.motion == 3) {
        const Pt c = sheet_centre(e);
        const double r = std::hypot(s.x - c.x, s.y - c.y);
        double a0 = std::atan2(s.y - c.y, s.x - c.x), a1 = std::atan2(t.y - c.y, t.x - c.x);
        double sweep = a1 - a0;
        if (e.motion == 3) {
            while (sweep <= 1e-9) sweep += 2 * pi;
        } else {
            while (sweep >= -1e-9) sweep -= 2 * pi;
        }
        const int steps = std::clamp(static_cast<int>(std::fabs(sweep) / (pi / 36)) + 1, 2, 144);
        for (int k = 1; k <= steps; ++k) {
            const double a = a0 + sweep * k / steps;
            d += " L" + n(c.x + r * std::cos(a)) + " " + n(-(c.y + r * std::sin(a)));
        }
    } else {
        d += " L" + n(t.x) + " " + n(-t.y);
    }
    return d;
}

}  // namespace

std::string diff_svg(const Diff &diff, const Reading &a, const Reading &b, bool for_page) {
    Bounds bounds;
    for (const Reading *r : {&a, &b})
        for (const Event &e : r->events) {
            if (e.kind == Kind::stroke) bounds.take(sheet_end(e));
            if (e.kind == Kind::nibble || e.kind == Kind::cut) {
                bounds.take(sheet_start(e));
                bounds.take(sheet_end(e));
            }
        }
    if (bounds.empty()) bounds = Bounds{0, 0, 100, 100};
    const double span = std::max({bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, 10.0});
    const double mark = std::clamp(span / 250.0, 0.5, 6.0);
    const double margin = mark * 6;
    std::string s;
    if (!for_page) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + n(bounds.x0 - margin) + " " +
         n(-bounds.y1 - margin) + " " + n(bounds.x1 - bounds.x0 + 2 * margin) + " " +
         n(bounds.y1 - bounds.y0 + 2 * margin) + "\" width=\"1000\" height=\"" +
         n(1000 * (bounds.y1 - bounds.y0 + 2 * margin) / (bounds.x1 - bounds.x0 + 2 * margin)) +
         "\">\n";
    s += "<title>What the press does differently: red only in A, blue only in B, orange "
         "changed, grey the same</title>\n";
    s += "<rect x=\"" + n(bounds.x0 - margin) + "\" y=\"" + n(-bounds.y1 - margin) +
         "\" width=\"" + n(bounds.x1 - bounds.x0 + 2 * margin) + "\" height=\"" +
         n(bounds.y1 - bounds.y0 + 2 * margin) + "\" fill=\"white\"/>\n";
    // What both do, faint: everything of B that no item names.
    std::vector<bool> named(b.events.size(), false);
    for (const DiffItem &it : diff.items)
        if (it.index_b >= 0 && static_cast<std::size_t>(it.index_b) < named.size())
            named[static_cast<std::size_t>(it.index_b)] = true;
    const auto shapes_a = footprints(a), shapes_b = footprints(b);
    auto shape_of = [](const std::unordered_map<int, ToolShape> &m, int tool) {
        auto it = m.find(tool);
        return it == m.end() ? ToolShape{} : it->second;
    };
    s += "<g id=\"same\" fill=\"" + std::string(colour_same) + "\" stroke=\"" + colour_same +
         "\" stroke-width=\"" + n(mark / 3) + "\" fill-opacity=\"0.5\">\n";
    for (std::size_t i = 0; i < b.events.size(); ++i) {
        const Event &e = b.events[i];
        if (named[i]) continue;
        if (e.kind == Kind::stroke && !e.in_cut)
            s += footprint(e, shape_of(shapes_b, e.tool), mark, 1.0) + "\n";
        else if (e.kind == Kind::nibble)
            s += "<path fill=\"none\" d=\"" + path_points(e) + "\"/>\n";
        else if (e.kind == Kind::cut)
            s += "<path fill=\"none\" d=\"M" + n(sheet_start(e).x) + " " + n(-sheet_start(e).y) +
                 " L" + n(e.sx) + " " + n(-e.sy) + "\"/>\n";
    }
    s += "</g>\n";
    auto draw = [&](const Event &e, bool in_a, DiffWhat what, const char *colour, double scale) {
        std::string t = "<g fill=\"" + std::string(colour) + "\" stroke=\"" + colour +
                        "\" stroke-width=\"" + n(mark / 2) + "\"><title>line " +
                        std::to_string(e.line) + "</title>";
        if (what == DiffWhat::stroke) {
            t += footprint(e, shape_of(in_a ? shapes_a : shapes_b, e.tool), mark, scale);
            // A ring that finds the stroke at a glance on a whole sheet.
            t += "<circle class=\"ring\" cx=\"" + n(e.sx) + "\" cy=\"" + n(-e.sy) + "\" r=\"" +
                 n(mark * 4) + "\" fill=\"none\"/>";
        }
        else if (what == DiffWhat::nibble)
            t += "<path fill=\"none\" d=\"" + path_points(e) + "\"/>";
        else if (what == DiffWhat::cut)
            t += "<path fill=\"none\" d=\"M" + n(sheet_start(e).x) + " " + n(-sheet_start(e).y) +
                 " L" + n(e.sx) + " " + n(-e.sy) + "\"/>";
        else
            t += "<rect x=\"" + n(e.sx - mark) + "\" y=\"" + n(-e.sy - mark) + "\" width=\"" +
                 n(2 * mark) + "\" height=\"" + n(2 * mark) + "\" fill=\"none\"/>";
        return t + "</g>\n";
    };
    s += "<g id=\"differences\">\n";
    for (const DiffItem &it : diff.items) {
        if (it.change == DiffChange::only_a) s += draw(it.a, true, it.what, colour_a, 1.6);
        else if (it.change == DiffChange::only_b) s += draw(it.b, false, it.what, colour_b, 1.6);
        else if (it.change == DiffChange::moved) {
            s += draw(it.a, true, it.what, colour_a, 1.6);
            s += draw(it.b, false, it.what, colour_b, 1.6);
            s += "<path stroke=\"" + std::string(colour_ch) + "\" stroke-width=\"" + n(mark / 2) +
                 "\" d=\"M" + n(it.a.sx) + " " + n(-it.a.sy) + " L" + n(it.b.sx) + " " +
                 n(-it.b.sy) + "\"/>\n";
        } else {
            s += draw(it.has_b ? it.b : it.a, !it.has_b, it.what, colour_ch, 2.0);
        }
    }
    s += "</g>\n</svg>\n";
    return s;
}

namespace {

// Text of the page, escaped; the line ends of the list kept.
std::string page_text(std::string_view s) {
    std::string out;
    while (!s.empty()) {
        const std::size_t nl = s.find('\n');
        escape_markup(out, s.substr(0, nl), false);
        if (nl == std::string_view::npos) break;
        out += '\n';
        s.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace

std::string diff_html(const Diff &diff, std::string_view text_a, const Reading &a,
                      std::string_view text_b, const Reading &b, std::string_view name_a,
                      std::string_view name_b) {
    std::string s =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
        page_text(std::string(name_a) + " against " + std::string(name_b)) +
        "</title>\n<style>body{font-family:sans-serif;margin:1em}"
        "svg{border:1px solid #ccc;max-width:100%;height:auto}"
        "pre{font-size:90%;white-space:pre-wrap}"
        ".a{color:#d62728}.b{color:#1f77b4}.c{color:#ff7f0e}</style></head><body>\n";
    s += "<h1>" + page_text(name_a) + " (<span class=\"a\">A, red</span>) against " +
         page_text(name_b) + " (<span class=\"b\">B, blue</span>)</h1>\n";
    s += "<p>Orange: changed in place; grey: the same on the press.</p>\n";
    s += diff_svg(diff, a, b, true);
    s += "<pre>" + page_text(diff_text(diff, text_a, text_b, name_a, name_b)) + "</pre>\n";
    s += "</body></html>\n";
    return s;
}
}  // namespace ncplot
