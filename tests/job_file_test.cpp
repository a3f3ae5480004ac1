// The job file reader: what a valid file becomes, and the fault reported for
// each kind of bad file (file name, then line:column or JSON path).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvante/job_file.h"

namespace {

using korvante::Job;
using korvante::Op;
using korvante::ReadStatus;
using nlohmann::json;

constexpr double pi = 3.141592653589793;

// A small valid job; the bad-job cases patch it.
const char *const base_job = R"({
  "program": {"number": 100, "nest": "T1"},
  "sheet": {"size": [1000, 500], "thickness": 1.5},
  "tools": [
    {"number": 1, "shape": 0, "sizes": [10]},
    {"number": 2, "shape": 2, "sizes": [20, 5]},
    {"number": 9, "shape": 0, "sizes": [0.2], "laser": true}
  ],
  "stations": [{"station": 1, "tool": 1}, {"station": 2, "tool": 2}],
  "subprograms": [{"number": 101, "operations": [{"op": "hit", "x": 0, "y": 0, "tool": 1}]}],
  "operations": [
    {"op": "tool", "station": 1},
    {"op": "hit", "x": 100, "y": 50, "tool": 1},
    {"op": "sub_call", "number": 101, "tool": 1, "x": 200, "y": 100},
    {"op": "nibble_arc", "start": [300, 100], "end": [320, 120], "centre": [320, 100],
     "tool": 2, "pitch": 3}
  ]
})";

ReadStatus parse(const std::string &text, Job *job, std::string *why) {
    return korvante::parse_job_text(text, "job.json", job, why);
}

TEST(JobFile, BaseJobIsValid) {
    Job job;
    std::string why;
    ASSERT_EQ(parse(base_job, &job, &why), ReadStatus::ok) << why;
    EXPECT_EQ(job.operations.size(), 4u);
    EXPECT_EQ(job.subprograms.size(), 1u);
}

TEST(JobFile, EveryFieldReachesTheJob) {
    const char *text = R"json({
      "program": {"number": 200, "line_number_increment": 5, "nest": "N-7", "units": "inch",
                  "draw_type": 1, "comment": "ignored"},
      "machine": {"table": [3000, 1500], "load_position": [1200, 600], "max_feedrate": 80,
                  "initial_feedrate": 60, "tool_change_offset": [40, 30],
                  "park_zone_adjust": [-20, 25], "tool_change_log_capacity": 12},
      "sheet": {"size": [2000, 1000], "thickness": 2},
      "tools": [
        {"number": 3, "shape": 5, "sizes": [10, 20, 90]},
        {"number": 4, "shape": 15, "sizes": [7]},
        {"number": 5, "shape": 6, "sizes": [1, 2, 3, 45], "laser": false},
        {"number": 6, "shape": 12}
      ],
      "stations": [{"station": 11, "tool": 3}, {"station": 12, "tool": 4},
                   {"station": 13, "tool": 5}, {"station": 14, "tool": 6}],
      "subprograms": [{"number": 201, "operations": [{"op": "move", "x": 1, "y": 2}]}],
      "operations": [
        {"op": "tool", "station": 12},
        {"op": "hit", "x": 1.5, "y": 2.5, "tool": 3, "angle": 90, "index": true, "hit_off": true},
        {"op": "move", "x": 3, "y": 4},
        {"op": "nibble_line", "start": [0, 0], "end": [10, 0], "tool": 4, "pitch": 2.5,
         "nibble_select": 0, "angle": -90, "index": true},
        {"op": "nibble_circle", "start": [10, 20], "centre": [15, 20], "tool": 4, "pitch": 1,
         "ccw": true},
        {"op": "nibble_arc", "start": [0, 0], "end": [10, 0], "centre": [5, 0], "tool": 4,
         "pitch": 1.25, "nibble_select": 3},
        {"op": "cut", "start": [1, 2], "end": [1, 122], "tool": 5, "length": 30, "count": 4,
         "hit_select": 5, "hit_bit": 1, "angle": 180, "index": true},
        {"op": "sub_call", "number": 201, "tool": 3, "x": 50, "y": 60},
        {"op": "stop"}, {"op": "trap_door"}, {"op": "tab_break"},
        {"op": "nc", "text": "M99 (HELLO)"},
        {"op": "feedrate", "value": 40},
        {"op": "dwell", "time": 1.5},
        {"op": "sheet_move", "x": 7, "y": 8},
        {"op": "reposition", "at": [500, 100], "shift": 400, "y_offset": 30, "move_y": true},
        {"op": "grid", "x": 10, "y": 20, "count": [3, 2], "pitch": [15, 25], "tool": 3},
        {"op": "bolt_hole_circle", "centre": [100, 100], "radius": 40, "count": 6,
         "start_angle": 30, "tool": 3, "angle": 45, "index": true},
        {"op": "reposition", "at": [600, 100], "shift": 300, "y_offset": 30, "move_y": false}
      ]
    })json";
    Job job;
    std::string why;
    ASSERT_EQ(parse(text, &job, &why), ReadStatus::ok) << why;

    EXPECT_EQ(job.program.number, 200);
    EXPECT_EQ(job.program.line_number_increment, 5);
    EXPECT_EQ(job.program.nest, "N-7");
    EXPECT_EQ(job.program.units, 1);
    EXPECT_EQ(job.program.draw_type, 1);

    const korvante::Machine &m = job.machine;
    EXPECT_EQ(m.table_x, 3000.0);
    EXPECT_EQ(m.table_y, 1500.0);
    EXPECT_EQ(m.load_x, 1200.0);
    EXPECT_EQ(m.load_y, 600.0);
    EXPECT_EQ(m.max_feedrate, 80.0);
    EXPECT_EQ(m.initial_feedrate, 60.0);
    EXPECT_EQ(m.tool_change_off_x, 40.0);
    EXPECT_EQ(m.tool_change_off_y, 30.0);
    EXPECT_EQ(m.zone_adj_left, -20.0);
    EXPECT_EQ(m.zone_adj_right, 25.0);
    EXPECT_EQ(m.tool_change_log_capacity, 12);
    EXPECT_EQ(job.sheet.x, 2000.0);
    EXPECT_EQ(job.sheet.y, 1000.0);
    EXPECT_EQ(job.sheet.thickness, 2.0);

    // Angles among the sizes stay degrees (the tool record holds them so for
    // the comment), lengths stay millimetres.
    ASSERT_EQ(job.tools.size(), 4u);
    EXPECT_EQ(job.tools[0].shape, 5);
    EXPECT_EQ(job.tools[0].sizes[0], 10.0);
    EXPECT_EQ(job.tools[0].sizes[1], 20.0);
    EXPECT_EQ(job.tools[0].sizes[2], 90.0);
    EXPECT_EQ(job.tools[1].sizes[0], 7.0);
    EXPECT_EQ(job.tools[2].sizes[2], 3.0);
    EXPECT_EQ(job.tools[2].sizes[3], 45.0);
    EXPECT_FALSE(job.tools[2].laser);
    EXPECT_EQ(job.stations[1].station, 12);
    EXPECT_EQ(job.stations[1].tool, 4);
    ASSERT_EQ(job.subprograms.size(), 1u);
    EXPECT_EQ(job.subprograms[0].number, 201);
    EXPECT_EQ(job.subprograms[0].operations[0].op, Op::move);

    const std::vector<korvante::Operation> &ops = job.operations;
    ASSERT_EQ(ops.size(), 19u);
    EXPECT_EQ(ops[0].op, Op::tool);
    EXPECT_EQ(ops[0].tool, 12);

    EXPECT_EQ(ops[1].op, Op::hit);
    EXPECT_EQ(ops[1].x, 1.5);
    EXPECT_EQ(ops[1].y, 2.5);
    EXPECT_EQ(ops[1].tool, 3);
    EXPECT_NEAR(ops[1].angle, pi / 2, 1e-15);
    EXPECT_EQ(ops[1].index, 1);
    EXPECT_EQ(ops[1].hit_off, 1);

    EXPECT_EQ(ops[3].op, Op::nibble_line);
    EXPECT_EQ(ops[3].ex, 10.0);
    EXPECT_EQ(ops[3].pitch, 2.5);
    EXPECT_EQ(ops[3].nibble_select, 0);
    EXPECT_NEAR(ops[3].angle, -pi / 2, 1e-15);

    EXPECT_EQ(ops[4].op, Op::nibble_circle);
    EXPECT_EQ(ops[4].x, 10.0);
    EXPECT_EQ(ops[4].cx, 15.0);
    EXPECT_EQ(ops[4].cy, 20.0);
    EXPECT_TRUE(ops[4].ccw);
    EXPECT_EQ(ops[4].nibble_select, 1);  // default

    EXPECT_EQ(ops[5].op, Op::nibble_arc);
    EXPECT_FALSE(ops[5].ccw);
    EXPECT_EQ(ops[5].nibble_select, 3);
    EXPECT_EQ(ops[5].pitch, 1.25);

    EXPECT_EQ(ops[6].op, Op::cut);
    EXPECT_EQ(ops[6].ex, 1.0);
    EXPECT_EQ(ops[6].ey, 122.0);
    EXPECT_EQ(ops[6].length, 30.0);
    EXPECT_EQ(ops[6].count, 4);
    EXPECT_EQ(ops[6].hit_select, 5);
    EXPECT_EQ(ops[6].hit_bit, 1);
    EXPECT_NEAR(ops[6].angle, pi, 1e-15);

    EXPECT_EQ(ops[7].op, Op::sub_call);
    EXPECT_EQ(ops[7].number, 201);
    EXPECT_EQ(ops[7].x, 50.0);
    EXPECT_EQ(ops[8].op, Op::stop);
    EXPECT_EQ(ops[9].op, Op::trap_door);
    EXPECT_EQ(ops[10].op, Op::tab_break);
    EXPECT_EQ(ops[11].text, "M99 (HELLO)");
    EXPECT_EQ(ops[12].value, 40.0);
    EXPECT_EQ(ops[13].op, Op::dwell);
    EXPECT_EQ(ops[13].value, 1.5);
    EXPECT_EQ(ops[14].op, Op::sheet_move);

    EXPECT_EQ(ops[15].op, Op::reposition);
    EXPECT_EQ(ops[15].x, 500.0);
    EXPECT_EQ(ops[15].y, 100.0);
    EXPECT_EQ(ops[15].shift, 400.0);
    EXPECT_EQ(ops[15].y_offset, 30.0);
    EXPECT_TRUE(ops[15].move_y);
    EXPECT_FALSE(ops[18].move_y);

    EXPECT_EQ(ops[16].op, Op::grid);
    EXPECT_EQ(ops[16].nx, 3);
    EXPECT_EQ(ops[16].ny, 2);
    EXPECT_EQ(ops[16].pitch_x, 15.0);
    EXPECT_EQ(ops[16].pitch_y, 25.0);

    EXPECT_EQ(ops[17].op, Op::bolt_hole_circle);
    EXPECT_EQ(ops[17].cx, 100.0);
    EXPECT_EQ(ops[17].radius, 40.0);
    EXPECT_EQ(ops[17].count, 6);
    EXPECT_NEAR(ops[17].start_angle, pi / 6, 1e-15);
    EXPECT_NEAR(ops[17].angle, pi / 4, 1e-15);
}

TEST(JobFile, AngleOfTheFileReachesTheHookAsTheSameDegrees) {
    // The hooks multiply radians by 57.29577951308232; whole degrees must come
    // back whole, or index words would show 89.99.
    for (int deg : {0, 1, 30, 45, 90, 135, 180, 270, -90, 359}) {
        Job job;
        std::string why;
        json j = json::parse(base_job);
        j["operations"][1]["angle"] = deg;
        ASSERT_EQ(parse(j.dump(), &job, &why), ReadStatus::ok) << why;
        EXPECT_NEAR(job.operations[1].angle * 57.29577951308232, deg, 1e-12) << deg;
    }
}

TEST(JobFile, MissingSectionsTakeTheirDefaults) {
    Job job;
    std::string why;
    ASSERT_EQ(parse(R"({"sheet": {"size": [1200, 600], "thickness": 3}, "operations": []})", &job,
                    &why),
              ReadStatus::ok)
        << why;
    EXPECT_EQ(job.program.number, 100);
    EXPECT_EQ(job.program.units, 0);
    EXPECT_EQ(job.program.nest, "NEST");
    EXPECT_EQ(job.machine.table_x, 2500.0);
    EXPECT_EQ(job.machine.load_y, 500.0);
    EXPECT_EQ(job.machine.tool_change_log_capacity, 256);
    EXPECT_TRUE(job.tools.empty());
    EXPECT_TRUE(job.operations.empty());
}

// Each case patches the base job (RFC 6902) and names every fault reported.
struct BadJob {
    const char *patch;
    const char *faults;
};

const BadJob bad_jobs[] = {
    // Unknown keys, at every level.
    {R"([{"op": "add", "path": "/extra", "value": 1}])", "job.json: extra: unknown key"},
    {R"([{"op": "add", "path": "/sheet/grain", "value": "x"}])",
     "job.json: sheet.grain: unknown key"},
    {R"([{"op": "add", "path": "/operations/1/z", "value": 1}])",
     "job.json: operations[1].z: unknown key"},
    {R"([{"op": "add", "path": "/operations/3/ccw", "value": true},
         {"op": "replace", "path": "/operations/3/op", "value": "nibble_line"},
         {"op": "remove", "path": "/operations/3/centre"}])",
     "job.json: operations[3].ccw: unknown key"},
    {R"([{"op": "add", "path": "/program/comment", "value": 5}])",
     "job.json: program.comment: not a text (found number)"},
    // Wrong types.
    {R"([{"op": "replace", "path": "/operations/1/x", "value": "ten"}])",
     "job.json: operations[1].x: not a number (found string)"},
    {R"([{"op": "replace", "path": "/operations/1/tool", "value": 1.5}])",
     "job.json: operations[1].tool: not an integer"},
    {R"([{"op": "replace", "path": "/operations/1/tool", "value": 4294967297}])",
     "job.json: operations[1].tool: out of the range of a 32-bit integer"},
    {R"([{"op": "add", "path": "/operations/1/index", "value": 1}])",
     "job.json: operations[1].index: not true or false (found number)"},
    {R"([{"op": "replace", "path": "/sheet/size", "value": [1000]}])",
     "job.json: sheet.size: not a pair of numbers [x, y]"},
    {R"([{"op": "replace", "path": "/operations", "value": {}}])",
     "job.json: operations: not an array (found object)"},
    {R"([{"op": "replace", "path": "/operations/1", "value": 7}])",
     "job.json: operations[1]: not an object (found number)"},
    {R"([{"op": "add", "path": "/program/units", "value": "cm"}])",
     "job.json: program.units: must be \"mm\" or \"inch\""},
    // Missing fields.
    {R"([{"op": "remove", "path": "/operations/1/y"}])", "job.json: operations[1].y: missing"},
    {R"([{"op": "remove", "path": "/operations/1/op"}])", "job.json: operations[1].op: missing"},
    {R"([{"op": "remove", "path": "/sheet"}])", "job.json: sheet: missing"},
    {R"([{"op": "remove", "path": "/tools/1/sizes"}])", "job.json: tools[1].sizes: missing"},
    {R"([{"op": "replace", "path": "/operations/1/op", "value": "punch"}])",
     "job.json: operations[1].op: unknown operation \"punch\" (one of tool, hit, move, "
     "nibble_line, nibble_circle, nibble_arc, cut, sub_call, stop, trap_door, tab_break, nc, "
     "feedrate, dwell, sheet_move, reposition, grid, bolt_hole_circle)"},
    // Tools and stations.
    {R"([{"op": "replace", "path": "/operations/1/tool", "value": 9}])",
     "job.json: operations[1].tool: tool 9 is in no station"},
    {R"([{"op": "replace", "path": "/operations/3/tool", "value": 7}])",
     "job.json: operations[3].tool: no tool 7 in the library"},
    {R"([{"op": "add", "path": "/stations/-", "value": {"station": 0, "tool": 9}}])",
     "job.json: stations[2].station: must be 1 or more"},
    {R"([{"op": "add", "path": "/stations/-", "value": {"station": 2, "tool": 9}}])",
     "job.json: stations[2].station: station 2 is given twice"},
    {R"([{"op": "add", "path": "/stations/-", "value": {"station": 3, "tool": 1}}])",
     "job.json: stations[2].tool: tool 1 is already in station 1"},
    {R"([{"op": "add", "path": "/stations/-", "value": {"station": 3, "tool": 8}}])",
     "job.json: stations[2].tool: no tool 8 in the library"},
    {R"([{"op": "add", "path": "/tools/-", "value": {"number": 2, "shape": 1, "sizes": [4]}}])",
     "job.json: tools[3].number: tool 2 is in the library twice"},
    {R"([{"op": "replace", "path": "/tools/0/shape", "value": 16}])",
     "job.json: tools[0].shape: must be from 0 to 15"},
    {R"([{"op": "replace", "path": "/tools/1/sizes", "value": [20]}])",
     "job.json: tools[1].sizes: shape 2 takes 2 values"},
    {R"([{"op": "replace", "path": "/tools/0", "value": {"number": 1, "shape": 15, "sizes": [2.5]}}])",
     "job.json: tools[0].sizes[0]: not an integer"},
    {R"([{"op": "replace", "path": "/operations/0/station", "value": 0}])",
     "job.json: operations[0].station: must be 1 or more"},
    {R"([{"op": "replace", "path": "/operations/0/station", "value": 5}])",
     "job.json: operations[0].station: no station 5 in the turret"},
    // Subprograms.
    {R"([{"op": "replace", "path": "/operations/2/number", "value": 102}])",
     "job.json: operations[2].number: no subprogram 102"},
    {R"([{"op": "add", "path": "/subprograms/-", "value": {"number": 101, "operations": []}}])",
     "job.json: subprograms[1].number: subprogram 101 is given twice"},
    {R"([{"op": "replace", "path": "/subprograms/0/number", "value": 100}])",
     "job.json: subprograms[0].number: must be above the program number 100\n"
     "job.json: operations[2].number: no subprogram 101"},
    {R"([{"op": "add", "path": "/subprograms/0/operations/-",
          "value": {"op": "sub_call", "number": 101, "tool": 1, "x": 0, "y": 0}}])",
     "job.json: subprograms[0].operations[1]: a subprogram cannot call a subprogram"},
    {R"([{"op": "replace", "path": "/operations/2/tool", "value": 2}])",
     "job.json: operations[2].tool: subprogram 101 begins with station 1; the call's tool is in "
     "station 2"},
    // A subprogram keeps one station; a laser call loads none.
    {R"([{"op": "add", "path": "/subprograms/0/operations/-", "value": {"op": "tool", "station": 2}}])",
     "job.json: subprograms[0].operations[1]: a subprogram cannot change tools"},
    {R"([{"op": "add", "path": "/subprograms/0/operations/-",
          "value": {"op": "hit", "x": 5, "y": 0, "tool": 2}}])",
     "job.json: subprograms[0].operations[1].tool: a subprogram cannot change tools: station 2 "
     "after station 1"},
    {R"([{"op": "replace", "path": "/operations/2/tool", "value": 9}])",
     "job.json: operations[2].tool: subprogram 101 begins with station 1; the call's tool 9 is a "
     "laser tool, which loads no station"},
    // A cut must end where its strokes take the head: 3 x 20 mm is not 300 mm.
    {R"([{"op": "add", "path": "/operations/-", "value": {"op": "cut", "start": [100, 400],
          "end": [400, 400], "tool": 2, "length": 20, "count": 3}}])",
     "job.json: operations[4]: the cut's 3 strokes of 20 mm end 240.000 mm from its end point"},
    // Clamp cycles: one Y offset for all, no offset without a Y move.
    {R"([{"op": "add", "path": "/operations/-", "value": {"op": "reposition", "at": [500, 100],
          "shift": 300, "y_offset": 20}},
         {"op": "add", "path": "/operations/-", "value": {"op": "reposition", "at": [500, 100],
          "shift": 300, "y_offset": 40}}])",
     "job.json: operations[5].y_offset: every clamp cycle keeps the Y offset of the first (20)"},
    {R"([{"op": "add", "path": "/operations/-", "value": {"op": "reposition", "at": [500, 100],
          "shift": 300, "y_offset": 20, "move_y": false}}])",
     "job.json: operations[4].y_offset: the first clamp cycle makes no Y move (move_y false): its "
     "y_offset must be 0"},
    // Values out of range.
    {R"([{"op": "replace", "path": "/operations/3/end", "value": [330, 120]}])",
     "job.json: operations[3]: start and end are not the same distance from the centre "
     "(20.000 and 22.361)"},
    {R"([{"op": "replace", "path": "/operations/3/pitch", "value": 0}])",
     "job.json: operations[3].pitch: must be greater than 0"},
    {R"([{"op": "add", "path": "/operations/3/nibble_select", "value": 4}])",
     "job.json: operations[3].nibble_select: must be from 0 to 3"},
    {R"([{"op": "replace", "path": "/sheet/thickness", "value": -1}])",
     "job.json: sheet.thickness: must be greater than 0"},
    {R"([{"op": "add", "path": "/machine", "value": {"tool_change_log_capacity": 5000}}])",
     "job.json: machine.tool_change_log_capacity: must be from 0 to 4096"},
    {R"([{"op": "replace", "path": "/program/nest", "value": "A\r\nM30"}])",
     "job.json: program.nest: holds a control character (line break, tab, ...)"},
    // Several faults are all reported, in the order of the file.
    {R"([{"op": "replace", "path": "/operations/1/x", "value": null},
         {"op": "remove", "path": "/operations/1/y"},
         {"op": "replace", "path": "/operations/2/number", "value": 150}])",
     "job.json: operations[1].x: not a number (found null)\n"
     "job.json: operations[1].y: missing\n"
     "job.json: operations[2].number: no subprogram 150"},
};

TEST(JobFile, BadJobsNameEveryFault) {
    for (const BadJob &b : bad_jobs) {
        json j = json::parse(base_job).patch(json::parse(b.patch));
        Job job;
        job.program.number = -7;  // a marker: a bad file leaves the job alone
        std::string why;
        EXPECT_EQ(parse(j.dump(2), &job, &why), ReadStatus::invalid) << b.patch;
        EXPECT_EQ(why, b.faults) << b.patch;
        EXPECT_EQ(job.program.number, -7) << b.patch;
    }
}

// Faults that only a text can show: syntax, numbers beyond a double, a key
// given twice (which a parsed document would hide).
TEST(JobFile, TextFaultsNameLineAndColumn) {
    const struct {
        const char *text;
        const char *faults;
    } cases[] = {
        {"", "job.json:1:1: syntax error while parsing value - unexpected end of input; "
             "expected '[', '{', or a literal"},
        {"{\n  \"sheet\": {\"size\": [1, 2],}\n}",
         "job.json:2:28: syntax error while parsing object key - unexpected '}'; expected "
         "string literal"},
        {"{\"nest\": \"\xc3\xa9\xc3\xa9\", x}",
         "job.json:1:16: syntax error while parsing object key - invalid literal; last read: "
         "'\"\xc3\xa9\xc3\xa9\", x'; expected string literal"},
        {"{\"sheet\": {\"size\": [1,\n      1e999], \"thickness\": 1}, \"operations\": []}",
         "job.json:2:7: sheet.size[1]: not a finite number"},
        {"{\"operations\": [{\"op\": \"hit\", \"x\": -1e400}]}",
         "job.json:1:36: operations[0].x: not a finite number"},
        {R"({"sheet": {"size": [1, 2], "thickness": 1, "thickness": 2}, "operations": []})",
         "job.json: sheet.thickness: key given twice"},
        {"[]", "job.json: not an object (found array)"},
    };
    for (const auto &c : cases) {
        Job job;
        std::string why;
        EXPECT_EQ(parse(c.text, &job, &why), ReadStatus::invalid) << c.text;
        EXPECT_EQ(why, c.faults) << c.text;
    }
}

TEST(JobFile, LineAndColumnOfAByteOffset) {
    const std::string text = "ab\ncd\n\xc3\xa9x";
    const struct {
        std::size_t offset;
        int line, column;
    } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {6, 3, 1}, {8, 3, 2}, {9, 3, 3}, {99, 3, 3}};
    for (const auto &c : cases) {
        int line = 0, column = 0;
        korvante::line_and_column(text, c.offset, &line, &column);
        EXPECT_EQ(line, c.line) << c.offset;
        EXPECT_EQ(column, c.column) << c.offset;
    }
}

TEST(JobFile, MissingFileIsAnInputError) {
    Job job;
    std::string why;
    EXPECT_EQ(korvante::read_job_file("/nonexistent/job.json", &job, &why), ReadStatus::io_error);
    EXPECT_EQ(why, "/nonexistent/job.json: cannot open the file");
}

TEST(JobFile, ExamplesAreValidJobs) {
    const std::filesystem::path dir = std::filesystem::path(TURRETPOST_SOURCE_DIR) / "examples";
    int seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        ++seen;
        Job job;
        std::string why;
        EXPECT_EQ(korvante::read_job_file(entry.path().string(), &job, &why), ReadStatus::ok)
            << why;
        EXPECT_FALSE(job.operations.empty()) << entry.path();
    }
    EXPECT_GE(seen, 3);
}

// ---- Message files ------------------------------------------------------------

const std::map<int, std::string> builtin = {
    {837, "Station %d is not valid"}, {845, "Tool-change log full"}, {863, "Sheet"}};

TEST(MessageFile, TextsReplaceThoseOfTheBuiltInTable) {
    std::map<int, std::string> texts;
    std::string why;
    ASSERT_EQ(korvante::parse_messages_text(
                  R"({"837": "Station %3d ungültig", "863": "Blech"})", "de.json", builtin,
                  &texts, &why),
              ReadStatus::ok)
        << why;
    EXPECT_EQ(texts.at(837), "Station %3d ungültig");
    EXPECT_EQ(texts.at(863), "Blech");
    EXPECT_EQ(texts.at(845), "Tool-change log full");  // not in the file: kept
}

TEST(MessageFile, BadMessageFilesNameEveryFault) {
    const struct {
        const char *text;
        const char *faults;
    } cases[] = {
        {R"(["a"])", "de.json: not an object of message texts (found array)"},
        {R"({"863": 5})", "de.json: 863: not a text (found number)"},
        {R"({"86x": "a"})", "de.json: 86x: not a message number"},
        {R"({"999": "a"})", "de.json: 999: no such message"},
        {R"({"863": "a\nb"})", "de.json: 863: holds a control character (line break, tab, ...)"},
        // The station message is a format for one int: anything else would
        // read what the host never passed.
        {R"({"837": "Station %s"})", "de.json: 837: may hold one %d and no other conversion"},
        {R"({"837": "%d and %d"})", "de.json: 837: may hold one %d and no other conversion"},
        {R"({"837": "%ld"})", "de.json: 837: may hold one %d and no other conversion"},
        {R"({"837": "100%"})", "de.json: 837: may hold one %d and no other conversion"},
        {"{\"863\": \"a\",\n \"863\": \"b\"}", "de.json: 863: key given twice"},
        {"{\"863\": ", "de.json:1:9: syntax error while parsing value - unexpected end of input; "
                       "expected '[', '{', or a literal"},
    };
    for (const auto &c : cases) {
        std::map<int, std::string> texts;
        std::string why;
        EXPECT_EQ(korvante::parse_messages_text(c.text, "de.json", builtin, &texts, &why),
                  ReadStatus::invalid)
            << c.text;
        EXPECT_EQ(why, c.faults) << c.text;
    }
    // Formats that are fine: no conversion, %% and one %d with flags.
    for (const char *ok : {R"({"837": "no number"})", R"({"837": "100%% of %+05d"})",
                           R"({"837": "%i"})"}) {
        std::map<int, std::string> texts;
        std::string why;
        EXPECT_EQ(korvante::parse_messages_text(ok, "de.json", builtin, &texts, &why),
                  ReadStatus::ok)
            << ok << ": " << why;
    }
}

}  // namespace
