// The press's reading of an NC program: what the press does with each block
// of small hand-written programs, and the golden programs of the examples.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "ncplot/ncplot.h"
#include "tests/ncplot_fixture.h"

namespace {

using ncplot::Event;
using ncplot::Kind;
using ncplot::Reading;
using ncplot::Units;

// The options other than units keep their defaults, so a test that passes only text reads it as
// millimetres.
Reading read(const std::string &text, Units units = Units::mm) {
    ncplot::Options o;
    o.units = units;
    return ncplot::read_program(text, o);
}

// The matching events are copied in the order the reading holds them, so a test can index the
// result as the first, second or third event of that kind.
std::vector<Event> of_kind(const Reading &r, Kind kind) {
    std::vector<Event> v;
    for (const Event &e : r.events)
        if (e.kind == kind) v.push_back(e);
    return v;
}

// The expected place of one stroke, in millimetres even for an inch program. The line is the
// 1-based line of the block that strikes, which inside a called subprogram is the line of the
// stored block and not that of the call.
struct Point {
    double x, y;
    int line;
};

// Compares count, place and source line, in order. The tolerance of 1e-9 absorbs rounding from
// summed steps and unit conversion. A failed ASSERT here returns from this helper only and the
// calling test runs on, so a test that indexes strokes itself needs a size check of its own.
void expect_strokes(const Reading &r, const std::vector<Point> &want) {
    std::vector<Event> got = of_kind(r, Kind::stroke);
    // The sizes must agree before the loop, which indexes both vectors by the length of want. The
    // warnings are printed because they often tell why a stroke is extra or absent.
    ASSERT_EQ(got.size(), want.size()) << warnings_of(r);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << "stroke " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << "stroke " << i;
        EXPECT_EQ(got[i].line, want[i].line) << "stroke " << i;
    }
}

TEST(NcplotReader, AbsoluteAndIncrementalPositionsAnOmittedAxisKeepsItsValue) {
    Reading r = read(nc({
        "G90",              // 1
        "T1",               // 2
        "G0Y1050",          // 3  park move
        "M6",               // 4
        "G0X-1400Y100M25",  // 5
        "G0X-1300",         // 6
        "G91",              // 7
        "G0X10Y5",          // 8
        "G0Y-5.5",          // 9
        "G90",              // 10
        "G0Y200",           // 11
        "M20",              // 12
        "M2",               // 13
    }));
    ASSERT_TRUE(r.is_program) << r.error;
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
    expect_strokes(r, {{-1400, 100, 5}, {-1300, 100, 6}, {-1290, 105, 8}, {-1290, 99.5, 9},
                       {-1290, 200, 11}});
    std::vector<Event> park = of_kind(r, Kind::park_move);
    ASSERT_EQ(park.size(), 1u);
    EXPECT_EQ(park[0].line, 3);
    EXPECT_EQ(park[0].y, 1050);
    EXPECT_EQ(park[0].tool, 0);  // still the tool before the change
    std::vector<Event> change = of_kind(r, Kind::tool_change);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].line, 4);
    EXPECT_EQ(change[0].tool, 1);
    // A stroke carries the start of the move that ends in it.
    std::vector<Event> s = of_kind(r, Kind::stroke);
    EXPECT_EQ(s[1].x0, -1400);
    EXPECT_EQ(s[1].y0, 100);
    // Each of the 13 lines holds one block, so both counts agree here. Comments and blank lines
    // would count as lines but not as blocks.
    EXPECT_EQ(r.lines, 13);
    EXPECT_EQ(r.blocks, 13);
    EXPECT_TRUE(r.ended);
}

// Each case differs in where M25 and M20 stand relative to the moves. A stroke needs punching to
// be on once its whole block is read: M25 in a positioning block makes that very move strike, and
// M20 in one stops it from striking.
TEST(NcplotReader, WhichBlocksStrike) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<Point> strokes;
    };
    // The third number of each expected stroke counts the entries of that case's program from 1.
    // The fourth case is read again by index after the loop, so a case inserted before it means
    // changing that index.
    const std::vector<Case> cases = {
        {"the block that switches punching on strikes without moving",
         nc({"T1", "M6", "G0X10Y20", "M25", "G0X30", "M20", "M2"}),
         {{10, 20, 4}, {30, 20, 5}}},
        {"a hit written with punching off is a move",
         nc({"T1", "M6", "G0X10Y20M25", "M20", "G0X30Y20", "M2"}),
         {{10, 20, 3}}},
        {"M20 in a positioning block: it moves and strikes nothing",
         nc({"T1", "M6", "G0X10Y20M25", "G0X30M20", "G0X40", "M2"}),
         {{10, 20, 3}}},
        {"the park move strikes nothing, the next move strikes with the new tool",
         nc({"T1", "M6", "G0X10Y20M25", "T2", "G0Y1050", "M6", "G0X50Y20", "M20", "M2"}),
         {{10, 20, 3}, {50, 20, 7}}},
        {"a G0 without X or Y moves nowhere and strikes nothing",
         nc({"T1", "M6", "G0X10Y20M25", "G0", "S50", "M20", "M2"}),
         {{10, 20, 3}}},
        {"X and Y without a G word move as the last motion (G0)",
         nc({"T1", "M6", "G0X10Y20M25", "X15", "M20", "M2"}),
         {{10, 20, 3}, {15, 20, 4}}},
    };
    for (const Case &c : cases) {
        // A failure inside expect_strokes points at the helper's own lines, so the trace is what
        // names the case.
        SCOPED_TRACE(c.name);
        Reading r = read(c.text);
        EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
        expect_strokes(r, c.strokes);
    }
    // The park move's tool and the loaded tool of each stroke.
    Reading r = read(cases[3].text);
    std::vector<Event> s = of_kind(r, Kind::stroke);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].tool, 1);
    EXPECT_EQ(s[1].tool, 2);
}

TEST(NcplotReader, EachStrokeCarriesTheAngleTheToolStandsAtAndAToolChangeTurnsItBackToZero) {
    Reading r = read(nc({
        "T3", "M6",             // 1, 2
        "G0X10Y10Z45M25",       // 3
        "G0X20",                // 4: still 45
        "G0X30Z90",             // 5
        "M20",                  // 6
        "T4", "G0Y1050", "M6",  // 7, 8, 9
        "G0X40Y10M25",          // 10: a fresh tool stands at 0
        "G0X50Z-90",            // 11
        "M20", "M2",
    }));
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
    std::vector<Event> s = of_kind(r, Kind::stroke);
    ASSERT_EQ(s.size(), 5u);
    const double want[] = {45, 45, 90, 0, -90};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s[i].angle, want[i]) << "stroke " << i;
}

// Lengths are multiplied by 25.4 on the way out: X-48.189 becomes -1224.0006 and Y20 becomes 508.
// The two G86 steps of one inch then end at 533.4 and 558.8.
TEST(NcplotReader, InchProgramsReportMillimetresButTheDwellStaysSeconds) {
    Reading r = read(nc({
        "T1", "M6",
        "G0X-48.189Y20M25",  // 3
        "G86X1A90C2",        // 4: steps of 1 inch along +Y
        "M20",
        "G4X2",              // 6
        "G0X-44Y12",         // 7
        "G2X-44Y12I2J0F0.05M22",  // 8: a circle of 2 inches radius
        "M20", "M2",
    }), Units::inch);
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
    expect_strokes(r, {{-1224.0006, 508, 3}, {-1224.0006, 533.4, 4}, {-1224.0006, 558.8, 4}});
    std::vector<Event> dwell = of_kind(r, Kind::dwell);
    ASSERT_EQ(dwell.size(), 1u);
    // G4X2 uses the same letter as a position, yet its value is a time. Scaling each X word alike
    // would give 50.8 here.
    EXPECT_EQ(dwell[0].seconds, 2);
    std::vector<Event> n = of_kind(r, Kind::nibble);
    ASSERT_EQ(n.size(), 1u);
    // The pitch is 0.05 inch, or 1.27 mm. The centre is the start plus I, so -44 + 2 = -42 inches,
    // or -1066.8 mm, and the radius of 2 inches is 50.8 mm.
    EXPECT_NEAR(n[0].pitch, 1.27, 1e-12);
    EXPECT_NEAR(n[0].cx, -1066.8, 1e-9);
    EXPECT_NEAR(ncplot::path_length(n[0]), 2 * M_PI * 50.8, 1e-9);
    std::vector<Event> cut = of_kind(r, Kind::cut);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_NEAR(cut[0].step, 25.4, 1e-12);
}

TEST(NcplotReader, NibbledLinesCirclesAndArcs) {
    Reading r = read(nc({
        "T5", "M6",                       // 1, 2
        "G0X-1000Y500",                   // 3
        "G2X-1000Y500I40J0F1.5M22",       // 4: full circle, centre (-960, 500)
        "M20",                            // 5
        "G0X-700Y450",                    // 6
        "G3X-650Y500I0J50F1.5M22",        // 7: quarter, centre (-700, 500)
        "G1Y600F2",                       // 8: continues, nibbling still on
        "G2X-700Y650I-50J0",              // 9: clockwise half circle about (-700, 600)
        "M20", "M2",
    }));
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
    std::vector<Event> n = of_kind(r, Kind::nibble);
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].motion, 2);
    EXPECT_EQ(n[0].cx, -960);
    EXPECT_EQ(n[0].cy, 500);
    EXPECT_EQ(n[0].nibble_code, 22);
    EXPECT_NEAR(ncplot::path_length(n[0]), 2 * M_PI * 40, 1e-9);
    // The centre is (-960, 500) and the radius 40, so the box runs 40 to each side of the centre.
    ncplot::Extent b = ncplot::path_bounds(n[0]);
    EXPECT_NEAR(b.x0, -1000, 1e-9);
    EXPECT_NEAR(b.x1, -920, 1e-9);
    EXPECT_NEAR(b.y0, 460, 1e-9);
    EXPECT_NEAR(b.y1, 540, 1e-9);

    EXPECT_EQ(n[1].motion, 3);
    EXPECT_EQ(n[1].x0, -700);
    EXPECT_EQ(n[1].x, -650);
    EXPECT_EQ(n[1].y, 500);
    // A quarter of a circle of radius 50 is 2 * pi * 50 / 4, which is pi * 25.
    EXPECT_NEAR(ncplot::path_length(n[1]), M_PI * 25, 1e-9);
    b = ncplot::path_bounds(n[1]);  // from the bottom of the circle to its right: no extreme between
    EXPECT_NEAR(b.x1, -650, 1e-9);
    EXPECT_NEAR(b.y0, 450, 1e-9);

    EXPECT_EQ(n[2].motion, 1);
    EXPECT_EQ(n[2].x, -650);
    EXPECT_EQ(n[2].y, 600);
    EXPECT_EQ(n[2].pitch, 2);
    EXPECT_NEAR(ncplot::path_length(n[2]), 100, 1e-9);

    // Clockwise from (-650, 600) about (-700, 600) to (-700, 650) is three
    // quarters of the circle, passing its bottom and its left.
    EXPECT_NEAR(ncplot::path_length(n[3]), 1.5 * M_PI * 50, 1e-9);
    b = ncplot::path_bounds(n[3]);
    EXPECT_NEAR(b.x0, -750, 1e-9);
    EXPECT_NEAR(b.y0, 550, 1e-9);
    EXPECT_NEAR(b.y1, 650, 1e-9);
    // A nibbled path is reported as one event for the move, not as a stroke for each hit along it,
    // so stroke counts leave nibbling out.
    EXPECT_TRUE(of_kind(r, Kind::stroke).empty());
}

// X is the step, A the direction in degrees and C the number of hits. The first hit of a cut lies
// one step beyond the current position, so a corner at the start is struck only if the positioning
// block before it strikes.
TEST(NcplotReader, CutStrikesItsCountAlongItsDirectionWhateverThePunchingMode) {
    for (bool hit_off : {false, true}) {
        SCOPED_TRACE(hit_off ? "first hit with punching off" : "first hit with punching on");
        Reading r = read(nc({
            "T2", "M6",                                      // 1, 2
            hit_off ? "G0X-1400Y800" : "G0X-1400Y800M25",    // 3
            "G86X50A0C6",                                    // 4
            "G86X10A90C2",                                   // 5: from the end of the first
            "M20",
            "G0Y900",                                        // 7: from where the cuts ended
            "M2",
        }));
        EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
        std::vector<Point> want;
        // With punching on, the positioning block adds its own hit at the start point, giving nine
        // strokes in place of eight.
        if (!hit_off) want.push_back({-1400, 800, 3});
        // The six hits run from -1350 to -1100 in steps of 50. The second cut sets out from that
        // last point, which is why its hits stand at X -1100 with Y 810 and 820.
        for (int i = 1; i <= 6; ++i) want.push_back({-1400 + 50.0 * i, 800, 4});
        want.push_back({-1100, 810, 5});
        want.push_back({-1100, 820, 5});
        expect_strokes(r, want);
        std::vector<Event> cuts = of_kind(r, Kind::cut);
        ASSERT_EQ(cuts.size(), 2u);
        EXPECT_EQ(cuts[0].count, 6);
        EXPECT_EQ(cuts[0].step, 50);
        EXPECT_EQ(cuts[0].x0, -1400);
        EXPECT_NEAR(cuts[0].x, -1100, 1e-9);
        EXPECT_NEAR(cuts[1].y, 820, 1e-9);
        std::vector<Event> s = of_kind(r, Kind::stroke);
        EXPECT_EQ(s.front().in_cut, hit_off);
        EXPECT_TRUE(s.back().in_cut);
        std::vector<Event> moves = of_kind(r, Kind::rapid);
        ASSERT_FALSE(moves.empty());
        EXPECT_NEAR(moves.back().x, -1100, 1e-9);
        EXPECT_NEAR(moves.back().y, 900, 1e-9);
    }
}

TEST(NcplotReader, SubprogramsAreStoredWhereTheyStandAndRunAtTheCallPoint) {
    Reading r = read(nc({
        "G51",            // 1
        "G57R0",          // 2
        "G91",            // 3
        "G0X0Y0M25",      // 4
        "G0X60",          // 5
        "G0X-60Y50",      // 6
        "G90",            // 7
        "G58",            // 8
        "T1", "M6",       // 9, 10
        "G0X-1400Y100",   // 11
        "G59R0",          // 12
        "M20",            // 13
        "G0X-1100Y100",   // 14
        "G59R0",          // 15
        "G0X-900Y100",    // 16: punching is still on after the call: a stroke
        "M20", "M2",
    }));
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
    expect_strokes(r, {{-1400, 100, 4}, {-1340, 100, 5}, {-1400, 150, 6},
                       {-1100, 100, 4}, {-1040, 100, 5}, {-1100, 150, 6},
                       {-900, 100, 16}});
    std::vector<Event> s = of_kind(r, Kind::stroke);
    // Each call makes three strokes, so indexes 0 and 3 are the first strokes of the two calls.
    // Index 6 comes from the main program, where call_line is 0.
    EXPECT_EQ(s[0].call_line, 12);
    EXPECT_EQ(s[3].call_line, 15);
    EXPECT_EQ(s[6].call_line, 0);
    ASSERT_EQ(r.subprograms.size(), 1u);
    EXPECT_EQ(r.subprograms[0].label, 0);
    EXPECT_EQ(r.subprograms[0].line, 2);
    EXPECT_EQ(r.subprograms[0].end_line, 8);
    // The count is of calls run, not of definitions: the one stored body serves both G59 blocks.
    EXPECT_EQ(r.subprograms[0].calls, 2);
}

TEST(NcplotReader, NibblingStaysOnAcrossACallAndBack) {
    Reading r = read(nc({
        "G57R0", "G91", "G1X10F1", "G90", "G58",  // 1-5
        "T5", "M6",                               // 6, 7
        "G0X0Y0",                                 // 8
        "G1X10F1M22",                             // 9
        "G59R0",                                  // 10: nibbles (10,0)-(20,0)
        "G1X30",                                  // 11
        "M20", "M2",
    }));
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
    std::vector<Event> n = of_kind(r, Kind::nibble);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[1].line, 3);
    EXPECT_EQ(n[1].x0, 10);
    EXPECT_EQ(n[1].x, 20);
    EXPECT_EQ(n[2].x, 30);
}

// The carriage goes from -800 to -1300 while the clamps are open, so the shift is -1300 - (-800) =
// -500. A sheet point is the machine point less that shift: after the cycle, machine X -1400 is
// sheet X -1400 + 500 = -900.
TEST(NcplotReader, AClampCycleShiftsTheSheetPointsOfEveryLaterEvent) {
    Reading r = read(nc({
        "T7", "M6",          // 1, 2
        "G0X-1400Y100M25",   // 3
        "M20",               // 4
        "G0X-800Y1000",      // 5
        "M10",               // 6
        "G0X-800Y1000S10",   // 7
        "G0X-1300",          // 8
        "M11",               // 9
        "S100",              // 10
        "G0X-1400Y100M25",   // 11: the same machine point, 500 mm further along the sheet
        "M20", "M2",
    }));
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
    std::vector<Event> rep = of_kind(r, Kind::repositioning);
    ASSERT_EQ(rep.size(), 1u);
    // The repositioning is reported at the block that closes the clamps, since only there is the
    // whole shift known.
    EXPECT_EQ(rep[0].line, 9);
    EXPECT_EQ(rep[0].dx, -500);
    EXPECT_EQ(rep[0].dy, 0);
    EXPECT_EQ(rep[0].x0, -800);
    EXPECT_EQ(rep[0].x, -1300);
    std::vector<Event> s = of_kind(r, Kind::stroke);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].sx, -1400);
    EXPECT_EQ(s[1].x, -1400);
    EXPECT_EQ(s[1].sx, -900);
    EXPECT_EQ(s[1].sy, 100);
    // While the clamps are open the carriage moves under a sheet that stays.
    for (const Event &e : r.events) {
        if (e.line == 8) {
            EXPECT_EQ(e.sx, -800);
        }
    }
}

// Only a comment on the line directly before the T word becomes its note. T1 therefore takes ROUND
// 10 and not NEST-1, and the blank line in front of T3 is enough to part it from SQUARE 20.
TEST(NcplotReader, CommentsKeepTheirLinesAndTheCommentBeforeATIsItsNote) {
    Reading r = read(nc({
        "(NEST-1)",       // 1
        "(ROUND 10)",     // 2
        "T1",             // 3
        "M6",             // 4
        "G0X0Y0",         // 5
        "T2",             // 6: no comment just before
        "M6",             // 7
        "(SQUARE 20)",    // 8
        "",               // 9
        "T3",             // 10: a blank line between
        "M6", "M2",
    }));
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
    ASSERT_EQ(r.comments.size(), 3u);
    EXPECT_EQ(r.comments[0].line, 1);
    EXPECT_EQ(r.comments[0].text, "NEST-1");
    EXPECT_EQ(r.comments[2].line, 8);
    ASSERT_EQ(r.tools.size(), 3u);
    EXPECT_EQ(r.tools[0].tool, 1);
    EXPECT_EQ(r.tools[0].line, 3);
    EXPECT_EQ(r.tools[0].comment, "ROUND 10");
    EXPECT_EQ(r.tools[1].comment, "");
    EXPECT_EQ(r.tools[2].comment, "");
    // Twelve lines, less three comments and one blank line, leave eight blocks.
    EXPECT_EQ(r.blocks, 8);
}

// ---- The golden programs of the examples -------------------------------------------

std::string read_file(const std::string &path) {
    // Binary mode hands over the line endings as they are stored. A file that can't be opened
    // gives an empty string and no error, so the caller has to check for that.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stroke counts are fixed numbers and must change along with the golden files. A failed ASSERT
// in the loop ends the whole test, so the programs after the failing one are not read.
TEST(NcplotGolden, TheExamplesGoldenProgramsRunCleanOnThePress) {
    struct Case {
        const char *file;
        Units units;
        std::size_t strokes;
    } cases[] = {{"brackets.nc", Units::mm, 32},
                 {"inch_panel.nc", Units::inch, 6},
                 {"long_sheet.nc", Units::mm, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string text = read_file(std::string(TURRETPOST_SOURCE_DIR) + "/tests/golden/" + c.file);
        // Catches a wrong path or a missing file here, before it shows up as a puzzling error from
        // the reader.
        ASSERT_FALSE(text.empty());
        Reading r = read(text, c.units);
        ASSERT_TRUE(r.is_program) << r.error;
        EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(of_kind(r, Kind::stroke).size(), c.strokes);
    }
}

// brackets.nc as korvante wrote it before the host switched punching off
// ahead of a call's positioning move.
const char *const brackets_with_doubled_strokes =
    "(BRACKETS-2MM)\r\n(SHEET - 2 x 2000 x 1000)\r\nG51\r\nS100\r\nG90G0X-1200Y500M20\r\n"
    "M0\r\nG57R0\r\nG91\r\nG0X0Y0M25\r\nG0X60\r\nG0X60\r\nG0X-60Y50\r\nG90\r\nG58\r\n"
    "(ROUND 10)\r\nT1\r\nG0Y1050\r\nM6\r\nG0X-1400Y100\r\nG59R0\r\nG0X-1100Y100\r\n"
    "G59R0\r\nG0X-800Y100\r\nG59R0\r\nG0X-500Y100\r\nG59R0\r\nM20\r\n(OBROUND 30 x 8)\r\n"
    "T4\r\nG0Y1050\r\nM6\r\nG0X-1340Y300M25\r\nG0X-1040\r\nG0X-740Z90\r\nM20\r\n"
    "(SQUARE 20)\r\nT3\r\nG0Y1050\r\nM6\r\nG0X-1300Y450Z45M25\r\nG0X-1200\r\nM20\r\nS80\r\n"
    "(ROUND 5)\r\nT5\r\nG0Y1050\r\nM6\r\nG0X-1000Y500\r\nG2X-1000Y500I40J0F1.5M22\r\nM20\r\n"
    "G0X-700Y450\r\nG3X-650Y500I0J50F1.5M22\r\nG1Y600F2\r\nG3X-700Y650I-50J0F1.5\r\nM20\r\n"
    "S100\r\n(RECTANGLE 50 x 5)\r\nT2\r\nG0Y1050\r\nM6\r\nG0X-1400Y800M25\r\nG86X50A0C6\r\n"
    "M20\r\n(CLEAR THE SLUG CHUTE)\r\nG4X2\r\nM0\r\nG0X-300Y900\r\nM10\r\nG0X-300Y900S10\r\n"
    "G0X-1100\r\nM11\r\nS100\r\n(ROUND 10)\r\nT1\r\nG0Y1050\r\nM6\r\nG0X-700Y300M25\r\n"
    "G0X-600\r\nG0X-500\r\nM20\r\n(OBROUND 30 x 8)\r\nT4\r\nG0Y1050\r\nM6\r\nG0X-600Y600Z90M25\r\n"
    "M20\r\nG0X-500Y900\r\nM2\r\n";

TEST(NcplotGolden, TheOldBracketsProgramStrikesTheFirstHoleOfTheLastThreeCallsTwice) {
    Reading r = read(brackets_with_doubled_strokes);
    ASSERT_TRUE(r.is_program) << r.error;
    ASSERT_EQ(r.warnings.size(), 3u) << warnings_of(r);
    const int positioning_lines[] = {21, 23, 25};
    for (int i = 0; i < 3; ++i) {
        const ncplot::Warning &w = r.warnings[i];
        SCOPED_TRACE(w.text);
        EXPECT_EQ(w.line, 9);  // the subprogram's first hit, G0X0Y0M25
        // The warning is placed at the second of the two hits, inside the subprogram. The call
        // that ran it stands on the line after the positioning move, and the text names the line
        // of the first hit, so for the first warning these are 9, 22 and 21.
        EXPECT_EQ(w.call_line, positioning_lines[i] + 1);
        EXPECT_NE(w.text.find("doubled stroke"), std::string::npos);
        EXPECT_NE(w.text.find("struck at line " + std::to_string(positioning_lines[i])),
                  std::string::npos);
    }
    // T1 strikes 16 times in the calls, 3 times at the calls' positioning
    // moves and 3 times after the clamp cycle.
    int t1 = 0;
    // The comparison adds 1 for a T1 stroke and 0 for one by another tool.
    for (const Event &e : of_kind(r, Kind::stroke)) t1 += e.tool == 1;
    // The 16 strokes in the calls are four calls of four hits each. The doubled hits count in
    // full, because the reader warns of them but still reports both strokes.
    EXPECT_EQ(t1, 22);
}

}  // namespace
