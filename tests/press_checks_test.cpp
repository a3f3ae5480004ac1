// A job against its press before posting: the turret, the clamps and a sheet
// whose size stands the wrong way round; each fault with its place in the job.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvante/job_file.h"
#include "korvante/machine_file.h"
#include "korvante/press_checks.h"
#include "korvante/read_back.h"

namespace {

using korvante::Job;
using korvante::Op;
using korvante::Operation;

constexpr double deg = 3.14159265358979323846 / 180.0;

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
    job.stations = {{1, 1}, {2, 2}, {3, 3}};
    job.turret = {{1, 12.7, false, 0}, {2, 89, true, 0}, {3, 50.8, false, 90 * deg}};
    job.machine.clamps = {500, 2000};
    job.machine.dead_zone_width = 100, job.machine.dead_zone_depth = 60;
    return job;
}

// The press's refusals of a job, "path: text" each.
std::vector<std::string> faults_of(const Job &job) {
    std::vector<std::string> got;
    for (const korvante::JobFault &f : korvante::press_faults(job)) got.push_back(f.path + ": " + f.text);
    return got;
}

// A job text read on top of a machine file's text, as korvante reads them.
Job read_on_press(const std::string &press, const std::string &job_text) {
    korvante::MachineFile machine;
    Job job;
    std::string why;
    EXPECT_EQ(korvante::parse_machine_text(press, "press.json", &machine, &why), korvante::ReadStatus::ok) << why;
    EXPECT_EQ(korvante::parse_job_on_machine(job_text, "job.json", machine, &job, &why), korvante::ReadStatus::ok)
        << why;
    return job;
}

struct Case {
    const char *name;
    std::function<void(Job &)> change;
    std::vector<std::string> faults;  // "path: text"
};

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
             t.tool = 9;
             j.operations.push_back(t);
         }, {"operations[0].station: station 9 is not in the machine's turret"}},
        {"index at a station that does not index",
         [](Job &j) { j.operations.push_back(hit(100, 100, 1, 90, true)); },
         {"operations[0].index: station 1 does not index: its tool stands at 0 degrees"}},
        {"an angle at a station that does not index, in a subprogram", [](Job &j) {
             korvante::Subprogram sub;
             sub.number = 101;
             sub.operations.push_back(hit(0, 0, 3));
             sub.operations.push_back(hit(10, 0, 3, 45));
             j.subprograms.push_back(sub);
         }, {"subprograms[0].operations[1].angle: 45 degrees, but station 3 does not index: its tool "
             "stands at 90 degrees"}},
        {"a clamp cycle that leaves a clamp past the sheet's end", [](Job &j) {
             j.operations.push_back(hit(100, 100));
             Operation r;
             r.op = Op::reposition;
             r.x = 1000, r.y = 600, r.shift = 500, r.y_offset = 0;
             j.operations.push_back(r);
         }, {"operations[1].shift: after this clamp cycle clamp 2 (x 2000 at loading) would grip at "
             "x 2500, off the sheet (x 0 to 2500)"}},
        {"a clamp cycle that keeps both clamps on the sheet", [](Job &j) {
             Operation r;
             r.op = Op::reposition;
             r.shift = 449;
             j.operations.push_back(r);
         }, {}},
        {"a sheet typed [1250, 2500]", [](Job &j) {
             j.sheet.x = 1250, j.sheet.y = 2500;
             j.operations.push_back(hit(100, 100));
             j.operations.push_back(hit(2000, 600));
         }, {"sheet.size: holes lie off the sheet of [1250, 2500] but on it the other way round: size "
             "is [x, y], [2500, 1250]?"}},
        {"a hole off the sheet that no turning of it explains: the reading warns", [](Job &j) {
             j.operations.push_back(hit(2600, 100));
         }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = press_job();
        c.change(job);
        EXPECT_EQ(faults_of(job), c.faults);
    }
}

// A job in inches on a press described in millimetres: the refusals quote
// the job file's lengths, as its user wrote them.
TEST(PressChecks, AnInchJobIsRefusedInInches) {
    const std::string press = R"({"machine": {"clamps": {"at": [400, 900], "dead_zone": [100, 60]}},
        "turret": [{"station": 1, "max_tool": 12.7}, {"station": 2, "max_tool": 50.8}]})";
    struct InchCase {
        const char *name;
        const char *lengths, *sheet, *tool_size, *operations;
        std::vector<std::string> faults;
    };
    const std::vector<InchCase> cases = {
        {"a 0.6 inch tool in a 12.7 mm station", "inch", "[40, 20]", "0.6",
         R"([{"op": "hit", "x": 2, "y": 2, "tool": 1}])",
         {"stations[0]: tool 1 is 0.6 inch across, larger than station 1 takes (0.5 inch)"}},
        {"the same tool in millimetres", "mm", "[1016, 508]", "15.24",
         R"([{"op": "hit", "x": 50, "y": 50, "tool": 1}])",
         {"stations[0]: tool 1 is 15.24 mm across, larger than station 1 takes (12.7 mm)"}},
        {"a clamp cycle that leaves the clamp at 900 mm past the sheet's end", "inch", "[40, 20]", "0.4",
         R"([{"op": "hit", "x": 2, "y": 2, "tool": 1},
             {"op": "reposition", "at": [30, 10], "shift": 5}])",
         {"operations[1].shift: after this clamp cycle clamp 2 (x 35.43307 at loading) would grip at "
          "x 40.43307, off the sheet (x 0 to 40)"}},
        {"a sheet typed [20, 40]", "inch", "[20, 40]", "0.4",
         R"([{"op": "hit", "x": 2, "y": 2, "tool": 1}, {"op": "hit", "x": 30, "y": 5, "tool": 1}])",
         {"sheet.size: holes lie off the sheet of [20, 40] but on it the other way round: size is "
          "[x, y], [40, 20]?"}},
    };
    for (const InchCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string job_text = std::string(R"({"lengths": ")") + c.lengths +
                                     R"(", "sheet": {"size": )" + c.sheet +
                                     R"(, "thickness": )" + (c.lengths[0] == 'i' ? "0.05" : "1.27") +
                                     R"(}, "tools": [{"number": 1, "shape": 0, "sizes": [)" +
                                     c.tool_size + R"(]}], "stations": [{"station": 1, "tool": 1}], "operations": )" +
                                     c.operations + "}";
        EXPECT_EQ(faults_of(read_on_press(press, job_text)), c.faults);
    }
}

// An angle of 0 that the job gives is an angle: refused at a station that
// holds its tool at 90, struck (Z0) at an auto-index station in place of the
// tool's own angle. A cut planned from its tool at an auto-index station
// plans with the footprint turned to the tool's angle.
TEST(PressChecks, EachOperationStrikesAtTheAngleItsStationAndTheJobGiveIt) {
    const std::string press = R"({"turret": [{"station": 1, "max_tool": 50.8, "auto_index": true},
                                             {"station": 2, "max_tool": 50.8, "angle": 90}]})";
    struct ZeroCase {
        const char *name, *operations;
        std::vector<std::string> faults;
        std::vector<std::string> strokes;  // each operation's angle and index flag as read
    };
    const std::vector<ZeroCase> cases = {
        {"0 at a station fixed at 90", R"([{"op": "hit", "x": 10, "y": 10, "tool": 2, "angle": 0}])",
         {"operations[0].angle: 0 degrees, but station 2 does not index: its tool stands at 90 degrees"},
         {"0 index 0"}},
        {"0 at an auto-index station whose tool stands at 90",
         R"([{"op": "hit", "x": 10, "y": 10, "tool": 1}, {"op": "hit", "x": 50, "y": 10, "tool": 1, "angle": 0}])",
         {},
         {"90 index 1", "0 index 1"}},
        {"a cut planned from a 20 x 5 tool that stands at 90: 5 mm of it along X",
         R"([{"op": "cut", "start": [100, 100], "end": [200, 100], "tool": 1}])",
         {},
         {"90 index 1 count 23"}},  // 23 strokes 4.348 apart; at 0 it would be 6
    };
    for (const ZeroCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Job job = read_on_press(
            press, std::string(R"({"sheet": {"size": [1000, 500], "thickness": 1}, "tools": [
                {"number": 1, "shape": 2, "sizes": [20, 5], "angle": 90}, {"number": 2, "shape": 2, "sizes": [20, 5]}],
                "stations": [{"station": 1, "tool": 1}, {"station": 2, "tool": 2}], "operations": )") +
                       c.operations + "}");
        EXPECT_EQ(faults_of(job), c.faults);
        std::vector<std::string> strokes;
        for (const Operation &op : job.operations)
            strokes.push_back(korvante::number_text(op.angle / deg) + " index " + std::to_string(op.index) +
                              (op.op == Op::cut ? " count " + std::to_string(op.count) : ""));
        EXPECT_EQ(strokes, c.strokes);
    }
}

TEST(PressChecks, TheCircleAboutTheToolsCentreThatHoldsEachShape) {
    struct Reach {
        int shape;
        double sizes[4];
        double reach;
    };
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
