// korvante --check and --machine, run as a user runs them: a check posts into
// memory and reads the program back as --strict does, with the exit codes and
// messages of a post, and writes nothing anywhere.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

const fs::path source_dir = TURRETPOST_SOURCE_DIR;

// Every file below a folder, with its bytes: a check may change none.
std::map<std::string, std::string> tree(const fs::path &dir) {
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        files[fs::relative(e.path(), dir).string()] =
            e.is_regular_file() ? read_file(e.path()) : std::string("<folder>");
    return files;
}

// A copy of the examples (jobs and machine files) in a fresh folder, where
// korvante runs with standard input from /dev/null.
class CliCheck : public TempFolderTest {
protected:
    CliCheck() : TempFolderTest("korvante-check-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::copy(source_dir / "examples", work(), fs::copy_options::recursive);
    }

    fs::path work() const { return dir_ / "work"; }

    Result run(const std::vector<std::string> &args) {
        std::string cmd = "cd " + quoted(work().string()) + " && " + quoted(KORVANTE_EXE);
        for (const std::string &a : args) cmd += " " + quoted(a);
        return run_command(cmd, dir_);
    }
};

TEST_F(CliCheck, ExamplesAreCleanAndNothingIsWritten) {
    const auto before = tree(work());
    const std::pair<const char *, const char *> examples[] = {
        {"brackets", "32 strokes and 4 nibbled elements"},
        {"inch_panel", "6 strokes and 2 nibbled elements"},
        {"long_sheet", "7 strokes"},
    };
    for (const auto &[name, proven] : examples) {
        Result r = run({"--check", std::string(name) + ".json"});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // The summary of a post, ending where nothing went, and the proof.
        EXPECT_TRUE(std::regex_match(
            r.err, std::regex("korvante: [0-9]+ blocks, [0-9]+ tool changes, [0-9]+ hit "
                              "operations?, [0-9]+ strokes?, .* -> checked, nothing written "
                              "\\(--check\\)\nkorvante: estimated press time [^\n]*\n"
                              "korvante: proven: " + std::string(proven) +
                              " where the job put them\n")))
            << name << ": " << r.err;
    }
    EXPECT_EQ(tree(work()), before);
}

// A check ends as the post would, but leaves every file as it was, also an
// existing program beside the job.
TEST_F(CliCheck, ExitCodesAndMessagesOfAPost) {
    const std::string brackets = read_file(work() / "brackets.json");
    write_file(work() / "brackets.nc", "OLD PROGRAM\r\n");
    write_file(work() / "field.json",
               std::regex_replace(brackets, std::regex("\"thickness\": 2"), "\"thickness\": \"2\""));
    write_file(work() / "no_press.json",
               std::regex_replace(brackets, std::regex("machines/press_2500x1250.json"),
                                  "machines/none.json"));
    write_file(work() / "bad_press.json", R"({"machine": {"table": [2500, -1]}})");
    // Two hits of one tool at one point: posted as asked, and the press's
    // reading warns of the doubled stroke.
    write_file(work() / "doubled.json",
               std::regex_replace(brackets, std::regex("\\{\"op\": \"hit\", \"x\": 1700, \"y\": 300, "
                                                       "\"tool\": 1\\}"),
                                  "{\"op\": \"hit\", \"x\": 1600, \"y\": 300, \"tool\": 1}"));
    // The park position outside the zone: the plug-in asks, the answer stops.
    write_file(work() / "parks.json",
               std::regex_replace(read_file(work() / "long_sheet.json"),
                                  std::regex("\"park_zone_adjust\": \\[-1600, 0\\]"),
                                  "\"park_zone_adjust\": [0, -2500]"));
    const auto before = tree(work());

    const struct {
        std::vector<std::string> args;
        int code;
        std::vector<const char *> lines;  // lines of standard error, in order
    } cases[] = {
        {{"--check", "field.json"}, 2, {"field.json:6:48: sheet.thickness: not a number (found string)"}},
        {{"--check", "none.json"}, 3, {"none.json: cannot open the file"}},
        {{"--check", "no_press.json"}, 3,
         {"machines/none.json: cannot open the file (No such file or directory) (the machine_file of no_press.json)"}},
        {{"--check", "brackets.json", "--machine", "bad_press.json"}, 2,
         {"bad_press.json:1:23: machine.table: both sizes must be greater than 0"}},
        {{"--check", "brackets.json", "--machine", "machines"}, 3,
         {"korvante: machines: is a directory, not the machine file"}},
        {{"--check", "doubled.json"}, 1,
         {"korvante: warning: operations[21] at x 1600 y 300, line 81: a doubled stroke",
          "korvante: no NC program written: the press's reading warns (--check)"}},
        {{"--check", "parks.json"}, 1,
         {"No park position clear of the clamps", "korvante: stopped after block ",
          "korvante: no NC program written\n"}},
        {{"--check", "brackets.json", "-o", "out.nc"}, 2, {"--output excludes --check"}},
        {{"--check", "brackets.json", "--trace", "trace.txt"}, 2, {"--trace excludes --check"}},
        {{"--check", "brackets.json", "--plot", "plot.svg"}, 2, {"--plot excludes --check"}},
        {{"--check", "brackets.json", "--machine", ""}, 2, {"korvante: --machine: an empty path"}},
    };
    for (const auto &c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[1] << ": " << r.err;
        std::size_t at = 0;
        for (const char *line : c.lines) {
            const std::size_t found = r.err.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.args[1] << ": " << line << "\n" << r.err;
            if (found != std::string::npos) at = found;
        }
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(tree(work()), before) << c.args[1];
    }

    // The same doubled job posted: not written, unless the warnings are allowed.
    Result posted = run({"doubled.json", "-o", "-"});
    EXPECT_EQ(posted.code, 1) << posted.err;
    EXPECT_EQ(posted.out, "");
    posted = run({"doubled.json", "-o", "-", "--allow-warnings"});
    EXPECT_EQ(posted.code, 0) << posted.err;
    EXPECT_NE(posted.out.find("M2\r\n"), std::string::npos);
    EXPECT_NE(posted.err.find("korvante: warning: operations[21] at x 1600 y 300, line 81: "),
              std::string::npos)
        << posted.err;
}

// --machine stands in for the job's machine file; every machine file is an
// input that no output may replace.
TEST_F(CliCheck, MachineFileOfTheCommandLine) {
    Result own = run({"brackets.json", "-o", "-"});
    ASSERT_EQ(own.code, 0) << own.err;
    EXPECT_EQ(own.out, read_file(source_dir / "tests" / "golden" / "brackets.nc"));

    // The same job on a press whose load position lies 100 mm further in X:
    // the first call's positioning block moves with it.
    write_file(work() / "wide.json",
               R"({"program": {"units": "mm"},
                   "machine": {"table": [2500, 1250], "load_position": [1100, 500],
                               "tool_change_offset": [50, 50]}})");
    Result wide = run({"brackets.json", "--machine", "wide.json", "-o", "-"});
    ASSERT_EQ(wide.code, 0) << wide.err;
    EXPECT_NE(own.out.find("\r\nM6\r\nG0X-1400Y100\r\nG59R0\r\n"), std::string::npos) << own.out;
    EXPECT_NE(wide.out.find("\r\nM6\r\nG0X-1300Y100\r\nG59R0\r\n"), std::string::npos) << wide.out;

    const auto before = tree(work());
    const struct {
        std::vector<std::string> args;
        const char *message;
    } refused[] = {
        {{"brackets.json", "-o", "machines/press_2500x1250.json"},
         "korvante: machines/press_2500x1250.json: the NC program would overwrite the machine "
         "file"},
        {{"brackets.json", "--machine", "wide.json", "--trace", "wide.json"},
         "korvante: wide.json: the trace would overwrite the machine file"},
    };
    for (const auto &c : refused) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(tree(work()), before);
    }
}

}  // namespace
