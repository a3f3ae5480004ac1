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
#include "ncplot/sha256.h"

namespace ncplot {

using namespace diff_detail;

namespace {

// The page's style in diff_html writes the red, blue and orange again for its classes a, b and c,
// and the picture's title names the colours in words, so a new colour has to go into all three
// places.
const char *colour_a = "#d62728";   // only in the first program
const char *colour_b = "#1f77b4";   // only in the second
const char *colour_ch = "#ff7f0e";  // changed in place
const char *colour_same = "#b0b0b0";
const char *colour_sheet = "#eef2f6";

// The box around the points taken so far, in sheet coordinates with Y still pointing up. It starts
// inside out, so the first finite point sets all four sides, and a box that took none still has x0
// above x1, which is how empty() tells.
struct Bounds {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void take(Pt p) {
        // One infinite or NaN coordinate would spoil the span, and with it the view, the mark size
        // and the font, so such a point is dropped whole.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    bool empty() const { return x0 > x1; }
};

// Numbers enter the SVG through here with at most three decimals, which keeps a picture of
// thousands of strokes small.
std::string n(double v) { return trimmed(v, 3); }

// Each tool's footprint as its comment line names it (the backplot's
// reading of the comment, plot.h); tools without one get a plain mark.
std::unordered_map<int, ToolShape> footprints(const Reading &r) {
    std::unordered_map<int, ToolShape> out;
    for (const ToolNote &t : r.tools) {
        ToolShape shape = tool_shape(t.comment, r.units);
        auto it = out.find(t.tool);
        // The first note that gives a real shape wins. A plain mark only holds the place: with
        // notes for one tool read as mark, round, square in that order, round replaces the mark
        // and square is then ignored.
        if (it == out.end() || it->second.shape == Shape::mark) out[t.tool] = shape;
    }
    return out;
}

// A stroke at its point of the sheet, drawn as its tool's footprint turned to
// its index angle (round, square, rectangle, obround and rounded rectangle;
// any other shape, or none, as a circle of the mark's size). Y is negated, so
// an angle counter-clockwise on the machine turns the footprint by -angle.
std::string footprint(const Event &e, const ToolShape &shape, double mark, double scale,
                      const char *opacity = "0.6") {
    // The centre is written once and serves both the circles and the pivot of the rotation, so a
    // turned footprint stays on its point.
    const std::string cx = n(e.sx), cy = n(-e.sy);
    // SVG places a rect by its top left corner, hence half the width and half the height off the
    // centre. Only rx is written, since SVG takes ry from it.
    auto rect = [&](double w, double h, double radius) {
        std::string t = "<rect x=\"" + n(e.sx - w / 2) + "\" y=\"" + n(-e.sy - h / 2) +
                        "\" width=\"" + n(w) + "\" height=\"" + n(h) + "\"";
        if (radius > 0) t += " rx=\"" + n(radius) + "\"";
        // Angles are compared modulo 360 within 0.01 degrees, so an index angle of 360 gets no
        // transform either.
        if (!same_angle(e.angle, 0))
            t += " transform=\"rotate(" + n(-e.angle) + " " + cx + " " + cy + ")\"";
        return t + " fill-opacity=\"" + opacity + "\"/>";
    };
    switch (shape.shape) {
    case Shape::round:
        return "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"" + n(shape.a / 2) +
               "\" fill-opacity=\"" + opacity + "\"/>";
    case Shape::square: return rect(shape.a, shape.a, 0);
    case Shape::rectangle: return rect(shape.a, shape.b, 0);
    // Half of b as radius turns the ends into half circles: a 20 by 5 obround gets 2.5.
    case Shape::obround: return rect(shape.a, shape.b, shape.b / 2);
    case Shape::rounded_rectangle: return rect(shape.a, shape.b, shape.c);
    default:
        // Only this plain circle uses scale. The shapes above keep the tool's real size whatever
        // the caller passes, so a difference there stands out by colour, opacity and ring and not
        // by size.
        return "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"" + n(mark * scale) +
               "\" fill-opacity=\"" + opacity + "\"/>";
    }
}

// Points of a path on the sheet, arcs as short chords; y negated for SVG.
std::string path_points(const Event &e) {
    // Start, end and centre all lose the same shift of the event, so the arc keeps its size and
    // its sense of turning on the sheet.
    const Pt s = sheet_start(e), t = sheet_end(e);
    std::string d = "M" + n(s.x) + " " + n(-s.y);
    if (e.motion == 2 || e.motion == 3) {
        const Pt c = sheet_centre(e);
        // The radius comes from the start point alone. The end gives only the angle at which the
        // last chord stops.
        const double r = std::hypot(s.x - c.x, s.y - c.y);
        double a0 = std::atan2(s.y - c.y, s.x - c.x), a1 = std::atan2(t.y - c.y, t.x - c.x);
        // atan2 gives angles from -180 to 180 degrees, so the raw difference may run the wrong way
        // round. Motion 3 needs it positive and motion 2 negative: from 170 to -170 degrees the
        // raw sweep is -340, which motion 3 turns into 20 and motion 2 keeps. The small threshold
        // makes equal start and end angles a full circle instead of nothing.
        double sweep = a1 - a0;
        if (e.motion == 3) {
            while (sweep <= 1e-9) sweep += 2 * pi;
        } else {
            while (sweep >= -1e-9) sweep -= 2 * pi;
        }
        // One chord for each 5 degrees begun, at least 2 and at most 144. A sweep of 92 degrees
        // gives 18 + 1 = 19 chords.
        const int steps = std::clamp(static_cast<int>(std::fabs(sweep) / (pi / 36)) + 1, 2, 144);
        for (int k = 1; k <= steps; ++k) {
            // Each angle is worked out from a0 and not from the one before, so rounding does not
            // add up and the last point falls on the full sweep.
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
    // Both programs count, since a stroke only A makes must be in view although the grey layer is
    // drawn from B. Strokes count by their point, paths and cuts by both ends.
    for (const Reading *r : {&a, &b})
        for (const Event &e : r->events) {
            if (e.kind == Kind::stroke) bounds.take(sheet_end(e));
            if (e.kind == Kind::nibble || e.kind == Kind::cut) {
                bounds.take(sheet_start(e));
                bounds.take(sheet_end(e));
            }
        }
    if (diff.sheet.known) {
        bounds.take({diff.sheet.x0, diff.sheet.y0});
        bounds.take({diff.sheet.x1, diff.sheet.y1});
    }
    // Without a point or a known sheet, a 100 by 100 view stands in, so that the sizes below never
    // come from the inside-out box.
    if (bounds.empty()) bounds = Bounds{0, 0, 100, 100};
    // Sizes follow the longer side, so marks look alike on small and large sheets. For 1000 by
    // 500: mark 4, margin 24, font 16.667 and legend height 40. The floor of 10 keeps a single
    // point from giving a span of zero.
    const double span = std::max({bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, 10.0});
    const double mark = std::clamp(span / 250.0, 0.5, 6.0);
    const double margin = mark * 6;
    // The legend: a row of swatches under the picture.
    const double font = span / 60;
    const double legend_h = font * 2.4;
    // With y negated, the highest sheet point becomes the top of the view, so the top edge is -y1
    // less the margin.
    const double vx = bounds.x0 - margin, vy = -bounds.y1 - margin;
    const double vw = bounds.x1 - bounds.x0 + 2 * margin;
    const double vh = bounds.y1 - bounds.y0 + 2 * margin + legend_h;
    std::string s;
    // The XML declaration belongs only at the head of a standalone file. In the page the svg
    // element sits inside HTML, which has no place for it.
    if (!for_page) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The height follows the shape of the view, so nothing is stretched: 1048 by 588 units gives
    // 1000 by 561.069.
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + n(vx) + " " + n(vy) + " " + n(vw) +
         " " + n(vh) + "\" width=\"1000\" height=\"" + n(1000 * vh / vw) + "\">\n";
    s += "<title>What the press does differently: red only in A, blue only in B, orange "
         "changed, grey the same</title>\n";
    s += "<rect x=\"" + n(vx) + "\" y=\"" + n(vy) + "\" width=\"" + n(vw) + "\" height=\"" + n(vh) +
         "\" fill=\"white\"/>\n";
    if (diff.sheet.known) {
        const Extent &t = diff.sheet;
        // The extent's corners may come in either order. SVG refuses negative sizes, hence the
        // min, max and fabs.
        s += "<rect id=\"sheet\" x=\"" + n(std::min(t.x0, t.x1)) + "\" y=\"" +
             n(-std::max(t.y0, t.y1)) + "\" width=\"" + n(std::fabs(t.x1 - t.x0)) + "\" height=\"" +
             n(std::fabs(t.y1 - t.y0)) + "\" fill=\"" + colour_sheet + "\" stroke=\"#5b7083\" stroke-width=\"" +
             n(mark / 3) + "\"/>\n";
    }
    // What both do, faint: everything of B that no item names.
    std::vector<bool> named(b.events.size(), false);
    // An item without an event in B has index_b -1 and names nothing here. The sign is tested
    // before the cast, which would turn -1 into a huge index.
    for (const DiffItem &it : diff.items)
        if (it.index_b >= 0 && static_cast<std::size_t>(it.index_b) < named.size())
            named[static_cast<std::size_t>(it.index_b)] = true;
    // One table for each program, because the same tool number may carry another shape in the
    // other one.
    const auto shapes_a = footprints(a), shapes_b = footprints(b);
    auto shape_of = [](const std::unordered_map<int, ToolShape> &m, int tool) {
        auto it = m.find(tool);
        return it == m.end() ? ToolShape{} : it->second;
    };
    s += "<g id=\"same\" fill=\"" + std::string(colour_same) + "\" stroke=\"" + colour_same +
         "\" stroke-width=\"" + n(mark / 3) + "\">\n";
    // What both do is drawn once, from B. This layer comes before the differences because SVG
    // paints later elements over earlier ones.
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
    // Draws one event in one colour, with its NC line number as tooltip. in_a picks whose tool
    // table gives the footprint. Kinds with no mark of their own, such as a tool change or a
    // dwell, become an empty square two marks wide at the event's sheet point.
    auto draw = [&](const Event &e, bool in_a, DiffWhat what, const char *colour, double scale) {
        std::string t = "<g fill=\"" + std::string(colour) + "\" stroke=\"" + colour +
                        "\" stroke-width=\"" + n(mark / 2) + "\"><title>line " +
                        std::to_string(e.line) + "</title>";
        if (what == DiffWhat::stroke) {
            t += footprint(e, shape_of(in_a ? shapes_a : shapes_b, e.tool), mark, scale, "0.9");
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
        return t + "</g>";
    };
    // Each item one group, named by its place in the list (data-i) and its
    // kind of change (data-c), for the page's links.
    s += "<g id=\"differences\">\n";
    // data-i is the index in diff.items, and diff_html numbers its list by the same index. The
    // page's script joins the two by that number, so neither loop may skip or reorder items.
    for (std::size_t k = 0; k < diff.items.size(); ++k) {
        const DiffItem &it = diff.items[k];
        s += "<g class=\"d\" data-i=\"" + std::to_string(k) + "\" data-c=\"" + change_key(it.change) +
             "\">";
        if (it.change == DiffChange::only_a) s += draw(it.a, true, it.what, colour_a, 1.6);
        else if (it.change == DiffChange::only_b) s += draw(it.b, false, it.what, colour_b, 1.6);
        else if (it.change == DiffChange::moved) {
            // The line from A to B under both, so that each shows its own colour.
            s += "<path stroke=\"" + std::string(colour_ch) + "\" stroke-width=\"" + n(mark / 2) +
                 "\" d=\"M" + n(it.a.sx) + " " + n(-it.a.sy) + " L" + n(it.b.sx) + " " +
                 n(-it.b.sy) + "\"/>";
            s += draw(it.a, true, it.what, colour_a, 1.6);
            s += draw(it.b, false, it.what, colour_b, 1.6);
        } else {
            // B's event is preferred, so the mark shows what the second program now does. The in_a
            // argument follows the same choice, which keeps event and tool table from one program.
            s += draw(it.has_b ? it.b : it.a, !it.has_b, it.what, colour_ch, 2.0);
        }
        s += "</g>\n";
    }
    s += "</g>\n";
    // The legend, under the picture.
    struct Key {
        const char *colour;
        const char *text;
        bool line;
    };
    const Key keys[] = {
        {colour_a, "only in A", false},     {colour_b, "only in B", false},
        {colour_ch, "changed in place", false}, {colour_ch, "moved (A to B)", true},
        {colour_same, "the same on the press", false}, {colour_sheet, "the sheet", false},
    };
    // The lowest sheet point is the bottom of the drawing, at -y0. The swatches start 0.6 font
    // below the margin and are one font high, which leaves 0.8 of the legend's 2.4 font beneath
    // them.
    const double ly = -bounds.y0 + margin + font * 0.6;
    double lx = vx + margin;
    s += "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"" + n(font) + "\">\n";
    for (const Key &k : keys) {
        // This compares pointers, not text, and works because the table holds colour_sheet itself.
        // A copy of the literal in the table might not match.
        if (k.colour == colour_sheet && !diff.sheet.known) continue;
        if (k.line)
            s += "<path stroke=\"" + std::string(k.colour) + "\" stroke-width=\"" + n(font / 4) +
                 "\" d=\"M" + n(lx) + " " + n(ly + font / 2) + " L" + n(lx + font) + " " +
                 n(ly + font / 2) + "\"/>";
        else
            s += "<rect x=\"" + n(lx) + "\" y=\"" + n(ly) + "\" width=\"" + n(font) + "\" height=\"" +
                 n(font) + "\" fill=\"" + k.colour + "\" stroke=\"#5b7083\" stroke-width=\"" +
                 n(font / 20) + "\"/>";
        s += "<text x=\"" + n(lx + font * 1.4) + "\" y=\"" + n(ly + font * 0.85) + "\">" + k.text +
             "</text>\n";
        // The advance is estimated, as no font can be measured here: 1.4 font up to the text, 0.55
        // for each character and 1 as gap, so "only in A" takes 7.35 font. All six keys take 57.3,
        // against the 60 font that span holds, so there is little room for a longer text.
        lx += font * (2.4 + 0.55 * static_cast<double>(std::char_traits<char>::length(k.text)));
    }
    s += "</g>\n</svg>\n";
    return s;
}

namespace {

// Text of the page, escaped.
std::string page_text(std::string_view s) {
    std::string out;
    escape_markup(out, s, false);
    return out;
}

// The page's script: a click on an item of the list rings its mark in the
// picture and brings it into view; a click on a mark shows its item.
const char *page_script = R"(
(function () {
  var list = document.getElementById('list'), svg = document.querySelector('#picture svg');
  function show(i, from_list) {
    var old = document.querySelectorAll('.hl');
    for (var k = 0; k < old.length; k++) old[k].classList.remove('hl');
    var item = document.getElementById('d' + i);
    var mark = svg.querySelector('.d[data-i="' + i + '"]');
    if (item) item.classList.add('hl');
    if (mark) mark.classList.add('hl');
    if (from_list && mark && mark.scrollIntoView) mark.scrollIntoView({block: 'center', inline: 'center'});
    if (!from_list && item) item.scrollIntoView({block: 'center'});
  }
  list.addEventListener('click', function (ev) {
    var item = ev.target.closest ? ev.target.closest('[data-i]') : null;
    if (item) show(+item.getAttribute('data-i'), true);
  });
  svg.addEventListener('click', function (ev) {
    var mark = ev.target.closest ? ev.target.closest('.d[data-i]') : null;
    if (mark) show(+mark.getAttribute('data-i'), false);
  });
  document.body.setAttribute('data-ready', '1');
})();
)";

}  // namespace

std::string diff_html(const Diff &diff, std::string_view text_a, const Reading &a,
                      std::string_view text_b, const Reading &b, std::string_view name_a,
                      std::string_view name_b) {
    // The page's one style and one script, allowed by their digests.
    static const std::string style =
        "body{font-family:sans-serif;margin:1em}"
        "#picture svg{border:1px solid #ccc;max-width:100%;height:auto}"
        "#list{font-family:monospace;font-size:90%;white-space:pre-wrap}"
        "#list [data-i]{cursor:pointer;display:block}#list .hl{background:#ffe9a8}"
        ".d{cursor:pointer}.d.hl .ring,.d.hl path{stroke:#000;stroke-width:3px;vector-effect:non-scaling-stroke}"
        ".a{color:#d62728}.b{color:#1f77b4}.c{color:#ff7f0e}";
    // The policy holds digests of the exact script and style, so both must be written between
    // their tags byte for byte as hashed here. Even an added line break would make the browser
    // refuse them.
    std::string s = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                    content_security_policy({page_script}, {style}) + "\">\n<title>" +
                    page_text(std::string(name_a) + " against " + std::string(name_b)) + "</title>\n<style>" +
                    style + "</style></head><body>\n";
    s += "<h1>" + page_text(name_a) + " (<span class=\"a\">A, red</span>) against " +
         page_text(name_b) + " (<span class=\"b\">B, blue</span>)</h1>\n";
    s += "<p>Orange: changed in place, or the line of a moved item from A to B; grey: the same "
         "on the press. A click on an item shows it in the picture, a click in the picture its "
         "item.</p>\n";
    // The picture goes in as markup, unescaped. It holds numbers, colours and fixed words but no
    // text from the programs or their names, and has to stay so.
    s += "<div id=\"picture\">" + diff_svg(diff, a, b, true) + "</div>\n";
    const auto la = split_lines(text_a), lb = split_lines(text_b);
    // The list prints lengths in the programs' units, converted from mm, whereas the picture keeps
    // the readings' own coordinates.
    const Printer p{diff.units};
    s += "<div id=\"list\"><div>" + page_text(heading_text(diff, name_a, name_b)) + "</div>";
    // The style makes each span a line of its own and keeps the spaces of the item's indent, so no
    // line breaks are written between them.
    for (std::size_t k = 0; k < diff.items.size(); ++k)
        s += "<span id=\"d" + std::to_string(k) + "\" data-i=\"" + std::to_string(k) + "\">" +
             page_text(item_text(p, diff.items[k], la, lb)) + "</span>";
    if (!diff.same()) s += "<div>" + page_text("  in all: " + counts_line(diff)) + "</div>";
    // The script looks up the list and the picture as soon as it runs, so it has to come after
    // both.
    s += "</div>\n<script>" + std::string(page_script) + "</script>\n</body></html>\n";
    return s;
}

}  // namespace ncplot
