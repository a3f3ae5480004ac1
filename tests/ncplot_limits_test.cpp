// The press's limits in the model: footprints against the sheet and the
// clamps' dead zones, and the table's four edges, the sheet's place after a
// clamp cycle with a Y offset and arcs a little off their circle.
//
// The press of every case: table X -1500 to 1000, Y 0 to 1250 (2500 x 1250,
// load position X 1000); the sheet 2500 x 1250 loaded at X -1500 Y 0; two
// clamps at machine X -1000 and 0 (x 500 and 1500 on the sheet), dead zones
// 100 wide and 60 deep: X -1050 to -950 and -50 to 50, Y up to 60.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ncplot/footprint.h"
#include "ncplot/ncplot.h"
#include "ncplot/plot.h"
#include "tests/ncplot_fixture.h"

namespace {

using ncplot::Event;
using ncplot::Kind;
using ncplot::Reading;

// The two flags leave out the sheet or the clamps, so a test can see one check without the others;
// the table is set either way. A rectangle is given as low X, low Y, high X, high Y. The sheet
// covers the table exactly, so a centre past an edge of one is past the same edge of the other.
ncplot::Options press(bool sheet = true, bool clamps = true) {
    ncplot::Options o;
    o.table = {-1500, 0, 1000, 1250, true};
    if (sheet) o.sheet = {-1500, 0, 1000, 1250, true};
    // Warnings number the clamps from 1 in the order given here: clamp 1 stands at X -1000 and
    // clamp 2 at X 0. Swapping the positions would change the expected texts.
    if (clamps) o.clamps = {{-1000, 0}, 100, 60};
    return o;
}

struct Case {
    const char *name;
    std::string text;
    std::string warnings;  // "line N: text" lines, all of them
};

// The table is checked against the stroke's centre, the sheet and the dead zones against the
// tool's footprint. At X998 a ROUND 10 spans X 993 to 1003 and nothing is warned: its centre is on
// the table and part of the hole on the sheet. Touching is not reaching: at X-1505 the hole ends
// exactly at X -1500 and counts as off the sheet, and at Y65 it ends at Y 60 and is clear of the
// clamp.
TEST(NcplotLimits, FootprintsOffTheSheetOrInADeadZone) {
    // Against the zone's corner X-950 Y60 a radius of 5 decides: X-946 Y64 is 5.66 away, X-948 Y64
    // only 4.47. The nibbled line at Y62 steps by 5: at X-1055 the corner X-1050 Y60 is still 5.39
    // away, so X-1050 is the first hit. The triangle at Z30 puts a corner near X-950.68 Y59.34,
    // inside the zone; at Z-30 its lowest corner lies to the right of it. In the last case the
    // sheet shifts by -1000, so clamp 2 at machine X 0 grips it at X 1000.
    const std::vector<Case> cases = {
        {"a hole wholly off the sheet's far X edge",
         nc({"(ROUND 10)", "T1", "M6", "G0X1010Y500M25", "M20", "M2"}),
         "line 4: a stroke outside the table at X1010 Y500\n"
         "line 4: a stroke wholly off the sheet at X1010 Y500\n"},
        {"a notch, partly off the sheet, passes",
         nc({"(ROUND 10)", "T1", "M6", "G0X998Y500M25", "M20", "M2"}), ""},
        {"a hole that only touches the sheet's edge from outside is off it",
         nc({"(ROUND 10)", "T1", "M6", "G0X-1505Y500M25", "M20", "M2"}),
         "line 4: a stroke outside the table at X-1505 Y500\n"
         "line 4: a stroke wholly off the sheet at X-1505 Y500\n"},
        {"a hole past the sheet's far Y edge",
         nc({"(SQUARE 20)", "T1", "M6", "G0X0Y1261M25", "M20", "M2"}),
         "line 4: a stroke outside the table at X0 Y1261\n"
         "line 4: a stroke wholly off the sheet at X0 Y1261\n"},
        {"a hole reaching a dead zone by its edge",
         nc({"(ROUND 10)", "T1", "M6", "G0X-1000Y64.99M25", "M20", "M2"}),
         "line 4: a stroke in the dead zone of clamp 1 at X-1000 Y64.99\n"},
        {"a hole touching a dead zone is clear of it",
         nc({"(ROUND 10)", "T1", "M6", "G0X-1000Y65M25", "G0X55Y30", "M20", "M2"}), ""},
        {"a hole beside a dead zone's corner reaches it only within its radius",
         nc({"(ROUND 10)", "T1", "M6", "G0X-946Y64M25", "G0X-948Y64", "M20", "M2"}),
         "line 5: a stroke in the dead zone of clamp 1 at X-948 Y64\n"},
        {"a stroke without a tool comment: its centre alone counts",
         nc({"T1", "M6", "G0X50.01Y10M25", "G0X49.99", "M20", "M2"}),
         "line 4: a stroke in the dead zone of clamp 2 at X49.99 Y10\n"},
        {"a dead zone holds still in machine coordinates across a clamp cycle",
         nc({"(ROUND 10)", "T1", "M6", "G0X-700Y30M25", "M20", "G0X-200Y500", "M10",
             "G0X-700", "M11", "G0X-1000Y30M25", "G0X-700", "M20", "M2"}),
         "line 10: a stroke in the dead zone of clamp 1 at X-1000 Y30\n"},
        {"a slot across the edge reaches the dead zone only when turned to Z90",
         nc({"(RECTANGLE 50 x 5)", "T2", "M6", "G0X-1000Y84M25", "G0X-1000Y184Z90", "G0X-990Y84",
             "M20", "M2"}),
         "line 6: a stroke in the dead zone of clamp 1 at X-990 Y84\n"},
        {"a triangle at Z30 puts a corner into the dead zone, at Z-30 it does not",
         nc({"(TRIANGLE 20 x 20 x 0)", "T3", "M6", "G0X-947Y73Z-30M25", "G0X-947Y173Z30",
             "G0X-947.02Y73", "M20", "M2"}),
         "line 6: a stroke in the dead zone of clamp 1 at X-947.02 Y73\n"},
        {"a cut wholly off the sheet is one warning, with its first hit another",
         nc({"(ROUND 5)", "T4", "M6", "G0X1020Y500M25", "G86X10A0C3", "M20", "M2"}),
         "line 4: a stroke outside the table at X1020 Y500\n"
         "line 4: a stroke wholly off the sheet at X1020 Y500\n"
         "line 5: a stroke outside the table at X1030 Y500\n"
         "line 5: a stroke outside the table at X1040 Y500\n"
         "line 5: a stroke outside the table at X1050 Y500\n"
         "line 5: the cut lies wholly off the sheet: from X1020 Y500 to X1050 Y500\n"},
        {"a cut into a dead zone is warned at its first stroke there",
         nc({"(ROUND 5)", "T4", "M6", "G0X-80Y40M25", "G86X10A0C6", "M20", "M2"}),
         "line 5: a stroke of the cut in the dead zone of clamp 2 at X-50 Y40\n"},
        {"a cut that ends on the sheet is a notch",
         nc({"(ROUND 5)", "T4", "M6", "G0X1020Y500M25", "G86X10A180C3", "M20", "M2"}),
         "line 4: a stroke outside the table at X1020 Y500\n"
         "line 4: a stroke wholly off the sheet at X1020 Y500\n"
         "line 5: a stroke outside the table at X1010 Y500\n"},
        {"a nibbled line wholly off the sheet",
         nc({"(ROUND 10)", "T5", "M6", "G0X1020Y500", "G1X1100F5M22", "M20", "M2"}),
         "line 5: the nibbled path leaves the table\n"
         "line 5: the nibbled path lies wholly off the sheet: from X1020 Y500 to X1100 Y500\n"},
        {"a nibbled circle round the sheet's corner is a notch",
         nc({"(ROUND 10)", "T5", "M6", "G0X1010Y1250", "G2X1010Y1250I-10J0F5M22", "M20", "M2"}),
         "line 5: the nibbled path leaves the table\n"},
        {"a nibbled line runs into a dead zone at its first stroke there",
         nc({"(ROUND 10)", "T5", "M6", "G0X-1100Y62", "G1X-900F5M22", "M20", "M2"}),
         "line 5: the nibbled path reaches the dead zone of clamp 1 at X-1050 Y62\n"},
        {"a clamp cycle that leaves a clamp gripping past the sheet's end",
         nc({"(ROUND 10)", "T1", "M6", "G0X-500Y500M25", "M20", "G0X-200Y500", "M10",
             "G0X-1200", "M11", "G0X-500Y500M25", "M20", "M2"}),
         "line 9: after this clamp cycle clamp 2 grips off the sheet's end: its jaw spans X950 "
         "to 1050 of the sheet as loaded, which spans X-1500 to 1000\n"},
    };
    for (const Case &c : cases) {
        // The cases share one loop, so a failure inside it would not tell which one broke; the
        // trace adds the case's name to the message.
        SCOPED_TRACE(c.name);
        Reading r = ncplot::read_program(c.text, press());
        // Text not taken for a program stops the test here with the reader's own error, before its
        // warnings are compared.
        ASSERT_TRUE(r.is_program) << r.error;
        // The whole list is compared as one string, so a missing, extra or reordered warning fails
        // the case as well as a changed text.
        EXPECT_EQ(warnings_of(r), c.warnings);
    }
}

// One program is read under three presses. Its first stroke lies in clamp 1's dead zone, its
// second at Y1300 is past both the table and the sheet, so each check that is switched on adds
// exactly one warning.
TEST(NcplotLimits, NoSheetOrClampsGivenNoSuchCheck) {
    const std::string text = nc({"(ROUND 10)", "T1", "M6", "G0X-1000Y30M25", "G0X-1000Y1300", "M20", "M2"});
    // With neither sheet nor clamps the stroke at Y30 passes without a word, and only the table's
    // edge is left to report.
    EXPECT_EQ(warnings_of(ncplot::read_program(text, press(false, false))),
              "line 5: a stroke outside the table at X-1000 Y1300\n");
    // Adding the sheet gives the same stroke a second warning. The table's comes first, an order
    // the expected text fixes.
    EXPECT_EQ(warnings_of(ncplot::read_program(text, press(true, false))),
              "line 5: a stroke outside the table at X-1000 Y1300\n"
              "line 5: a stroke wholly off the sheet at X-1000 Y1300\n");
    // With clamps but no sheet the dead zone still holds, since it is placed by the clamps'
    // machine positions and not by the sheet.
    EXPECT_EQ(warnings_of(ncplot::read_program(text, press(false, true))),
              "line 4: a stroke in the dead zone of clamp 1 at X-1000 Y30\n"
              "line 5: a stroke outside the table at X-1000 Y1300\n");
}

TEST(NcplotLimits, InchProgramsCheckTheirFootprintsInMillimetres) {
    // ROUND 0.4 inch: radius 5.08 mm; the dead zone's top at Y 60 mm, 2.3622 inch.
    ncplot::Options o = press();
    // The units apply to the program's numbers and the tool's sizes; the sheet and clamps from
    // press() stay in millimetres, so the reader has to convert before it compares.
    o.units = ncplot::Units::inch;
    // An empty table switches the edge check off, which leaves the sheet and the clamps as the
    // limits in play.
    o.table = {};
    // Y2.56 inch is 65.024 mm, and less the radius of 5.08 the hole ends at Y 59.944, just inside
    // the zone. Y2.563 is 65.100 mm and ends at 60.020, clear of it. A check that mixed the units
    // would not part these two strokes.
    Reading r = ncplot::read_program(
        nc({"(ROUND 0.4)", "T1", "M6", "G0X-39.37Y2.56M25", "G0X-39.37Y2.563", "M20", "M2"}), o);
    // The comparison is made in millimetres, but the warning gives the point in the program's own
    // inches, as the operator finds it in the block.
    EXPECT_EQ(warnings_of(r), "line 4: a stroke in the dead zone of clamp 1 at X-39.37 Y2.56\n");
}

TEST(NcplotLimits, TheTurretsStationsTheirSizesAndWhetherTheyIndex) {
    // Station 1 takes tools up to 12.7 mm and stands at 0 degrees; station 2
    // up to 89 mm, fixed at 90; station 3 indexes.
    ncplot::Options o;
    // Each station is its number, the largest tool it takes in millimetres, whether it indexes,
    // and the angle it stands at. No table, sheet or clamps are set, so the turret's rules alone
    // can warn.
    o.turret = {{1, 12.7, false, 0}, {2, 89, false, 90}, {3, 89, true, 0}};
    // Size is measured across the whole shape: SQUARE 10 has a diagonal of 14.142 and is too large
    // for 12.7, while ROUND 12.7 just fits. It is reported at M6, the angle at the first block
    // that strikes. Angles are compared by full turns, so Z450 matches the station fixed at 90. A
    // round tool is held to its station's angle like any other, as the Z45 case shows.
    const std::vector<Case> cases = {
        {"tools that fit their stations, at their stations' angles",
         nc({"(ROUND 12.7)", "T1", "M6", "G0X0Y0M25", "M20", "(RECTANGLE 50 x 5)", "T2", "M6",
             "G0X100Y0Z90M25", "M20", "(RECTANGLE 50 x 5)", "T3", "M6", "G0X200Y0Z33M25", "M20", "M2"}),
         ""},
        {"a 76 mm tool in a 12.7 mm station",
         nc({"(ROUND 76)", "T1", "M6", "G0X0Y0M25", "M20", "M2"}),
         "line 3: the tool of T1 is 76 across, larger than its station takes (12.7)\n"},
        {"a square whose corners reach beyond its station",
         nc({"(SQUARE 10)", "T1", "M6", "G0X0Y0M25", "M20", "M2"}),
         "line 3: the tool of T1 is 14.142 across, larger than its station takes (12.7)\n"},
        {"a station the turret does not have",
         nc({"(ROUND 10)", "T7", "M6", "G0X0Y0M25", "M20", "M2"}),
         "line 3: T7 loads station 7, which the turret does not have\n"},
        {"a slot at 0 degrees in a station fixed at 90, warned once",
         nc({"(RECTANGLE 50 x 5)", "T2", "M6", "G0X0Y0M25", "G0X100", "M20", "M2"}),
         "line 4: T2 strikes at Z0, but station 2 does not index: its tool stands at 90 degrees\n"},
        {"an angle at a station fixed at 0, nibbled",
         nc({"(ROUND 5)", "T1", "M6", "G0X0Y0Z45", "G1X100F2M22", "M20", "M2"}),
         "line 5: T1 strikes at Z45, but station 1 does not index: its tool stands at 0 degrees\n"},
        {"a full turn is the same angle",
         nc({"(RECTANGLE 50 x 5)", "T2", "M6", "G0X0Y0Z450M25", "M20", "M2"}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(warnings_of(ncplot::read_program(c.text, o)), c.warnings);
    }
}

// ---- The checks that were there before ----------------------------------------

TEST(NcplotLimits, StrokesAndNibbledPathsPastEachEdgeOfTheTable) {
    // These tools have no size comment, so the centre alone counts, and 0.01 past an edge is
    // enough; a point on the edge is still on the table. The arc starts and ends at Y9.99 with
    // radius 10 about X10 Y9.99, and G3 takes it through the bottom at Y-0.01: checking only its
    // ends would miss that.
    const std::vector<Case> cases = {
        {"a stroke past the near X edge",
         nc({"T1", "M6", "G0X-1500.01Y100M25", "M20", "M2"}),
         "line 3: a stroke outside the table at X-1500.01 Y100\n"},
        {"a stroke past the far X edge",
         nc({"T1", "M6", "G0X1000.01Y100M25", "M20", "M2"}),
         "line 3: a stroke outside the table at X1000.01 Y100\n"},
        {"a stroke past the near Y edge",
         nc({"T1", "M6", "G0X0Y-0.01M25", "M20", "M2"}),
         "line 3: a stroke outside the table at X0 Y-0.01\n"},
        {"a stroke past the far Y edge",
         nc({"T1", "M6", "G0X0Y1250.01M25", "M20", "M2"}),
         "line 3: a stroke outside the table at X0 Y1250.01\n"},
        {"a nibbled line past the near X edge",
         nc({"T5", "M6", "G0X-1400Y100", "G1X-1500.01F1M22", "M20", "M2"}),
         "line 4: the nibbled path leaves the table\n"},
        {"a nibbled line past the far X edge",
         nc({"T5", "M6", "G0X900Y100", "G1X1000.01F1M22", "M20", "M2"}),
         "line 4: the nibbled path leaves the table\n"},
        {"a nibbled arc past the near Y edge by its bulge alone",
         nc({"T5", "M6", "G0X0Y9.99", "G3X20Y9.99I10J0F1M22", "M20", "M2"}),
         "line 4: the nibbled path leaves the table\n"},
        {"a nibbled line past the far Y edge",
         nc({"T5", "M6", "G0X0Y1200", "G1Y1250.01F1M22", "M20", "M2"}),
         "line 4: the nibbled path leaves the table\n"},
        {"paths along the four edges stay on the table",
         nc({"T5", "M6", "G0X-1500Y0", "G1X1000F1M22", "G1Y1250", "G1X-1500", "G1Y0", "M20", "M2"}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without sheet and clamps, a point past an edge gives the table's warning alone.
        Reading r = ncplot::read_program(c.text, press(false, false));
        EXPECT_EQ(warnings_of(r), c.warnings);
    }
}

TEST(NcplotLimits, AClampCycleWithAYOffsetMovesLaterSheetPointsByIt) {
    // From M10 to M11 the moves carry the sheet: X from -800 to -1300 and Y from 200 to 230, a
    // shift of -500 and +30. A later machine point is turned into a sheet point by taking that
    // shift off: -1000 + 500 = -500 and 130 - 30 = 100. The shift is made in two moves, so both
    // must add up.
    Reading r = ncplot::read_program(nc({
        "T1", "M6",           // 1, 2
        "G0X-1000Y100M25",    // 3: sheet X -1000 Y 100
        "M20",                // 4
        "G0X-800Y200",        // 5
        "M10",                // 6
        "G0Y230",             // 7: the offset in Y, clamps open
        "G0X-1300Y230",       // 8: the shift in X
        "M11",                // 9
        "G0X-1000Y130M25",    // 10: 30 mm up and 500 mm on: sheet X -500 Y 100
        "M20", "M2",
    }), ncplot::Options{});
    EXPECT_EQ(warnings_of(r), "");
    std::vector<Event> s;
    // The reading also holds events of other kinds; only the strokes are kept, in program order,
    // so s[0] is the hole before the cycle and s[1] the one after it.
    for (const Event &e : r.events)
        if (e.kind == Kind::stroke) s.push_back(e);
    // This has to stop the test on failure, because the lines below index s[1].
    ASSERT_EQ(s.size(), 2u);
    // x and y keep the machine position as programmed; sx and sy are the same stroke on the sheet
    // as it was loaded. Only the second pair takes in the clamp cycle.
    EXPECT_EQ(s[1].x, -1000);
    EXPECT_EQ(s[1].y, 130);
    EXPECT_EQ(s[1].sx, -500);
    EXPECT_EQ(s[1].sy, 100);
}

TEST(NcplotLimits, AnArcWhoseEndLiesALittleOffItsCircle) {
    struct Arc {
        const char *end;
        const char *warnings;
    };
    // The arcs start at X0 Y0 about the centre X10 Y0, so the radius is 10 and the end's distance
    // from the centre is held against it. An end at X20.02 is 0.02 off and passes, X20.04 is 0.04
    // off and is warned. The last case ends 0.05 inside the circle, so the check works in both
    // directions.
    const std::vector<Arc> arcs = {
        {"G2X20Y0I10J0F1M22", ""},
        {"G2X20.02Y0I10J0F1M22", ""},  // two units off: the press takes it
        {"G2X20.04Y0I10J0F1M22",
         "line 4: the arc's end lies off its circle: radius 10 at the start, 10.04 at the end\n"},
        {"G3X10Y9.95I10J0F1M22",
         "line 4: the arc's end lies off its circle: radius 10 at the start, 9.95 at the end\n"},
    };
    for (const Arc &a : arcs) {
        SCOPED_TRACE(a.end);
        // The default options set no table. With one, the G3 arc, which dips to Y-10 on its way,
        // would bring an edge warning of its own.
        Reading r = ncplot::read_program(nc({"T5", "M6", "G0X0Y0", a.end, "M20", "M2"}), ncplot::Options{});
        EXPECT_EQ(warnings_of(r), a.warnings);
    }
}

// ---- Footprints ------------------------------------------------------------------

TEST(NcplotFootprint, TheCircleAboutItsCentreThatHoldsEachShape) {
    struct Reach {
        const char *comment;
        double reach;
    };
    // The reach is the distance from the centre to the farthest point. SQUARE 20 gives 10 times
    // the root of 2; CROSS 30 x 20 x 4 the end of its long bar, the root of 15² + 2². The rounded
    // rectangle has its corner arc's centre at 15, 5, which is 15.811 away, plus the radius 5. A
    // triangle's own angle does not change its reach, and SPECIAL, which gives no outline, has 0.
    const std::vector<Reach> cases = {
        {"ROUND 10", 5},
        {"SQUARE 20", 14.142136},
        {"RECTANGLE 50 x 5", 25.124689},
        {"OBROUND 30 x 8", 15},
        {"CROSS 30 x 20 x 4", 15.132746},
        {"TRIANGLE 20 x 10 x 45", 11.180340},
        {"TRAPEZOID 30 x 10 x 8 x 0", 15.524175},
        {"SINGLE D 20 x 18", 10},
        {"DOUBLE D 20 x 16", 10},
        {"ROUNDED RECTANGLE 40 x 20 x 5", 20.811388},
        {"SPECIAL 7", 0},
    };
    for (const Reach &c : cases) {
        SCOPED_TRACE(c.comment);
        // The expected values are written to six decimals, so the tolerance is one unit of the
        // last.
        EXPECT_NEAR(ncplot::footprint_reach(ncplot::tool_shape(c.comment, ncplot::Units::mm)), c.reach, 1e-6);
    }
}

// Each shape at the origin against a rectangle whose left edge stands at x:
// the footprint reaches into it when x lies left of the shape's right-most
// point on the band the rectangle spans.
TEST(NcplotFootprint, ReachingIntoARectangleAtTheShapesTrueEdge) {
    struct Probe {
        const char *comment;
        double angle;
        double x0, y0, y1;  // the rectangle: from x0 to 1000, y0 to y1
        bool reaches;
    };
    // The probes sit just either side of the true outline, where a bounding box would answer
    // wrongly. For ROUND 10 at y 4.5 the circle is 2.18 wide to the right, short of x 3; at y 3.9
    // it is 3.13 and reaches. For the rounded rectangle at y 9 the corner arc ends at x 15 + 3 =
    // 18, short of 19.
    const std::vector<Probe> cases = {
        {"ROUND 10", 0, 4.99, -1, 1, true},
        {"ROUND 10", 0, 5, -1, 1, false},
        {"ROUND 10", 0, 3, 4.5, 10, false},   // the circle's top right lies below the rectangle
        {"ROUND 10", 0, 3, 3.9, 10, true},
        {"RECTANGLE 50 x 5", 0, 24.99, -1, 1, true},
        {"RECTANGLE 50 x 5", 90, 2.49, 20, 30, true},
        {"RECTANGLE 50 x 5", 90, 2.51, -1, 1, false},
        {"OBROUND 30 x 8", 0, 14.99, -0.1, 0.1, true},
        {"OBROUND 30 x 8", 0, 14.5, 3.5, 10, false},  // the round end leaves the corner free
        {"SINGLE D 20 x 18", 0, 7.99, -1, 1, true},   // the flat at x 8
        {"SINGLE D 20 x 18", 0, 8, -1, 1, false},
        {"SINGLE D 20 x 18", 180, 9.99, -1, 1, true},
        {"DOUBLE D 20 x 16", 0, 8.01, -1, 1, false},
        {"CROSS 30 x 20 x 4", 0, 2.01, 3, 10, false},  // between the bars
        {"CROSS 30 x 20 x 4", 0, 1.99, 3, 10, true},
        {"TRIANGLE 20 x 20 x 0", 0, 9.99, -10, -9, true},
        {"TRIANGLE 20 x 20 x 0", 0, 1, 9, 10, false},  // beside the apex
        {"ROUNDED RECTANGLE 40 x 20 x 5", 0, 19.99, -5, 5, true},
        {"ROUNDED RECTANGLE 40 x 20 x 5", 0, 19, 9, 10, false},  // the rounded corner
        {"", 0, -0.01, -1, 1, true},  // a mark: its centre
        {"", 0, 0.01, -1, 1, false},
    };
    for (const Probe &c : cases) {
        // The same shape stands in several probes, so the trace is built from the angle and the
        // rectangle too.
        SCOPED_TRACE(std::string(c.comment) + " at angle " + std::to_string(c.angle) + ", x0 " +
                     std::to_string(c.x0) + ", y " + std::to_string(c.y0) + " to " + std::to_string(c.y1));
        const ncplot::Footprint f =
            ncplot::footprint_at(ncplot::tool_shape(c.comment, ncplot::Units::mm), c.angle, {0, 0});
        // The right side at 1000 lies far beyond these shapes, so the answer depends only on x0
        // and the band from y0 to y1.
        EXPECT_EQ(ncplot::reaches_into(f, {c.x0, c.y0, 1000, c.y1, true}), c.reaches);
    }
}

}  // namespace

namespace {

TEST(NcplotLimitsPicture, TheClampsAtLoadingAndAfterEachCycleAndTheirWarningsRinged) {
    // One clamp at machine X -1200, its dead zone 100 x 60; a clamp cycle
    // moves the sheet 800 on; a stroke after it lands in the dead zone.
    ncplot::Options o = press();
    // The zone spans X -1250 to -1150 up to Y 60, so the first stroke at X-1000 Y300 is well clear
    // and only the one after the cycle can be warned.
    o.clamps = {{-1200}, 100, 60};
    const std::string text = nc({"(ROUND 10)", "T1", "M6", "G0X-1000Y300M25", "M20", "G0X-400Y500",
                                 "M10", "G0X-1200", "M11", "G0X-1200Y40M25", "M20", "M2"});
    Reading r = ncplot::read_program(text, o);
    EXPECT_EQ(warnings_of(r), "line 10: a stroke in the dead zone of clamp 1 at X-1200 Y40\n");
    // The warning carries the point of the sheet at fault, 800 on from the machine's.
    ASSERT_EQ(r.warnings.size(), 1u);
    // A warning that belongs to a point is marked as placed and carries that point on the sheet,
    // which is what the picture rings.
    EXPECT_TRUE(r.warnings[0].placed);
    // The cycle moves X from -400 to -1200, so 800 is added to find the sheet's point: -1200 + 800
    // = -400. Y did not move and stays 40.
    EXPECT_EQ(r.warnings[0].sx, -400);
    EXPECT_EQ(r.warnings[0].sy, 40);
    // The drawing gets its limits separately from the reading; they are copied from the options
    // the program was read with, so picture and warnings speak of the same press.
    ncplot::PlotOptions p;
    p.table = o.table;
    p.sheet = o.sheet;
    p.clamps = o.clamps;
    // SVG's Y axis points down, so heights change sign in the strings below: the zone's top at Y
    // 60 is y="-60". The searches match exact markup, so a change in the order of attributes or in
    // number format breaks them too.
    const std::string svg = ncplot::plot_svg(r, p);
    // At loading: the dead zone from 30 below the edge to 60 above it, the jaw below the edge.
    EXPECT_NE(svg.find("<rect x=\"-1250\" y=\"-60\" width=\"100\" height=\"90\" class=\"dead-zone\" "
                       "fill=\"#f2a33a\""),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"-1250\" y=\"0\" width=\"100\" height=\"30\" class=\"clamp\""),
              std::string::npos);
    // After the cycle of line 9 the clamp grips the sheet 800 further on.
    EXPECT_NE(svg.find("<rect x=\"-450\" y=\"-60\" width=\"100\" height=\"90\" class=\"dead-zone\" "
                       "fill=\"none\""),
              std::string::npos);
    EXPECT_NE(svg.find("data-l=\"9\"/>\n<text"), std::string::npos);
    EXPECT_NE(svg.find(">clamp 1 after line 9</text>"), std::string::npos);
    // The stroke in the dead zone is ringed where it lands on the sheet.
    EXPECT_NE(svg.find("<g class=\"warning\" data-l=\"10\"><circle r=\""), std::string::npos);
    // The ring is centred at the warning's sheet point, X -400 Y 40, and not at the machine's X
    // -1200.
    EXPECT_NE(svg.find("cx=\"-400\" cy=\"-40\"/>"), std::string::npos);
}

}  // namespace
