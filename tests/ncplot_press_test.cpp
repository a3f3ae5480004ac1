// ncplot with the press's JSON machine file: the same press as korvante's
// (one press time for one program), the clamps and the sheet it checks, and
// the faults of the file and the options.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "ncplot/press_file.h"
#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

// A press slower than the defaults in every figure, with clamps.
const char *const slow_press = R"({
  "program": {"units": "mm"},
  "machine": {
    "table": [3000, 1500],
    "load_position": [1200, 600],
    "clamps": {"at": [400, 1400], "dead_zone": [120, 70]},
    "dynamics": {"x_speed": 50, "y_speed": 40, "x_acceleration": 4, "y_acceleration": 3,
                 "punch_rate": 250, "nibble_rate": 500, "tool_change": 4.5, "index_speed": 30,
                 "clamp_cycle": 7}
  },
  "turret": [
    {"station": 1, "max_tool": 31.7, "auto_index": false, "angle": 0},
    {"station": 2, "max_tool": 89, "auto_index": true}
  ]
})";

TEST(NcplotPressFile, TheKeysThePressReadingNeeds) {
    ncplot::Press p;
    std::string why;
    ASSERT_TRUE(ncplot::read_press(slow_press, p, &why)) << why;
    // The offset is the loading X less the table's length, 1200 - 3000 = -1800. It is also the
    // table's left edge at loading, so the table spans X -1800 to 1200.
    EXPECT_EQ(p.load_offset, -1800);
    EXPECT_EQ(p.table.x0, -1800);
    EXPECT_EQ(p.table.x1, 1200);
    EXPECT_EQ(p.table.y1, 1500);
    ASSERT_EQ(p.clamps.at.size(), 2u);
    // Clamp positions in the file count from the table's left edge, while the press keeps machine
    // X, so the offset is added: -1800 + 400 = -1400 and -1800 + 1400 = -400.
    EXPECT_EQ(p.clamps.at[0], -1400);  // x 400 on the sheet at loading
    EXPECT_EQ(p.clamps.at[1], -400);
    EXPECT_EQ(p.clamps.width, 120);
    EXPECT_EQ(p.clamps.depth, 70);
    EXPECT_EQ(p.dynamics.x_speed, 50);
    EXPECT_EQ(p.dynamics.clamp_cycle, 7);
    ASSERT_EQ(p.turret.size(), 2u);
    EXPECT_EQ(p.turret[0].max_tool, 31.7);
    EXPECT_FALSE(p.turret[0].auto_index);
    EXPECT_TRUE(p.turret[1].auto_index);
    EXPECT_TRUE(p.units_given);

    // Nothing given: the defaults korvante takes, no clamps, no turret.
    ncplot::Press d;
    // A fresh Press is read here, so no figure of the slow press can stand in for a default. An
    // empty object is a valid file and gives a table of 2500 x 1250 from X -1500 to 1000.
    ASSERT_TRUE(ncplot::read_press("{}", d, &why)) << why;
    EXPECT_EQ(d.table.x0, -1500);
    EXPECT_EQ(d.table.x1, 1000);
    EXPECT_EQ(d.table.y1, 1250);
    EXPECT_FALSE(d.clamps.known());
    EXPECT_TRUE(d.turret.empty());
    EXPECT_FALSE(d.units_given);
}

// Text that is no JSON is placed by line and column, and a wrong value in sound JSON by its key
// path, with array indexes from 0. The messages are compared whole, so any change of wording must
// be made here too.
TEST(NcplotPressFile, FaultsNameTheirPlace) {
    struct Bad {
        const char *text;
        const char *why;
    };
    // In the first case column 30 is the 1 of 1250, where the parser finds a number instead of a
    // comma or bracket. The unknown figure's message lists the known ones in order, so a new
    // figure in dynamics changes that text.
    const std::vector<Bad> cases = {
        {"{\n  \"machine\": {\"table\": [2500 1250]}\n}",
         "line 2, column 30: Missing a comma or ']' after an array element."},
        {"x = 1", "line 1, column 1: Invalid value."},
        {"[1]", "the file: a JSON object expected"},
        {R"({"machine": {"table": [2500]}})", "machine.table: a pair [x, y] expected"},
        {R"({"machine": {"clamps": {"at": [100, "x"], "dead_zone": [100, 60]}}})",
         "machine.clamps.at[1]: a number expected"},
        {R"({"machine": {"clamps": {"at": [100]}}})", "machine.clamps: \"dead_zone\" is missing"},
        {R"({"machine": {"clamps": {"at": [100], "dead_zone": [0, 60]}}})",
         "machine.clamps.dead_zone[0]: a width above 0 expected"},
        {R"({"machine": {"dynamics": {"x_speed": 0}}})",
         "machine.dynamics.x_speed: x_speed must be a number above 0, not 0"},
        {R"({"machine": {"dynamics": {"x_sped": 10}}})",
         "machine.dynamics.x_sped: unknown figure 'x_sped' (known: x_speed, y_speed, "
         "x_acceleration, y_acceleration, punch_rate, nibble_rate, tool_change, index_speed, "
         "clamp_cycle)"},
        {R"({"turret": [{"station": 1}, {"station": 1}]})", "turret[1].station: station 1 stands twice"},
        {R"({"turret": [{"station": 0}]})", "turret[0].station: a station number of 1 or more expected"},
        {R"({"program": {"units": "cm"}})", "program.units: \"mm\" or \"inch\" expected"},
    };
    // The press and the message are new for each case, so a read that fails without setting its
    // message cannot pass on the text of the case before.
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.text);
        ncplot::Press p;
        std::string why;
        EXPECT_FALSE(ncplot::read_press(c.text, p, &why));
        EXPECT_EQ(why, c.why);
    }
}

// The sheet's left edge is the offset handed in, here -1500, and its length is added to that. Of
// the three numbers in the comment the first has no part in the extent.
TEST(NcplotPressFile, TheSheetOfTheProgramsSecondLine) {
    struct Sheet {
        const char *text;
        ncplot::Units units;
        ncplot::Extent sheet;
    };
    // In millimetres the right edge is -1500 + 2000 = 500. In inches the sizes are converted
    // first: 40 x 25.4 = 1016 gives -1500 + 1016 = -484, and 20 x 25.4 = 508 is the top edge. A
    // comment with a number too few gives no sheet at all.
    const std::vector<Sheet> cases = {
        {"(NEST)\r\n(SHEET - 2 x 2000 x 1000)\r\nG51\r\n", ncplot::Units::mm, {-1500, 0, 500, 1000, true}},
        {"(NEST)\r\n(BLECH - 0.08 x 40 x 20)\r\n", ncplot::Units::inch, {-1500, 0, -484, 508, true}},
        {"(NEST)\r\nG51\r\n", ncplot::Units::mm, {}},
        {"(NEST)\r\n(SHEET - 2 x 2000)\r\n", ncplot::Units::mm, {}},
        {"(SHEET - 2 x 2000 x 1000)\r\n", ncplot::Units::mm, {}},  // the first line names the nest
    };
    for (const Sheet &c : cases) {
        SCOPED_TRACE(c.text);
        const ncplot::Extent s = ncplot::sheet_of_program(c.text, c.units, -1500);
        // The edges are compared for an unknown sheet as well, so the function must hand back an
        // untouched default Extent when it finds none.
        EXPECT_EQ(s.known, c.sheet.known);
        EXPECT_DOUBLE_EQ(s.x0, c.sheet.x0);
        EXPECT_DOUBLE_EQ(s.x1, c.sheet.x1);
        EXPECT_DOUBLE_EQ(s.y1, c.sheet.y1);
    }
}

#if defined(NCPLOT_EXE) && defined(KORVANTE_EXE)

// Runs the two built commands in a temporary folder of the test's own. The tests write their
// inputs there with file() and then start a command with run(), which works from the same folder,
// so plain file names are enough in arguments and in the files themselves.
class NcplotPress : public TempFolderTest {
protected:
    NcplotPress() : TempFolderTest("ncplot-press-") {}

    // Binary mode keeps the \r\n of the programs as written on every platform. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before a command
    // reads it.
    std::string file(const std::string &name, const std::string &text) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    Result run(const char *exe, const std::vector<std::string> &args) {
        std::string cmd = "cd " + quoted(dir_.string()) + " && " + quoted(exe);
        for (const std::string &a : args) cmd += " " + quoted(a);
        return run_command(cmd, dir_);
    }
};

// Takes the time in either form, such as 2:05.2 or a count of seconds followed by s. Without a
// match it returns "none", so two outputs that both lack the line compare equal; a caller
// comparing two outputs should also check one against a fixed time.
std::string press_time(const std::string &out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("estimated press time ([0-9]+:[0-9]+\\.[0-9]|[0-9.]+ s)"))) return "none";
    return m[1];
}

TEST_F(NcplotPress, TheMachineFileGivesThePressTimeKorvanteGives) {
    // The example press (with its clamps and turret), slower than the
    // defaults in every figure: one file for both commands.
    std::string press = read_file(fs::path(TURRETPOST_SOURCE_DIR) / "examples" / "machines" /
                                  "press_2500x1250.json");
    // regex_replace leaves the text as it is when nothing matches. If the example's capacity line
    // is rewritten, the slow dynamics are not inserted and the fixed time below no longer holds.
    press = std::regex_replace(press, std::regex(R"("tool_change_log_capacity": 256,)"),
                               R"("tool_change_log_capacity": 256,
    "dynamics": {"x_speed": 50, "y_speed": 40, "x_acceleration": 4, "y_acceleration": 3,
                 "punch_rate": 250, "nibble_rate": 500, "tool_change": 4.5, "index_speed": 30,
                 "clamp_cycle": 7},)");
    // The pattern takes the entry's trailing comma too, which keeps the remaining object valid
    // JSON.
    press = std::regex_replace(press, std::regex(R"(\s*"\$schema": "[^"]*",)"), "");
    file("press.json", press);
    std::string job = read_file(fs::path(TURRETPOST_SOURCE_DIR) / "examples" / "brackets.json");
    // The job is pointed at the altered copy, so korvante reads the very file that ncplot gets by
    // --machine.
    job = std::regex_replace(job, std::regex(R"("machine_file": "[^"]*")"), R"("machine_file": "press.json")");
    job = std::regex_replace(job, std::regex(R"(\s*"\$schema": "[^"]*",)"), "");
    file("job.json", job);
    // korvante must run first, as it writes the job.nc that ncplot then reads.
    Result k = run(KORVANTE_EXE, {"job.json", "-o", "job.nc"});
    ASSERT_EQ(k.code, 0) << k.err << k.out;
    Result n = run(NCPLOT_EXE, {"job.nc", "--machine", "press.json"});
    EXPECT_EQ(n.code, 0) << n.out;
    // korvante's summary line is on standard error.
    EXPECT_EQ(press_time(n.out), press_time(k.err)) << n.out << "\n" << k.err;
    // The fixed time guards the comparison above, which would also hold if neither command printed
    // a time.
    EXPECT_EQ(press_time(k.err), "2:05.2");
    // The slow press is no default one: without the file the time differs.
    EXPECT_EQ(press_time(run(NCPLOT_EXE, {"job.nc"}).out), "1:21.0");
}

TEST_F(NcplotPress, ClampsAndSheetFromTheFileOrTheOptions) {
    file("press.json", slow_press);
    // A 1000 x 800 sheet at X -1800; clamp 1's dead zone X -1460 to -1340, Y up to 70.
    const std::string nc = file("p.nc",
                                "(NEST)\r\n(SHEET - 2 x 1000 x 800)\r\n(ROUND 10)\r\nT1\r\nM6\r\n"
                                "G0X-1400Y50M25\r\nG0X-700Y400\r\nG0X-1000Y400\r\nM20\r\nM2\r\n");
    Result r = run(NCPLOT_EXE, {nc, "--machine", "press.json"});
    // Warnings alone make the exit code 1. The sheet ends at X -1800 + 1000 = -800, so the stroke
    // at X-700 is past it, while X-1000 Y400 is on the sheet and above the clamps' depth and draws
    // no warning.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("warnings: 2\n"
                         "line 6: a stroke in the dead zone of clamp 1 at X-1400 Y50\n"
                         "line 7: a stroke wholly off the sheet at X-700 Y400\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("not checked"), std::string::npos) << r.out;

    // The options over the file: the clamps elsewhere, the sheet larger.
    r = run(NCPLOT_EXE, {nc, "--machine", "press.json", "--clamps=-1100", "--sheet=-1800,0,0,800"});
    // The dead zone's size still comes from the file, so the one clamp now covers X -1160 to -1040
    // and the stroke at X-1400 is free of it. The sheet reaches to X 0 and takes in X-700.
    EXPECT_EQ(r.code, 0) << r.out;

    // Without the press: neither check, and the summary says so.
    r = run(NCPLOT_EXE, {nc});
    // A check left out is no warning: the code stays 0, and only the summary tells this run from
    // one that found nothing.
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("not checked: strokes off the sheet (no --sheet, nor a sheet comment placed "
                         "by --machine or --table)\n"
                         "not checked: the clamps' dead zones (no --clamps, nor clamps in --machine)\n"),
              std::string::npos)
        << r.out;
    r = run(NCPLOT_EXE, {nc, "--table=-1800,0,1200,1500", "--clamps=-1400", "--dead-zone", "120,70",
                         "--json"});
    // The table's left edge places the sheet comment at X -1800, and the options give a clamp with
    // its dead zone, so both checks run without a machine file and the code is 1 again.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\"not_checked\": []"), std::string::npos) << r.out;
}

// A file that cannot be opened ends with code 3, wrong content or a wrong option with 2. Standard
// error is compared whole, so nothing else may be printed there.
TEST_F(NcplotPress, FaultsOfTheFileAndTheOptions) {
    const std::string nc = file("p.nc", "T1\r\nM6\r\nM2\r\n");
    struct Bad {
        std::vector<std::string> args;
        int code;
        const char *err;
    };
    file("bad.json", "{\"machine\": {\"table\": [1, 2, 3]}}");
    const std::vector<Bad> cases = {
        {{"--machine", "missing.json"}, 3, "ncplot: missing.json: cannot open the file: No such file or directory\n"},
        {{"--machine", "bad.json"}, 2, "ncplot: bad.json: machine.table: a pair [x, y] expected\n"},
        {{"--clamps=-1000"}, 2, "ncplot: --clamps wants their dead zone: --dead-zone W,D or --machine\n"},
        {{"--clamps=-1000,x", "--dead-zone=100,60"}, 2,
         "ncplot: --clamps wants the machine X of each clamp, X1,X2,... (mm), not '-1000,x'\n"},
        {{"--clamps=-1000", "--dead-zone=0,60"}, 2,
         "ncplot: --dead-zone wants a clamp's dead zone W,D (mm): its width above 0 and its depth, "
         "not '0,60'\n"},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.err);
        // The program itself is present and comes first in each call, so the fault reported is
        // that of the option after it.
        std::vector<std::string> args = {nc};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = run(NCPLOT_EXE, args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
    }
}

#endif

}  // namespace
