// The backplot: the SVG read back with an XML parser (expat), rendered to PNG
// by rsvg-convert and looked at pixel by pixel (libpng); the page's own
// structure; the command's -o. The page in a real browser is
// ncplot_browser_test.py (a CTest test of its own).
#include <gtest/gtest.h>

#include <expat.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvante/job_file.h"
#include "korvante/korvante.h"
#include "ncplot/ncplot.h"
#include "ncplot/plot.h"
#include "tests/command_fixture.h"

#ifndef RSVG_CONVERT
#define RSVG_CONVERT "rsvg-convert"
#endif

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;
using ncplot::Shape;

// ---- The page's parts ----------------------------------------------------------

// The text of the element with the given id (a script by default), its
// tags included for a section.
std::string element_text(const std::string &page, const std::string &id, const std::string &tag = "script") {
    std::size_t a = page.find("id=\"" + id + "\"");
    if (a == std::string::npos) return {};
    if (tag == "section") {
        a = page.rfind("<section", a);
        std::size_t b = page.find("</section>", a);
        return page.substr(a, b + 10 - a);
    }
    a = page.find('>', a) + 1;
    return page.substr(a, page.find("</" + tag + ">", a) - a);
}

std::size_t script_elements(const std::string &page) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = page.find("<script", at)) != std::string::npos; ++at) ++n;
    return n;
}

// ---- XML, as a parser reads it ------------------------------------------------

struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    int parent = -1;
    std::string text;
    std::string attr(const std::string &k) const {
        auto it = attrs.find(k);
        return it == attrs.end() ? std::string() : it->second;
    }
};

struct Xml {
    bool ok = false;
    std::string error;
    std::vector<Element> elements;
    std::vector<int> open;  // while parsing

    // Every element named name inside the element with the given id.
    std::vector<const Element *> inside(const std::string &id, const std::string &name) const {
        int root = -1;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].attr("id") == id) root = static_cast<int>(i);
        std::vector<const Element *> found;
        for (const Element &e : elements) {
            if (e.name != name) continue;
            for (int p = e.parent; p >= 0; p = elements[static_cast<std::size_t>(p)].parent)
                if (p == root) {
                    found.push_back(&e);
                    break;
                }
        }
        return found;
    }
    const Element *by_id(const std::string &id) const {
        for (const Element &e : elements)
            if (e.attr("id") == id) return &e;
        return nullptr;
    }
};

Xml parse_xml(const std::string &text) {
    Xml x;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &x);
    XML_SetElementHandler(
        p,
        [](void *data, const XML_Char *name, const XML_Char **atts) {
            Xml &x = *static_cast<Xml *>(data);
            Element e;
            e.name = name;
            for (int i = 0; atts[i]; i += 2) e.attrs[atts[i]] = atts[i + 1];
            e.parent = x.open.empty() ? -1 : x.open.back();
            x.elements.push_back(e);
            x.open.push_back(static_cast<int>(x.elements.size() - 1));
        },
        [](void *data, const XML_Char *) { static_cast<Xml *>(data)->open.pop_back(); });
    XML_SetCharacterDataHandler(p, [](void *data, const XML_Char *s, int len) {
        Xml &x = *static_cast<Xml *>(data);
        if (!x.open.empty()) x.elements[static_cast<std::size_t>(x.open.back())].text.append(s, static_cast<std::size_t>(len));
    });
    if (XML_Parse(p, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK) {
        x.ok = true;
    } else {
        x.error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                  std::to_string(XML_GetCurrentLineNumber(p));
    }
    XML_ParserFree(p);
    return x;
}

// ---- Files, programs, pictures ----------------------------------------------------

// Lines joined with CR LF, as the press reads them.
std::string program(std::initializer_list<const char *> lines) {
    std::string s;
    for (const char *l : lines) s += std::string(l) + "\r\n";
    return s;
}

// A folder of this process's own for the files of the tests, removed at exit.
struct ScratchDir {
    fs::path path = fs::temp_directory_path() / ("ncplot-plot-" + std::to_string(getpid()));
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

fs::path scratch(const std::string &name) {
    static ScratchDir dir;
    fs::create_directories(dir.path);
    return dir.path / name;
}

// Renders an SVG with rsvg-convert; returns the seconds it took, or -1.
double render(const fs::path &svg, const fs::path &png) {
    fs::remove(png);
    std::string cmd = std::string(RSVG_CONVERT) + " -o " + quoted(png.string()) + " " + quoted(svg.string()) +
                      " 2> " + quoted(png.string() + ".err");
    auto t0 = std::chrono::steady_clock::now();
    int status = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (exit_code(status) != 0) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool ok = false;
    std::array<int, 3> at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Image read_png(const fs::path &path) {
    Image im;
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, path.string().c_str())) return im;
    p.format = PNG_FORMAT_RGB;
    im.rgb.resize(PNG_IMAGE_SIZE(p));
    png_color white{255, 255, 255};
    p.flags = 0;
    if (!png_image_finish_read(&p, &white, im.rgb.data(), 0, nullptr)) {
        png_image_free(&p);
        return im;
    }
    im.width = static_cast<int>(p.width);
    im.height = static_cast<int>(p.height);
    im.ok = true;
    return im;
}

// Machine X, Y (mm) to a pixel of the rendered picture, through the root's
// viewBox and size as the parser read them (SVG y runs down: Y is negated).
struct Frame {
    double vx = 0, vy = 0, vw = 1, vh = 1, w = 1, h = 1;
    explicit Frame(const Xml &x) {
        const Element &svg = x.elements.front();
        std::istringstream vb(svg.attr("viewBox"));
        vb >> vx >> vy >> vw >> vh;
        w = std::stod(svg.attr("width"));
        h = std::stod(svg.attr("height"));
    }
    int px(double X) const { return static_cast<int>(std::floor((X - vx) * w / vw)); }
    int py(double Y) const { return static_cast<int>(std::floor((-Y - vy) * h / vh)); }
};

::testing::AssertionResult near_colour(std::array<int, 3> got, std::array<int, 3> want, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[static_cast<std::size_t>(i)] - want[static_cast<std::size_t>(i)]) > tolerance)
            return ::testing::AssertionFailure() << "rgb(" << got[0] << "," << got[1] << "," << got[2]
                                                 << "), wanted rgb(" << want[0] << "," << want[1] << ","
                                                 << want[2] << ")";
    return ::testing::AssertionSuccess();
}

ncplot::Extent rect(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1, true}; }

long count_kind(const ncplot::Reading &r, ncplot::Kind k) {
    long n = 0;
    for (const ncplot::Event &e : r.events) n += e.kind == k;
    return n;
}

// ---- Tool shapes -------------------------------------------------------------------

TEST(PlotToolShape, ShapeNamesWithTheirSizes) {
    struct Case {
        const char *comment;
        ncplot::Units units;
        Shape shape;
        double a, b, c, d;
    };
    const ncplot::Units mm = ncplot::Units::mm, inch = ncplot::Units::inch;
    const Case cases[] = {
        {"ROUND 10", mm, Shape::round, 10, 0, 0, 0},
        {"round 10", mm, Shape::round, 10, 0, 0, 0},  // replaced message texts may differ in case
        {"ROUND 0.25", inch, Shape::round, 6.35, 0, 0, 0},
        {"SQUARE 20", mm, Shape::square, 20, 0, 0, 0},
        {"RECTANGLE 50 x 5", mm, Shape::rectangle, 50, 5, 0, 0},
        {"OBROUND 30 x 8", mm, Shape::obround, 30, 8, 0, 0},
        {"OBROUND 1.5 x 0.5", inch, Shape::obround, 38.1, 12.7, 0, 0},
        {"CROSS 20 16 4", mm, Shape::cross, 20, 16, 4, 0},
        {"TRIANGLE 20 10 30", mm, Shape::triangle, 20, 10, 30, 0},
        {"TRIANGLE 1 0.5 30", inch, Shape::triangle, 25.4, 12.7, 30, 0},  // the angle stays degrees
        {"TRAPEZOID 30 20 10 15", mm, Shape::trapezoid, 30, 20, 10, 15},
        {"SINGLE D 20 16", mm, Shape::single_d, 20, 16, 0, 0},
        {"DOUBLE D 20 14", mm, Shape::double_d, 20, 14, 0, 0},
        {"ROUNDED RECTANGLE 40 x 20 5", mm, Shape::rounded_rectangle, 40, 20, 5, 0},
        {"  ROUND 10", mm, Shape::round, 10, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.comment);
        ncplot::ToolShape t = ncplot::tool_shape(c.comment, c.units);
        EXPECT_EQ(t.shape, c.shape);
        EXPECT_NEAR(t.a, c.a, 1e-9);
        EXPECT_NEAR(t.b, c.b, 1e-9);
        EXPECT_NEAR(t.c, c.c, 1e-9);
        EXPECT_NEAR(t.d, c.d, 1e-9);
    }
}

TEST(PlotToolShape, AnythingElseIsAPlainMark) {
    const char *marks[] = {
        "",                       // no comment before the T
        "BRACKETS-2MM",           // a title, not a tool
        "CLEAR THE SLUG CHUTE",   // a literal comment of the job
        "ROUND",                  // no size
        "ROUND 10 x 5",           // too many sizes
        "RECTANGLE 50",           // too few
        "ROUNDS 10",              // not the name
        "ROUNDED 10",             // not "ROUNDED RECTANGLE"
        "ROUND -5",               // no size below or at 0
        "ROUND 0",
        "ROUND 1e300",            // out of any press
        "ROUND 10mm",             // a number run into a word
        "ROUND 1,5",              // a decimal comma
        "SPECIAL 7",              // a special tool: its number says nothing of its shape
        "SINGLE D 20 24",         // the flat outside the circle
        "ROUNDED RECTANGLE 40 x 20 15",  // corners wider than the sides
        "CROSS 20 16 30",         // bars wider than the cross
        "RUND 10",                // a message table in another language
    };
    for (const char *c : marks) {
        SCOPED_TRACE(c);
        EXPECT_EQ(ncplot::tool_shape(c, ncplot::Units::mm).shape, Shape::mark);
    }
}

// ---- The SVG as a document --------------------------------------------------------------

struct GoldenCase {
    const char *file;
    ncplot::Units units;
    ncplot::Extent table, sheet;  // from the example job
};

// The examples' machines: table X from load_x - table_x to load_x, Y 0 to
// table_y; the sheet's corner at the table's left edge.
const GoldenCase golden_cases[] = {
    {"brackets.nc", ncplot::Units::mm, rect(-1500, 0, 1000, 1250), rect(-1500, 0, 500, 1000)},
    {"inch_panel.nc", ncplot::Units::inch, rect(-1524, 0, 0, 762), rect(-1524, 0, -609.6, 609.6)},
    {"long_sheet.nc", ncplot::Units::mm, rect(-1500, 0, 1000, 1250), rect(-1500, 0, 0, 1500)},
};

TEST(PlotSvg, GoldenProgramsReadBackAsOneSymbolPerToolAndOneUsePerStroke) {
    for (const GoldenCase &g : golden_cases) {
        SCOPED_TRACE(g.file);
        std::string text = read_file(fs::path(TURRETPOST_SOURCE_DIR) / "tests/golden" / g.file);
        ASSERT_FALSE(text.empty());
        ncplot::Options o;
        o.units = g.units;
        o.table = g.table;
        ncplot::Reading r = ncplot::read_program(text, o);
        ncplot::PlotOptions p;
        p.table = g.table;
        p.sheet = g.sheet;
        std::string svg = ncplot::plot_svg(r, p);
        Xml x = parse_xml(svg);
        ASSERT_TRUE(x.ok) << x.error;
        ASSERT_EQ(x.elements.front().name, "svg");

        // One symbol per tool that the program loads, each used by its strokes.
        std::set<std::string> symbols, wanted;
        for (const Element *s : x.inside("plot", "symbol")) symbols.insert(s->attr("id"));
        for (const ncplot::Event &e : r.events)
            if (e.kind == ncplot::Kind::tool_change) wanted.insert("t" + std::to_string(e.tool));
        for (const std::string &w : wanted) EXPECT_TRUE(symbols.count(w)) << w;

        std::vector<const Element *> uses = x.inside("strokes", "use");
        EXPECT_EQ(static_cast<long>(uses.size()), count_kind(r, ncplot::Kind::stroke));
        std::multiset<int> stroke_lines, use_lines;
        for (const ncplot::Event &e : r.events)
            if (e.kind == ncplot::Kind::stroke) stroke_lines.insert(e.line);
        for (const Element *u : uses) {
            std::string href = u->attr("xlink:href");
            ASSERT_EQ(href.substr(0, 1), "#");
            EXPECT_TRUE(symbols.count(href.substr(1))) << href;
            use_lines.insert(std::stoi(u->attr("data-l")));
        }
        EXPECT_EQ(use_lines, stroke_lines);

        // The outlines of the job, and a title from the program's comment lines.
        const Element *table = x.by_id("table");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->attr("x"), std::string(g.file) == "inch_panel.nc" ? "-1524" : "-1500");
        ASSERT_NE(x.by_id("sheet"), nullptr);
        const Element *title = nullptr;
        for (const Element &e : x.elements)
            if (e.name == "title" && e.parent == 0) title = &e;
        ASSERT_NE(title, nullptr);
        EXPECT_NE(title->text.find("SHEET - "), std::string::npos) << title->text;
        // Every nibbled element is a path; the legend names every tool.
        EXPECT_EQ(static_cast<long>(x.inside("nibbling", "path").size()), count_kind(r, ncplot::Kind::nibble));
        std::string legend;
        for (const Element *t : x.inside("legend", "text")) legend += t->text + "\n";
        for (const ncplot::ToolNote &n : r.tools) EXPECT_NE(legend.find(n.comment), std::string::npos) << n.comment;
    }
}

TEST(PlotSvg, AnyTextMakesAWellFormedPicture) {
    const std::string texts[] = {
        // Markup, quotes, control bytes and bytes of no UTF-8 in comments.
        program({"(<TITLE> & \"QUOTED\" 'IT' \x01\x7f)", "G51", "(ROUND <10>)", "T1", "G0Y1000", "M6",
                 "G0X-100Y100M25", "(\xff\xfe LATIN-1 \xe9)", "G0X-50", "M20", "M2"}),
        // Valid UTF-8 is kept.
        program({"(BLECH \xc3\xa4\xc3\xb6 \xe2\x82\xac)", "G51", "M2"}),
        // No program at all.
        std::string("\x00\x01\x02 binary", 10),
        std::string(),
        // Strokes before any tool, a subprogram, an arc, a cut, a clamp cycle,
        // a dwell, a stop, no M2.
        program({"G51", "G90G0X-100Y100M25", "G57R1", "G91", "G0X10M25", "G90", "G58", "G59R1",
                 "(ROUND 5)", "T2", "G0Y1000", "M6", "G0X-200Y200", "G2X-200Y200I10J0F1M22", "M20",
                 "G0X-300Y300M25", "G86X10A45C3", "M20", "G4X2", "M0", "G0X-100Y900", "M10",
                 "G0X-500", "M11", "G0X-100Y100M25"}),
    };
    for (const std::string &t : texts) {
        ncplot::Reading r = ncplot::read_program(t);
        std::string svg = ncplot::plot_svg(r, {});
        Xml x = parse_xml(svg);
        EXPECT_TRUE(x.ok) << x.error << "\n" << svg.substr(0, 2000);
        // The page: its data read whole, no script element but its own four.
        std::string page = ncplot::plot_html(t, r, {});
        EXPECT_EQ(script_elements(page), 4u);
        EXPECT_TRUE(nlohmann::json::accept(element_text(page, "plot-data")));
        EXPECT_TRUE(nlohmann::json::accept(element_text(page, "origins")));
        Xml setup = parse_xml(element_text(page, "setup", "section"));
        EXPECT_TRUE(setup.ok) << setup.error;
    }
}

TEST(PlotSvg, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    const char *old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps.sh makes it)";
    std::string text = program({"(ROUND 2.5)", "T1", "G0Y1000", "M6", "G0X-100.25Y100.5M25", "M20", "M2"});
    ncplot::Reading r = ncplot::read_program(text);
    std::string svg = ncplot::plot_svg(r, {});
    std::setlocale(LC_ALL, saved.c_str());
    Xml x = parse_xml(svg);
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_EQ(x.elements.front().attr("viewBox").find(','), std::string::npos);
    std::vector<const Element *> uses = x.inside("strokes", "use");
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0]->attr("x"), "-100.25");
    EXPECT_EQ(uses[0]->attr("y"), "-100.5");
    EXPECT_NE(svg.find("<circle r=\"1.25\""), std::string::npos);
}

// ---- The SVG as a picture ---------------------------------------------------------------

// A small job on a table 200 x 250 with a sheet 180 x 200: two round holes,
// a square, an obround turned to 90 degrees, and a nibbled line.
const std::string pixel_job = program({
    "(PIXELS)",
    "G51",
    "G90G0X-150Y50M20",
    "(ROUND 20)",
    "T1",
    "G0Y300",
    "M6",
    "G0X-150Y50M25",
    "G0X-50",
    "M20",
    "(SQUARE 30)",
    "T2",
    "G0Y300",
    "M6",
    "G0X-100Y150M25",
    "M20",
    "(OBROUND 40 x 10)",
    "T3",
    "G0Y300",
    "M6",
    "G0X-50Y150Z90M25",
    "M20",
    "(ROUND 6)",
    "T4",
    "G0Y300",
    "M6",
    "G0X-180Y20",
    "G1Y120F1M22",
    "M20",
    "G0X-10Y240",
    "M2",
});

TEST(PlotPixels, EveryStrokeInItsToolsColourAndNothingWhereNothingWasStruck) {
    ncplot::Options o;
    o.table = rect(-200, 0, 0, 250);
    ncplot::Reading r = ncplot::read_program(pixel_job, o);
    ASSERT_TRUE(r.is_program);
    ASSERT_EQ(count_kind(r, ncplot::Kind::stroke), 4);
    ncplot::PlotOptions p;
    p.table = o.table;
    p.sheet = rect(-200, 0, -20, 200);
    std::string svg = ncplot::plot_svg(r, p);
    Xml x = parse_xml(svg);
    ASSERT_TRUE(x.ok) << x.error;
    fs::path svg_path = scratch("pixels.svg"), png_path = scratch("pixels.png");
    write_file(svg_path, svg);
    ASSERT_GE(render(svg_path, png_path), 0) << read_file(png_path.string() + ".err");
    Image im = read_png(png_path);
    ASSERT_TRUE(im.ok);
    Frame f(x);
    EXPECT_NEAR(im.width, f.w, 1);
    EXPECT_NEAR(im.height, f.h, 1);

    // The tools' colours in order of their first appearance, the sheet, the
    // table and the page.
    const std::array<int, 3> t1{0x1f, 0x5f, 0xbf}, t2{0xe0, 0x7b, 0x00}, t3{0x1a, 0x96, 0x41},
        t4{0x7b, 0x3f, 0xbf}, sheet{0xd9, 0xe2, 0xec}, table{0xec, 0xec, 0xec}, page{255, 255, 255};
    struct Probe {
        const char *what;
        double X, Y;
        std::array<int, 3> colour;
        int tolerance;
    };
    auto blend = [&](std::array<int, 3> over, double alpha) {
        std::array<int, 3> c{};
        for (int i = 0; i < 3; ++i)
            c[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(
                alpha * over[static_cast<std::size_t>(i)] + (1 - alpha) * sheet[static_cast<std::size_t>(i)]));
        return c;
    };
    const Probe probes[] = {
        {"the first round hole", -150, 50, t1, 2},
        {"the round hole's edge, 8 mm off its centre", -150, 42, t1, 2},
        {"the second round hole", -50, 50, t1, 2},
        {"the square", -100, 150, t2, 2},
        {"the square's corner", -87, 163, t2, 2},
        {"the obround, turned: 15 mm along Y", -50, 165, t3, 2},
        {"the obround, turned: 15 mm along Y below", -50, 135, t3, 2},
        {"the nibbled line, half opaque over the sheet", -180, 70, blend(t4, 0.55), 6},
        {"nothing struck: the sheet beside the obround (15 mm along X)", -65, 150, sheet, 2},
        {"nothing struck: the sheet beside the round hole", -135, 50, sheet, 2},
        {"nothing struck: the sheet between the holes", -120, 100, sheet, 2},
        {"the table beside the sheet", -10, 100, table, 2},
        {"off the table", 5, 125, page, 2},
    };
    for (const Probe &q : probes) {
        SCOPED_TRACE(q.what);
        EXPECT_TRUE(near_colour(im.at(f.px(q.X), f.py(q.Y)), q.colour, q.tolerance))
            << "at X" << q.X << " Y" << q.Y << " (pixel " << f.px(q.X) << ", " << f.py(q.Y) << ")";
    }
}

// A doubled stroke is drawn in red at its place, with its line.
TEST(PlotPixels, AWarningIsRedAtItsStroke) {
    std::string text = program({"(DOUBLED)", "G51", "(ROUND 10)", "T1", "G0Y300", "M6", "G0X-100Y100M25",
                                "G0X-50", "G0X-100", "M20", "M2"});
    ncplot::Options o;
    o.table = rect(-200, 0, 0, 250);
    ncplot::Reading r = ncplot::read_program(text, o);
    ASSERT_FALSE(r.warnings.empty());
    ASSERT_EQ(r.warnings[0].line, 9);
    ncplot::PlotOptions p;
    p.table = o.table;
    std::string svg = ncplot::plot_svg(r, p);
    Xml x = parse_xml(svg);
    ASSERT_TRUE(x.ok) << x.error;
    std::vector<const Element *> rings = x.inside("warnings", "circle");
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0]->attr("cx"), "-100");
    EXPECT_EQ(rings[0]->attr("cy"), "-100");
    std::string labels;
    for (const Element *t : x.inside("warnings", "text")) labels += t->text;
    EXPECT_EQ(labels, "line 9");

    fs::path svg_path = scratch("doubled.svg"), png_path = scratch("doubled.png");
    write_file(svg_path, svg);
    ASSERT_GE(render(svg_path, png_path), 0);
    Image im = read_png(png_path);
    ASSERT_TRUE(im.ok);
    Frame f(x);
    double radius = std::stod(rings[0]->attr("r"));
    EXPECT_TRUE(near_colour(im.at(f.px(-100 + radius), f.py(100)), {0xe0, 0, 0}, 30));
    EXPECT_TRUE(near_colour(im.at(f.px(-100), f.py(100)), {0x1f, 0x5f, 0xbf}, 2));
}

// A clamp cycle: the holes after it are drawn where they land on the sheet,
// not where the axis words point.
TEST(PlotPixels, AfterAClampCycleTheHolesStayOnTheSheet) {
    std::string text = program({"(SHIFTED)", "G51", "(ROUND 10)", "T1", "G0Y300", "M6", "G0X-150Y100M25",
                                "M20", "G0X-100Y150", "M10", "G0X-160", "M11", "G0X-50Y100M25", "M20",
                                "M2"});
    ncplot::Reading r = ncplot::read_program(text);
    ncplot::PlotOptions p;
    p.table = rect(-200, 0, 0, 250);
    p.sheet = rect(-200, 0, 100, 200);
    std::string svg = ncplot::plot_svg(r, p);
    Xml x = parse_xml(svg);
    ASSERT_TRUE(x.ok) << x.error;
    std::vector<const Element *> uses = x.inside("strokes", "use");
    ASSERT_EQ(uses.size(), 2u);
    // The carriage moved 60 mm to -X with the clamps open: X-50 now strikes
    // the point of the sheet that X10 struck at the start.
    EXPECT_EQ(uses[1]->attr("x"), "10");
    EXPECT_EQ(uses[1]->attr("y"), "-100");
    // The part of the sheet the table reaches after the cycle.
    std::vector<const Element *> rects = x.inside("plot", "rect");
    bool reach = false;
    for (const Element *e : rects)
        if (e->attr("class") == "reach") reach = e->attr("x") == "-140" && e->attr("width") == "200";
    EXPECT_TRUE(reach);
    std::string marks;
    for (const Element *t : x.inside("marks", "text")) marks += t->text + "\n";
    EXPECT_NE(marks.find("M10/M11 shift X-60 Y0 mm"), std::string::npos) << marks;
}

// Where a fault of the picture would pass unseen: a tool turned the wrong
// way, an arc on the wrong side of its chord, a cut drawn as one footprint,
// a clamp cycle without its arrow, the table's reach shifted the wrong way.
// Each probe is a point of the machine (mm) where the picture must show ink
// (within a few pixels), or none.
TEST(PlotPixels, ProbesWhereAFaultWouldShow) {
    struct Probe {
        double x, y;
        bool ink;
        int reach = 2;  // pixels around the point (a dashed line needs more)
    };
    struct Case {
        const char *name;
        std::vector<std::string> blocks;
        bool table;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        // The tip of a triangle (base along X, tip at +Y) turned 30 degrees
        // counter-clockwise points up and to -X.
        {"triangle at Z30", {"(TRIANGLE 20 x 20 x 0)", "T1", "G0Y300", "M6", "G0X-100Y100Z30M25", "M2"}, false,
         {{-104, 106.9, true}, {-96, 106.9, false}}},
        // A slot 30 long turned 30 degrees: its end up and to +X.
        {"slot at Z30", {"(OBROUND 30 x 8)", "T1", "G0Y300", "M6", "G0X-100Y100Z30M25", "M2"}, false,
         {{-89.6, 106, true}, {-110.4, 106, false}}},
        // From X-100 to X-60 about X-80: clockwise over the top, counter-clockwise under.
        {"G2 arc", {"(ROUND 5)", "T1", "G0Y300", "M6", "G0X-100Y100", "G2X-60Y100I20J0F1M22", "M20", "M2"}, false,
         {{-80, 120, true}, {-80, 80, false}}},
        {"G3 arc", {"(ROUND 5)", "T1", "G0Y300", "M6", "G0X-100Y100", "G3X-60Y100I20J0F1M22", "M20", "M2"}, false,
         {{-80, 80, true}, {-80, 120, false}}},
        // A hit and four strokes 20 apart: the band from X-200 to X-120,
        // between the strokes too, and nothing past its end.
        {"G86 band", {"(RECTANGLE 5 x 10)", "T1", "G0Y300", "M6", "G0X-200Y100M25", "G86X20A0C4", "M20", "M2"},
         false, {{-190, 103, true}, {-130, 103, true}, {-105, 100, false}}},
        // The clamps let go, the carriage moves 60 to -X, they take the
        // sheet again: an arrow along the shift; the table now reaches 50
        // further to -Y of the sheet after a shift of +50 in Y.
        {"clamp cycle", {"(ROUND 10)", "T1", "G0Y300", "M6", "G0X-100Y150M25", "M20", "M10", "G0X-160",
                         "M11", "M2"}, false, {{-130, 150, true}, {-158, 150, true}, {-130, 135, false}}},
        {"reach after a Y offset", {"(ROUND 10)", "T1", "G0Y300", "M6", "G0X-100Y150M25", "M20", "M10", "G0Y200",
                                     "M11", "M2"}, true, {{-190, -50, true, 8}, {-100, -50, true, 8}, {-10, -50, true, 8}, {-100, 275, false, 8}}},
    };
    const std::array<int, 3> backgrounds[] = {{255, 255, 255}, {0xec, 0xec, 0xec}, {0xd9, 0xe2, 0xec}};
    auto plain = [&](std::array<int, 3> c, int tolerance) {
        for (const auto &b : backgrounds)
            if (std::abs(c[0] - b[0]) <= tolerance && std::abs(c[1] - b[1]) <= tolerance &&
                std::abs(c[2] - b[2]) <= tolerance)
                return true;
        return false;
    };
    for (const Case &c : cases) {
        std::string text = program({"(PROBE)", "G51"});
        for (const std::string &b : c.blocks) text += b + "\r\n";
        ncplot::Options o;
        if (c.table) o.table = rect(-200, 0, 0, 250);
        ncplot::Reading r = ncplot::read_program(text, o);
        ncplot::PlotOptions p;
        p.table = o.table;
        const std::string svg = ncplot::plot_svg(r, p);
        fs::path svg_path = scratch("probe.svg"), png_path = scratch("probe.png");
        write_file(svg_path, svg);
        ASSERT_GE(render(svg_path, png_path), 0) << c.name;
        Image im = read_png(png_path);
        ASSERT_TRUE(im.ok) << c.name;
        Xml x = parse_xml(svg);
        ASSERT_TRUE(x.ok) << c.name;
        Frame f(x);
        for (const Probe &pr : c.probes) {
            const int cx = f.px(pr.x), cy = f.py(pr.y), reach = pr.reach;
            ASSERT_TRUE(cx - reach >= 0 && cy - reach >= 0 && cx + reach < im.width && cy + reach < im.height)
                << c.name << ": X" << pr.x << " Y" << pr.y << " is outside the picture";
            bool inked = false, bare = true;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const std::array<int, 3> got = im.at(cx + dx, cy + dy);
                    inked = inked || !plain(got, 40);
                    bare = bare && plain(got, 12);
                }
            if (pr.ink) EXPECT_TRUE(inked) << c.name << ": no ink at X" << pr.x << " Y" << pr.y;
            else EXPECT_TRUE(bare) << c.name << ": ink at X" << pr.x << " Y" << pr.y;
        }
    }
}

// Thirty tool changes at one place at the foot of the drawing: their labels
// stand on no other label and never reach down to the key and the legend;
// those with no room keep their text as the mark's title.
TEST(PlotSvg, LabelsCollideWithNothingAndStayAboveTheLegend) {
    std::string text = program({"(LABELS)", "G51"});
    for (int i = 0; i < 30; ++i)
        text += "(ROUND " + std::to_string(5 + i % 2) + ")\r\nT" + std::to_string(1 + i % 2) +
                "\r\nG0X-100Y0\r\nM6\r\nG0X-100Y" + std::to_string(200 + i) + "M25\r\nM20\r\n";
    text += "M2\r\n";
    ncplot::Reading r = ncplot::read_program(text);
    Xml x = parse_xml(ncplot::plot_svg(r, {}));
    ASSERT_TRUE(x.ok) << x.error;
    std::vector<const Element *> texts = x.inside("marks", "text"), titles = x.inside("marks", "title");
    EXPECT_EQ(texts.size() + titles.size(), 31u);  // 30 changes and the end
    EXPECT_LE(texts.size(), 5u);
    double key_top = 1e9;
    for (const Element *t : x.inside("legend", "text")) key_top = std::min(key_top, std::stod(t->attr("y")));
    std::set<std::string> at;
    for (const Element *t : texts) {
        EXPECT_LT(std::stod(t->attr("y")), key_top) << t->text;
        EXPECT_TRUE(at.insert(t->attr("x") + " " + t->attr("y")).second) << t->text << " over another";
    }
}

// A real sheet: 20 000 strokes of two tools on a 2500 x 1250 table.
TEST(PlotSvg, ASheetOf20000StrokesStaysSmallAndRendersQuickly) {
    std::string text = program({"(TWENTY-THOUSAND)", "G51", "(ROUND 5)", "T1", "G0Y1300", "M6"});
    const int columns = 200, rows = 100;
    char block[64];
    for (int j = 0; j < rows; ++j) {
        if (j == rows / 2) text += "M20\r\n(SQUARE 6)\r\nT2\r\nG0Y1300\r\nM6\r\n";
        for (int i = 0; i < columns; ++i) {
            int c = j % 2 ? columns - 1 - i : i;
            std::snprintf(block, sizeof block, "G0X%.2fY%.2f%s\r\n", -1490 + c * 12.3, 20 + j * 12.1,
                          i == 0 ? "M25" : "");
            text += block;
        }
    }
    text += "M20\r\nM2\r\n";
    ncplot::Options o;
    o.table = rect(-1500, 0, 1000, 1250);
    ncplot::Reading r = ncplot::read_program(text, o);
    ASSERT_EQ(count_kind(r, ncplot::Kind::stroke), 20000);
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front().text;
    ncplot::PlotOptions p;
    p.table = o.table;
    p.sheet = rect(-1500, 0, 1000, 1250);
    auto t0 = std::chrono::steady_clock::now();
    std::string svg = ncplot::plot_svg(r, p);
    double draw = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LE(svg.size(), 5u * 1000 * 1000);
    fs::path svg_path = scratch("sheet20000.svg"), png_path = scratch("sheet20000.png");
    write_file(svg_path, svg);
    double seconds = render(svg_path, png_path);
    ASSERT_GE(seconds, 0) << read_file(png_path.string() + ".err");
    EXPECT_LE(seconds, 10.0);
    std::printf("20000 strokes: SVG %zu bytes, drawn in %.3f s, rsvg-convert %.2f s\n", svg.size(), draw, seconds);
    RecordProperty("svg_bytes", static_cast<int>(svg.size()));
    RecordProperty("rsvg_ms", static_cast<int>(seconds * 1000));
    Image im = read_png(png_path);
    ASSERT_TRUE(im.ok);
    Xml x = parse_xml(svg);
    ASSERT_TRUE(x.ok) << x.error;
    Frame f(x);
    // The first stroke of each tool, at its centre.
    EXPECT_TRUE(near_colour(im.at(f.px(-1490), f.py(20)), {0x1f, 0x5f, 0xbf}, 2));
    EXPECT_TRUE(near_colour(im.at(f.px(-1490), f.py(20 + 50 * 12.1)), {0xe0, 0x7b, 0x00}, 2));
}

// ---- The page ------------------------------------------------------------------------

TEST(PlotHtml, OnePageWithEveryBlockItsOperationAndTheWarnings) {
    std::string text = program({"(PAGE <1>)", "G51", "(ROUND 10)", "T1", "G0Y300", "M6", "G0X-100Y100M25",
                                "G0X-50", "G0X-100", "M20", "M2"});
    ncplot::Reading r = ncplot::read_program(text);
    ncplot::PlotOptions p;
    p.origins = {"", "", "operations[0]", "operations[0]", "operations[0]", "operations[0]", "operations[0]",
                 "operations[1]", "subprograms[0].operations[3]"};
    std::string page = ncplot::plot_html(text, r, p);
    // Nothing from anywhere: no address, a policy that forbids every fetch
    // and allows no script or style but the page's own.
    for (const char *fetch : {"http:", "https:", "file:", "src=", "url(", "@import", "'unsafe-inline'"})
        EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
    EXPECT_NE(page.find("content=\"default-src 'none'; base-uri 'none'; form-action 'none'; img-src data:; "
                        "script-src 'sha256-"),
              std::string::npos);
    // Every line once, as the press counts them, each with the operation
    // that wrote it.
    EXPECT_EQ(element_text(page, "nc-text", "pre"),
              "\n(PAGE &lt;1&gt;)\nG51\n(ROUND 10)\nT1\nG0Y300\nM6\nG0X-100Y100M25\nG0X-50\nG0X-100\nM20\nM2");
    EXPECT_EQ(element_text(page, "origins"),
              "{\"names\":[\"operations[0]\",\"operations[1]\",\"subprograms[0].operations[3]\"],"
              "\"lines\":[-1,-1,0,0,0,0,0,1,2]}");
    // The doubled stroke of line 9, listed with a link to its line.
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_NE(page.find("<a href=\"#L9\" data-l=\"9\">line 9</a>: a doubled stroke"), std::string::npos);
    EXPECT_EQ(element_text(page, "warned"), "[9]");
}

// Lines as the press counts them: a bare LF or CR ends a line too, so that
// the page's line numbers are the warnings' numbers.
TEST(PlotHtml, BlocksAreTheReadersLines) {
    const std::string text = "(A)\r\nG51\nM0\rM2";
    ncplot::Reading r = ncplot::read_program(text);
    std::string page = ncplot::plot_html(text, r, {});
    EXPECT_EQ(r.lines, 4);
    EXPECT_EQ(element_text(page, "nc-text", "pre"), "\n(A)\nG51\nM0\nM2");
}


// ---- korvante: what wrote each line -------------------------------------------------

std::vector<std::string> crlf_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    return lines;
}

// Every line of the brackets example names the operation that ran when it
// was handed on; the trace says the same.
TEST(PlotOrigins, EveryLineNamesTheJobOperationThatWroteIt) {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::Job job;
    std::string why;
    ASSERT_EQ(korvante::read_job_file(std::string(TURRETPOST_SOURCE_DIR) + "/examples/brackets.json", &job, &why),
              korvante::ReadStatus::ok)
        << why;
    korvante::install_job(job);
    korvante::set_trace(true);
    korvante::set_trace_origins(true);
    ASSERT_EQ(korvante::post(), 0) << korvante::failure();
    const std::vector<std::string> lines = crlf_lines(korvante::nc_output());
    const std::vector<korvante::Origin> &origins = korvante::line_origins();
    ASSERT_EQ(origins.size(), lines.size());
    std::map<std::string, std::vector<std::string>> wrote;  // line text -> paths, in order
    for (std::size_t i = 0; i < lines.size(); ++i) wrote[lines[i]].push_back(korvante::origin_path(origins[i]));
    using V = std::vector<std::string>;
    EXPECT_EQ(wrote["(BRACKETS-2MM)"], V{""});  // the program's frame
    EXPECT_EQ(wrote["G57R0"], V{"subprograms[0]"});
    EXPECT_EQ(wrote["G0X0Y0M25"], V{"subprograms[0].operations[0]"});
    EXPECT_EQ(wrote["G0X-60Y50"], V{"subprograms[0].operations[3]"});
    EXPECT_EQ(wrote["G58"], V{"subprograms[0]"});
    EXPECT_EQ(wrote["G59R0"], (V{"operations[0]", "operations[1]", "operations[2]", "operations[3]"}));
    EXPECT_EQ(wrote["(OBROUND 30 x 8)"], (V{"operations[4]", "operations[23]"}));
    EXPECT_EQ(wrote["G86X50A0C6"], V{"operations[15]"});
    EXPECT_EQ(wrote["(CLEAR THE SLUG CHUTE)"], V{"operations[16]"});
    EXPECT_EQ(wrote["G4X2"], V{"operations[17]"});
    EXPECT_EQ(wrote["M10"], V{"operations[19]"});
    EXPECT_EQ(wrote["G0X-500Y900"], V{"operations[24]"});
    EXPECT_EQ(wrote["M2"], V{""});

    // The trace: the operation's path, then the flush that hands its lines on.
    const std::vector<std::string> &trace = korvante::trace();
    auto at = [&](const std::string &text, std::size_t from) {
        for (std::size_t i = from; i < trace.size(); ++i)
            if (trace[i].find(text) != std::string::npos) return i;
        return trace.size();
    };
    std::size_t op = at("operation operations[15]", 0);
    ASSERT_LT(op, trace.size());
    std::size_t cut = at("hands on: G86X50A0C6", op);
    ASSERT_LT(cut, trace.size());
    EXPECT_GT(at("operation operations[16]", op), cut);
    EXPECT_LT(at("hands on: G0X0Y0M25", 0), at("operation subprograms[0].operations[1]", 0));
    korvante::reset();
}

#ifdef NCPLOT_EXE
TEST(PlotCommand, WritesTheSvgOrThePageByItsName) {
    fs::path nc = fs::path(TURRETPOST_SOURCE_DIR) / "tests/golden/brackets.nc";
    fs::path svg = scratch("cmd.svg"), html = scratch("cmd.html"), png = scratch("cmd.png");
    fs::remove(svg);
    fs::remove(html);
    auto run = [](const std::string &args) {
        int status = std::system((quoted(NCPLOT_EXE) + " " + args + " > /dev/null 2>&1").c_str());
        return exit_code(status);
    };
    EXPECT_EQ(run(quoted(nc.string()) + " --table=-1500,0,1000,1250 --sheet=-1500,0,500,1000 -o " + quoted(svg.string())), 0);
    Xml x = parse_xml(read_file(svg));
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_NE(x.by_id("sheet"), nullptr);
    EXPECT_EQ(x.inside("strokes", "use").size(), 32u);
    EXPECT_EQ(run(quoted(nc.string()) + " -o " + quoted(html.string())), 0);
    EXPECT_EQ(read_file(html).substr(0, 15), "<!DOCTYPE html>");
    // A name that is neither: nothing written, a usage error.
    EXPECT_EQ(run(quoted(nc.string()) + " -o " + quoted(png.string())), 2);
    EXPECT_FALSE(fs::exists(png));
}
#endif

#ifdef KORVANTE_EXE
// korvante --plot: the picture beside the program, from the same run.
TEST(PlotCommand, KorvanteDrawsTheProgramItWrote) {
    const std::string job = std::string(TURRETPOST_SOURCE_DIR) + "/examples/brackets.json";
    fs::path nc = scratch("k.nc"), svg = scratch("k.svg"), html = scratch("k.html"), png = scratch("k.png");
    for (const fs::path &f : {nc, svg, html, png}) fs::remove(f);
    auto run = [](const std::string &args) {
        int status = std::system((quoted(KORVANTE_EXE) + " " + args + " < /dev/null > /dev/null 2>&1").c_str());
        return exit_code(status);
    };
    ASSERT_EQ(run(quoted(job) + " -o " + quoted(nc.string()) + " --plot " + quoted(svg.string())), 0);
    Xml x = parse_xml(read_file(svg));
    ASSERT_TRUE(x.ok) << x.error;
    // The job's machine: load 1000, table 2500 x 1250, sheet 2000 x 1000.
    const Element *table = x.by_id("table"), *sheet = x.by_id("sheet");
    ASSERT_NE(table, nullptr);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(table->attr("x") + " " + table->attr("y") + " " + table->attr("width") + " " + table->attr("height"),
              "-1500 -1250 2500 1250");
    EXPECT_EQ(sheet->attr("x") + " " + sheet->attr("y") + " " + sheet->attr("width") + " " + sheet->attr("height"),
              "-1500 -1000 2000 1000");
    EXPECT_EQ(x.inside("strokes", "use").size(), 32u);

    ASSERT_EQ(run(quoted(job) + " -o " + quoted(nc.string()) + " --plot " + quoted(html.string())), 0);
    const std::string page = read_file(html);
    {
        // Each block with the operation that wrote it.
        const nlohmann::json origins = nlohmann::json::parse(element_text(page, "origins"));
        const std::vector<std::string> lines = crlf_lines(read_file(nc));
        std::map<std::string, std::string> wrote;
        for (std::size_t i = 0; i < lines.size() && i < origins["lines"].size(); ++i) {
            const int k = origins["lines"][i].get<int>();
            if (k >= 0) wrote[lines[i]] = origins["names"][static_cast<std::size_t>(k)].get<std::string>();
        }
        EXPECT_EQ(wrote["G86X50A0C6"], "operations[15]");
        EXPECT_EQ(wrote["G0X-60Y50"], "subprograms[0].operations[3]");
    }

    // Never over the program or the job, never a picture of another kind.
    const std::string before = read_file(nc);
    EXPECT_EQ(run(quoted(job) + " -o " + quoted(svg.string()) + " --plot " + quoted(svg.string())), 2);
    EXPECT_EQ(run(quoted(job) + " -o " + quoted(nc.string()) + " --plot " + quoted(png.string())), 2);
    EXPECT_FALSE(fs::exists(png));
    EXPECT_EQ(read_file(nc), before);
    EXPECT_TRUE(parse_xml(read_file(svg)).ok);
}
#endif

}  // namespace
