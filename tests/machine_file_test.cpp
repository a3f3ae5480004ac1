// Machine files: what a job takes from the machine file of its press, what it
// overrides, and which file a fault names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvante/job_file.h"
#include "korvante/machine_file.h"
#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;
using korvante::Job;
using korvante::MachineFile;
using korvante::ReadStatus;
using nlohmann::json;

// A press with two tools in two stations, and a job for it that punches with
// the first (tests/data, which the schema test validates too). The cases patch
// both (RFC 7396: an object merges key by key, null removes).
const fs::path data_dir = fs::path(TURRETPOST_SOURCE_DIR) / "tests" / "data";

// Both texts are read before main, in the order of their declarations, so data_dir must stay above
// them.
const std::string base_machine = read_file(data_dir / "machines" / "press.json");
const std::string base_job = read_file(data_dir / "jobs" / "on_press.json");

// Merging replaces an array whole, so a patch of "tools" must list all the tools it wants. The
// result is written anew: nlohmann::json sorts the keys of an object, and dump(2) puts each array
// element on its own line. The places expected in faults are therefore those of this layout, not
// of the file in tests/data: "table" in "machine" has its value at column 4 + 7 + 2 + 1 = 14, and
// its first number at column 7 of the next line.
std::string patched(const std::string &base, const char *patch) {
    json j = json::parse(base);
    j.merge_patch(json::parse(patch));
    return j.dump(2);
}

// The values of a job that the cases look at, as JSON.
json view(const Job &job) {
    // Made as arrays from the start, so that an empty list compares as [] and not as null. A
    // station becomes the pair [station, tool].
    json tools = json::array(), stations = json::array();
    for (const korvante::Tool &t : job.tools) tools.push_back(t.number);
    for (const korvante::Station &s : job.stations) stations.push_back({s.station, s.tool});
    // The dots are part of plain keys, not of a path into nested objects. Lengths are doubles here
    // and integers in the expected texts; nlohmann::json compares numbers by value, so 3000.0
    // equals 3000.
    return {
        {"machine.table", {job.machine.table_x, job.machine.table_y}},
        {"machine.load_position", {job.machine.load_x, job.machine.load_y}},
        {"machine.max_feedrate", job.machine.max_feedrate},
        {"program.units", job.program.units == 1 ? "inch" : "mm"},
        {"program.number", job.program.number},
        {"program.nest", job.program.nest},
        {"tools", tools},
        {"stations", stations},
    };
}

// Reads the two texts in the order that an override needs: the machine file first, then the job on
// top of it. The names press.json and job.json are those that the faults begin with.
ReadStatus read_both(const std::string &machine_text, const std::string &job_text, Job *job,
                     std::string *why) {
    MachineFile machine;
    ReadStatus s = korvante::parse_machine_text(machine_text, "press.json", &machine, why);
    // A bad machine file ends the read before the job's text is looked at. That is why faults in
    // both files bring only the machine file's, and why the job stays untouched.
    if (s != ReadStatus::ok) return s;
    return korvante::parse_job_on_machine(job_text, "job.json", machine, job, why);
}

// The override rules. `expect` lists values of the job read on top of the
// machine file; a key that it does not name keeps what the base gives.
TEST(MachineFile, JobOverridesTheMachineFileKeyByKey) {
    // Sections merge key by key, so a job that gives only "table" keeps the load position of the
    // press. "tools" and "stations" are each taken whole from the job if it gives them, and apart
    // from each other: a job with its own stations still uses the tools of the machine file.
    const struct {
        const char *what;
        const char *machine;  // patch of base_machine
        const char *job;      // patch of base_job
        const char *expect;
    } cases[] = {
        {"a key only in the machine file", "{}", "{}",
         R"({"machine.table": [3000, 1500], "machine.load_position": [1200, 600],
             "program.units": "inch", "program.number": 500})"},
        {"a key in neither takes the default", "{}", "{}",
         R"({"machine.max_feedrate": 100, "program.nest": "NEST"})"},
        {"a key only in the job", "{}", R"({"machine": {"max_feedrate": 80},
                                             "program": {"nest": "N-1"}})",
         R"({"machine.max_feedrate": 80, "program.nest": "N-1", "machine.table": [3000, 1500]})"},
        {"a key in both: the job's", "{}", R"({"machine": {"table": [2500, 1250]},
                                              "program": {"units": "mm"}})",
         R"({"machine.table": [2500, 1250], "machine.load_position": [1200, 600],
             "program.units": "mm", "program.number": 500})"},
        {"an empty section of the job overrides nothing", "{}",
         R"({"machine": {"comment": "as the press"}, "program": {}})",
         R"({"machine.table": [3000, 1500], "program.units": "inch"})"},
        {"tools and stations only in the machine file", "{}", "{}",
         R"({"tools": [1, 2], "stations": [[1, 1], [2, 2]]})"},
        {"tools in both: the job's whole", "{}",
         R"({"tools": [{"number": 1, "shape": 0, "sizes": [5]},
                       {"number": 2, "shape": 0, "sizes": [6]},
                       {"number": 7, "shape": 0, "sizes": [7]}]})",
         R"({"tools": [1, 2, 7], "stations": [[1, 1], [2, 2]]})"},
        {"stations in both: the job's whole", "{}",
         R"({"stations": [{"station": 9, "tool": 1}]})",
         R"({"tools": [1, 2], "stations": [[9, 1]]})"},
        {"tools and stations only in the job",
         R"({"tools": null, "stations": null})",
         R"({"tools": [{"number": 1, "shape": 0, "sizes": [5]}],
             "stations": [{"station": 4, "tool": 1}]})",
         R"({"tools": [1], "stations": [[4, 1]]})"},
        {"a machine file with only a machine section",
         R"({"program": null, "tools": null, "stations": null, "$schema": "press.schema.json",
             "comment": "a press"})",
         R"({"tools": [{"number": 1, "shape": 0, "sizes": [5]}],
             "stations": [{"station": 1, "tool": 1}]})",
         R"({"machine.table": [3000, 1500], "program.units": "mm", "program.number": 100})"},
    };
    for (const auto &c : cases) {
        // A new job for each case, so that a value left by one case cannot stand in for a default
        // in the next.
        Job job;
        std::string why;
        ASSERT_EQ(read_both(patched(base_machine, c.machine), patched(base_job, c.job), &job, &why),
                  ReadStatus::ok)
            << c.what << ": " << why;
        const json got = view(job);
        const json expect = json::parse(c.expect);
        // Only the keys that the case names are compared. at() throws on a key that view does not
        // give, so a misspelt key fails the test instead of passing unseen.
        for (auto it = expect.begin(); it != expect.end(); ++it)
            EXPECT_EQ(got.at(it.key()), it.value()) << c.what << ": " << it.key();
    }
}

// Each fault names the file in which its value stands: faults found while a
// file is read name that file, and a fault found once both are read names
// the file that holds the value at its path.
TEST(MachineFile, FaultsNameTheFileOfTheirValue) {
    // A fault found after the merge goes to the file that gave the value at fault, not to the one
    // that made it wrong. The tool of 0.02 mm is fine until the job asks for inches: 0.02 / 25.4
    // is about 0.0008 inch, under the unit of 0.001, and the fault names press.json. Likewise
    // station 2 of the press is at fault when the job's own library leaves tool 2 out.
    const struct {
        const char *what;
        const char *machine;
        const char *job;
        // The whole text that the read must give, so an additional fault fails the case as well.
        // Several faults are joined by a newline with none at the end.
        const char *faults;
    } cases[] = {
        {"a bad value in the machine file", R"({"machine": {"table": "big"}})", "{}",
         "press.json:9:14: machine.table: not a pair of numbers [x, y]"},
        {"a bad value in the job", "{}", R"({"machine": {"table": [0, 1250]}})",
         "job.json:5:14: machine.table: both sizes must be greater than 0"},
        {"a bad value in the machine file is a fault though the job gives the key",
         R"({"machine": {"tool_change_log_capacity": -1}})",
         R"({"machine": {"tool_change_log_capacity": 10}})",
         "press.json:13:33: machine.tool_change_log_capacity: must be from 0 to 4096"},
        {"a limit of the machine file's value", R"({"machine": {"table": [200000, 1250]}})", "{}",
         "press.json:10:7: machine.table[0]: longer than 100000 mm: no press has it"},
        {"the same value given by the job", "{}", R"({"machine": {"table": [200000, 1250]}})",
         "job.json:6:7: machine.table[0]: longer than 100000 mm: no press has it"},
        {"a machine file's program value", R"({"program": {"line_number_increment": 5000}})", "{}",
         "press.json:15:30: program.line_number_increment: must be from 1 to 1000"},
        // The machine file's tool is too small for the units that the job
        // chooses: found with the job, named with the machine file.
        {"a machine file's tool too small for the job's units",
         R"({"program": {"units": "mm"},
             "tools": [{"number": 1, "shape": 0, "sizes": [10]}, {"number": 2, "shape": 1,
                        "sizes": [0.02]}]})",
         R"({"program": {"units": "inch"}})",
         "press.json:40:9: tools[1].sizes[0]: shorter than one unit of the program (0.001 inch): it "
         "would be written as 0"},
        {"a job's tool that the machine file's turret lacks", "{}",
         R"({"operations": [{"op": "hit", "x": 10, "y": 10, "tool": 7}]})",
         "job.json:8:15: operations[0].tool: no tool 7 in the library"},
        {"a machine file's station whose tool the job's library lacks", "{}",
         R"({"tools": [{"number": 1, "shape": 0, "sizes": [5]}]})",
         "press.json:25:15: stations[1].tool: no tool 2 in the library"},
        {"the job's station whose tool the machine file's library lacks", "{}",
         R"({"stations": [{"station": 1, "tool": 1}, {"station": 3, "tool": 3}]})",
         "job.json:27:15: stations[1].tool: no tool 3 in the library"},
        {"a job's key in a machine file",
         R"({"sheet": {"size": [1, 1], "thickness": 1}, "machine_file": "other.json"})", "{}",
         "press.json:14:19: machine_file: unknown key\npress.json:19:12: sheet: unknown key"},
        {"a machine file's $schema that is no text", R"({"$schema": 5})", "{}",
         "press.json:2:14: $schema: not a text (found number)"},
        {"faults of both files: the machine file's are reported",
         R"({"machine": {"max_feedrate": -1}})", R"({"machine": {"initial_feedrate": -1}})",
         "press.json:9:21: machine.max_feedrate: must not be negative"},
    };
    // The same check serves faults found in either text and faults found once the two are joined;
    // read_both returns invalid for all of them.
    for (const auto &c : cases) {
        Job job;
        job.program.number = -7;  // a marker: a bad file leaves the job alone
        std::string why;
        EXPECT_EQ(read_both(patched(base_machine, c.machine), patched(base_job, c.job), &job, &why),
                  ReadStatus::invalid)
            << c.what;
        EXPECT_EQ(why, c.faults) << c.what;
        // Holds for a fault in the job's own text too: parse_job_on_machine leaves its target as
        // it was unless the read succeeds.
        EXPECT_EQ(job.program.number, -7) << c.what;
    }
}

// The test files that the schema test validates (tests/schema_test.py) are
// files that the reader accepts.
TEST(MachineFile, TestFilesAreRead) {
    const fs::path data = fs::path(TURRETPOST_SOURCE_DIR) / "tests" / "data";
    int machines = 0, jobs = 0;
    // Each entry of the folder must be a machine file that reads without a fault, so a
    // deliberately bad one, or a subfolder, cannot be kept here. The same holds for the jobs
    // below.
    for (const auto &e : fs::directory_iterator(data / "machines")) {
        MachineFile machine;
        std::string why;
        EXPECT_EQ(korvante::read_machine_file(e.path().string(), &machine, &why), ReadStatus::ok)
            << why;
        ++machines;
    }
    for (const auto &e : fs::directory_iterator(data / "jobs")) {
        Job job;
        std::string why;
        // No machine file is passed in, so a job that needs one must name it by its own key,
        // relative to its folder.
        EXPECT_EQ(korvante::read_job_file(e.path().string(), &job, &why), ReadStatus::ok) << why;
        ++jobs;
    }
    // Without these lower bounds a folder that had lost its files would pass with nothing read.
    EXPECT_GE(machines, 1);
    EXPECT_GE(jobs, 3);

    MachineFile every;
    std::string why;
    // Stops the test on a fault, since the values below are indexed without a further check.
    ASSERT_EQ(korvante::read_machine_file((data / "machines" / "every_key.json").string(), &every,
                                          &why),
              ReadStatus::ok)
        << why;
    EXPECT_EQ(every.values.program.number, 700);
    EXPECT_EQ(every.values.program.units, 1);
    EXPECT_EQ(every.values.machine.tool_change_log_capacity, 64);
    EXPECT_EQ(every.values.tools.size(), 2u);
    EXPECT_EQ(every.values.tools[0].shape, 0);  // "round"
    // The job holds radians, so the 15 degrees of the file are got back by a multiplication that
    // may differ in the last bits; hence the comparison of doubles with a small tolerance.
    EXPECT_DOUBLE_EQ(every.values.tools[0].angle * 180 / 3.14159265358979323846, 15);
    EXPECT_EQ(every.values.machine.clamps, (std::vector<double>{400, 1400}));
    EXPECT_EQ(every.values.machine.dead_zone_width, 120);
    EXPECT_EQ(every.values.machine.dead_zone_depth, 70);
    // The size is asserted before the two entries are indexed.
    ASSERT_EQ(every.values.turret.size(), 2u);
    EXPECT_EQ(every.values.turret[0].station, 1);
    EXPECT_EQ(every.values.turret[0].max_tool, 31.7);
    EXPECT_FALSE(every.values.turret[0].auto_index);
    EXPECT_DOUBLE_EQ(every.values.turret[0].angle * 180 / 3.14159265358979323846, 90);
    EXPECT_TRUE(every.values.turret[1].auto_index);
    // A comparison of sets: order and repeats do not count, but a path too many fails like one too
    // few. Keys of "program" and "machine" are listed one by one, "tools" and "stations" as
    // wholes. The turret's entries are among the values checked above but have no path in this
    // list.
    EXPECT_EQ(std::set<std::string>(every.given.begin(), every.given.end()),
              (std::set<std::string>{
                               "program.number", "program.line_number_increment", "program.nest",
                               "program.units", "program.draw_type", "machine.table",
                               "machine.load_position", "machine.max_feedrate",
                               "machine.initial_feedrate", "machine.tool_change_offset",
                               "machine.park_zone_adjust", "machine.tool_change_log_capacity",
                               "machine.dynamics", "machine.clamps", "tools", "stations"}));
}

// One machine and one text serve all three calls. As each comparison is with the whole text, a
// call must replace the faults of the call before it, not add to them.
TEST(MachineFile, TextFaultsNameTheMachineFile) {
    MachineFile machine;
    std::string why;
    EXPECT_EQ(korvante::parse_machine_text("{\"machine\": {\"table\": [1, 2],\n \"table\": [3, 4]}}",
                                           "press.json", &machine, &why),
              ReadStatus::invalid);
    EXPECT_EQ(why, "press.json:2:2: machine.table: key given twice");
    EXPECT_EQ(korvante::parse_machine_text("{\"machine\": }", "press.json", &machine, &why),
              ReadStatus::invalid);
    EXPECT_EQ(why, "press.json:1:13: syntax error: found '}', expected a value");
    // A file that cannot be opened is io_error, apart from invalid, which is for a text that was
    // read and found wrong. The fault has no line or column and ends in the system's own words.
    EXPECT_EQ(korvante::read_machine_file("/nonexistent/press.json", &machine, &why),
              ReadStatus::io_error);
    EXPECT_EQ(why, "/nonexistent/press.json: cannot open the file (No such file or directory)");
}

TEST(MachineFile, KeyPathIsRelativeToTheJobFile) {
    // The key's path is joined to the folder of the job file. A job file named without a folder
    // adds nothing, ".." is kept as written rather than resolved, and an absolute path is taken as
    // it is.
    EXPECT_EQ(korvante::machine_file_path("examples/brackets.json", "machines/press.json"),
              "examples/machines/press.json");
    EXPECT_EQ(korvante::machine_file_path("brackets.json", "press.json"), "press.json");
    EXPECT_EQ(korvante::machine_file_path("a/b/job.json", "../press.json"), "a/b/../press.json");
    EXPECT_EQ(korvante::machine_file_path("a/job.json", "/etc/press.json"), "/etc/press.json");
}

// The job files on disk: the key, the command line's machine file in its
// place, and the faults of each.
class MachineFileOnDisk : public TempFolderTest {
protected:
    MachineFileOnDisk() : TempFolderTest("korvante-machine-") {}
    // The base class's SetUp runs first, before anything is written under dir_. Jobs and machine
    // files get sibling folders, so that a job reaches its press through "../machines".
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(dir_ / "jobs");
        fs::create_directories(dir_ / "machines");
        write_file(dir_ / "machines" / "press.json", base_machine);
        // Differs from press.json only in its table, so a table_x of 4000 instead of 3000 tells
        // which of the two files was used.
        write_file(dir_ / "machines" / "other.json",
              patched(base_machine, R"({"machine": {"table": [4000, 2000]}})"));
    }
    // Each call overwrites the same jobs/job.json and returns its path. A path from an earlier
    // call then leads to the newer text, so a test must finish with one job before it writes the
    // next.
    std::string job_with(const char *patch) {
        const std::string path = (dir_ / "jobs" / "job.json").string();
        write_file(path, patched(base_job, patch));
        return path;
    }
};

TEST_F(MachineFileOnDisk, KeyAndCommandLine) {
    const std::string job_path = job_with(R"({"machine_file": "../machines/press.json"})");
    Job job;
    std::string why, used;
    // An empty path for the press leaves the choice to the job's key. The last argument receives
    // the path of the machine file that was used.
    ASSERT_EQ(korvante::read_job_file(job_path, std::string(), &job, &why, &used), ReadStatus::ok)
        << why;
    EXPECT_EQ(job.machine.table_x, 3000.0);
    EXPECT_EQ(job.program.units, 1);
    // The folder of the job and the key's text are joined as they stand, so the ".." is expected
    // in the path.
    EXPECT_EQ(used, (dir_ / "jobs" / ".." / "machines" / "press.json").string());

    // --machine stands in for the key.
    const std::string other = (dir_ / "machines" / "other.json").string();
    ASSERT_EQ(korvante::read_job_file(job_path, other, &job, &why, &used), ReadStatus::ok) << why;
    EXPECT_EQ(job.machine.table_x, 4000.0);
    EXPECT_EQ(used, other);

    // A job without the key, and one with an absolute path.
    const std::string alone = job_with(R"({"machine_file": null,
                                          "tools": [{"number": 1, "shape": 0, "sizes": [5]}],
                                          "stations": [{"station": 1, "tool": 1}]})");
    ASSERT_EQ(korvante::read_job_file(alone, std::string(), &job, &why, &used), ReadStatus::ok);
    // Neither file gives a table now, so this is the default. Tools and stations had to move into
    // the job, as the press no longer supplies them.
    EXPECT_EQ(job.machine.table_x, 2500.0);
    // The path that the call before left here must be cleared, not kept, when no machine file is
    // used.
    EXPECT_EQ(used, "");
    // The command line's file is also used for a job that has no key at all.
    ASSERT_EQ(korvante::read_job_file(alone, other, &job, &why, &used), ReadStatus::ok) << why;
    EXPECT_EQ(job.machine.table_x, 4000.0);
    // Passing the path through json quotes and escapes it, so that any character in the temporary
    // folder's name still gives a valid text.
    const std::string absolute = job_with(("{\"machine_file\": " + json(other).dump() + "}").c_str());
    ASSERT_EQ(korvante::read_job_file(absolute, &job, &why), ReadStatus::ok) << why;
    EXPECT_EQ(job.machine.table_x, 4000.0);
}

TEST_F(MachineFileOnDisk, FaultsOfTheKeyAndOfTheFile) {
    const std::string jobs = (dir_ / "jobs").string() + "/";
    // Spelled with "jobs/.." because the faults show the machine file's path as it was joined, not
    // in a shorter form.
    const std::string machines = (dir_ / "jobs" / ".." / "machines").string() + "/";
    // Written as one raw line, not through patched, so its place can be counted in this text: the
    // "x" opens at column 27.
    write_file(dir_ / "machines" / "bad.json", R"({"machine": {"table": [1, "x"]}})");
    const struct {
        const char *patch;
        ReadStatus status;
        // When the machine file cannot be read at all, the fault adds the job whose key led to it.
        // A fault inside the machine file's text names that file alone, with line and column.
        std::string faults;
    } cases[] = {
        {R"({"machine_file": "../machines/none.json"})", ReadStatus::io_error,
         machines + "none.json: cannot open the file (No such file or directory) (the machine_file of " + jobs + "job.json)"},
        {R"({"machine_file": "../machines/bad.json"})", ReadStatus::invalid,
         machines + "bad.json:1:27: machine.table[1]: not a number (found string)"},
        // A job cannot make korvante read a device, a FIFO or a folder.
        {R"({"machine_file": "/dev/zero"})", ReadStatus::io_error,
         "/dev/zero: not a regular file (the machine_file of " + jobs + "job.json)"},
        {R"({"machine_file": "../machines"})", ReadStatus::io_error,
         machines.substr(0, machines.size() - 1) + ": not a regular file (the machine_file of " +
             jobs + "job.json)"},
        {R"({"machine_file": 5})", ReadStatus::invalid,
         jobs + "job.json:4:19: machine_file: not a text (found number)"},
        {R"({"machine_file": ""})", ReadStatus::invalid, jobs + "job.json:4:19: machine_file: an empty path"},
        {R"({"machine_file": "../machines/press.json", "$schema": []})", ReadStatus::invalid,
         jobs + "job.json:2:14: $schema: not a text (found array)"},
    };
    for (const auto &c : cases) {
        Job job;
        std::string why;
        // The job is rewritten from its patch for each case before it is read, always at the same
        // path, which is why the expected faults can name it beforehand.
        EXPECT_EQ(korvante::read_job_file(job_with(c.patch), &job, &why), c.status) << c.patch;
        EXPECT_EQ(why, c.faults) << c.patch;
    }
}

}  // namespace

// A job whose operations come before everything else in its text, on a
// machine file whose station 1 indexes: each operation turns as its tool's
// station makes it, and a fault of its index stands among its other faults.
TEST_F(MachineFileOnDisk, OperationsBeforeTheirAutoIndexStation) {
    // The tool stands at 15 degrees in its station, a value unlike 0, so that an angle taken from
    // the tool can be told from one that is given.
    write_file(dir_ / "machines" / "indexing.json",
               R"({"tools": [{"number": 1, "shape": 0, "sizes": [5], "angle": 15}],
                   "stations": [{"station": 1, "tool": 1}],
                   "turret": [{"station": 1, "max_tool": 30, "auto_index": true}]})");
    // Puts the operations first in the text, so the reader meets them before the key that leads to
    // the station. The 16 characters of {"operations": [ put the first operation at column 17 and
    // its x value at 36.
    const auto job_of = [&](const std::string &operations) {
        const std::string path = (dir_ / "jobs" / "job.json").string();
        write_file(path, "{\"operations\": [" + operations +
                             "],\n\"machine_file\": \"../machines/indexing.json\", "
                             "\"sheet\": {\"size\": [1000, 1000], \"thickness\": 1}}");
        return path;
    };
    Job job;
    std::string why;
    ASSERT_EQ(korvante::read_job_file(job_of(R"({"op": "hit", "x": 10, "y": 10, "tool": 1},
        {"op": "hit", "x": 20, "y": 10, "tool": 1, "angle": 30},
        {"op": "hit", "x": 30, "y": 10, "tool": 1, "angle": 0})"),
                                      &job, &why),
              ReadStatus::ok)
        << why;
    // The operation without an angle takes the tool's 15; a given angle replaces it and is not
    // added to it. The index is 1 in all three although none gives the key: it comes from the
    // station.
    const struct {
        double degrees;
        int index;
    } turned[] = {{15, 1}, {30, 1}, {0, 1}};  // 0 given is struck at 0, not where the station stands
    ASSERT_EQ(job.operations.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(job.operations[i].angle * 180 / 3.14159265358979323846, turned[i].degrees, 1e-9) << i;
        EXPECT_EQ(job.operations[i].index, turned[i].index) << i;
    }

    // The faults expected follow the text. The one for index stands between x at column 36 and
    // hit_off at 87, though it depends on the turret of the machine file. In the second operation
    // an angle of 0 does not excuse index false. The third has only its y at fault.
    const std::string faulty = job_of(R"({"op": "hit", "x": "a", "y": 1, "tool": 1, "index": false, "hit_off": 1},
        {"op": "hit", "x": 1, "y": 1, "tool": 1, "index": false, "angle": 0},
        {"op": "hit", "x": 1, "y": "b", "tool": 1})");
    EXPECT_EQ(korvante::read_job_file(faulty, &job, &why), ReadStatus::invalid);
    EXPECT_EQ(why, faulty + ":1:36: operations[0].x: not a number (found string)\n" + faulty +
                       ":1:69: operations[0].index: false, but the tool's station indexes: the "
                       "angle would not be struck\n" +
                       faulty + ":1:87: operations[0].hit_off: not true or false (found number)\n" +
                       faulty + ":2:59: operations[1].index: false, but the tool's station indexes: the "
                                "angle would not be struck\n" +
                       faulty + ":3:36: operations[2].y: not a number (found string)");
}
