// The job file reader: what a valid file becomes, and the fault reported for
// each kind of bad file (file name, then line:column or JSON path).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvante/job_file.h"

namespace {

using korvante::Job;
using korvante::Op;
using korvante::ReadStatus;
using nlohmann::json;

// The reader turns the degrees of a job file into radians, and the tests compare those with
// fractions of this value.
constexpr double pi = 3.141592653589793;

// The test jobs and the table of bad jobs are data files, which the schema
// test (tests/schema_test.py) reads as well.
const std::filesystem::path data_dir = std::filesystem::path(TURRETPOST_SOURCE_DIR) / "tests" / "data";

// Binary mode keeps the bytes as they stand in the file, line breaks included. A file that cannot
// be opened gives an empty string, not an error here; for the JSON data the later json::parse then
// throws. The constants below call this while the program starts, so data_dir has to stay defined
// above them: objects of one source file are initialised from top to bottom.
std::string read_text(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A small valid job; the bad-job cases patch it.
const std::string base_job = read_text(data_dir / "jobs" / "base.json");

// Every expected fault in the JobFile tests on a text starts with the name job.json, which is
// fixed here; changing it means changing the expected strings and the data file of bad jobs.
ReadStatus parse(const std::string &text, Job *job, std::string *why) {
    return korvante::parse_job_text(text, "job.json", job, why);
}

// The patched cases rely on this result: only when the base job has no fault of its own do the
// faults of a patched copy all come from the patch.
TEST(JobFile, BaseJobIsValid) {
    Job job;
    std::string why;
    ASSERT_EQ(parse(base_job, &job, &why), ReadStatus::ok) << why;
    // The angle test writes to operations[1], so the order of the operations in base.json matters
    // as well as their number.
    EXPECT_EQ(job.operations.size(), 4u);
    EXPECT_EQ(job.subprograms.size(), 1u);
}

// The operations are checked by their position in every_field.json, so an operation put in the
// middle of that file shifts each index after it. New ones are easiest to add at the end, along
// with the expected count.
TEST(JobFile, EveryFieldReachesTheJob) {
    const std::string text = read_text(data_dir / "jobs" / "every_field.json");
    Job job;
    std::string why;
    // A fatal check, because the lines below index into vectors that a failed parse may leave
    // empty. The size checks further down are fatal for the same reason.
    ASSERT_EQ(parse(text, &job, &why), ReadStatus::ok) << why;

    // Where the test of missing sections names a default, the value here differs from it: number
    // 200 against 100, units 1 against 0, nest N-7 against NEST, table 3000 against 2500, log
    // capacity 12 against 256. A field the reader dropped would therefore show.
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
    // The first tool is of shape 5, whose third size is an angle: 90 has to arrive as 90 and not
    // as pi / 2, unlike the angles of operations.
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

    const korvante::Operations &ops = job.operations;
    ASSERT_EQ(ops.size(), 19u);
    EXPECT_EQ(ops[0].op, Op::tool);
    // In a job file the tool operation takes a station key, and its number is kept in the field
    // named tool. The 12 here matches the station of stations[1], which holds tool 4.
    EXPECT_EQ(ops[0].tool, 12);

    EXPECT_EQ(ops[1].op, Op::hit);
    EXPECT_EQ(ops[1].x, 1.5);
    EXPECT_EQ(ops[1].y, 2.5);
    EXPECT_EQ(ops[1].tool, 3);
    // 90 degrees in radians. The tolerance allows for a conversion that rounds differently from pi
    // / 2: near 1.57 one unit of the last place is about 2.2e-16, so 1e-15 is between four and
    // five of them.
    EXPECT_NEAR(ops[1].angle, pi / 2, 1e-15);
    EXPECT_EQ(ops[1].index, 1);
    EXPECT_EQ(ops[1].hit_off, 1);

    EXPECT_EQ(ops[3].op, Op::nibble_line);
    EXPECT_EQ(ops[3].ex, 10.0);
    EXPECT_EQ(ops[3].pitch, 2.5);
    // An explicit 0 has to win over the default of 1, which the circle below shows; a reader that
    // took 0 for a missing value would fail here.
    EXPECT_EQ(ops[3].nibble_select, 0);
    // A negative angle keeps its sign: -90 degrees becomes -pi / 2, not 3 pi / 2.
    EXPECT_NEAR(ops[3].angle, -pi / 2, 1e-15);

    EXPECT_EQ(ops[4].op, Op::nibble_circle);
    EXPECT_EQ(ops[4].x, 10.0);
    EXPECT_EQ(ops[4].cx, 15.0);
    EXPECT_EQ(ops[4].cy, 20.0);
    EXPECT_TRUE(ops[4].ccw);
    EXPECT_EQ(ops[4].nibble_select, 1);  // default

    EXPECT_EQ(ops[5].op, Op::nibble_arc);
    // The arc turns the other way from the circle above, so a direction that was fixed for both
    // would be noticed.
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
    // The number of the subprogram declared above. A call to a number that no subprogram has is a
    // fault, so the two must change together in the data file.
    EXPECT_EQ(ops[7].number, 201);
    EXPECT_EQ(ops[7].x, 50.0);
    EXPECT_EQ(ops[8].op, Op::stop);
    EXPECT_EQ(ops[9].op, Op::trap_door);
    EXPECT_EQ(ops[10].op, Op::tab_break);
    // The text comes through unchanged, with its space and parentheses.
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
    // The last of the 19 operations has the flag clear while ops[15] has it set, so a value fixed
    // either way fails one of the two checks.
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
    // Both angles of the circle are converted, 30 degrees to pi / 6 and 45 to pi / 4. They differ
    // so that exchanging the two fields would show.
    EXPECT_NEAR(ops[17].start_angle, pi / 6, 1e-15);
    EXPECT_NEAR(ops[17].angle, pi / 4, 1e-15);
}

// Follows an angle through both conversions: the reader makes radians of 90, about 1.5708, and the
// product with the hooks' factor has to be 90 again. The list includes -90 and 359, so an angle
// brought into another range would fail too.
TEST(JobFile, AngleOfTheFileReachesTheHookAsTheSameDegrees) {
    // The hooks multiply radians by 57.29577951308232; whole degrees must come
    // back whole to within a few units of the last place (the rounding of one
    // division and one product), not merely to the index word's three places.
    for (int deg : {0, 1, 30, 45, 90, 135, 180, 270, -90, 359}) {
        Job job;
        std::string why;
        json j = json::parse(base_job);
        // Sets the key whether or not the base job has it: assigning through operator[] adds a
        // missing key to a JSON object.
        j["operations"][1]["angle"] = deg;
        ASSERT_EQ(parse(j.dump(), &job, &why), ReadStatus::ok) << why;
        // EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place, which is
        // the margin described above.
        EXPECT_DOUBLE_EQ(job.operations[1].angle * 57.29577951308232, deg) << deg;
    }
}

// The text holds just the sheet and an empty list of operations. An empty list is a valid job,
// while a key missing inside the sheet is a fault, as the text cases further down show for
// thickness.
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

// Each case patches the base job (RFC 6902) and names every fault reported
// (tests/data/bad_jobs.json, in groups).
struct BadJob {
    // Printed with each failed check, since the cases run in one loop and the line of the check
    // does not tell them apart.
    std::string name;
    // A JSON array of patch operations, applied to a fresh copy of the base job.
    json patch;
    // The whole expected report: the faults in the order the reader names them, with a line break
    // between two of them and none at the end.
    std::string faults;
};

// Runs before main, to fill the constant below. A missing key makes at() throw, and an exception
// at that stage ends the program before a test has run, so a mistake in the data file shows as a
// crash at start and not as a failed test.
std::vector<BadJob> read_bad_jobs() {
    std::vector<BadJob> cases;
    const json table = json::parse(read_text(data_dir / "bad_jobs.json"));
    for (const json &group : table.at("groups")) {
        for (const json &c : group.at("cases")) {
            std::string faults;
            // The data file lists the faults as separate strings. Two faults A and B become A, a
            // line break and B; the first gets no break before it, so the result can be compared
            // exactly with the reader's report.
            for (const json &line : c.at("faults"))
                faults += (faults.empty() ? "" : "\n") + line.get<std::string>();
            cases.push_back(BadJob{c.at("name").get<std::string>(), c.at("patch"), faults});
        }
    }
    return cases;
}

const std::vector<BadJob> bad_jobs = read_bad_jobs();

// Each case has to yield its full list of faults and nothing more, so a patch that causes a second
// fault needs both in the data file.
TEST(JobFile, BadJobsNameEveryFault) {
    // With an empty table the loop would check nothing and the test would pass.
    ASSERT_FALSE(bad_jobs.empty());
    for (const BadJob &b : bad_jobs) {
        // patch() returns a changed copy and the base is parsed anew, so no case sees the changes
        // of another. A patch that does not fit the base job, such as one removing a path that is
        // not there, throws.
        json j = json::parse(base_job).patch(b.patch);
        Job job;
        job.program.number = -7;  // a marker: a bad file leaves the job alone
        std::string why;
        // The positions in the faults count in this dumped text, not in base.json: the library
        // writes the keys in sorted order, here with an indent of two. Another indent would move
        // the expected lines and columns.
        EXPECT_EQ(parse(j.dump(2), &job, &why), ReadStatus::invalid) << b.name;
        EXPECT_EQ(why, b.faults) << b.name;
        EXPECT_EQ(job.program.number, -7) << b.name;
    }
}

// Faults that only a text can show: syntax, numbers beyond a double, a key
// given twice (which a parsed document would hide).
TEST(JobFile, TextFaultsNameLineAndColumn) {
    const struct {
        // A std::string and not a C string, because one text holds a NUL byte. That case passes
        // its length, 15: two braces, the NUL and the twelve characters after it. Without the
        // length the text would end at the NUL, and the rest would never reach the reader.
        std::string text;
        // Columns count characters, not bytes: after two two-byte letters the stray x is at column
        // 16, though it is the 18th byte. An unknown key is reported where its value starts
        // (thicknes: 41, not 29), a repeated key at its second appearance (45), and a missing key
        // at the opening brace of its object (11).
        const char *faults;
    } cases[] = {
        {"", "job.json:1:1: syntax error: found the end of the text, expected a value"},
        {"{\n  \"sheet\": {\"size\": [1, 2],}\n}",
         "job.json:2:28: syntax error: found '}', expected a key in double quotes"},
        {"{\"nest\": \"\xc3\xa9\xc3\xa9\", x}",
         "job.json:1:16: syntax error: found 'x', expected a key in double quotes"},
        {"{\"sheet\": {\"size\": [1,\n      1e999], \"thickness\": 1}, \"operations\": []}",
         "job.json:2:7: sheet.size[1]: not a finite number"},
        {"{\"operations\": [{\"op\": \"hit\", \"x\": -1e400}]}",
         "job.json:1:36: operations[0].x: not a finite number"},
        {R"({"sheet": {"size": [10,20], "thickness": 1, "thickness": 2}, "operations": []})",
         "job.json:1:45: sheet.thickness: key given twice"},
        {"[]", "job.json:1:1: not an object (found array)"},
        // Only space may follow the value: a NUL byte and what comes after it
        // are no part of the job.
        {std::string("{}\0{\"sheet\": 1}", 15), "job.json:1:3: syntax error: found a NUL byte, "
                                                   "expected the end of the text"},
        {"{} x", "job.json:1:4: syntax error: found 'x', expected the end of the text"},
        {"{}\n\n  []", "job.json:3:3: syntax error: found '[', expected the end of the text"},
        {"{\"a\": \"b", "job.json:1:9: syntax error: found the end of the text, expected '\"'"},
        {"{\"a\": tru", "job.json:1:10: syntax error: found the end of the text, expected a value"},
        {"{\"a\": 1.}", "job.json:1:9: syntax error: found '}', expected a digit"},
        {"{\"a\": \"\xff\"}", "job.json:1:8: syntax error: found a byte that is no UTF-8 "
                                  "character, expected a UTF-8 character"},
        {"{\"a\": \"x\ty\"}", "job.json:1:9: syntax error: found a control character, "
                                "expected an escape or a character"},
        // A byte-order mark is no character of the text: columns count after it.
        {"\xef\xbb\xbf[]", "job.json:1:1: not an object (found array)"},
        {"\xef\xbb\xbf{\"sheet\": {\"size\": [10,20], \"thickness\": 1}, \"operations\": [], \"x\": 1}",
         "job.json:1:69: x: unknown key"},
        // Near misses of a key, of an operation's name, of the units.
        {R"({"sheet": {"size": [10,20], "thicknes": 1}, "operations": []})",
         "job.json:1:41: sheet.thicknes: unknown key; did you mean \"thickness\"?\n"
         "job.json:1:11: sheet.thickness: missing"},
        {R"({"sheet": {"size": [10,20], "thickness": 1}, "operations": [{"op": "bolt_hole_circle", "center": [1, 1], "radius": 5, "count": 3, "tool": 1}]})",
         "job.json:1:98: operations[0].center: unknown key; did you mean \"centre\"?\n"
         "job.json:1:61: operations[0].centre: missing\n"
         "job.json:1:139: operations[0].tool: no tool 1 in the library"},
        {R"({"sheet": {"size": [10,20], "thickness": 1}, "operations": [{"op": "hti", "x": 1, "y": 1}]})",
         "job.json:1:68: operations[0].op: unknown operation \"hti\"; did you mean \"hit\"?"},
        // A control character of the file's text stays escaped in its fault.
        {R"({"sheet": {"size": [10,20], "thickness": 1}, "operations": [{"op": "hi\rt"}]})",
         "job.json:1:68: operations[0].op: unknown operation \"hi\\rt\"; did you mean \"hit\"?"},
        {R"({"program": {"units": "inches"}, "sheet": {"size": [10,20], "thickness": 1}, "operations": []})",
         "job.json:1:23: program.units: must be \"mm\" or \"inch\"; did you mean \"inch\"?"},
        // Too far from every key: no guess.
        {R"({"sheet": {"size": [10,20], "thickness": 1, "ab": 1}, "operations": []})",
         "job.json:1:51: sheet.ab: unknown key"},
    };
    for (const auto &c : cases) {
        Job job;
        std::string why;
        EXPECT_EQ(parse(c.text, &job, &why), ReadStatus::invalid) << c.text;
        // An exact comparison: order, wording, position and suggestion all count.
        EXPECT_EQ(why, c.faults) << c.text;
    }
}

// The operation lists are read as the pass meets them: a list given twice,
// a syntax fault after a faulty operation, a fault named later at an early
// operation or in a subprogram, each as if the whole text had been kept.
TEST(JobFile, OperationListsReadAsThePassMeetsThem) {
    // The shared start is 143 characters long, all on one line, so any change to it moves every
    // column expected below. For example, the stray x of the second case is the 48th character
    // after it: 143 + 48 = 191.
    const std::string head =
        R"({"sheet": {"size": [1000, 2000], "thickness": 1}, "tools": [{"number": 1, "shape": 0, )"
        R"("sizes": [5]}], "stations": [{"station": 1, "tool": 1}], )";
    // When the list is repeated, only the second one's faults are named, next to the repeated key;
    // a syntax error is reported alone, without the faulty operation before it. Faults are not
    // sorted by position: the call to a missing subprogram, at column 338, comes after the tool
    // fault at 409.
    const struct {
        std::string text;
        const char *faults;
    } cases[] = {
        {head + R"("operations": [{"op": "hti"}], "operations": [{"op": "hit", "x": 1, "y": "a", "tool": 1}]})",
         "job.json:1:175: operations: key given twice\n"
         "job.json:1:217: operations[0].y: not a number (found string)"},
        {head + R"("operations": [{"op": "hti"}, {"op": "stop"}], x})",
         "job.json:1:191: syntax error: found 'x', expected a key in double quotes"},
        {head + R"("subprograms": [{"number": 101, "operations": [{"op": "stop"}, {"op": "hit", "x": 0, )"
                R"("y": 0, "tool": 2}]}], "operations": [{"op": "hit", "x": 0, "y": 0, "tool": 1}, )"
                R"({"op": "sub_call", "number": 102, "tool": 1, "x": 0, "y": 0}, {"op": "hit", "x": 0, "y": 0, "tool": 3}]})",
         "job.json:1:245: subprograms[0].operations[1].tool: no tool 2 in the library\n"
         "job.json:1:409: operations[2].tool: no tool 3 in the library\n"
         "job.json:1:338: operations[1].number: no subprogram 102"},
        {head + R"("operations": [{"op": "hit", "x": 0, "x": 1, "y": 0, "tool": 1}, {"op": "hit", "y": 0, "tool": 1}]})",
         "job.json:1:181: operations[0].x: key given twice\n"
         "job.json:1:209: operations[1].x: missing"},
        {head + R"("operations": [{"op": "stop"}, 7, [], {"op": "nc", "text": "a\tb"}]})", "job.json:1:175: operations[1]: not an object (found number)\n"
         "job.json:1:178: operations[2]: not an object (found array)\n"
         "job.json:1:203: operations[3].text: holds a control character (line break, tab, ...)"},
    };
    for (const auto &c : cases) {
        Job job;
        std::string why;
        EXPECT_EQ(parse(c.text, &job, &why), ReadStatus::invalid) << c.text;
        EXPECT_EQ(why, c.faults) << c.text;
    }
}

// Offsets count bytes from 0, while lines and columns count from 1.
TEST(JobFile, LineAndColumnOfAByteOffset) {
    const std::string text = "ab\ncd\n\xc3\xa9x";
    const struct {
        std::size_t offset;
        int line, column;
    } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {6, 3, 1}, {8, 3, 2}, {9, 3, 3}, {99, 3, 3}};
    for (const auto &c : cases) {
        // Starting from 0, which is no valid line or column, shows a result that was never
        // written.
        int line = 0, column = 0;
        korvante::line_and_column(text, c.offset, &line, &column);
        EXPECT_EQ(line, c.line) << c.offset;
        EXPECT_EQ(column, c.column) << c.offset;
    }
}

TEST(JobFile, MissingFileIsAnInputError) {
    Job job;
    std::string why;
    // A file that cannot be opened has a status of its own, apart from the invalid status of a
    // file with faults.
    EXPECT_EQ(korvante::read_job_file("/nonexistent/job.json", &job, &why), ReadStatus::io_error);
    // The part in parentheses is the system's own error text, so it depends on the platform. There
    // is no line or column, as no text was read.
    EXPECT_EQ(why, "/nonexistent/job.json: cannot open the file (No such file or directory)");
}

TEST(JobFile, ExamplesAreValidJobs) {
    const std::filesystem::path dir = std::filesystem::path(TURRETPOST_SOURCE_DIR) / "examples";
    int seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        // Other files may lie beside the examples; they are not counted either.
        if (entry.path().extension() != ".json") continue;
        ++seen;
        Job job;
        std::string why;
        // Goes through the file reader and not the text parser, so opening and reading the file
        // are covered too.
        EXPECT_EQ(korvante::read_job_file(entry.path().string(), &job, &why), ReadStatus::ok)
            << why;
        EXPECT_FALSE(job.operations.empty()) << entry.path();
    }
    // Guards against a loop that found little or nothing, for example after the examples were
    // moved; without it the test would pass on an empty folder.
    EXPECT_GE(seen, 3);
}

// ---- Message files ------------------------------------------------------------

const std::map<int, std::string> builtin = {
    {837, "Station %d is not valid"}, {845, "Tool-change log full"}, {863, "Sheet"}};

// The result is the complete table and not just the entries of the file. The new station text also
// changes %d to %3d: a width is allowed, as the conversion still takes one int.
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
        {R"(["a"])", "de.json:1:1: not an object of message texts (found array)"},
        {R"({"863": 5})", "de.json:1:9: 863: not a text (found number)"},
        {R"({"86x": "a"})", "de.json:1:9: 86x: not a message number"},
        {R"({"999": "a"})", "de.json:1:9: 999: no such message"},
        {R"({"863": "a\nb"})", "de.json:1:9: 863: holds a control character (line break, tab, ...)"},
        // The station message is a format for one int: anything else would
        // read what the host never passed.
        {R"({"837": "Station %s"})", "de.json:1:9: 837: may hold one %d and no other conversion"},
        {R"({"837": "%d and %d"})", "de.json:1:9: 837: may hold one %d and no other conversion"},
        {R"({"837": "%ld"})", "de.json:1:9: 837: may hold one %d and no other conversion"},
        {R"({"837": "100%"})", "de.json:1:9: 837: may hold one %d and no other conversion"},
        {"{\"863\": \"a\",\n \"863\": \"b\"}", "de.json:2:2: 863: key given twice"},
        {"{\"863\": ", "de.json:1:9: syntax error: found the end of the text, expected a value"},
    };
    for (const auto &c : cases) {
        std::map<int, std::string> texts;
        std::string why;
        EXPECT_EQ(korvante::parse_messages_text(c.text, "de.json", builtin, &texts, &why),
                  ReadStatus::invalid)
            << c.text;
        // The whole report is compared, so a case with an extra fault fails too.
        EXPECT_EQ(why, c.faults) << c.text;
    }
    // Formats that are fine: no conversion, %% and one %d with flags.
    for (const char *ok : {R"({"837": "no number"})", R"({"837": "100%% of %+05d"})",
                           R"({"837": "%i"})"}) {
        std::map<int, std::string> texts;
        std::string why;
        // In printf formats %% prints a percent sign and takes no argument, so the second text
        // still has one conversion, and %i prints an int just as %d does. A text without a
        // conversion is fine because printf ignores arguments left over.
        EXPECT_EQ(korvante::parse_messages_text(ok, "de.json", builtin, &texts, &why),
                  ReadStatus::ok)
            << ok << ": " << why;
    }
}

}  // namespace
