// The backplot as one self-contained page: the SVG picture with pan and zoom,
// the program text beside it, and the warnings with links to their lines.
// Nothing is loaded from anywhere: the page forbids every fetch itself.
#include <string>

#include "ncplot/markup.h"
#include "ncplot/plot.h"

namespace ncplot {
namespace {

// Apostrophes can stay as they are because this page puts escaped text only between tags, while
// its attributes hold nothing but numbers and fixed words in double quotes.
void escape(std::string &out, std::string_view s) { escape_markup(out, s, false); }

// The class names are shared with the code below: plot_html() writes b, n, t, op and w for a
// block, its number, its text, its origin and its warning, while the script sets hl, hl2, dragging
// and sel-ring as the user clicks and drags. Renaming one means changing both places.
const char *const style = R"CSS(
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; font-family: "DejaVu Sans", Arial, sans-serif; font-size: 13px; }
body { display: flex; flex-direction: column; }
header { padding: 6px 10px; border-bottom: 1px solid #bbb; background: #f6f6f6; }
header h1 { font-size: 16px; margin: 0 0 2px 0; }
header .tools button { font-size: 12px; margin-right: 4px; }
main { flex: 1; display: flex; min-height: 0; }
#view { flex: 3; position: relative; overflow: hidden; background: #fff; cursor: grab; min-width: 0; }
#view.dragging { cursor: grabbing; }
#view svg { width: 100%; height: 100%; display: block; user-select: none; }
#side { flex: 2; display: flex; flex-direction: column; min-width: 0; border-left: 1px solid #bbb; }
#warn-list { max-height: 30%; overflow: auto; border-bottom: 1px solid #bbb; padding: 4px 8px; }
#warn-list h2, #listing h2 { font-size: 13px; margin: 4px 0; }
#warn-list ul { margin: 0; padding-left: 18px; }
#warn-list a { color: #c00000; }
#listing { flex: 1; overflow: auto; font-family: "DejaVu Sans Mono", monospace; font-size: 12px; }
.b { white-space: pre; padding: 0 8px; cursor: pointer; }
.b:hover { background: #eef3ff; }
.b .n { display: inline-block; min-width: 4.5em; color: #888; text-align: right; padding-right: 1em; }
.b .op { color: #2a6a2a; padding-left: 2em; font-style: italic; }
.b.w .t { color: #c00000; }
.b.hl { background: #ffe58a; }
.b.hl2 { background: #fff4c8; }
#status { font-size: 12px; color: #333; }
[data-l] { cursor: pointer; }
.sel-ring { fill: none; stroke: #ff00d0; pointer-events: none; }
)CSS";

// Pan (drag), zoom (wheel, buttons), fit; a click on anything drawn with a
// data-l shows its block, a click on a block shows what it drew.
const char *const script = R"JS(
(function () {
  'use strict';
  var view = document.getElementById('view');
  var svg = view.querySelector('svg');
  var program = document.getElementById('listing');
  var status = document.getElementById('status');
  var vb0 = svg.viewBox.baseVal;
  var home = { x: vb0.x, y: vb0.y, w: vb0.width, h: vb0.height };
  var vb = { x: home.x, y: home.y, w: home.w, h: home.h };
  var NS = 'http://www.w3.org/2000/svg';
  var ringLayer = document.createElementNS(NS, 'g');
  ringLayer.setAttribute('id', 'selection');
  svg.appendChild(ringLayer);
  svg.removeAttribute('width');
  svg.removeAttribute('height');
  svg.setAttribute('preserveAspectRatio', 'xMidYMid meet');

  function apply() { svg.setAttribute('viewBox', vb.x + ' ' + vb.y + ' ' + vb.w + ' ' + vb.h); }
  function toSvg(cx, cy) {
    var m = svg.getScreenCTM();
    if (!m) return { x: 0, y: 0 };
    var p = svg.createSVGPoint();
    p.x = cx; p.y = cy;
    p = p.matrixTransform(m.inverse());
    return { x: p.x, y: p.y };
  }
  function zoom(f, cx, cy) {
    var r = view.getBoundingClientRect();
    if (cx === undefined) { cx = r.left + r.width / 2; cy = r.top + r.height / 2; }
    var p = toSvg(cx, cy);
    var w = vb.w / f, h = vb.h / f;
    if (w < home.w / 2000 || w > home.w * 20) return;
    vb.x = p.x - (p.x - vb.x) / f;
    vb.y = p.y - (p.y - vb.y) / f;
    vb.w = w; vb.h = h;
    apply();
  }
  function fit() { vb = { x: home.x, y: home.y, w: home.w, h: home.h }; apply(); }
  view.addEventListener('wheel', function (ev) {
    ev.preventDefault();
    zoom(ev.deltaY < 0 ? 1.25 : 0.8, ev.clientX, ev.clientY);
  }, { passive: false });

  var drag = null;
  view.addEventListener('pointerdown', function (ev) {
    if (ev.button !== 0) return;
    drag = { x: ev.clientX, y: ev.clientY, vx: vb.x, vy: vb.y, moved: false, target: ev.target };
  });
  window.addEventListener('pointermove', function (ev) {
    if (!drag) return;
    var dx = ev.clientX - drag.x, dy = ev.clientY - drag.y;
    if (!drag.moved && Math.abs(dx) + Math.abs(dy) < 4) return;
    drag.moved = true;
    view.classList.add('dragging');
    var m = svg.getScreenCTM();
    if (!m) return;
    vb.x = drag.vx - dx / m.a;
    vb.y = drag.vy - dy / m.d;
    apply();
  });
  window.addEventListener('pointerup', function (ev) {
    if (!drag) return;
    var d = drag;
    drag = null;
    view.classList.remove('dragging');
    if (d.moved) return;
    var el = ev.target && ev.target.closest ? ev.target.closest('[data-l]') : null;
    if (el && view.contains(el)) show(+el.getAttribute('data-l'), +(el.getAttribute('data-c') || 0), el, false);
  });

  var marked = [];
  function clear() {
    for (var i = 0; i < marked.length; i++) marked[i].classList.remove('hl', 'hl2');
    marked = [];
    while (ringLayer.firstChild) ringLayer.removeChild(ringLayer.firstChild);
  }
  function block(line) { return document.getElementById('L' + line); }
  function ring(el) {
    var r = el.getBoundingClientRect();
    var a = toSvg(r.left, r.top), b = toSvg(r.right, r.bottom);
    var c = document.createElementNS(NS, 'circle');
    var rad = Math.max(Math.abs(b.x - a.x), Math.abs(b.y - a.y)) / 2;
    rad = Math.max(rad * 1.3, home.w / 250);
    c.setAttribute('cx', (a.x + b.x) / 2);
    c.setAttribute('cy', (a.y + b.y) / 2);
    c.setAttribute('r', rad);
    c.setAttribute('class', 'sel-ring');
    c.setAttribute('stroke-width', home.w / 700);
    ringLayer.appendChild(c);
  }
  // Shows a block: highlights its line (and the call that ran it), rings
  // every element it drew, and brings the first into view when asked.
  function show(line, callLine, clicked, centre) {
    clear();
    var b = block(line);
    if (b) {
      b.classList.add('hl');
      marked.push(b);
      b.scrollIntoView({ block: 'center' });
    }
    if (callLine) {
      var c = block(callLine);
      if (c) { c.classList.add('hl2'); marked.push(c); }
    }
    var drawn = svg.querySelectorAll('#strokes [data-l="' + line + '"], #nibbling [data-l="' + line +
        '"], #cuts [data-l="' + line + '"], #marks [data-l="' + line + '"], #rapids [data-l="' + line +
        '"], #parks [data-l="' + line + '"]');
    var rings = 0;
    if (clicked) { ring(clicked); rings++; }
    for (var i = 0; i < drawn.length && rings < 200; i++) {
      if (drawn[i] !== clicked) { ring(drawn[i]); rings++; }
    }
    if (centre && drawn.length) {
      var r = drawn[0].getBoundingClientRect(), v = view.getBoundingClientRect();
      if (r.right < v.left || r.left > v.right || r.bottom < v.top || r.top > v.bottom) {
        var p = toSvg((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        vb.x = p.x - vb.w / 2; vb.y = p.y - vb.h / 2;
        apply();
        clear();
        show(line, callLine, null, false);
        return;
      }
    }
    status.textContent = 'line ' + line + (callLine ? ' (run by the call at line ' + callLine + ')' : '') +
        ': ' + drawn.length + ' drawn';
    view.setAttribute('data-shown', String(line));
  }
  program.addEventListener('click', function (ev) {
    var b = ev.target.closest ? ev.target.closest('.b') : null;
    if (b) show(+b.getAttribute('data-l'), 0, null, true);
  });
  document.getElementById('warn-list').addEventListener('click', function (ev) {
    var a = ev.target.closest ? ev.target.closest('a[data-l]') : null;
    if (!a) return;
    ev.preventDefault();
    show(+a.getAttribute('data-l'), +(a.getAttribute('data-c') || 0), null, true);
  });
  document.getElementById('zoom-in').addEventListener('click', function () { zoom(1.5); });
  document.getElementById('zoom-out').addEventListener('click', function () { zoom(1 / 1.5); });
  document.getElementById('zoom-fit').addEventListener('click', fit);
  apply();
  document.body.setAttribute('data-ready', '1');
})();
)JS";

}  // namespace

// Writes the page front to back into one string: head, picture, warnings, listing, script. The
// parts meet through the line number: a block has the id "L" plus its line, and links, blocks and
// drawn elements carry the line in data-l, which the script uses to get from one to the others.
std::string plot_html(std::string_view text, const Reading &reading, const PlotOptions &options) {
    std::string title;
    {
        int expect = 1;
        for (const Comment &c : reading.comments) {
            if (c.line != expect || expect > 2) break;
            if (!title.empty()) title += " | ";
            title += c.text;
            ++expect;
        }
        if (title.empty()) title = options.name.empty() ? std::string("NC program") : options.name;
    }
    // Indexed by the 1-based line, so entry 0 stays unused and one is spare at the end: 3 lines
    // give entries 0 to 4.
    std::vector<char> warned(static_cast<std::size_t>(reading.lines) + 2, 0);
    for (const Warning &w : reading.warnings)
        if (w.line > 0 && static_cast<std::size_t>(w.line) < warned.size()) warned[static_cast<std::size_t>(w.line)] = 1;

    std::string s;
    // Only an estimate that saves regrowing the string: 10,000 bytes of text and 500 events
    // reserve 30,000 + 40,000 + 16,384 = 86,384 bytes. A larger page still comes out whole.
    s.reserve(text.size() * 3 + reading.events.size() * 80 + 16384);
    s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Style and script are allowed only because they stand inline in the page; moved to files of
    // their own, the browser would refuse to load them under this policy.
    s += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n";
    s += "<title>";
    escape(s, title);
    s += "</title>\n<style>";
    // Appended as it is, since a browser decodes no entities inside a style element and escaped
    // quotes would break the font names.
    s += style;
    s += "</style>\n</head>\n<body>\n<header><h1>";
    escape(s, title);
    // The script attaches its listeners to these ids without testing for null, so a button that is
    // renamed or dropped here stops the script at that point.
    s += "</h1><div class=\"tools\"><button id=\"zoom-in\" type=\"button\">zoom in</button>"
         "<button id=\"zoom-out\" type=\"button\">zoom out</button>"
         "<button id=\"zoom-fit\" type=\"button\">whole sheet</button>"
         "<span id=\"status\">drag to pan, wheel to zoom; click a stroke or a block</span></div></header>\n";
    s += "<main>\n<div id=\"view\">\n";
    // Already markup, so it must not be escaped. The script takes the first svg inside #view and
    // remembers its viewBox as the view that "whole sheet" returns to.
    s += plot_svg(reading, options, true);
    // The warn-list box is written even when there are no warnings, because the script attaches a
    // click listener to it in any case.
    s += "</div>\n<div id=\"side\">\n<div id=\"warn-list\"><h2>";
    s += reading.warnings.empty() ? "No warnings" : std::to_string(reading.warnings.size()) +
                                                        (reading.warnings.size() == 1 ? " warning" : " warnings");
    s += "</h2><ul>\n";
    for (const Warning &w : reading.warnings) {
        s += "<li>";
        if (w.line > 0) {
            // The href works as a plain anchor even without the script. With it, the click is
            // taken over: data-l names the block to show and data-c, when present, the call to
            // mark beside it in a paler colour.
            s += "<a href=\"#L" + std::to_string(w.line) + "\" data-l=\"" + std::to_string(w.line) + "\"";
            if (w.call_line > 0) s += " data-c=\"" + std::to_string(w.call_line) + "\"";
            s += ">line " + std::to_string(w.line) + "</a>: ";
        }
        escape(s, w.text);
        // This second link carries the call's line as its data-l and no data-c, so a click on it
        // shows the call's own block instead of the one inside the subprogram.
        if (w.call_line > 0)
            s += " (run by the call at <a href=\"#L" + std::to_string(w.call_line) + "\" data-l=\"" +
                 std::to_string(w.call_line) + "\">line " + std::to_string(w.call_line) + "</a>)";
        s += "</li>\n";
    }
    s += "</ul></div>\n<div id=\"listing\"><h2>Program</h2>\n";
    // The reason is put above the listing and does not replace it: the text still follows block by
    // block.
    if (!reading.is_program) {
        s += "<p>not a program: ";
        escape(s, reading.error);
        s += "</p>\n";
    }
    // The blocks, one per line as the press model counts them: CR LF ends a
    // line, and so does a bare LF or a bare CR.
    std::size_t pos = 0;
    // This count has to agree with the lines of the Reading; one line too many or too few and
    // every later warning and drawn element would lead to the wrong block.
    int line = 0;
    // Each call is one line of the program, blank ones included, as the counter moves on here and
    // nowhere else.
    auto block = [&](std::string_view body) {
        ++line;
        std::string l = std::to_string(line);
        s += "<div class=\"b";
        // Guarded because the count made here and reading.lines come from two separate passes over
        // the text.
        if (static_cast<std::size_t>(line) < warned.size() && warned[static_cast<std::size_t>(line)]) s += " w";
        s += "\" id=\"L" + l + "\" data-l=\"" + l + "\"><span class=\"n\">" + l + "</span><span class=\"t\">";
        // A very long line is shown cut: the press model reads it whole.
        escape(s, body.substr(0, 400));
        // The limit is in bytes: a line of 401 shows 400 and the dots. A UTF-8 character split by
        // the cut comes out as '?', so the page stays well formed.
        if (body.size() > 400) s += "...";
        s += "</span>";
        if (static_cast<std::size_t>(line) <= options.origins.size() &&
            !options.origins[static_cast<std::size_t>(line) - 1].empty()) {
            s += "<span class=\"op\">";
            escape(s, options.origins[static_cast<std::size_t>(line) - 1]);
            s += "</span>";
        }
        s += "</div>\n";
    };
    // A line end at the very end of the text starts no further block: "G90\nM2\n" gives two.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // Worked out before end is moved to the text's size, while npos still tells a last line
        // without LF; next is then the size itself and the loop ends.
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        // Drops the CR of a CR LF pair, which would otherwise count as a line end of its own and
        // add an empty block after each line. The test on text.size() makes sure that an LF really
        // follows.
        std::size_t stop = end > pos && end < text.size() && text[end - 1] == '\r' ? end - 1 : end;
        std::string_view content = text.substr(pos, stop - pos);
        // Splits the rest at bare CRs and runs at least once, so an empty line still gets its
        // number. In "A\rB\r\nC" the first pass of the outer loop has "A\rB" and writes blocks 1
        // and 2, the next writes C as block 3.
        for (;;) {
            std::size_t cr = content.find('\r');
            block(content.substr(0, cr));
            if (cr == std::string_view::npos) break;
            content = content.substr(cr + 1);
        }
        pos = next;
    }
    s += "</div>\n</div>\n</main>\n<script>";
    // Stands at the end of the body because it looks up its elements as soon as it runs. It acts
    // on release of the button: a pointer that moved less than 4 pixels in all counts as a click,
    // more as a drag. It finds what a block drew through the groups #strokes, #nibbling, #cuts,
    // #marks, #rapids and #parks, so those ids must match the picture's, and it rings at most 200
    // elements to stay quick.
    s += script;
    s += "</script>\n</body>\n</html>\n";
    return s;
}

}  // namespace ncplot
