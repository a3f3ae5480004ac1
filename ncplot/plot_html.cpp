// The backplot as one self-contained page: the picture drawn on a canvas by
// the page's script from a compact list of the press's events, the tools'
// legend with a switch for each layer, the player, the program text beside
// it, the warnings with links to their lines, and the set-up sheet. Nothing
// is loaded from anywhere: the page's policy forbids every fetch, and allows
// no script or style but its own, by their digests.
#include <string>

#include "ncplot/markup.h"
#include "ncplot/plot_internal.h"
#include "ncplot/sha256.h"

namespace ncplot {
namespace {

using namespace drawing;

// Apostrophes can stay as they are because this page puts escaped text only between tags, while
// its attributes hold nothing but numbers and fixed words in double quotes.
void escape(std::string &out, std::string_view s) { escape_markup(out, s, false); }

// The program's lines as the press model counts them (CR LF ends a line,
// and so does a bare LF or a bare CR), one per line of the element's text.
// A very long line is shown cut: the press model reads it whole.
void program_lines(std::string &s, std::string_view text) {
    std::size_t pos = 0;
    bool first = true;
    auto line = [&](std::string_view body) {
        if (!first) s += '\n';
        first = false;
        escape(s, body.substr(0, 400));
        if (body.size() > 400) s += "...";
    };
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::size_t stop = end > pos && end < text.size() && text[end - 1] == '\r' ? end - 1 : end;
        std::string_view content = text.substr(pos, stop - pos);
        for (;;) {
            std::size_t cr = content.find('\r');
            line(content.substr(0, cr));
            if (cr == std::string_view::npos) break;
            content = content.substr(cr + 1);
        }
        pos = next;
    }
}

// What wrote each line: the distinct names once, then one index a line
// (-1: not known).
void origin_data(std::string &s, const std::vector<std::string> &origins) {
    std::vector<std::string_view> names;
    std::string indices;
    std::string_view last;
    int last_index = -1;
    for (std::size_t i = 0; i < origins.size(); ++i) {
        const std::string &o = origins[i];
        int k = -1;
        if (!o.empty()) {
            if (o == last) {
                k = last_index;
            } else {
                names.push_back(o);
                k = static_cast<int>(names.size() - 1);
                last = o;
                last_index = k;
            }
        }
        if (i) indices += ',';
        indices += std::to_string(k);
    }
    s += "{\"names\":[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) s += ',';
        json_string(s, names[i]);
    }
    s += "],\"lines\":[" + indices + "]}";
}

}  // namespace

std::string plot_html(std::string_view text, const Reading &reading, const PlotOptions &options) {
    const std::string title = page_title(reading, options);
    const std::string style = std::string(page_style) + setup_sheet_style;
    std::string s;
    s.reserve(text.size() * 2 + reading.events.size() * 30 + 65536);
    s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    s += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    s += content_security_policy({page_script}, {style});
    s += "\">\n<title>";
    escape(s, title);
    s += "</title>\n<style>";
    s += style;
    s += "</style>\n</head>\n<body>\n<header><h1>";
    escape(s, title);
    s += "</h1><div class=\"tools\">"
         "<button id=\"zoom-in\" type=\"button\">zoom in</button>"
         "<button id=\"zoom-out\" type=\"button\">zoom out</button>"
         "<button id=\"zoom-fit\" type=\"button\">sheet</button>"
         "<button id=\"zoom-table\" type=\"button\">whole table</button>"
         "<span class=\"sep\"></span>"
         "<button id=\"play-start\" type=\"button\" title=\"the start (Home)\">|&lt;</button>"
         "<button id=\"tool-back\" type=\"button\" title=\"the tool change before (Shift+Left)\">&lt;T</button>"
         "<button id=\"step-back\" type=\"button\" title=\"the block before (Left)\">&lt;</button>"
         "<button id=\"play\" type=\"button\" title=\"play or pause (Space)\">play</button>"
         "<button id=\"step\" type=\"button\" title=\"the next block (Right)\">&gt;</button>"
         "<button id=\"tool-next\" type=\"button\" title=\"the next tool change (Shift+Right)\">T&gt;</button>"
         "<button id=\"play-end\" type=\"button\" title=\"the whole program (End, Escape)\">&gt;|</button>"
         "<label>blocks/s <select id=\"speed\"><option>1</option><option>5</option><option selected>20</option>"
         "<option>100</option><option>1000</option></select></label>"
         "<span class=\"sep\"></span>"
         "<button id=\"show-setup\" type=\"button\">set-up sheet</button>"
         "</div><div id=\"player\">the whole program; step with the arrow keys or play it</div>"
         "<div id=\"status\">drag to pan, wheel to zoom; click a stroke or a block</div></header>\n";
    s += "<main>\n<div id=\"view\"><canvas id=\"plot\"></canvas></div>\n<div id=\"side\">\n";
    s += "<div id=\"legend\"><h2>Tools and layers</h2><table id=\"layers\"></table></div>\n";
    s += "<div id=\"warn-list\"><h2>";
    s += reading.warnings.empty() ? "No warnings" : std::to_string(reading.warnings.size()) +
                                                        (reading.warnings.size() == 1 ? " warning" : " warnings");
    s += "</h2><ul>\n";
    for (const Warning &w : reading.warnings) {
        s += "<li>";
        if (w.line > 0) {
            s += "<a href=\"#L" + std::to_string(w.line) + "\" data-l=\"" + std::to_string(w.line) + "\"";
            if (w.call_line > 0) s += " data-c=\"" + std::to_string(w.call_line) + "\"";
            s += ">line " + std::to_string(w.line) + "</a>: ";
        }
        escape(s, w.text);
        if (w.call_line > 0)
            s += " (run by the call at <a href=\"#L" + std::to_string(w.call_line) + "\" data-l=\"" +
                 std::to_string(w.call_line) + "\">line " + std::to_string(w.call_line) + "</a>)";
        s += "</li>\n";
    }
    s += "</ul></div>\n<div id=\"listing\"><h2>Program</h2>\n";
    if (!reading.is_program) {
        s += "<p>not a program: ";
        escape(s, reading.error);
        s += "</p>\n";
    }
    s += "<div id=\"rows\"></div></div>\n</div>\n</main>\n";
    s += setup_sheet_section(reading, options);
    // The data: text the browser never runs (no script type it knows).
    // The parser drops one newline right after the tag: this one.
    s += "<pre id=\"nc-text\" hidden>\n";
    program_lines(s, text);
    s += "</pre>\n<script type=\"application/json\" id=\"plot-data\">";
    s += plot_data(reading, options);
    s += "</script>\n<script type=\"application/json\" id=\"origins\">";
    origin_data(s, options.origins);
    s += "</script>\n<script type=\"application/json\" id=\"warned\">[";
    for (std::size_t i = 0; i < reading.warnings.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(reading.warnings[i].line);
    }
    s += "]</script>\n<script>";
    s += page_script;
    s += "</script>\n</body>\n</html>\n";
    return s;
}

}  // namespace ncplot
