// The korvante command line, run as a user runs it: exit codes, messages,
// and the rule that only a complete program reaches the output file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ncplot/diff.h"
#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

const fs::path source_dir = TURRETPOST_SOURCE_DIR;

// A fresh folder per test; korvante runs with it as the working directory
// and with standard input from /dev/null (no terminal: --answer decides).
class Cli : public TempFolderTest {
protected:
    Cli() : TempFolderTest("korvante-cli-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(work());
    }

    fs::path work() const { return dir_ / "work"; }

    Result run(const std::vector<std::string> &args, const std::string &stdout_to = "") {
        std::string cmd = "cd " + quoted(work().string()) + " && " + quoted(KORVANTE_EXE);
        for (const std::string &a : args) cmd += " " + quoted(a);
        return run_command(cmd, dir_, stdout_to);
    }

    // The names in the work folder: nothing may be left behind by a run.
    std::set<std::string> files() const { return names_in(work()); }

    fs::path example(const char *name) const { return source_dir / "examples" / name; }

    // The examples' machine files, beside a copy of an example in the work
    // folder (its "machine_file" key is relative to the job).
    void copy_machine_files() const {
        fs::copy(source_dir / "examples" / "machines", work() / "machines");
    }
};

TEST_F(Cli, HelpAndVersion) {
    Result help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("JOB.json"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--answer"), std::string::npos) << help.out;
    Result version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex("^korvante [0-9]+\\.[0-9]+\\.[0-9]+")))
        << version.out;
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.json", "b.json"},
        {"--frobnicate", "a.json"},
        {"a.json", "--answer", "maybe"},
        {"a.json", "-o"},
    };
    for (const auto &args : cases) {
        Result r = run(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

// Each bad run leaves no output file, keeps an existing one byte for byte,
// and leaves nothing else behind.
TEST_F(Cli, BadJobsAndFilesLeaveTheOutputAlone) {
    const std::string good = read_file(example("brackets.json"));
    copy_machine_files();
    write_file(work() / "good.json", good);
    write_file(work() / "syntax.json", "{\n  \"sheet\": {\"size\": [1000 500]}\n}\n");
    write_file(work() / "field.json",
               std::regex_replace(good, std::regex("\"thickness\": 2"), "\"thickness\": \"2\""));
    write_file(work() / "tool.json",
               std::regex_replace(good, std::regex("\"tool\": 3,"), "\"tool\": 33,"));
    write_file(work() / "bad-messages.json", "{\"837\": \"Station %s\"}");
    // A precision is no conversion of the host's: the station would never show.
    write_file(work() / "precision-messages.json", "{\"837\": \"Station %.3d\"}");
    const std::string before = "OLD PROGRAM\r\n";

    const struct {
        std::vector<std::string> args;
        int code;
        const char *message;  // a line of standard error
    } cases[] = {
        {{"syntax.json"}, 2,
         "syntax.json:2:27: syntax error: found '5', expected ',' or ']'"},
        {{"field.json"}, 2, "field.json:6:48: sheet.thickness: not a number (found string)"},
        {{"tool.json"}, 2, "tool.json:44:47: operations[7].tool: no tool 33 in the library"},
        {{"missing.json"}, 3, "missing.json: cannot open the file"},
        {{"good.json", "--messages", "bad-messages.json"}, 2,
         "bad-messages.json:1:9: 837: may hold one %d and no other conversion"},
        {{"good.json", "--messages", "precision-messages.json"}, 2,
         "precision-messages.json:1:9: 837: may hold one %d and no other conversion"},
        {{"good.json", "--messages", "none.json"}, 3, "none.json: cannot open the file"},
        {{"good.json", "--plugin", "/nonexistent/libturretpost.so"}, 3,
         "korvante: /nonexistent/libturretpost.so: cannot load the plug-in: "},
        // A bare name is taken from the current folder, never searched for:
        // the C library is found by a search, but not here.
        {{"good.json", "--plugin", "libc.so.6"}, 3,
         "korvante: ./libc.so.6: cannot load the plug-in: "},
        {{"good.json", "-o", "good.json"}, 2,
         "korvante: good.json: the NC program would overwrite the job file"},
    };
    for (const auto &c : cases) {
        write_file(work() / "out.nc", before);
        std::vector<std::string> args = c.args;
        bool has_output = false;
        for (const std::string &a : args) has_output = has_output || a == "-o";
        if (!has_output) args.insert(args.end(), {"-o", "out.nc"});
        const std::set<std::string> files_before = files();

        Result r = run(args);
        EXPECT_EQ(r.code, c.code) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(work() / "out.nc"), before) << args[0];
        EXPECT_EQ(files(), files_before) << args[0];
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(Cli, OutputThatCannotBeWrittenIsAnInputOutputError) {
    fs::create_directories(work() / "a-folder");
    const struct {
        std::string output;
        const char *message;
    } cases[] = {
        {"no/such/folder/out.nc", "korvante: no/such/folder/out.nc: cannot create a file beside it"},
        {"a-folder", "korvante: a-folder: cannot replace: "},
    };
    for (const auto &c : cases) {
        const std::set<std::string> files_before = files();
        Result r = run({example("brackets.json").string(), "-o", c.output});
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(files(), files_before);
        EXPECT_TRUE(fs::is_directory(work() / "a-folder"));
    }
    // Standard output on a full device.
    Result full = run({example("brackets.json").string(), "-o", "-"}, "/dev/full");
    EXPECT_EQ(full.code, 3) << full.err;
    EXPECT_NE(full.err.find("standard output: cannot write"), std::string::npos) << full.err;
}

TEST_F(Cli, ProgramGoesBesideTheJobAndMatchesStandardOutput) {
    fs::copy_file(example("brackets.json"), work() / "brackets.json");
    copy_machine_files();
    Result r = run({"brackets.json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string program = read_file(work() / "brackets.nc");
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(files(), (std::set<std::string>{"brackets.json", "brackets.nc", "machines"}));

    // Blocks end with CR LF and nothing else.
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (program[i] == '\n') {
            ASSERT_TRUE(i > 0 && program[i - 1] == '\r') << "offset " << i;
        }
        if (program[i] == '\r') {
            ASSERT_TRUE(i + 1 < program.size() && program[i + 1] == '\n') << "offset " << i;
        }
    }
    ASSERT_EQ(program.substr(program.size() - 2), "\r\n");

    // The counts of the program as written, then the press time on a line of
    // its own, without the dynamics unless --verbose asks for them, and the
    // program proven against the job.
    const std::regex line(
        "korvante: ([0-9]+) blocks, [0-9]+ tool changes, [0-9]+ hit operations, [0-9]+ strokes, "
        "[0-9]+ nibbled elements, [0-9]+ cuts?, [0-9]+ subprograms?, [0-9]+ repositionings?, "
        "([0-9]+) bytes -> brackets.nc\n"
        "korvante: estimated press time [0-9:.]+( s)? \\(positioning [^()]+\\)\n"
        "korvante: proven: 32 strokes and 4 nibbled elements where the job put them\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.err;
    std::size_t blocks = 0;
    for (std::size_t i = 0; i + 1 < program.size(); ++i)
        blocks += program[i] == '\r' && program[i + 1] == '\n';
    EXPECT_EQ(std::stoul(m[1]), blocks);
    EXPECT_EQ(std::stoul(m[2]), program.size());

    Result to_stdout = run({"brackets.json", "-o", "-"});
    EXPECT_EQ(to_stdout.code, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, program);
    EXPECT_NE(to_stdout.err.find(" bytes -> standard output\n"), std::string::npos);

    // A second run replaces the program whole.
    write_file(work() / "brackets.nc", "OLD\r\n");
    ASSERT_EQ(run({"brackets.json"}).code, 0);
    EXPECT_EQ(read_file(work() / "brackets.nc"), program);
}

// The summary of the example of brackets: its 14 hit operations (a grid's
// hits each one, the cut's first hit one) make 32 strokes with the cut's six
// G86 strokes, and its press time names the dynamics only with --verbose.
TEST_F(Cli, SummaryCountsHitOperationsApartFromStrokes) {
    const std::string counts =
        "korvante: 91 blocks, 7 tool changes, 14 hit operations, 32 strokes, 4 nibbled elements, "
        "1 cut, 1 subprogram, 1 repositioning, 875 bytes -> standard output\n";
    const std::string time =
        "korvante: estimated press time 1:21.0 (positioning 12.9 s, strokes 4.8 s, nibbling "
        "24.3 s, tool changes 25.9 s, index rotations 0.0 s, clamp cycles 11.0 s, dwells 2.0 s; "
        "2 stops not timed";
    const std::string proven =
        "korvante: proven: 32 strokes and 4 nibbled elements where the job put them\n";
    const struct {
        const char *flag;
        std::string err;
    } cases[] = {
        {nullptr, counts + time + ")\n" + proven},
        {"--verbose", counts + time + "; X 80 m/min 10 m/s^2, Y 60 m/min 10 m/s^2, punching "
                                      "400/min, nibbling 800/min, tool change 3 s, index 60 rpm, "
                                      "clamp cycle 5 s)\n" + proven},
    };
    fs::copy(example("brackets.json"), work() / "brackets.json");
    copy_machine_files();
    for (const auto &c : cases) {
        std::vector<std::string> args = {"brackets.json", "-o", "-"};
        if (c.flag) args.push_back(c.flag);
        Result r = run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, c.err) << (c.flag ? c.flag : "plain");
    }
}

// A sheet longer than the table whose park positions are both outside the
// park zone: the plug-in asks, and without a terminal --answer decides.
TEST_F(Cli, MessageIsAnsweredByTheAnswerOption) {
    std::string job = read_file(example("long_sheet.json"));
    job = std::regex_replace(job, std::regex("\"park_zone_adjust\": \\[-1600, 0\\]"),
                             "\"park_zone_adjust\": [0, -2500]");
    ASSERT_NE(job.find("[0, -2500]"), std::string::npos);
    write_file(work() / "job.json", job);
    copy_machine_files();
    write_file(work() / "out.nc", "OLD\r\n");

    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"job.json", "-o", "out.nc"},
          std::vector<std::string>{"job.json", "-o", "out.nc", "--answer", "stop"}}) {
        Result stop = run(args);
        EXPECT_EQ(stop.code, 1) << stop.err;
        // The message, then where and why the run stopped.
        EXPECT_NE(stop.err.find("No park position clear of the clamps"), std::string::npos)
            << stop.err;
        EXPECT_TRUE(std::regex_search(stop.err, std::regex("\nkorvante: stopped after block "
                                                           "[0-9]+ \\([^)]+\\): stopped at the "
                                                           "message: No park position")))
            << stop.err;
        EXPECT_NE(stop.err.find("korvante: no NC program written; out.nc is left as it was"),
                  std::string::npos)
            << stop.err;
        EXPECT_EQ(read_file(work() / "out.nc"), "OLD\r\n");
        EXPECT_EQ(files(), (std::set<std::string>{"job.json", "machines", "out.nc"}));
    }

    Result go_on = run({"job.json", "-o", "out.nc", "--answer", "continue"});
    EXPECT_EQ(go_on.code, 0) << go_on.err;
    EXPECT_NE(go_on.err.find("No park position clear of the clamps"), std::string::npos);
    EXPECT_NE(read_file(work() / "out.nc"), "OLD\r\n");
}

// The NC program as lines, each ending shown: a line that does not end with
// CR LF shows what it ends with.
std::vector<std::string> nc_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos
                                                                      : lf + 1 - start);
        start = lf == std::string::npos ? text.size() : lf + 1;
        std::string shown;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
            line.resize(line.size() - 2);
        } else {
            shown = line.empty() || line.back() != '\n' ? " <no CR LF>" : " <LF without CR>";
            if (!line.empty() && line.back() == '\n') line.pop_back();
        }
        std::string visible;
        for (char c : line) {
            if (c == '\r') visible += "<CR>";
            else if (static_cast<unsigned char>(c) < 0x20) visible += "<?>";
            else visible += c;
        }
        lines.push_back(visible + shown);
    }
    return lines;
}

// A line diff of two programs (longest common subsequence): each line only
// in the expected program and each line only in the written one, with its
// line number in its own program.
std::string line_diff(const std::string &expected, const std::string &actual) {
    const std::vector<std::string> a = nc_lines(expected), b = nc_lines(actual);
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::ostringstream out;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (i < a.size() && (j == b.size() || lcs[i + 1][j] >= lcs[i][j + 1])) {
            out << "  expected line " << i + 1 << ": " << a[i] << "\n";
            ++i;
        } else {
            out << "  written  line " << j + 1 << ": " << b[j] << "\n";
            ++j;
        }
    }
    return out.str();
}

// Each example's NC program, byte for byte as checked in tests/golden/. A
// change to the output is a change to the golden file in the same commit.
TEST_F(Cli, ExamplesMatchTheirGoldenPrograms) {
    for (const char *name : {"brackets", "inch_panel", "long_sheet"}) {
        const fs::path golden = source_dir / "tests" / "golden" / (std::string(name) + ".nc");
        ASSERT_TRUE(fs::exists(golden)) << golden;
        const std::string expected = read_file(golden);
        Result r = run({example((std::string(name) + ".json").c_str()).string(), "-o", "-"});
        ASSERT_EQ(r.code, 0) << name << ": " << r.err;
        // Beside the lines that differ, what the press would do differently.
        const ncplot::Units units =
            std::string(name) == "inch_panel" ? ncplot::Units::inch : ncplot::Units::mm;
        EXPECT_TRUE(r.out == expected)
            << name << ".nc differs from " << golden << " (" << expected.size()
            << " bytes expected, " << r.out.size() << " written):\n"
            << line_diff(expected, r.out) << "on the press:\n"
            << [&] {
                   std::string press = ncplot::press_difference(expected, r.out, units, 8);
                   return press.empty() ? std::string("  the same on the press\n") : press;
               }();
    }
}

TEST(GoldenDiff, ShowsChangedMissingAndExtraLines) {
    EXPECT_EQ(line_diff("G0X1\r\nM6\r\nM2\r\n", "G0X1\r\nM7\r\nM2\r\nM30\n"),
              "  expected line 2: M6\n"
              "  written  line 2: M7\n"
              "  written  line 4: M30 <LF without CR>\n");
    EXPECT_EQ(line_diff("M2\r\n", "M2"),
              "  expected line 1: M2\n  written  line 1: M2 <no CR LF>\n");
    EXPECT_EQ(line_diff("A\r\n", "A\r\n"), "");
}

// On a terminal the user answers; `script` gives korvante one.
TEST_F(Cli, UserAnswersOnATerminal) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    std::string job = read_file(example("long_sheet.json"));
    job = std::regex_replace(job, std::regex("\"park_zone_adjust\": \\[-1600, 0\\]"),
                             "\"park_zone_adjust\": [0, -2500]");
    write_file(work() / "job.json", job);
    copy_machine_files();
    auto answered = [&](const std::string &answers, const std::string &output) {
        const std::string inner = quoted(KORVANTE_EXE) + " job.json -o " + output;
        const std::string cmd = "cd " + quoted(work().string()) + " && printf " +
                                quoted(answers) + " | script -qec " + quoted(inner) +
                                " /dev/null > " + quoted((dir_ / "tty").string()) + " 2>&1";
        int status = std::system(cmd.c_str());
        return exit_code(status);
    };
    // A stray answer is asked again; every tool change parks after "c".
    EXPECT_EQ(answered("x\nc\nc\nc\nc\n", "go.nc"), 0) << read_file(dir_ / "tty");
    EXPECT_NE(read_file(dir_ / "tty").find("continue or stop? [c/s]"), std::string::npos);
    EXPECT_TRUE(fs::exists(work() / "go.nc"));
    EXPECT_EQ(answered("s\n", "stop.nc"), 1) << read_file(dir_ / "tty");
    EXPECT_FALSE(fs::exists(work() / "stop.nc"));
    // --answer given: nobody is asked, even on a terminal.
    const std::string inner = quoted(KORVANTE_EXE) + " job.json -o given.nc --answer continue";
    const std::string cmd = "cd " + quoted(work().string()) + " && script -qec " + quoted(inner) +
                            " /dev/null < /dev/null > " + quoted((dir_ / "tty").string()) + " 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir_ / "tty");
    EXPECT_EQ(read_file(dir_ / "tty").find("continue or stop?"), std::string::npos);
}

TEST_F(Cli, MessagesFileReplacesTexts) {
    write_file(work() / "de.json", R"({"863": "BLECH", "855": "RUND"})");
    Result r = run({example("brackets.json").string(), "-o", "-", "--messages", "de.json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\r\n(BLECH - "), std::string::npos) << r.out.substr(0, 200);
    EXPECT_NE(r.out.find("(RUND "), std::string::npos);
    EXPECT_EQ(r.out.find("(SHEET"), std::string::npos);
}

// The trace of the default example holds a line for every hook call: every
// hit counted in the summary is a pp_hit line, and every operation of the
// job shows its hook.
TEST_F(Cli, TraceListsEveryHookCall) {
    Result r = run({example("brackets.json").string(), "-o", "out.nc", "--trace", "trace.txt"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string trace = read_file(work() / "trace.txt");
    std::istringstream lines(trace);
    std::map<std::string, int> calls;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(" *(pp_[a-z_]+)\\(.*"))) ++calls[m[1]];
    }
    for (const char *hook :
         {"pp_main", "pp_sub_begin", "pp_sub_end", "pp_sub_call", "pp_tool", "pp_hit",
          "pp_nibble_c", "pp_nibble_a", "pp_nibble_l", "pp_cut", "pp_sheet_feedrate",
          "pp_sheet_nc", "pp_sheet_dwell", "pp_sheet_stop", "pp_sheet_reposition",
          "pp_sheet_move", "pp_x_y", "pp_g", "pp_m", "pp_eob", "pp_n", "pp_let", "pp_d_o_u"})
        EXPECT_GT(calls[hook], 0) << hook;
    EXPECT_EQ(calls["pp_main"], 1);
    EXPECT_EQ(calls["pp_sub_call"], 4);
    EXPECT_EQ(calls["pp_sub_begin"], 1);
    EXPECT_EQ(calls["pp_cut"], 1);
    EXPECT_EQ(calls["pp_sheet_reposition"], 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("([0-9]+) hit operations")));
    EXPECT_EQ(calls["pp_hit"], std::stoi(m[1]));
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("([0-9]+) tool changes")));
    EXPECT_GE(calls["pp_tool"], std::stoi(m[1]));
}

// The press's reading of the written program: a job that asks for two hits
// of one tool at one point is not written; the warning names the job's
// operation, its place on the sheet and the NC line. --allow-warnings writes
// it as asked; --strict is the default's name.
TEST_F(Cli, ThePressReadingWarnsAndStrictRefuses) {
    write_file(work() / "twice.json", R"({
      "sheet": {"size": [1000, 500], "thickness": 1},
      "tools": [{"number": 1, "shape": 0, "sizes": [10]}],
      "stations": [{"station": 1, "tool": 1}],
      "operations": [{"op": "hit", "x": 100, "y": 100, "tool": 1},
                     {"op": "hit", "x": 200, "y": 100, "tool": 1},
                     {"op": "hit", "x": 100, "y": 100, "tool": 1}]})");
    Result held = run({"twice.json", "-o", "out.nc"});
    EXPECT_EQ(held.code, 1) << held.err;
    EXPECT_FALSE(fs::exists(work() / "out.nc"));
    EXPECT_NE(held.err.find("korvante: warning: operations[2] at x 100 y 100, line 13: a doubled "
                            "stroke: T1 strikes X-1400 Y100 where it struck at line 11\n"
                            "korvante: no NC program written: the press's reading warns "
                            "(--allow-warnings writes it); out.nc is left as it was\n"),
              std::string::npos)
        << held.err;
    Result posted = run({"twice.json", "-o", "out.nc", "--allow-warnings"});
    EXPECT_EQ(posted.code, 0) << posted.err;
    const std::string nc = read_file(work() / "out.nc");
    EXPECT_NE(nc.find("G0X-1400Y100M25\r\nG0X-1300\r\nG0X-1400\r\nM2\r\n"), std::string::npos)
        << nc;
    const std::size_t summary = posted.err.find("korvante: 14 blocks");
    const std::size_t warning = posted.err.find(
        "korvante: warning: operations[2] at x 100 y 100, line 13: a doubled stroke: T1 strikes "
        "X-1400 Y100 where it struck at line 11\n");
    EXPECT_NE(summary, std::string::npos) << posted.err;
    EXPECT_NE(warning, std::string::npos) << posted.err;
    EXPECT_LT(summary, warning) << "the warnings follow the summary line";

    write_file(work() / "old.nc", "OLD\r\n");
    Result strict = run({"twice.json", "-o", "old.nc", "--strict"});
    EXPECT_EQ(strict.code, 1) << strict.err;
    EXPECT_NE(strict.err.find("korvante: warning: operations[2] at x 100 y 100, line 13: a doubled stroke"), std::string::npos)
        << strict.err;
    EXPECT_EQ(read_file(work() / "old.nc"), "OLD\r\n");

    // A clean job passes --strict.
    copy_machine_files();
    fs::copy_file(example("brackets.json"), work() / "brackets.json");
    Result clean = run({"brackets.json", "-o", "b.nc", "--strict"});
    EXPECT_EQ(clean.code, 0) << clean.err;
    EXPECT_EQ(clean.err.find("warning"), std::string::npos) << clean.err;
}

}  // namespace
