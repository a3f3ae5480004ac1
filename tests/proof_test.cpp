// The host's own reading of a job's strokes, and the pairing of the press's
// strokes with them: each kind of operation gives its points, stations,
// bounds and angles; the pairing finds a hole where the press put it in any
// order, and names each difference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "korvante/expected_strokes.h"
#include "korvante/proof.h"

namespace {

using korvante::Op;
using korvante::Operation;

// Marks a stroke for which the job sets no angle. NaN is unequal even to itself, so it has to be
// tested with std::isnan.
constexpr double none = std::numeric_limits<double>::quiet_NaN();
constexpr double deg = 3.14159265358979323846 / 180.0;

// Tools 1 and 2 in stations 11 and 12, in a program in millimetres; the
// subprogram 101 holds two hits of tool 1, 30 mm apart.
korvante::Job job_of(std::vector<Operation> ops) {
    korvante::Job job;
    job.stations = {{11, 1}, {12, 2}};
    korvante::Subprogram sub;
    sub.number = 101;
    // Called at x 200, y 100, these two hits fall at 200 and 230, both at y 100.
    for (double x : {0.0, 30.0}) {
        Operation hit;
        hit.op = Op::hit, hit.tool = 1, hit.x = x, hit.y = 0;
        sub.operations.push_back(hit);
    }
    job.subprograms.push_back(sub);
    // Appended in the order given, so operations[k] in an expected place is the k-th argument,
    // counted from 0.
    for (const Operation &op : ops) job.operations.push_back(op);
    return job;
}

// Index and angle keep their defaults, so the stroke expected from a plain hit has no angle.
Operation hit(double x, double y, int tool = 1) {
    Operation op;
    op.op = Op::hit, op.x = x, op.y = y, op.tool = tool;
    return op;
}

// An expected stroke flattened for comparison. The member tool holds the station, so tool 1 shows
// as 11, and 0 stands for a tool in no station. The bound is the distance in mm by which the press
// may miss the point, and the angle is in degrees or none.
struct Stroke {
    std::string place;
    int tool;
    double x, y, bound, angle;
};

std::vector<Stroke> strokes_of(const std::vector<korvante::ExpectedStroke> &list) {
    std::vector<Stroke> out;
    for (const auto &s : list) {
        std::string place = korvante::job_place_text(s.place);
        // Step 0 is the operation's own hit and gets no suffix; the strokes of a cut's G86 count
        // from 1.
        if (s.step > 0) place += " step " + std::to_string(s.step);
        out.push_back({place, s.tool, s.x, s.y, s.bound, s.angle});
    }
    return out;
}

void expect_strokes(const std::vector<Stroke> &got, const std::vector<Stroke> &want) {
    // Must stop here on a mismatch, since the loop indexes both lists by the wanted size.
    // ASSERT_EQ returns from this helper only, so the calling test goes on to its next case.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(want[k].place);
        EXPECT_EQ(got[k].place, want[k].place);
        EXPECT_EQ(got[k].tool, want[k].tool);
        EXPECT_NEAR(got[k].x, want[k].x, 1e-9);
        EXPECT_NEAR(got[k].y, want[k].y, 1e-9);
        // Looser than the points, because the wanted bounds are typed as decimals cut to nine
        // places.
        EXPECT_NEAR(got[k].bound, want[k].bound, 1e-7);
        // EXPECT_NEAR fails on NaN even when both sides are NaN, so a missing angle needs its own
        // branch.
        if (std::isnan(want[k].angle))
            EXPECT_TRUE(std::isnan(got[k].angle)) << got[k].angle;
        else
            EXPECT_NEAR(got[k].angle, want[k].angle, 1e-4);
    }
}

TEST(ExpectedStrokes, EachKindOfOperation) {
    Operation off = hit(100, 50);
    off.hit_off = 1;
    Operation turned = hit(100, 50, 2);
    turned.index = 1, turned.angle = 90 * deg;
    // X runs fastest: 10 and 15 at y 20, then 10 and 15 at y 27.
    Operation grid;
    grid.op = Op::grid, grid.tool = 1, grid.x = 10, grid.y = 20, grid.nx = 2, grid.ny = 2,
    grid.pitch_x = 5, grid.pitch_y = 7;
    // Four holes from angle 0 lie 90 degrees apart, so the first is at x 100 + 10 = 110 and the
    // second at y 110.
    Operation circle;
    circle.op = Op::bolt_hole_circle, circle.tool = 1, circle.cx = 100, circle.cy = 100,
    circle.radius = 10, circle.count = 4, circle.start_angle = 0;
    // Gives four strokes, the hit at x 0 and three steps of 10 mm. Each step adds 0.005 plus 10 *
    // sin(0.005 degrees) = 0.000873 to the bound, so it grows from 0.005 to 0.010873 and reaches
    // 0.022618 at step 3.
    Operation cut;
    cut.op = Op::cut, cut.tool = 2, cut.x = 0, cut.y = 0, cut.ex = 30, cut.ey = 0,
    cut.length = 10, cut.count = 3, cut.index = 1, cut.angle = 90 * deg;
    // Copied once cut is filled in, so it keeps the same geometry. With the hit bit set and a
    // count of 1 neither the hit nor a step remains.
    Operation bare_cut = cut;
    bare_cut.hit_bit = 1, bare_cut.count = 1, bare_cut.index = 0;
    // Two roundings add up inside the subprogram, the call point's and the increment's: 0.005 +
    // 0.005 = 0.01.
    Operation call;
    call.op = Op::sub_call, call.tool = 1, call.number = 101, call.x = 200, call.y = 100;
    // Makes no stroke itself. The hit after it keeps its job position of x 900 despite the shift
    // of 300, and only its bound grows, from 0.005 to 0.015.
    Operation reposition;
    reposition.op = Op::reposition, reposition.x = 500, reposition.y = 200,
    reposition.shift = 300;
    struct Case {
        const char *what;
        std::vector<Operation> ops;
        std::vector<Stroke> strokes;
    };
    // In the last case the hit at x 40 shares y 0 with the end of the cut, so its Y word is left
    // out and it inherits the 0.022617994 reached there.
    const std::vector<Case> cases = {
        {"a hit, of a tool in no station", {hit(100, 50), hit(1, 2, 7)},
         {{"operations[0]", 11, 100, 50, 0.005, none}, {"operations[1]", 0, 1, 2, 0.005, none}}},
        {"a hit with punching off strikes nothing", {off}, {}},
        {"an indexed hit", {turned}, {{"operations[0]", 12, 100, 50, 0.005, 90}}},
        {"a grid, row by row", {grid},
         {{"operations[0]", 11, 10, 20, 0.005, none},
          {"operations[0]", 11, 15, 20, 0.005, none},
          {"operations[0]", 11, 10, 27, 0.005, none},
          {"operations[0]", 11, 15, 27, 0.005, none}}},
        {"a bolt-hole circle, counter-clockwise", {circle},
         {{"operations[0]", 11, 110, 100, 0.005, none},
          {"operations[0]", 11, 100, 110, 0.005, none},
          {"operations[0]", 11, 90, 100, 0.005, none},
          {"operations[0]", 11, 100, 90, 0.005, none}}},
        // Each G86 stroke adds half a unit and 0.005 degree over its length.
        {"a cut: its hit and each stroke of its G86", {cut},
         {{"operations[0]", 12, 0, 0, 0.005, 90},
          {"operations[0] step 1", 12, 10, 0, 0.010872665, 90},
          {"operations[0] step 2", 12, 20, 0, 0.016745329, 90},
          {"operations[0] step 3", 12, 30, 0, 0.022617994, 90}}},
        {"a cut of count 1 with its hit bit strikes nothing", {bare_cut}, {}},
        // Inside a subprogram a position is an increment, rounded once more.
        {"a subprogram at its call point", {call},
         {{"subprograms[0].operations[0] called by operations[0]", 11, 200, 100, 0.01, none},
          {"subprograms[0].operations[1] called by operations[0]", 11, 230, 100, 0.01, none}}},
        // The clamp cycle's words move the sheet by their rounding.
        {"a hit after a clamp cycle", {reposition, hit(900, 100)},
         {{"operations[1]", 11, 900, 100, 0.015, none}}},
        // A word left out keeps the bound of where the press stood: the G86's
        // end, then a hit at its Y.
        {"a hit after a cut along its line", {cut, hit(40, 0, 2)},
         {{"operations[0]", 12, 0, 0, 0.005, 90},
          {"operations[0] step 1", 12, 10, 0, 0.010872665, 90},
          {"operations[0] step 2", 12, 20, 0, 0.016745329, 90},
          {"operations[0] step 3", 12, 30, 0, 0.022617994, 90},
          {"operations[1]", 12, 40, 0, 0.022617994, none}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expect_strokes(strokes_of(korvante::expected_strokes(job_of(c.ops)).strokes), c.strokes);
    }
}

TEST(ExpectedStrokes, NibbledElementsByTheirEndsAndTextsInRunOrder) {
    Operation line;
    // A nibbled element is listed by the point where it ends, here ex, ey = (50, 0), and goes to
    // nibble_ends.
    line.op = Op::nibble_line, line.tool = 1, line.x = 0, line.y = 0, line.ex = 50, line.ey = 0;
    Operation circle;
    // A full circle about (20, 0) ends where it began, so the expected end is its own x, y of (10,
    // 0).
    circle.op = Op::nibble_circle, circle.tool = 2, circle.x = 10, circle.y = 0, circle.cx = 20,
    circle.cy = 0;
    Operation text;
    text.op = Op::nc, text.text = "M25";
    // The text stands between the two elements to show that it goes to a list of its own while the
    // circle still counts as operations[2].
    const korvante::JobStrokes s = korvante::expected_strokes(job_of({line, text, circle}));
    expect_strokes(strokes_of(s.nibble_ends), {{"operations[0]", 11, 50, 0, 0.005, none},
                                               {"operations[2]", 12, 10, 0, 0.005, none}});
    ASSERT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(korvante::job_place_text(s.texts[0].place), "operations[1]");
    EXPECT_EQ(s.texts[0].text, "M25");
}

// The press's strokes, as the reading gives them: points of the sheet in the
// machine's frame, 1500 mm left of the job's (a table of 2500 loaded at 1000).
korvante::PressStroke pressed(int tool, double x, double y, double angle, int line) {
    korvante::PressStroke s;
    // The angle is narrowed to float, the type PressStroke keeps. Job x 100 becomes -1400, as in
    // the program's first line.
    s.tool = tool, s.x = x - 1500, s.y = y, s.angle = static_cast<float>(angle), s.line = line;
    return s;
}

TEST(Proof, PairsThePressWithTheJob) {
    // Index is set, so angle 0 is a real demand: the verdicts print Z0 for this hole, while the
    // two plain hits show no Z and take whatever angle the press has.
    Operation turned = hit(300, 100, 2);
    turned.index = 1, turned.angle = 0;
    const korvante::JobStrokes asked =
        korvante::expected_strokes(job_of({hit(100, 100), hit(200, 100), turned}));
    // Lines 1 to 3 come from operations 0 to 2.
    const std::vector<korvante::Origin> origins = {{-1, 0}, {-1, 1}, {-1, 2}};
    // Supplies the line quoted in a verdict, without its line ending.
    const std::string program = "G0X-1400Y100M25\r\nG0X-1300\r\nT12\r\n";
    struct Case {
        const char *what;
        std::vector<korvante::PressStroke> made;
        std::vector<std::string> verdict;
    };
    // Limits by number: 200.005 is off by 0.005 and still passes, 100.006 is beyond the bound but
    // near enough to be the same hole struck elsewhere. At 206 the gap of 6 mm exceeds 5, so it
    // splits into a missing hole and an unasked stroke. A wrong station splits likewise even at
    // the exact point, which with the dropped hole makes 3 + 2 = 5 differences.
    const std::vector<Case> cases = {
        {"in the job's order",
         {pressed(11, 100, 100, 0, 1), pressed(11, 200, 100, 0, 2), pressed(12, 300, 100, 0, 3)},
         {"proven: 3 strokes where the job put them"}},
        {"in another order, Z360 for Z0, within half a unit",
         {pressed(12, 300, 100, 360, 3), pressed(11, 200.005, 99.995, 0, 2),
          pressed(11, 100, 100, 0, 1)},
         {"proven: 3 strokes where the job put them"}},
        {"beyond half a unit, another angle",
         {pressed(11, 100.006, 100, 0, 1), pressed(11, 200, 100, 0, 2),
          pressed(12, 300, 100, 90, 3)},
         {"operations[0]: a hole struck elsewhere: expected T11 X100 Y100, found X100.006 Y100, "
          "line 1 (G0X-1400Y100M25)",
          "operations[2]: a hole struck at another angle: expected T12 X300 Y100 Z0, found Z90, "
          "line 3 (T12)",
          "not proven: 2 differences between the job and the program (the job asks for 3 "
          "strokes, the program makes 3)"}},
        {"another station, farther than 5 mm, one dropped",
         {pressed(12, 100, 100, 0, 1), pressed(11, 206, 100, 0, 2)},
         {"operations[0]: a hole the program never strikes: expected T11 X100 Y100; its line 1 "
          "(G0X-1400Y100M25)",
          "operations[0]: a stroke the job did not ask for: found T12 X100 Y100, line 1 "
          "(G0X-1400Y100M25)",
          "operations[1]: a hole the program never strikes: expected T11 X200 Y100; its line 2 "
          "(G0X-1300)",
          "operations[1]: a stroke the job did not ask for: found T11 X206 Y100, line 2 "
          "(G0X-1300)",
          "operations[2]: a hole the program never strikes: expected T12 X300 Y100 Z0; its line "
          "3 (T12)",
          "not proven: 5 differences between the job and the program (the job asks for 3 "
          "strokes, the program makes 2)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        korvante::PressStrokes press;
        press.strokes = c.made;
        // The -1500 is the same offset that pressed() applied; with another value no stroke would
        // meet its hole.
        const korvante::Proof proof = korvante::prove(asked, press, -1500, origins);
        EXPECT_EQ(korvante::proof_lines(proof, program, origins), c.verdict);
    }
}

TEST(Proof, ManyDifferencesArePrintedUpToTheLimit) {
    std::vector<Operation> ops;
    // Holes at x 100, 120, 140, 160 and 180, far enough apart that none can be taken for its
    // neighbour.
    for (int k = 0; k < 5; ++k) ops.push_back(hit(100 + 20 * k, 100));
    const korvante::JobStrokes asked = korvante::expected_strokes(job_of(ops));
    // No strokes and no origins: every hole is missing, and no program line can be named for it.
    const korvante::Proof proof = korvante::prove(asked, {}, -1500, {});
    // The limit of 2 shortens only the listing: two differences are printed, 5 - 2 = 3 are summed
    // up, and the closing verdict still counts all 5.
    EXPECT_EQ(korvante::proof_lines(proof, "", {}, 2),
              (std::vector<std::string>{
                  "operations[0]: a hole the program never strikes: expected T11 X100 Y100; no "
                  "line of the program comes from it",
                  "operations[1]: a hole the program never strikes: expected T11 X120 Y100; no "
                  "line of the program comes from it",
                  "... and 3 more differences",
                  "not proven: 5 differences between the job and the program (the job asks for 5 "
                  "strokes, the program makes 0)"}));
}

}  // namespace
