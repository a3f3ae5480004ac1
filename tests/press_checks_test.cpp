// A job against its press before posting: the turret, the clamps and a sheet
// whose size stands the wrong way round; each fault with its place in the job.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvante/press_checks.h"
#include "korvante/read_back.h"

namespace {

using korvante::Job;
using korvante::Op;
using korvante::Operation;

constexpr double deg = 3.14159265358979323846 / 180.0;

// Takes the angle in degrees and stores radians, so a case written as 90 matches a station angle
// given as 90 * deg. The index flag goes in as 1 or 0. A bare hit(x, y) uses tool 1 at angle 0
// without index, which station 1 of press_job accepts.
Operation hit(double x, double y, int tool = 1, double angle = 0, bool index = false) {
    Operation op;
    op.op = Op::hit;
    op.x = x, op.y = y, op.tool = tool, op.angle = angle * deg, op.index = index ? 1 : 0;
    return op;
}

// A 2500 x 1250 sheet; tool 1 ROUND 10 in station 1 (up to 12.7 mm, fixed at
// 0), tool 2 RECTANGLE 50 x 5 in station 2 (up to 89 mm, indexes), tool 3
// SQUARE 20 in station 3 (up to 50.8 mm, fixed at 90); clamps at x 500 and
// 2000, dead zones 100 x 60.
Job press_job() {
    Job job;
    job.sheet.x = 2500, job.sheet.y = 1250;
    job.tools = {{1, 0, {10, 0, 0, 0}, false, 0}, {2, 2, {50, 5, 0, 0}, false, 0}, {3, 1, {20, 0, 0, 0}, false, 0}};
    // Each pair is a station and the tool it holds. The numbers agree here, so a path such as
    // stations[2] is a position counted from 0, one less than the station it names.
    job.stations = {{1, 1}, {2, 2}, {3, 3}};
    // Station, largest size across in mm, whether it indexes, and the angle in radians at which
    // its tool stands.
    job.turret = {{1, 12.7, false, 0}, {2, 89, true, 0}, {3, 50.8, false, 90 * deg}};
    job.machine.clamps = {500, 2000};
    job.machine.dead_zone_width = 100, job.machine.dead_zone_depth = 60;
    return job;
}

// One edit of a fresh press_job and the complete list of faults it must give. An empty list means
// the edited job is accepted.
struct Case {
    const char *name;
    std::function<void(Job &)> change;
    std::vector<std::string> faults;  // "path: text"
};

// Sizes are judged by the distance across, corners included: the square of side 36 measures 36 *
// sqrt(2) = 50.912 mm, over the 50.8 of station 3 although its side is well under it.
TEST(PressChecks, AJobItsPressCannotRunIsRefusedAtItsPlace) {
    const std::vector<Case> cases = {
        {"a job that fits its press", [](Job &j) {
             j.operations.push_back(hit(100, 100));
             j.operations.push_back(hit(200, 100, 2, 90));  // the station indexes: no index key needed
             j.operations.push_back(hit(300, 100, 3, 90));  // the station's own angle
         }, {}},
        {"a 76 mm tool in a 12.7 mm station", [](Job &j) { j.tools[0].sizes[0] = 76; },
         {"stations[0]: tool 1 is 76 mm across, larger than station 1 takes (12.7 mm)"}},
        {"a square whose corners reach past its station",
         [](Job &j) { j.tools[2].sizes[0] = 36; },
         {"stations[2]: tool 3 is 50.912 mm across, larger than station 3 takes (50.8 mm)"}},
        {"a station the turret lacks", [](Job &j) { j.stations[0].station = 7; },
         {"stations[0].station: station 7 is not in the machine's turret"}},
        {"a tool change to a station the turret lacks", [](Job &j) {
             Operation t;
             t.op = Op::tool;
             // In a tool change the tool field is read as a station number, which is why the
             // expected path ends in .station.
             t.tool = 9;
             j.operations.push_back(t);
         }, {"operations[0].station: station 9 is not in the machine's turret"}},
        {"index at a station that does not index",
         [](Job &j) { j.operations.push_back(hit(100, 100, 1, 90, true)); },
         {"operations[0].index: station 1 does not index: its tool stands at 0 degrees"}},
        {"an angle at a station that does not index, in a subprogram", [](Job &j) {
             korvante::Subprogram sub;
             sub.number = 101;
             // This hit leaves its angle at 0 and draws no fault, although station 3 stands at 90.
             // The next one asks for 45 outright and is refused.
             sub.operations.push_back(hit(0, 0, 3));
             sub.operations.push_back(hit(10, 0, 3, 45));
             j.subprograms.push_back(sub);
         }, {"subprograms[0].operations[1].angle: 45 degrees, but station 3 does not index: its tool "
             "stands at 90 degrees"}},
        {"a clamp cycle that leaves a clamp past the sheet's end", [](Job &j) {
             j.operations.push_back(hit(100, 100));
             Operation r;
             r.op = Op::reposition;
             // The shift moves the grip along the sheet: clamp 1 goes from 500 to 1000 and stays
             // on, clamp 2 goes from 2000 to 2500. Standing exactly on the sheet's end already
             // counts as off.
             r.x = 1000, r.y = 600, r.shift = 500, r.y_offset = 0;
             j.operations.push_back(r);
         }, {"operations[1].shift: after this clamp cycle clamp 2 (x 2000 at loading) would grip at "
             "x 2500, off the sheet (x 0 to 2500)"}},
        {"a clamp cycle that keeps both clamps on the sheet", [](Job &j) {
             Operation r;
             r.op = Op::reposition;
             // Clamp 2 lands at 2449. With half of its 100 mm dead zone it reaches 2499, still 1
             // mm short of the end.
             r.shift = 449;
             j.operations.push_back(r);
         }, {}},
        {"a sheet typed [1250, 2500]", [](Job &j) {
             // The hole at x 2000 is off a sheet 1250 long, yet both holes fit 2500 x 1250. The
             // clamp at 2000 is past the end too, but only the size fault is expected.
             j.sheet.x = 1250, j.sheet.y = 2500;
             j.operations.push_back(hit(100, 100));
             j.operations.push_back(hit(2000, 600));
         }, {"sheet.size: holes lie off the sheet of [1250, 2500] but on it the other way round: size "
             "is [x, y], [2500, 1250]?"}},
        {"a hole off the sheet that no turning of it explains: the reading warns", [](Job &j) {
             // 2600 exceeds both 2500 and 1250, so swapping the sides would not help and no fault
             // is given.
             j.operations.push_back(hit(2600, 100));
         }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one case's edit cannot leak into the next.
        Job job = press_job();
        c.change(job);
        std::vector<std::string> got;
        for (const korvante::JobFault &f : korvante::press_faults(job)) got.push_back(f.path + ": " + f.text);
        // Compares whole lists, so an extra fault, a missing one or another order fails as well.
        EXPECT_EQ(got, c.faults);
    }
}

TEST(PressChecks, TheCircleAboutTheToolsCentreThatHoldsEachShape) {
    struct Reach {
        int shape;
        double sizes[4];
        double reach;
    };
    // Worked values: the 50 x 5 rectangle reaches hypot(25, 2.5) = 25.124689. Shape 9 with corner
    // radius 5 reaches hypot(20 - 5, 10 - 5) + 5 = 20.811388. The last two shapes must give 0
    // whatever their sizes.
    const std::vector<Reach> cases = {
        {0, {10}, 5},
        {1, {20}, 14.142136},
        {2, {50, 5}, 25.124689},
        {3, {30, 8}, 15},
        {4, {30, 20, 4}, 15.132746},
        {5, {20, 10, 45}, 11.180340},
        {6, {30, 10, 8, 0}, 15.524175},
        {7, {20, 18}, 10},
        {8, {20, 16}, 10},
        {9, {40, 20, 5}, 20.811388},
        {12, {1, 2}, 0},
        {15, {7}, 0},
    };
    for (const Reach &c : cases) {
        SCOPED_TRACE(c.shape);
        korvante::Tool t;
        t.shape = c.shape;
        // Sizes left out of a row are zero by aggregate initialisation, and all four are copied
        // over the tool's own.
        for (int i = 0; i < 4; ++i) t.sizes[i] = c.sizes[i];
        EXPECT_NEAR(korvante::tool_reach(t), c.reach, 1e-6);
    }
}

TEST(PressChecks, AWarningNamesTheOperationTheCallTheSheetPointAndTheLine) {
    const std::vector<korvante::PressWarning> warnings = {
        {"operations[16]", "", true, 500, 1000, 101, "a stroke outside the table at X-2050 Y1000"},
        {"subprograms[0].operations[2]", "operations[5]", true, 160, 100, 12,
         "a doubled stroke (in subprogram R0 called at line 40)"},
        {"", "", false, 0, 0, 0, "2 more warnings of doubled strokes not listed"},
        {"", "", true, 0.125, -3, 7, "from the program's frame"},
    };
    // Parts without a value are left out together with their joining words: the third warning has
    // no place, point or line and prints its text alone, the fourth has no place and starts at its
    // point.
    EXPECT_EQ(korvante::warning_lines(warnings),
              (std::vector<std::string>{
                  "operations[16] at x 500 y 1000, line 101: a stroke outside the table at X-2050 Y1000",
                  "subprograms[0].operations[2] called by operations[5] at x 160 y 100, line 12: a doubled "
                  "stroke (in subprogram R0 called at line 40)",
                  "2 more warnings of doubled strokes not listed",
                  "at x 0.125 y -3, line 7: from the program's frame",
              }));
}

}  // namespace
