// A cut's numbers: refused only when its count and step miss its end by more
// than the rounding of C + 1 lengths, planned from a count, a step or its
// tool's footprint, and the bound of where each stroke lands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korvante/cut_rule.h"
#include "korvante/job_file.h"

namespace {

using korvante::Tool;

// The tables below give angles in degrees, while footprint_along() takes radians, so both of its
// angles are multiplied by this.
constexpr double deg = 3.14159265358979323846 / 180.0;

// Builds a tool from its shape number and up to four sizes; a size left out is set to 0. What a,
// b, c and d mean depends on the shape: for the rectangle, tool(2, 20, 5), they are length and
// width, and for the round tool, tool(0, 10), a is the diameter.
Tool tool(int shape, double a, double b = 0, double c = 0, double d = 0) {
    Tool t;
    t.number = 1;
    t.shape = shape;
    t.sizes[0] = a, t.sizes[1] = b, t.sizes[2] = c, t.sizes[3] = d;
    return t;
}

// The expected bounds follow (k + 1) * unit / 2 + k * step * (0.005 degrees in radians). For k =
// 5, step 25 and unit 0.01 that is 6 * 0.005 = 0.03 plus 125 * 0.0000872665 = 0.0109083, together
// 0.0409083. The angle's share stays at 0.005 degrees in the inch row too: only the first term
// grows with the unit.
TEST(CutRule, StrokeBoundAddsHalfAUnitPerStepAndTheTurnOfTheAWord) {
    const struct {
        // k counts the steps from the first hit, so k = 0 has no step and no turn to add, and half
        // a unit is left.
        int k;
        double step, unit, bound;
    } cases[] = {
        {0, 25, 0.01, 0.005},           // the first hit: its position only
        {1, 25, 0.01, 0.0121817},       // 0.005 + 0.005 + 25 mm turned by 0.005 degrees
        {5, 25, 0.01, 0.0409083},
        {3, 10, 0.0254, 0.0534180},     // inch program: u = 0.0254 mm
        {400, 1, 0.01, 2.0399066},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(korvante::stroke_bound(c.k, c.step, c.unit), c.bound, 1e-6) << c.k;
}

// The footprint is the full extent of the outline projected on the cut's direction, not the chord
// through the tool's centre. A 20 x 5 rectangle 30 degrees off the cut gives 20 * cos 30 + 5 * sin
// 30 = 17.3205 + 2.5 = 19.8205. The rounded rectangle, 20 x 10 with radius 2, is its 16 x 6 core
// at 45 degrees plus one radius at either end: 22 * 0.707107 + 4 = 19.5563. A result of 0 stands
// for no footprint.
TEST(CutRule, FootprintAlongTheCutByShapeAndAngle) {
    const struct {
        const char *what;
        Tool tool;
        // What counts is the angle between the two: a tool at 10 degrees on a cut at 40 is 30
        // degrees off the cut.
        double tool_angle, direction;  // degrees
        double length;
    } cases[] = {
        {"round: its diameter whatever the angle", tool(0, 10), 30, 77, 10},
        {"square along a side", tool(1, 10), 0, 0, 10},
        {"square along its diagonal", tool(1, 10), 45, 0, 14.1421356},
        {"rectangle along its length", tool(2, 20, 5), 0, 0, 20},
        {"rectangle across", tool(2, 20, 5), 0, 90, 5},
        {"rectangle turned 30 degrees from the cut", tool(2, 20, 5), 10, 40, 19.8205081},
        {"rectangle turned by the tool, cut along X", tool(2, 20, 5), 90, 0, 5},
        {"obround along", tool(3, 20, 10), 0, 0, 20},
        {"obround across", tool(3, 20, 10), 0, 90, 10},
        {"obround standing up, along Y", tool(3, 10, 20), 0, 90, 20},
        {"rounded rectangle at 45 degrees", tool(9, 20, 10, 2), 0, 45, 19.5563492},
        {"single D across its flat", tool(7, 10, 8), 0, 0, 8},
        {"single D along its flat", tool(7, 10, 8), 0, 90, 10},
        {"double D across its flats", tool(8, 10, 6), 0, 180, 6},
        {"double D along its flats", tool(8, 10, 6), 0, 90, 10},
        {"triangle along its base", tool(5, 10, 8, 0), 0, 0, 10},
        {"triangle along its height", tool(5, 10, 8, 0), 0, 90, 8},
        {"triangle turned by its own angle", tool(5, 10, 8, 90), 0, 0, 8},
        {"trapezoid along its long side", tool(6, 12, 6, 4, 0), 0, 0, 12},
        {"cross along an arm", tool(4, 20, 10, 4), 0, 0, 20},
        {"cross along the other arm", tool(4, 20, 10, 4), 0, 90, 10},
        {"shape 12 has no outline", tool(12, 10, 10), 0, 0, 0},
        {"special tool 15 has no outline", tool(15, 3), 0, 0, 0},
        {"a flat outside the circle makes no outline", tool(7, 10, 12), 0, 0, 0},
        {"a size of 0 makes no outline", tool(2, 20, 0), 0, 0, 0},
    };
    // The lengths in the table are written to seven decimals at most, hence a tolerance of 1e-6
    // instead of an exact comparison.
    for (const auto &c : cases)
        EXPECT_NEAR(korvante::footprint_along(c.tool, c.tool_angle * deg, c.direction * deg),
                    c.length, 1e-6)
            << c.what;
    // The same round 10 mm tool as in the table's first row, where it measures 10: the laser flag
    // alone must bring the footprint to 0.
    Tool laser = tool(0, 10);
    laser.laser = true;
    EXPECT_EQ(korvante::footprint_along(laser, 0, 0), 0);
}

// The half millimetre has a limit of its own for tiny tools. A tenth of 3 mm is 0.3, raised to
// 0.5, but 0.8 mm gives 0.4, half the footprint, so that the tool still advances from stroke to
// stroke. At 5 mm the tenth and the minimum meet at 0.5.
TEST(CutRule, DefaultOverlapIsATenthOfTheFootprintAtLeastHalfAMillimetre) {
    const struct {
        double footprint, overlap;
    } cases[] = {{20, 2}, {10, 1}, {5, 0.5}, {3, 0.5}, {0.8, 0.4}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(korvante::default_overlap(c.footprint), c.overlap) << c.footprint;
}

// With neither count nor step, the longest step allowed is the footprint less the overlap, and the
// count is the length over that step, rounded up and at least 2; the step is then the length over
// the count. Round 10 mm tool on 100 mm: 10 - 1 = 9, 100 / 9 = 11.1, so 12 strokes of 8.3333 mm.
// Where the division comes out even it must not gain a stroke: 36 / 18 stays 2 and 45 / 4.5 stays
// 10.
TEST(CutRule, PlanFromCountStepOrTool) {
    const Tool round10 = tool(0, 10), rect20 = tool(2, 20, 5), none = tool(12, 10);
    const struct {
        const char *what;
        double ex, ey;  // from (0, 0)
        // 0 means not given, here and for the step. A count alone divides the length: (60, 80) is
        // 100 mm long, and 4 strokes make the step 25.
        int count;
        double step;
        const Tool *tool;
        // Negative asks for the default overlap, while 0 is a real request for none: the 20 mm
        // rectangle then steps its full 20 mm, 5 strokes on 100 mm.
        double overlap;
        int planned_count;
        double planned_step;
        // The whole message, compared word for word; empty when the cut can be planned.
        const char *fault;
    } cases[] = {
        {"count and step that reach the end", 100, 0, 4, 25, &round10, -1, 4, 25, ""},
        {"count alone: the step from the length", 60, 80, 4, 0, &round10, -1, 4, 25, ""},
        {"step alone: the count from the length", 0, 100, 0, 25, &round10, -1, 4, 25, ""},
        {"step alone that misses: refused with what would fit", 100, 0, 0, 30, &round10, -1, 3,
         30,
         "the cut's 3 strokes of 30 mm end at (90, 0), 10 mm short of its end (100, 0), 100 mm "
         "from its start: a step of 33.3333 mm would fit"},
        {"step alone longer than half the cut", 100, 0, 0, 80, &round10, -1, 0, 0,
         "a step of 80 mm makes fewer than 2 strokes of the cut's 100 mm: give a shorter step "
         "or a count"},
        {"round tool: 10 mm less 1 mm overlap, 12 strokes", 100, 0, 0, 0, &round10, -1, 12,
         8.3333333, ""},
        {"rectangle along the cut: 36 mm is exactly 2 strokes of 18", 36, 0, 0, 0, &rect20, -1,
         2, 18, ""},
        {"rectangle across the cut: 5 mm less 0.5", 0, 45, 0, 0, &rect20, -1, 10, 4.5, ""},
        {"a cut shorter than the tool still makes 2 strokes", 5, 0, 0, 0, &round10, -1, 2, 2.5,
         ""},
        {"no overlap asked", 100, 0, 0, 0, &rect20, 0, 5, 20, ""},
        {"an overlap as long as the footprint", 100, 0, 0, 0, &rect20, 20, 0, 0,
         "an overlap of 20 mm is not less than the tool's footprint along the cut (20 mm)"},
        {"a shape without a footprint", 100, 0, 0, 0, &none, -1, 0, 0,
         "the tool's shape has no footprint to plan the cut from: give a count or a step"},
        {"no length, by the tool", 0, 0, 0, 0, &round10, -1, 0, 0,
         "start and end are the same point: a cut needs a length"},
        {"no length, with a count of 3", 0, 0, 3, 10, &round10, -1, 0, 0,
         "start and end are the same point: a cut needs a length"},
        {"no length, a count of 1 is a single hit", 0, 0, 1, 10, &round10, -1, 1, 10, ""},
    };
    for (const auto &c : cases) {
        // The start and the tool's angle are left as CutGiven sets them; the rows count on a start
        // at (0, 0) and on a rectangle lying with its length along X.
        korvante::CutGiven g;
        g.ex = c.ex, g.ey = c.ey, g.count = c.count, g.step = c.step, g.tool = c.tool;
        g.overlap = c.overlap;
        const korvante::CutPlan p = korvante::plan_cut(g, 0.01, korvante::file_mm);
        EXPECT_EQ(p.fault, c.fault) << c.what;
        // Count and step are compared only for a cut that was planned. In a refused row, such as
        // the one with a step of 30 mm, the planned numbers are not checked.
        if (!*c.fault) {
            EXPECT_EQ(p.count, c.planned_count) << c.what;
            EXPECT_NEAR(p.step, c.planned_step, 1e-6) << c.what;
        }
    }
}

// Lengths go in as millimetres even for an inch file, and only the message is converted. The
// start, 25.4 mm, is 1 inch, so 4 strokes of 1 inch end at 5, while the end lies at 1 + 4.1 = 5.1;
// the step that would fit is 4.1 / 4 = 1.025.
TEST(CutRule, RefusalQuotesTheFilesLengths) {
    // 4 strokes of 1 inch on a cut of 4.1 inch, written in an inch file.
    EXPECT_EQ(korvante::cut_refusal(25.4, 0, 25.4 + 104.14, 0, 4, 25.4, 0.0254, korvante::file_inch),
              "the cut's 4 strokes of 1 inch end at (5, 0), 0.1 inch short of its end (5.1, 0), "
              "4.1 inch from its start: a step of 1.025 inch would fit");
    // An empty string means no refusal: 4 * 25 lands exactly on 100.
    EXPECT_EQ(korvante::cut_refusal(0, 0, 100, 0, 4, 25, 0.01, korvante::file_mm), "");
    // One stroke of 25 mm misses this end by 475 mm and still passes, since a count of 1 is exempt
    // from the check.
    EXPECT_EQ(korvante::cut_refusal(0, 0, 500, 0, 1, 25, 0.01, korvante::file_mm), "")
        << "a count of 1 makes no G86 block";
}

// Cuts whose numbers disagree, in the body and in a subprogram: refused past
// (C + 1) half units (0.015 mm for two strokes, 0.03 mm for five), posted
// within it.
TEST(CutRule, CutsThatMissTheirEndAreRefusedInTheBodyAndInSubprograms) {
    // The start of a job, left open on purpose: each case adds its operations, and a subprogram if
    // it has one, and closes the object.
    const std::string head =
        R"({"sheet": {"size": [1000, 500], "thickness": 1},
            "tools": [{"number": 1, "shape": 0, "sizes": [5]}],
            "stations": [{"station": 1, "tool": 1}],)";
    // The slanted cuts run along a 3-4-5 triangle, so 5 * 25 = 125 mm lands on the round point
    // (175, 200) and the miss can be read off the length: (75.021, 100.028) is 125.035 long, 0.035
    // past the 0.03 allowed, and (75.0174, 100.0232) is 125.029, just within it. The miss counts
    // in both directions, short of the end and past it. A count is offered as a remedy in the row
    // where the step divides the length: 300 / 20 = 15.
    const struct {
        const char *what;
        // The cut then stands in subprogram 101, called at (200, 200). Its faults quote the
        // subprogram's own coordinates, (50, 0) and not (250, 200), and their path starts at
        // subprograms[0].
        bool in_subprogram;
        const char *cut;  // the cut's keys after "op"
        const char *fault;  // empty: read and posted
    } cases[] = {
        {"two strokes, just past", false,
         R"("start": [100, 100], "end": [150.016, 100], "tool": 1, "length": 25, "count": 2)",
         "operations[0]: the cut's 2 strokes of 25 mm end at (150, 100), 0.016 mm short of its "
         "end (150.016, 100), 50.016 mm from its start: a step of 25.008 mm would fit"},
        {"two strokes, twice past", false,
         R"("start": [100, 100], "end": [150.03, 100], "tool": 1, "length": 25, "count": 2)",
         "operations[0]: the cut's 2 strokes of 25 mm end at (150, 100), 0.03 mm short of its "
         "end (150.03, 100), 50.03 mm from its start: a step of 25.015 mm would fit"},
        {"two strokes, ten times past", false,
         R"("start": [100, 100], "end": [150.15, 100], "tool": 1, "length": 25, "count": 2)",
         "operations[0]: the cut's 2 strokes of 25 mm end at (150, 100), 0.15 mm short of its "
         "end (150.15, 100), 50.15 mm from its start: a step of 25.075 mm would fit"},
        {"two strokes, beyond the end, just past", false,
         R"("start": [100, 100], "end": [149.984, 100], "tool": 1, "length": 25, "count": 2)",
         "operations[0]: the cut's 2 strokes of 25 mm end at (150, 100), 0.016 mm past its end "
         "(149.984, 100), 49.984 mm from its start: a step of 24.992 mm would fit"},
        {"two strokes, just inside", false,
         R"("start": [100, 100], "end": [150.014, 100], "tool": 1, "length": 25, "count": 2)", ""},
        {"five strokes at an angle, just past", false,
         R"("start": [100, 100], "end": [175.021, 200.028], "tool": 1, "length": 25, "count": 5)",
         "operations[0]: the cut's 5 strokes of 25 mm end at (175, 200), 0.035 mm short of its "
         "end (175.021, 200.028), 125.035 mm from its start: a step of 25.007 mm would fit"},
        {"five strokes at an angle, twice past", false,
         R"("start": [100, 100], "end": [175.036, 200.048], "tool": 1, "length": 25, "count": 5)",
         "operations[0]: the cut's 5 strokes of 25 mm end at (175, 200), 0.06 mm short of its "
         "end (175.036, 200.048), 125.06 mm from its start: a step of 25.012 mm would fit"},
        {"five strokes at an angle, ten times past", false,
         R"("start": [100, 100], "end": [175.18, 200.24], "tool": 1, "length": 25, "count": 5)",
         "operations[0]: the cut's 5 strokes of 25 mm end at (175, 200), 0.3 mm short of its "
         "end (175.18, 200.24), 125.3 mm from its start: a step of 25.06 mm would fit"},
        {"five strokes at an angle, just inside", false,
         R"("start": [100, 100], "end": [175.0174, 200.0232], "tool": 1, "length": 25, "count": 5)",
         ""},
        {"a count that fits the step", false,
         R"("start": [100, 100], "end": [400, 100], "tool": 1, "length": 20, "count": 3)",
         "operations[0]: the cut's 3 strokes of 20 mm end at (160, 100), 240 mm short of its end "
         "(400, 100), 300 mm from its start: a count of 15 or a step of 100 mm would fit"},
        {"no length", false,
         R"("start": [100, 100], "end": [100, 100], "tool": 1, "length": 25, "count": 2)",
         "operations[0]: start and end are the same point: a cut needs a length"},
        {"no length, a count of 1: a single hit", false,
         R"("start": [100, 100], "end": [100, 100], "tool": 1, "length": 25, "count": 1)", ""},
        {"subprogram, two strokes, just past", true,
         R"("start": [0, 0], "end": [50.016, 0], "tool": 1, "length": 25, "count": 2)",
         "subprograms[0].operations[0]: the cut's 2 strokes of 25 mm end at (50, 0), 0.016 mm "
         "short of its end (50.016, 0), 50.016 mm from its start: a step of 25.008 mm would fit"},
        {"subprogram, two strokes, twice past", true,
         R"("start": [0, 0], "end": [50.03, 0], "tool": 1, "length": 25, "count": 2)",
         "subprograms[0].operations[0]: the cut's 2 strokes of 25 mm end at (50, 0), 0.03 mm "
         "short of its end (50.03, 0), 50.03 mm from its start: a step of 25.015 mm would fit"},
        {"subprogram, two strokes, ten times past", true,
         R"("start": [0, 0], "end": [0, -50.15], "tool": 1, "length": 25, "count": 2)",
         "subprograms[0].operations[0]: the cut's 2 strokes of 25 mm end at (0, -50), 0.15 mm "
         "short of its end (0, -50.15), 50.15 mm from its start: a step of 25.075 mm would fit"},
        {"subprogram, two strokes, just inside", true,
         R"("start": [0, 0], "end": [50.014, 0], "tool": 1, "length": 25, "count": 2)", ""},
    };
    for (const auto &c : cases) {
        // The table holds only the keys that differ; the op key and the braces are added here, so
        // the same cut text fits the body and a subprogram.
        const std::string cut = std::string(R"({"op": "cut", )") + c.cut + "}";
        const std::string text =
            head +
            (c.in_subprogram
                 ? R"("subprograms": [{"number": 101, "operations": [)" + cut +
                       R"(]}], "operations": [{"op": "sub_call", "number": 101, "tool": 1, "x": 200, "y": 200}]})"
                 : R"("operations": [)" + cut + "]}");
        korvante::Job job;
        std::string why;
        const korvante::ReadStatus s = korvante::parse_job_text(text, "job.json", &job, &why);
        // The ": " put before the expected text ties the match to the start of the path. Without
        // it, a fault expected at operations[0] would also be found inside
        // subprograms[0].operations[0].
        if (*c.fault) {
            EXPECT_EQ(s, korvante::ReadStatus::invalid) << c.what;
            // The fault's place in the file comes before its path.
            EXPECT_NE(why.find(std::string(": ") + c.fault), std::string::npos)
                << c.what << "\n" << why;
            // A line break in the message would mean a second fault, so a bad cut must be reported
            // once, also when a sub_call uses the subprogram that holds it.
            EXPECT_EQ(why.find('\n'), std::string::npos) << c.what << ": one fault\n" << why;
        } else {
            // The reader's message is printed on failure, to show which rule turned down a cut
            // that lies within the allowance.
            EXPECT_EQ(s, korvante::ReadStatus::ok) << c.what << "\n" << why;
        }
    }
}

}  // namespace
