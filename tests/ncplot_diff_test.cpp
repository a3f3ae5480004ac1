// What two programs make the press do differently: pairs of programs whose
// texts differ, each with the one difference the press makes (or none), and
// the program korvante wrote before the doubled strokes were mended.
#include <expat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "korvante/job_file.h"
#include "korvante/korvante.h"
#include "ncplot/diff.h"
#include "ncplot/json_text.h"
#include "tests/command_fixture.h"
#include "tests/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;
const fs::path source_dir = TURRETPOST_SOURCE_DIR;

std::string diff_of(const std::string &a, const std::string &b, ncplot::Units units = ncplot::Units::mm) {
    ncplot::Options options;
    options.units = units;
    const ncplot::Reading ra = ncplot::read_program(a, options), rb = ncplot::read_program(b, options);
    EXPECT_TRUE(ra.is_program && rb.is_program);
    ncplot::DiffOptions d;
    d.units = units;
    return ncplot::diff_text(ncplot::diff_readings(a, ra, b, rb, d), a, b);
}

// Two tools, five holes.
const std::string two_tools = crlf(R"((TWO TOOLS)
G90G0X-1200Y500M20
T1
G0X-1200Y1050
M6
G0X-1000Y100M25
G0X-900
G0X-800
M20
T3
G0X-800Y1050
M6
G0X-700Y200M25
G0X-600
M20
M2
)");

// A sheet taken again by the clamps between two holes of one tool.
const std::string clamped = crlf(R"((CLAMPS)
G90G0X-1200Y500M20
T1
G0X-1200Y1050
M6
G0X-1000Y100M25
G0X-900
M20
G0X-300Y900
M10
G0X-300Y900S10
G0X-1100
M11
S100
G0X-700Y300M25
G0X-600
M20
M2
)");

// A nibbled line, a dwell and a stop.
const std::string nibbled = crlf(R"((NIBBLE)
G90G0X-1200Y500M20
T5
G0X-1200Y1050
M6
G0X-1000Y500
G1X-900F2M22
M20
G4X2
M0
M2
)");

// A cut of six strokes along X.
const std::string cut = crlf(R"((CUT)
G90G0X-1200Y500M20
T2
G0X-1200Y1050
M6
G0X-1400Y800M25
G86X50A0C6
M20
M2
)");

// program with the lines from (written with plain newlines, standing once
// in it, after a line end) put as to: the one edit that makes a pair's second
// program out of its first.
std::string edited(const std::string &program, const std::string &from, const std::string &to) {
    const std::string f = "\r\n" + crlf(from);
    const std::size_t at = program.find(f);
    if (at == std::string::npos || program.find(f, at + 1) != std::string::npos)
        throw std::logic_error("not once in the program: " + from);
    std::string out = program;
    out.replace(at + 2, f.size() - 2, crlf(to));
    return out;
}

struct Pair {
    const char *name;
    const std::string *a;
    std::string b;
    std::string expected;  // diff_text with the programs named A and B
};

TEST(PressDiff, EachPairGivesExactlyItsDifference) {
    // The clamped sheet's last two holes as a nibbled path.
    const std::string clamped_nibbled =
        edited(clamped, "G0X-700Y300M25\nG0X-600\n", "G0X-700Y300\nG1X-600F2M22\n");
    const Pair pairs[] = {
        {"axis words repeated, word order changed", &two_tools,
         crlf(R"((TWO TOOLS, WRITTEN AGAIN)
G90G0X-1200Y500M20
T1
G0X-1200Y1050
M6
G0Y100X-1000M25
G0X-900Y100
G0X-800Y100
M20
T3
G0X-800Y1050
M6
G0X-700Y200M25
G0X-600Y200
M20
M2
)"),
         "A: A, B: B: same on the press (5 strokes in A, 5 in B)\n"},
        {"the first tool's holes in a subprogram", &two_tools,
         crlf(R"((TWO TOOLS, A SUBPROGRAM)
G90G0X-1200Y500M20
G57R0
G91
G0X0Y0M25
G0X100
G0X100
G90
G58
T1
G0X-1200Y1050
M6
G0X-1000Y100
G59R0
M20
T3
G0X-800Y1050
M6
G0X-700Y200M25
G0X-600
M20
M2
)"),
         "A: A, B: B: same on the press (5 strokes in A, 5 in B)\n"},
        {"one hole moved by three units", &two_tools,
         edited(two_tools, "G0X-900\n", "G0X-899.97\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  stroke moved: T1 X-900 Y100 → X-899.97 Y100 (moved by X+0.03 Y0); A line 7: "
         "G0X-900; B line 7: G0X-899.97\n"
         "  in all: 1 stroke moved\n"},
        {"a stroke added", &two_tools,
         edited(two_tools, "G0X-600\n", "G0X-600\nG0X-500\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  stroke only in B: T3 X-500 Y200; B line 15: G0X-500\n"
         "  in all: 1 stroke only in B\n"},
        {"one hole by the other tool", &two_tools,
         crlf(R"((TWO TOOLS)
G90G0X-1200Y500M20
T1
G0X-1200Y1050
M6
G0X-1000Y100M25
G0X-900
M20
T3
G0X-800Y1050
M6
G0X-800Y100M25
G0X-700Y200
G0X-600
M20
M2
)"),
         "A: A, B: B: 1 difference on the press\n"
         "  stroke changed: T1 X-800 Y100 (tool T1 → T3); A line 8: G0X-800; B line 12: "
         "G0X-800Y100M25\n"
         "  in all: 1 stroke changed\n"},
        {"a hole at another index angle", &two_tools,
         edited(two_tools, "G0X-600\n", "G0X-600Z90\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  stroke changed: T3 X-600 Y200 (index angle Z0 → Z90); A line 14: G0X-600; B line "
         "14: G0X-600Z90\n"
         "  in all: 1 stroke changed\n"},
        {"the shift of a clamp cycle changed in the NC alone", &clamped,
         edited(clamped, "G0X-1100\n", "G0X-1097\n"),
         "A: A, B: B: 3 differences on the press\n"
         "  stroke moved: T1 X-700 Y300, on the sheet X100 Y300 → X97 Y300 (moved by X-3 Y0); A "
         "line 15: G0X-700Y300M25; B line 15: G0X-700Y300M25\n"
         "  stroke moved: T1 X-600 Y300, on the sheet X200 Y300 → X197 Y300 (moved by X-3 Y0); A "
         "line 16: G0X-600; B line 16: G0X-600\n"
         "  clamp cycle changed: shift X-800 Y0 → X-797 Y0; A line 13: M11; B line 13: M11\n"
         "  in all: 2 strokes moved, 1 clamp cycle changed\n"},
        {"a nibbling pitch", &nibbled,
         edited(nibbled, "G1X-900F2M22\n", "G1X-900F1.5M22\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  nibbled path changed: T5 G1 X-1000 Y500 to X-900 Y500 (pitch F2 → F1.5); A line 7: "
         "G1X-900F2M22; B line 7: G1X-900F1.5M22\n"
         "  in all: 1 nibbled path changed\n"},
        {"a dwell longer, a stop left out", &nibbled,
         edited(nibbled, "G4X2\nM0\n", "G4X3\n"),
         "A: A, B: B: 2 differences on the press\n"
         "  stop only in A: M0; A line 10: M0\n"
         "  dwell changed: G4 X2 s → X3 s; A line 9: G4X2; B line 9: G4X3\n"
         "  in all: 1 stop only in A, 1 dwell changed\n"},
        {"a cut one stroke shorter", &cut,
         edited(cut, "G86X50A0C6\n", "G86X50A0C5\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  cut changed: T2 X-1400 Y800 X50 A0 C6 (count C6 → C5); A line 7: G86X50A0C6; B "
         "line 7: G86X50A0C5\n"
         "  in all: 1 cut changed\n"},
        {"a cut turned to run along Y", &cut,
         edited(cut, "G86X50A0C6\n", "G86X50A90C6\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  cut changed: T2 X-1400 Y800 X50 A0 C6 (direction A0 → A90); A line 7: G86X50A0C6; "
         "B line 7: G86X50A90C6\n"
         "  in all: 1 cut changed\n"},
        {"a hole moved by 30 mm", &two_tools, edited(two_tools, "G0X-900\n", "G0X-870\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  stroke moved: T1 X-900 Y100 → X-870 Y100 (moved by X+30 Y0); A line 7: G0X-900; B "
         "line 7: G0X-870\n"
         "  in all: 1 stroke moved\n"},
        {"Z360 for Z0", &two_tools, edited(two_tools, "G0X-600\n", "G0X-600Z360\n"),
         "A: A, B: B: same on the press (5 strokes in A, 5 in B)\n"},
        {"only the park move of a tool change", &two_tools,
         edited(two_tools, "G0X-800Y1050\n", "G0X-750Y1050\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  tool change changed: park move to X-800 Y1050 → X-750 Y1050; A line 12: M6; B line "
         "12: M6\n"
         "  in all: 1 tool change changed\n"},
        {"a hole moved before a park move that writes Y alone", &two_tools,
         edited(two_tools, "G0X-800\nM20\nT3\nG0X-800Y1050\n", "G0X-790\nM20\nT3\nG0Y1050\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  stroke moved: T1 X-800 Y100 → X-790 Y100 (moved by X+10 Y0); A line 8: G0X-800; B "
         "line 8: G0X-790\n"
         "  in all: 1 stroke moved\n"},
        {"only a clamp cycle's Y shift, the holes after it written for it", &clamped,
         edited(clamped, "G0X-1100\nM11\nS100\nG0X-700Y300M25\n",
                "G0X-1100Y870\nM11\nS100\nG0X-700Y270M25\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  clamp cycle changed: shift X-800 Y0 → X-800 Y-30; A line 13: M11; B line 13: M11\n"
         "  in all: 1 clamp cycle changed\n"},
        {"a clamp cycle's Y shift changed beyond the pairing radius in the NC alone", &clamped,
         edited(clamped, "G0X-1100\n", "G0X-1100Y800\n"),
         "A: A, B: B: 5 differences on the press\n"
         "  stroke only in A: T1 X-700 Y300, on the sheet X100 Y300; A line 15: G0X-700Y300M25\n"
         "  stroke only in B: T1 X-700 Y300, on the sheet X100 Y400; B line 15: G0X-700Y300M25\n"
         "  stroke only in A: T1 X-600 Y300, on the sheet X200 Y300; A line 16: G0X-600\n"
         "  stroke only in B: T1 X-600 Y300, on the sheet X200 Y400; B line 16: G0X-600\n"
         "  clamp cycle changed: shift X-800 Y0 → X-800 Y-100; A line 13: M11; B line 13: M11\n"
         "  in all: 2 strokes only in A, 2 strokes only in B, 1 clamp cycle changed\n"},
        {"only where the clamps open", &clamped,
         edited(clamped, "G0X-300Y900\nM10\nG0X-300Y900S10\nG0X-1100\n",
                "G0X-400Y900\nM10\nG0X-400Y900S10\nG0X-1200\n"),
         "A: A, B: B: 1 difference on the press\n"
         "  clamp cycle changed: clamps open at X-300 Y900 → X-400 Y900; A line 13: M11; B line "
         "13: M11\n"
         "  in all: 1 clamp cycle changed\n"},
        {"a nibbled path after a clamp cycle whose shift changed", &clamped_nibbled,
         edited(clamped_nibbled, "G0X-1100\n", "G0X-1100Y880\n"),
         "A: A, B: B: 2 differences on the press\n"
         "  nibbled path moved: T1 G1 X-700 Y300 to X-600 Y300, on the sheet X100 Y300 to X200 "
         "Y300 → X100 Y320 to X200 Y320 (start moved by X0 Y+20, end moved by X0 Y+20); A line "
         "16: G1X-600F2M22; B line 16: G1X-600F2M22\n"
         "  clamp cycle changed: shift X-800 Y0 → X-800 Y-20; A line 13: M11; B line 13: M11\n"
         "  in all: 1 nibbled path moved, 1 clamp cycle changed\n"},
    };
    for (const Pair &p : pairs) EXPECT_EQ(diff_of(*p.a, p.b), p.expected) << p.name;
}

// A tool that strikes one point twice in one program and once in the other:
// the stroke left over is the one whose block the other program does not
// have (the positioning move that struck by mistake), not the subprogram's.
TEST(PressDiff, TheBracketsWithTheirDoubledStrokesShowExactlyThoseThree) {
    const std::string doubled = read_file(source_dir / "tests/ncplot_fixtures/brackets_doubled.nc");
    const std::string mended = read_file(source_dir / "tests/golden/brackets.nc");
    ASSERT_FALSE(doubled.empty());
    ASSERT_FALSE(mended.empty());
    EXPECT_EQ(diff_of(doubled, mended),
              "A: A, B: B: 3 differences on the press\n"
              "  stroke only in A: T1 X-1100 Y100; A line 21: G0X-1100Y100\n"
              "  stroke only in A: T1 X-800 Y100; A line 23: G0X-800Y100\n"
              "  stroke only in A: T1 X-500 Y100; A line 25: G0X-500Y100\n"
              "  in all: 3 strokes only in A\n");
    // And the other way round, as the only differences in B.
    EXPECT_NE(diff_of(mended, doubled).find("in all: 3 strokes only in B\n"), std::string::npos);
}

// A subprogram's positions land within one unit of the last decimal: the same
// holes written absolute and incremental are the same on the press, in inches
// too, while a hole two units off is moved.
TEST(PressDiff, TheToleranceIsOneUnitOfTheLastDecimal) {
    const std::string absolute = crlf(R"((INCH)
G90G0X-40Y20M20
T1
G0X-40Y41
M6
G0X-39.371Y3.937M25
G0X-35.434
G0X-31.497
M20
M2
)");
    const std::string incremental = crlf(R"((INCH, A SUBPROGRAM)
G90G0X-40Y20M20
G57R0
G91
G0X0Y0M25
G0X3.938
G0X3.936
G90
G58
T1
G0X-40Y41
M6
G0X-39.372Y3.937
G59R0
M20
M2
)");
    EXPECT_EQ(diff_of(absolute, incremental, ncplot::Units::inch),
              "A: A, B: B: same on the press (3 strokes in A, 3 in B)\n");
    std::string two_off = incremental;
    two_off.replace(two_off.find("X3.936"), 6, "X3.935");
    EXPECT_EQ(diff_of(absolute, two_off, ncplot::Units::inch),
              "A: A, B: B: 1 difference on the press\n"
              "  stroke moved: T1 X-31.497 Y3.937 → X-31.499 Y3.937 (moved by X-0.002 Y0); A line "
              "8: G0X-31.497; B line 7 (called at line 14): G0X3.935\n"
              "  in all: 1 stroke moved\n");
}

// The page: the picture and the list of differences, line by line, in one
// file that fetches nothing.
TEST(PressDiff, ThePageHoldsThePictureAndTheList) {
    const std::string a = two_tools;
    std::string b = two_tools;
    b.replace(b.find("G0X-900\r"), 7, "G0X-899.97");
    const ncplot::Reading ra = ncplot::read_program(a), rb = ncplot::read_program(b);
    const ncplot::Diff d = ncplot::diff_readings(a, ra, b, rb);
    const std::string page = ncplot::diff_html(d, a, ra, b, rb, "old.nc", "new<1>.nc");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(page.find("<div id=\"list\"><div>A: old.nc, B: new&lt;1&gt;.nc: 1 difference on "
                        "the press</div><span id=\"d0\" data-i=\"0\">  stroke moved: T1 X-900 "
                        "Y100 → X-899.97 Y100 (moved by X+0.03 Y0); A line 7: G0X-900; B line 7: "
                        "G0X-899.97</span><div>  in all: 1 stroke moved</div></div>"),
              std::string::npos)
        << page;
    // The item's mark in the picture, for the list's link to it.
    EXPECT_NE(page.find("<g class=\"d\" data-i=\"0\" data-c=\"moved\">"), std::string::npos);
    for (const char *fetch : {"src=", "href=", "@import", "url("})
        EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
}

// A stroke only in A is drawn as its tool's footprint, turned to its index
// angle: the outline the backplot draws, whatever the shape.
TEST(PressDiff, APictureDrawsEachStrokeAsItsFootprint) {
    struct Shape {
        const char *comment, *stroke;
        const char *drawn;  // the footprint of the stroke only in A
    };
    const std::vector<Shape> cases = {
        {"ROUND 10", "G0X-900", "<circle cx=\"-900\" cy=\"-100\" r=\"5\" fill-opacity=\"0.9\"/>"},
        {"OBROUND 8 x 30", "G0X-900",  // standing along Y: round ends at y 85 and 115
         "<path d=\"M-896 -111 L-896.136 -112.035 L-896.536 -113 L-897.172 -113.828 L-898 -114.464 "
         "L-898.965 -114.864 L-900 -115 L-901.035 -114.864 L-902 -114.464 L-902.828 -113.828 L-903.464 "
         "-113 L-903.864 -112.035 L-904 -111 L-904 -89 L-903.864 -87.965 L-903.464 -87 L-902.828 -86.172 "
         "L-902 -85.536 L-901.035 -85.136 L-900 -85 L-898.965 -85.136 L-898 -85.536 L-897.172 -86.172 "
         "L-896.536 -87 L-896.136 -87.965 L-896 -89 Z\" fill-opacity=\"0.9\"/>"},
        {"TRIANGLE 20 x 10 x 0", "G0X-900Z90",  // its apex turned to -X
         "<path d=\"M-895 -110 L-905 -100 L-895 -90 Z\" fill-opacity=\"0.9\"/>"},
        {"SQUARE 10", "G0X-900Z45",
         "<path d=\"M-900 -107.071 L-907.071 -100 L-900 -92.929 L-892.929 -100 Z\" fill-opacity=\"0.9\"/>"},
        {"NO SHAPE", "G0X-900",  // a mark of the picture's size
         "<circle cx=\"-900\" cy=\"-100\" r=\"0.8\" fill-opacity=\"0.9\"/>"},
    };
    for (const Shape &c : cases) {
        SCOPED_TRACE(c.comment);
        const std::string b = crlf(std::string("(SHAPES)\nG90G0X-1200Y500M20\n(") + c.comment +
                                   ")\nT1\nG0X-1200Y1050\nM6\nG0X-1000Y100M25\nM20\nM2\n");
        std::string a = b;
        a.replace(a.find("M20\r\nM2"), 0, std::string(c.stroke) + "\r\n");
        const ncplot::Reading ra = ncplot::read_program(a), rb = ncplot::read_program(b);
        const std::string svg = ncplot::diff_svg(ncplot::diff_readings(a, ra, b, rb), ra, rb);
        const std::size_t at = svg.find("data-c=\"only_a\">");
        ASSERT_NE(at, std::string::npos) << svg;
        const std::size_t from = svg.find("</title>", at) + 8;
        EXPECT_EQ(svg.substr(from, svg.find("/>", from) + 2 - from), c.drawn);
    }
}

// Beyond the pairing radius a stroke is no longer "moved": one program has a
// hole the other has not, and the pairing radius is an option.
TEST(PressDiff, APairingRadiusDecidesMovedFromRemoved) {
    std::string far = two_tools;
    far.replace(far.find("G0X-900\r"), 7, "G0X-840");
    const ncplot::Reading a = ncplot::read_program(two_tools), b = ncplot::read_program(far);
    ncplot::Diff d = ncplot::diff_readings(two_tools, a, far, b);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].change, ncplot::DiffChange::only_a);
    EXPECT_EQ(d.items[1].change, ncplot::DiffChange::only_b);
    ncplot::DiffOptions wide;
    wide.pair = 60;
    d = ncplot::diff_readings(two_tools, a, far, b, wide);
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].change, ncplot::DiffChange::moved);
    EXPECT_EQ(d.items[0].detail, "moved by X+60 Y0");
}

// The one-to-one pairing: of all pairs of one tool within the radius, the
// closest first, then the closest of those left; ties in the order of the
// first list, then of the second.
TEST(PressDiff, StrokesPairOneToOneClosestFirst) {
    using P = ncplot::StrokePoint;
    struct Case {
        const char *name;
        std::vector<P> a, b;
        double radius;
        std::vector<int> already_a, already_b;
        std::vector<int> want_a, want_b;
    };
    const Case cases[] = {
        {"the closest pair before the first point's nearest",
         {{0, 0, 1}, {3, 0, 1}}, {{4, 0, 1}, {-5, 0, 1}}, 50, {}, {}, {1, 0}, {1, 0}},
        {"a tie goes to the first point of A", {{0, 0, 1}, {2, 0, 1}}, {{1, 0, 1}}, 50, {}, {}, {0, -1}, {0}},
        {"a tie goes to the first point of B", {{1, 0, 1}}, {{0, 0, 1}, {2, 0, 1}}, 50, {}, {}, {0}, {0, -1}},
        {"another tool never pairs", {{0, 0, 1}}, {{0, 0, 2}}, 50, {}, {}, {-1}, {-1}},
        {"at the radius pairs", {{0, 0, 1}}, {{30, 40, 1}}, 50, {}, {}, {0}, {0}},
        {"beyond the radius does not", {{0, 0, 1}}, {{30, 40.01, 1}}, 50, {}, {}, {-1}, {-1}},
        {"a point paired already keeps its partner",
         {{0, 0, 1}, {1, 0, 1}}, {{0, 0, 1}, {9, 0, 1}}, 50, {1, -1}, {-1, 0}, {1, 0}, {1, 0}},
        {"the far partner when the near one is taken",
         {{0, 0, 1}, {0, 0.5, 1}, {0, 1, 1}, {0, 1.5, 1}, {0, 2, 1}, {0, 2.5, 1}},
         {{0, 0, 1}, {0, 0.5, 1}, {0, 1, 1}, {0, 1.5, 1}, {0, 2, 1}, {0, 40, 1}},
         50, {}, {}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        const ncplot::StrokePairs p = ncplot::pair_strokes(c.a, c.b, c.radius, c.already_a, c.already_b);
        EXPECT_EQ(p.a, c.want_a) << c.name;
        EXPECT_EQ(p.b, c.want_b) << c.name;
    }
}

// Dense sheets, where most points have many partners within the radius:
// the same pairs as sorting every pair within it.
TEST(PressDiff, StrokePairsAreThoseOfEveryPairSorted) {
    std::mt19937 random(7);
    for (const double radius : {0.5, 5.0, 50.0}) {
        std::vector<ncplot::StrokePoint> a, b;
        auto point = [&](double span) {
            const double x = static_cast<double>(random() % 4001) * span / 4000;
            const double y = static_cast<double>(random() % 2001) * span / 4000;
            return ncplot::StrokePoint{std::round(x * 4) / 4, std::round(y * 4) / 4,
                                       static_cast<int>(random() % 3) + 1};
        };
        for (int i = 0; i < 1500; ++i) a.push_back(point(i < 1000 ? 200 : 2000));
        for (int j = 0; j < 1300; ++j) b.push_back(point(j < 1000 ? 200 : 2000));
        struct Pair {
            double d;
            int i, j;
        };
        std::vector<Pair> all;
        for (int i = 0; i < static_cast<int>(a.size()); ++i)
            for (int j = 0; j < static_cast<int>(b.size()); ++j) {
                const auto &p = a[static_cast<std::size_t>(i)], &q = b[static_cast<std::size_t>(j)];
                const double d = std::hypot(p.x - q.x, p.y - q.y);
                if (p.tool == q.tool && d <= radius) all.push_back({d, i, j});
            }
        std::sort(all.begin(), all.end(), [](const Pair &x, const Pair &y) {
            return x.d != y.d ? x.d < y.d : x.i != y.i ? x.i < y.i : x.j < y.j;
        });
        std::vector<int> want_a(a.size(), -1), want_b(b.size(), -1);
        for (const Pair &p : all)
            if (want_a[static_cast<std::size_t>(p.i)] < 0 && want_b[static_cast<std::size_t>(p.j)] < 0) {
                want_a[static_cast<std::size_t>(p.i)] = p.j;
                want_b[static_cast<std::size_t>(p.j)] = p.i;
            }
        const ncplot::StrokePairs got = ncplot::pair_strokes(a, b, radius);
        EXPECT_EQ(got.a, want_a) << "radius " << radius;
        EXPECT_EQ(got.b, want_b) << "radius " << radius;
    }
}

// The block texts of the diff's JSON (and the summary's texts): valid JSON
// whatever bytes the NC text holds.
TEST(NcplotJson, AStringIsValidJsonWhateverTheBytes) {
    const struct {
        const char *name;
        std::string text, json;
    } cases[] = {
        {"plain", "G0X-600", "\"G0X-600\""},
        {"quote and backslash", "(A \"B\" C\\D)", "\"(A \\\"B\\\" C\\\\D)\""},
        {"control bytes and DEL", std::string("G0\x01X\tY\x7f", 7), "\"G0\\u0001X\\u0009Y\\u007f\""},
        {"a NUL", std::string("A\0B", 3), "\"A\\u0000B\""},
        {"UTF-8 kept whole", "(\xC3\x98 12 \xE2\x86\x92)", "\"(\xC3\x98 12 \xE2\x86\x92)\""},
        {"a byte of an 8-bit code page", "(\xD8 12)", "\"(\\u00d8 12)\""},
        {"a sequence cut short at the end", "A\xE2\x86", "\"A\\u00e2\\u0086\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ncplot::json_string(c.text), c.json) << c.name;
        EXPECT_EQ(nlohmann::json::parse(ncplot::json_string(c.text)).is_string(), true) << c.name;
    }
}

// The golden comparison's message: the first few items and how many more.
TEST(PressDiff, ThePressDifferenceForAFailureMessage) {
    EXPECT_EQ(ncplot::press_difference(two_tools, two_tools), "");
    std::string many = two_tools;
    for (const char *hole : {"G0X-900\r", "G0X-800\r", "G0X-600\r"}) {
        const std::size_t at = many.find(hole);
        many.replace(at + 6, 1, "2");  // each of these holes 2 mm further along X
    }
    const std::string text = ncplot::press_difference(two_tools, many, ncplot::Units::mm, 2);
    EXPECT_EQ(text.rfind("A: expected, B: written: ", 0), 0u) << text;
    EXPECT_NE(text.find("  ... and "), std::string::npos) << text;
    EXPECT_EQ(ncplot::press_difference("no program at all", two_tools),
              "not comparable on the press: A is no program (" +
                  ncplot::read_program("no program at all").error + ")\n");
}

// Both programs posted by korvante from one job whose clamp cycle shifts the
// sheet by 700 mm in place of 800: the carriage moves differently, every
// later position is written differently, and the holes stay where they are
// on the sheet.
class PostedDiff : public HostTest {
protected:
    std::string post(const std::string &json) {
        const std::string name = (source_dir / "examples" / "brackets.json").string();
        korvante::reset();
        korvante::set_message_stream(nullptr);
        korvante::Job job;
        std::string why;
        EXPECT_EQ(korvante::parse_job_text(json, name, &job, &why), korvante::ReadStatus::ok)
            << why;
        korvante::install_job(job);
        EXPECT_EQ(korvante::post(), 0) << korvante::failure();
        return korvante::nc_output();
    }
};

TEST_F(PostedDiff, AClampShiftChangedInTheJobIsOnlyTheClampCycle) {
    const std::string job = read_file(source_dir / "examples/brackets.json");
    const std::string at = "\"shift\": 800";
    ASSERT_NE(job.find(at), std::string::npos);
    std::string shorter = job;
    shorter.replace(shorter.find(at), at.size(), "\"shift\": 700");
    const std::string a = post(job), b = post(shorter);
    ASSERT_NE(a, b);
    const std::string text = diff_of(a, b);
    EXPECT_NE(text.find("\n  clamp cycle changed: shift X-800 Y0 → X-700 Y0; "), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  in all: 1 clamp cycle changed\n"), std::string::npos) << text;
}

#ifdef NCPLOT_EXE
// ncplot diff run from the source folder, so that the names stay short.
Result ncplot_diff(const std::string &args) {
    const fs::path out = fs::temp_directory_path() / ("ncplot-diff-" + std::to_string(getpid()));
    const std::string cmd = "cd '" + source_dir.string() + "' && '" + NCPLOT_EXE + "' diff " +
                            args + " > '" + out.string() + ".out' 2> '" + out.string() + ".err'";
    Result r;
    r.code = exit_code(std::system(cmd.c_str()));
    r.out = read_file(out.string() + ".out");
    r.err = read_file(out.string() + ".err");
    fs::remove(out.string() + ".out");
    fs::remove(out.string() + ".err");
    return r;
}

const std::string doubled_nc = "tests/ncplot_fixtures/brackets_doubled.nc";
const std::string golden_nc = "tests/golden/brackets.nc";

TEST(PressDiffCommand, ExitCodesTextAndJson) {
    Result r = ncplot_diff(doubled_nc + " " + golden_nc);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out,
              "A: tests/ncplot_fixtures/brackets_doubled.nc, B: tests/golden/brackets.nc: 3 "
              "differences on the press\n"
              "  stroke only in A: T1 X-1100 Y100; A line 21: G0X-1100Y100\n"
              "  stroke only in A: T1 X-800 Y100; A line 23: G0X-800Y100\n"
              "  stroke only in A: T1 X-500 Y100; A line 25: G0X-500Y100\n"
              "  in all: 3 strokes only in A\n");

    r = ncplot_diff(golden_nc + " " + golden_nc);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "A: " + golden_nc + ", B: " + golden_nc +
                         ": same on the press (26 strokes in A, 26 in B)\n");

    r = ncplot_diff(doubled_nc + " " + golden_nc + " --json");
    EXPECT_EQ(r.code, 1) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["same"], false);
    EXPECT_EQ(j["tolerance_mm"], 0.01);
    ASSERT_EQ(j["items"].size(), 3u);
    const int lines[] = {21, 23, 25};
    for (std::size_t i = 0; i < 3; ++i) {
        const nlohmann::json &it = j["items"][i];
        EXPECT_EQ(it["what"], "stroke");
        EXPECT_EQ(it["change"], "only_a");
        EXPECT_EQ(it["in_a"]["line"], lines[i]);
        EXPECT_EQ(it["in_a"]["tool"], 1);
        EXPECT_EQ(it["in_a"]["y"], 100);
        EXPECT_FALSE(it.contains("in_b"));
    }

    // No program, bad usage: 2; unreadable: 3; each with a message.
    r = ncplot_diff(golden_nc + " tests/no-such.nc");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "ncplot diff: tests/no-such.nc: cannot open the file: No such file or directory\n");
    EXPECT_TRUE(r.out.empty());
    const fs::path none = fs::temp_directory_path() / ("ncplot-none-" + std::to_string(getpid()));
    { std::ofstream(none) << "no program at all"; }
    for (const std::string &args :
         {"'" + none.string() + "' " + golden_nc, golden_nc,
          golden_nc + " " + golden_nc + " --tolerance -1",
          golden_nc + " " + golden_nc + " -o picture.png"}) {
        r = ncplot_diff(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_FALSE(r.err.empty()) << args;
        EXPECT_TRUE(r.out.empty()) << args;
    }
    fs::remove(none);
}

// The picture, read back with an XML parser: the three strokes only in A
// drawn in A's colour, nothing in B's, and the rest faint, on the sheet,
// with a legend.
TEST(PressDiffCommand, ThePictureOverlaysBoth) {
    const fs::path svg = fs::temp_directory_path() / ("ncplot-diff-" + std::to_string(getpid()) + ".svg");
    Result r = ncplot_diff(doubled_nc + " " + golden_nc + " --sheet=-1500,0,500,1000 -o '" +
                           svg.string() + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string text = read_file(svg);
    fs::remove(svg);
    struct Count {
        std::map<std::string, int> fills;  // groups by fill colour
        int circles = 0, rects = 0, outlines = 0;  // outlines: footprints drawn as paths
        std::string sheet;  // the sheet's x, y, width and height
        int legend = 0;     // elements in the legend
        bool in_legend = false;
    } count;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &count);
    XML_SetStartElementHandler(parser, [](void *data, const XML_Char *name, const XML_Char **atts) {
        auto *c = static_cast<Count *>(data);
        if (std::string(name) == "circle") ++c->circles;
        if (std::string(name) == "rect") ++c->rects;
        if (c->in_legend) ++c->legend;
        std::map<std::string, std::string> at;
        for (int i = 0; atts[i]; i += 2) at[atts[i]] = atts[i + 1];
        if (at["id"] == "sheet") c->sheet = at["x"] + " " + at["y"] + " " + at["width"] + " " + at["height"];
        if (at["id"] == "legend") c->in_legend = true;
        if (std::string(name) == "path" && at.count("fill-opacity")) ++c->outlines;
        if (std::string(name) != "g") return;
        for (int i = 0; atts[i]; i += 2)
            if (std::string(atts[i]) == "fill") ++c->fills[atts[i + 1]];
    });
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) ==
                        XML_STATUS_OK;
    XML_ParserFree(parser);
    ASSERT_TRUE(parsed) << text.substr(0, 200);
    EXPECT_EQ(count.fills["#d62728"], 3);  // only in A
    EXPECT_EQ(count.fills["#1f77b4"], 0);  // only in B
    EXPECT_EQ(count.fills["#b0b0b0"], 1);  // the group of what both do
    // Each stroke as its tool's footprint: the 19 strokes of the round T1 and
    // the three only in A, each of these with a ring around it, as circles;
    // the cut's first hit (rectangle), four obrounds and two squares as
    // their outlines.
    EXPECT_EQ(count.circles, 19 + 3 + 3);
    EXPECT_EQ(count.outlines, 1 + 4 + 2);
    // The background, the sheet and five swatches of the legend.
    EXPECT_EQ(count.rects, 1 + 1 + 5);
    EXPECT_EQ(count.sheet, "-1500 -1000 2000 1000");
    // Six keys, each a swatch (a line for the moved) and its text.
    EXPECT_EQ(count.legend, 12);
}
#endif

}  // namespace
