// korvante run as a user runs it, with values, files and command lines that
// must never end in a damaged program reported as success: magnitudes no
// press has, jobs that expand without bound, outputs that would land on an
// input or on another output, devices, directories, links and permissions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

const fs::path source_dir = TURRETPOST_SOURCE_DIR;

// A small job: one round tool in station 1, a triangle in station 2, and the
// operations, program and machine given (JSON texts).
std::string job(const std::string &operations, const std::string &program = "{}",
                const std::string &machine = "{}",
                const std::string &tools = R"([{"number": 1, "shape": 0, "sizes": [10]},
                  {"number": 2, "shape": 5, "sizes": [20, 10, 60]}])") {
    return R"({"program": )" + program + R"(, "machine": )" + machine +
           R"(, "sheet": {"size": [1000, 500], "thickness": 1}, "tools": )" + tools +
           R"(, "stations": [{"station": 1, "tool": 1}, {"station": 2, "tool": 2}],
             "operations": )" + operations + "}";
}

// A fresh folder per test; korvante runs in it, with standard input from
// /dev/null, and is killed when it runs for more than two minutes (a job that
// expands without bound fails here instead of filling the memory).
class CliSafety : public TempFolderTest {
protected:
    CliSafety() : TempFolderTest("korvante-safety-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(work());
    }

    fs::path work() const { return dir_ / "work"; }

    Result run(const std::vector<std::string> &args) {
        std::string cmd = "cd " + quoted(work().string()) + " && timeout -s KILL 120 " +
                          quoted(KORVANTE_EXE);
        for (const std::string &a : args) cmd += " " + quoted(a);
        return run_command(cmd, dir_);
    }

    std::set<std::string> files() const { return names_in(work()); }
};

// ---- Values no press has --------------------------------------------------------

// Each job holds one value beyond what a press can carry out, or one that
// would be written as a word without digits or as 0: it is refused with its
// place before anything runs, and no program is written.
TEST_F(CliSafety, MagnitudesNoPressHasAreRefusedWithTheirPlace) {
    const std::string hit = R"({"op": "hit", "x": 10, "y": 10, "tool": 1})";
    const struct {
        const char *name;
        std::string job;
        const char *fault;  // a line of standard error, after "job.json: "
    } cases[] = {
        {"hit at 1e300", job(R"([{"op": "hit", "x": 1e300, "y": 10, "tool": 1}])"),
         "operations[0].x: outside -100000 to 100000 mm: no press reaches it"},
        {"hit just past the limit", job(R"([{"op": "hit", "x": 10, "y": -100000.5, "tool": 1}])"),
         "operations[0].y: outside -100000 to 100000 mm: no press reaches it"},
        {"16 digits", job(R"([{"op": "move", "x": 1e15, "y": 0}, )" + hit + "]"),
         "operations[0].x: outside -100000 to 100000 mm: no press reaches it"},
        {"sheet move at 1e300", job(R"([{"op": "sheet_move", "x": 0, "y": 1e300}])"),
         "operations[0].y: outside -100000 to 100000 mm: no press reaches it"},
        {"dwell of 1e300", job(R"([)" + hit + R"(, {"op": "dwell", "time": 1e300}])"),
         "operations[1].time: longer than 1000 seconds"},
        {"index angle of 1e300",
         job(R"([{"op": "hit", "x": 10, "y": 10, "tool": 1, "angle": 1e300, "index": true}])"),
         "operations[0].angle: outside -3600 to 3600 degrees"},
        {"index angle past the limit",
         job(R"([{"op": "hit", "x": 10, "y": 10, "tool": 1, "angle": -3600.01, "index": true}])"),
         "operations[0].angle: outside -3600 to 3600 degrees"},
        {"tool size of 1e300",
         job("[" + hit + "]", "{}", "{}", R"([{"number": 1, "shape": 0, "sizes": [1e300]},
                                     {"number": 2, "shape": 1, "sizes": [5]}])"),
         "tools[0].sizes[0]: longer than 100000 mm"},
        {"tool angle of 1e300",
         job("[" + hit + "]", "{}", "{}",
             R"([{"number": 1, "shape": 0, "sizes": [10]},
                 {"number": 2, "shape": 5, "sizes": [20, 10, 1e300]}])"),
         "tools[1].sizes[2]: outside -3600 to 3600 degrees"},
        {"tool size below a unit",
         job("[" + hit + "]", "{}", "{}", R"([{"number": 1, "shape": 0, "sizes": [0.004]},
                                     {"number": 2, "shape": 1, "sizes": [5]}])"),
         "tools[0].sizes[0]: shorter than one unit of the program (0.01 mm): it would be "
         "written as 0"},
        {"pitch of 1e300",
         job(R"([{"op": "nibble_line", "start": [0, 0], "end": [100, 0], "tool": 1,
                  "pitch": 1e300}])"),
         "operations[0].pitch: longer than 100000 mm"},
        {"pitch of 0.004 (F0)",
         job(R"([{"op": "nibble_line", "start": [0, 0], "end": [100, 0], "tool": 1,
                  "pitch": 0.004}])"),
         "operations[0].pitch: shorter than one unit of the program (0.01 mm): it would be "
         "written as 0"},
        {"pitch below an inch unit (F0.000)",
         job(R"([{"op": "nibble_circle", "start": [100, 100], "centre": [150, 100], "tool": 1,
                  "pitch": 0.02}])",
             R"({"units": "inch"})"),
         "operations[0].pitch: shorter than one unit of the program (0.001 inch): it would be "
         "written as 0"},
        {"cut step of 0.004 (G86X0)",
         job(R"([{"op": "cut", "start": [100, 100], "end": [100.008, 100], "tool": 1,
                  "step": 0.004, "count": 2}])"),
         "operations[0].step: shorter than one unit of the program (0.01 mm): it would be "
         "written as 0"},
        {"dwell of 0.004 (G4X0)", job(R"([)" + hit + R"(, {"op": "dwell", "time": 0.004}])"),
         "operations[1].time: shorter than 0.01 s, the last decimal of the program: it would "
         "be written as 0"},
        {"feed rate of 1e300", job(R"([)" + hit + R"(, {"op": "feedrate", "value": 1e300}])"),
         "operations[1].value: above 100000 (host feed-rate units)"},
        {"maximum feed rate below 1", job("[" + hit + "]", "{}", R"({"max_feedrate": 0.001})"),
         "machine.max_feedrate: must be 0 or at least 1 (host feed-rate units)"},
        {"initial feed rate of 1e300",
         job("[" + hit + "]", "{}", R"({"initial_feedrate": 1e300})"),
         "machine.initial_feedrate: above 100000 (host feed-rate units)"},
        {"grid's last hit far away",
         job(R"([{"op": "grid", "x": 0, "y": 0, "count": [3, 2], "pitch": [60000, 10],
                  "tool": 1}])"),
         "operations[0].count: the grid's last hit lies outside -100000 to 100000 mm"},
        {"bolt-hole circle far away",
         job(R"([{"op": "bolt_hole_circle", "centre": [99990, 0], "radius": 20, "count": 4,
                  "tool": 1}])"),
         "operations[0].radius: the circle reaches outside -100000 to 100000 mm"},
        // Expansion: refused before a single hit is made.
        {"grid of 2147483647 x 2147483647",
         job(R"([{"op": "grid", "x": 0, "y": 0, "count": [2147483647, 2147483647],
                  "pitch": [0, 0], "tool": 1}])"),
         "operations[0]: more than 10000000 hits in the job with this operation "
         "(4611686014132420609; a grid or a bolt-hole circle counts each of its hits)"},
        {"bolt-hole circle of 2147483647 holes",
         job(R"([{"op": "bolt_hole_circle", "centre": [500, 250], "radius": 100,
                  "count": 2147483647, "tool": 1}])"),
         "operations[0]: more than 10000000 hits in the job with this operation (2147483647;"},
        {"two grids together",
         job(R"([{"op": "grid", "x": 0, "y": 0, "count": [3000, 2000], "pitch": [1, 1], "tool": 1},
                 {"op": "grid", "x": 0, "y": 0, "count": [3000, 2000], "pitch": [1, 1], "tool": 1}])"),
         "operations[1]: more than 10000000 hits in the job with this operation (12000000;"},
        // The block counter: its step is bounded.
        {"line number increment 2147483647",
         job(R"([{"op": "grid", "x": 0, "y": 0, "count": [3, 2], "pitch": [10, 10], "tool": 1}])",
             R"({"line_number_increment": 2147483647})"),
         "program.line_number_increment: must be from 1 to 1000"},
    };
    for (const auto &c : cases) {
        write_file(work() / "job.json", c.job);
        write_file(work() / "job.nc", "OLD\r\n");
        Result r = run({"job.json"});
        EXPECT_EQ(r.code, 2) << c.name << ":\n" << r.err;
        // The fault names the job and the place of its value.
        EXPECT_EQ(r.err.rfind("job.json:", 0), 0u) << c.name << ":\n" << r.err;
        EXPECT_NE(r.err.find(std::string(": ") + c.fault), std::string::npos)
            << c.name << ":\n" << r.err;
        EXPECT_EQ(read_file(work() / "job.nc"), "OLD\r\n") << c.name;
        EXPECT_EQ(files(), (std::set<std::string>{"job.json", "job.nc"})) << c.name;
    }
}

// The limits themselves are values a press has: a job made of them posts, and
// every word carries its digits.
TEST_F(CliSafety, ValuesAtTheLimitsArePosted) {
    const struct {
        const char *name;
        std::string job;
        std::vector<std::string> words;  // each in the program
    } cases[] = {
        {"millimetres",
         job(R"([{"op": "hit", "x": 10, "y": 10, "tool": 1, "angle": 3600, "index": true},
                 {"op": "nibble_line", "start": [0, 0], "end": [100, 0], "tool": 1, "pitch": 0.01},
                 {"op": "dwell", "time": 1000}, {"op": "dwell", "time": 0.01},
                 {"op": "feedrate", "value": 100000},
                 {"op": "sheet_move", "x": 100000, "y": -100000}])",
             R"({"line_number_increment": 1000})", R"({"max_feedrate": 1})"),
         {"Z3600", "F0.01", "G4X1000\r\n", "G4X0.01\r\n", "S10000000\r\n", "Y-100000"}},
        {"inches",
         job(R"([{"op": "nibble_line", "start": [0, 0], "end": [100, 0], "tool": 1,
                  "pitch": 0.0254}, {"op": "dwell", "time": 0.001}])",
             R"({"units": "inch"})"),
         {"F0.001", "G4X0.001\r\n"}},
        // 100 000 hits in all, the subprogram's counted once.
        {"hits at the limit",
         R"({"sheet": {"size": [1000, 500], "thickness": 1},
             "tools": [{"number": 1, "shape": 0, "sizes": [10]}],
             "stations": [{"station": 1, "tool": 1}],
             "subprograms": [{"number": 101, "operations": [
                 {"op": "grid", "x": 0, "y": 0, "count": [10, 10], "pitch": [1, 1], "tool": 1}]}],
             "operations": [
                 {"op": "sub_call", "number": 101, "tool": 1, "x": 10, "y": 10},
                 {"op": "sub_call", "number": 101, "tool": 1, "x": 50, "y": 10},
                 {"op": "grid", "x": 0, "y": 0, "count": [998, 100], "pitch": [1, 1], "tool": 1},
                 {"op": "bolt_hole_circle", "centre": [500, 250], "radius": 100, "count": 99,
                  "tool": 1},
                 {"op": "hit", "x": 600, "y": 400, "tool": 1}]})",
         {"G59"}},
    };
    for (const auto &c : cases) {
        write_file(work() / "job.json", c.job);
        // (The patterns at the limits overlap: their doubled strokes are allowed.)
        Result r = run({"job.json", "-o", "-", "--allow-warnings"});
        ASSERT_EQ(r.code, 0) << c.name << ":\n" << r.err;
        for (const std::string &w : c.words)
            EXPECT_NE(r.out.find(w), std::string::npos) << c.name << ": " << w;
        // No letter without digits outside comments.
        bool in_comment = false;
        for (std::size_t i = 0; i < r.out.size(); ++i) {
            const char ch = r.out[i];
            if (ch == '(') in_comment = true;
            if (ch == ')') in_comment = false;
            if (in_comment || ch < 'A' || ch > 'Z') continue;
            const char next = i + 1 < r.out.size() ? r.out[i + 1] : '\0';
            EXPECT_TRUE((next >= '0' && next <= '9') || next == '-' || next == '.')
                << c.name << ": letter " << ch << " without digits at offset " << i;
        }
    }
}

// ---- Where the program and the trace go ----------------------------------------

const std::string small_job =
    job(R"([{"op": "hit", "x": 10, "y": 10, "tool": 1}, {"op": "dwell", "time": 2}])");

// No output may replace an input or another output, whatever name it is
// given: a second spelling, a symbolic or a hard link, the default output.
TEST_F(CliSafety, OutputsNeverLandOnAnInputOrAnotherOutput) {
    write_file(work() / "job.json", small_job);
    write_file(work() / "m.json", R"({"863": "BLECH"})");
    write_file(work() / "out.nc", "OLD\r\n");
    fs::create_directories(work() / "sub");
    fs::copy_file(TURRETPOST_PLUGIN_PATH, work() / "plug.so");
    fs::create_symlink("job.json", work() / "link.nc");
    fs::create_hard_link(work() / "job.json", work() / "hard.json");
    const std::string plugin = read_file(work() / "plug.so");

    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"job.json", "-o", "out.nc", "--trace", "job.json"},
         "korvante: job.json: the trace would overwrite the job file\n"},
        {{"job.json", "-o", "m.json", "--messages", "m.json"},
         "korvante: m.json: the NC program would overwrite the message file\n"},
        {{"job.json", "-o", "out.nc", "--trace", "out.nc"},
         "korvante: out.nc: the NC program and the trace would be written to the same file\n"},
        {{"job.json", "--trace", "job.nc"},
         "korvante: job.nc: the NC program and the trace would be written to the same file\n"},
        {{"job.json", "-o", "out.nc", "--messages", "m.json", "--trace", "sub/../m.json"},
         "korvante: sub/../m.json: the trace would overwrite the message file\n"},
        {{"job.json", "-o", "plug.so", "--plugin", "plug.so"},
         "korvante: plug.so: the NC program would overwrite the plug-in\n"},
        {{"job.json", "-o", "out.nc", "--plugin", "plug.so", "--trace", "./plug.so"},
         "korvante: ./plug.so: the trace would overwrite the plug-in\n"},
        {{"job.json", "-o", "link.nc"},
         "korvante: link.nc: the NC program would overwrite the job file\n"},
        {{"job.json", "-o", "out.nc", "--trace", "hard.json"},
         "korvante: hard.json: the trace would overwrite the job file\n"},
    };
    const std::set<std::string> before = files();
    for (const auto &c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.message << r.err;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(read_file(work() / "job.json"), small_job) << c.message;
        EXPECT_EQ(read_file(work() / "m.json"), R"({"863": "BLECH"})") << c.message;
        EXPECT_EQ(read_file(work() / "out.nc"), "OLD\r\n") << c.message;
        EXPECT_TRUE(read_file(work() / "plug.so") == plugin) << c.message;
        EXPECT_TRUE(fs::is_symlink(work() / "link.nc")) << c.message;
        EXPECT_EQ(files(), before) << c.message;
    }
}

// Smaller faults of the command line, each refused with what it is; the old
// program stays as it was.
TEST_F(CliSafety, DirectoriesEmptyPathsAndEmptyProgramsAreRefused) {
    write_file(work() / "job.json", small_job);
    fs::create_directories(work() / "a-dir");
    const struct {
        std::vector<std::string> args;
        int code;
        const char *message;
    } cases[] = {
        {{"a-dir", "-o", "out.nc"}, 3, "korvante: a-dir: is a directory, not the job file\n"},
        {{"job.json", "-o", "out.nc", "--messages", "a-dir"}, 3,
         "korvante: a-dir: is a directory, not the message file\n"},
        {{"job.json", "-o", ""}, 2, "korvante: --output: an empty path\n"},
        {{"job.json", "-o", "out.nc", "--plugin", ""}, 2, "korvante: --plugin: an empty path\n"},
        {{"job.json", "-o", "out.nc", "--messages", ""}, 2,
         "korvante: --messages: an empty path\n"},
        {{"job.json", "-o", "out.nc", "--trace", ""}, 2, "korvante: --trace: an empty path\n"},
        {{"", "-o", "out.nc"}, 2, "korvante: job: an empty path\n"},
        // A plug-in that writes nothing: a program without a block is none.
        {{"job.json", "-o", "out.nc", "--plugin", SILENT_PLUGIN_PATH}, 1,
         "korvante: the plug-in wrote no block: no NC program written; out.nc is left as it "
         "was\n"},
        {{"job.json", "-o", "-", "--plugin", SILENT_PLUGIN_PATH}, 1,
         "korvante: the plug-in wrote no block: no NC program written\n"},
    };
    for (const auto &c : cases) {
        write_file(work() / "out.nc", "OLD\r\n");
        const std::set<std::string> before = files();
        Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.message << r.err;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(read_file(work() / "out.nc"), "OLD\r\n") << c.message;
        EXPECT_EQ(files(), before) << c.message;
    }
}

// `--trace -` is standard error: the trace lines come before the summary, and
// no file named "-" is made.
TEST_F(CliSafety, TraceDashIsStandardError) {
    write_file(work() / "job.json", small_job);
    Result r = run({"job.json", "-o", "out.nc", "--trace", "-"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.rfind("post()", 0), 0u) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find("\n  pp_main() -> 0\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\n +pp_hit\\(")));
    const std::size_t summary = r.err.find("\nkorvante: ");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_GT(summary, r.err.find("pp_hit("));
    EXPECT_EQ(files(), (std::set<std::string>{"job.json", "out.nc"}));
}

// An existing output keeps what it is: a file its permissions, a symbolic
// link its link (the file it names is replaced whole, beside itself), a FIFO
// or a character device its node, written as it stands. A block device is
// refused.
TEST_F(CliSafety, AnOutputKeepsItsKindAndPermissions) {
    write_file(work() / "job.json", small_job);
    Result reference = run({"job.json", "-o", "-"});
    ASSERT_EQ(reference.code, 0) << reference.err;
    const std::string program = reference.out;
    ASSERT_FALSE(program.empty());

    // Permissions.
    write_file(work() / "out.nc", "OLD\r\n");
    ASSERT_EQ(chmod((work() / "out.nc").c_str(), 0604), 0);
    ASSERT_EQ(run({"job.json", "-o", "out.nc"}).code, 0);
    struct stat st;
    ASSERT_EQ(stat((work() / "out.nc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(read_file(work() / "out.nc") == program);

    // Symbolic links: one, a chain, and one that names a file not there yet.
    fs::create_directories(work() / "real");
    write_file(work() / "real" / "prog.nc", "OLD\r\n");
    fs::create_symlink("real/prog.nc", work() / "link.nc");
    fs::create_symlink("link.nc", work() / "link2.nc");
    fs::create_symlink("real/new.nc", work() / "dangling.nc");
    for (const char *link : {"link.nc", "link2.nc", "dangling.nc"}) {
        write_file(work() / "real" / "prog.nc", "OLD\r\n");
        Result r = run({"job.json", "-o", link, "--trace", std::string(link) + ".trace"});
        ASSERT_EQ(r.code, 0) << link << ": " << r.err;
        EXPECT_TRUE(fs::is_symlink(work() / link)) << link;
        const fs::path target =
            work() / "real" / (std::string(link) == "dangling.nc" ? "new.nc" : "prog.nc");
        EXPECT_TRUE(read_file(target) == program) << link;
        EXPECT_EQ(fs::read_symlink(work() / "link.nc"), "real/prog.nc");
    }
    std::set<std::string> in_real;
    for (const auto &e : fs::directory_iterator(work() / "real")) in_real.insert(e.path().filename());
    EXPECT_EQ(in_real, (std::set<std::string>{"new.nc", "prog.nc"}));

    // A FIFO, read here: korvante writes into it and leaves it a FIFO.
    ASSERT_EQ(mkfifo((work() / "fifo").c_str(), 0600), 0);
    const int reader = open((work() / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Result to_fifo = run({"job.json", "-o", "fifo"});
    std::string through_fifo;
    char chunk[4096];
    for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
        through_fifo.append(chunk, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_EQ(to_fifo.code, 0) << to_fifo.err;
    EXPECT_TRUE(fs::is_fifo(work() / "fifo"));
    EXPECT_TRUE(through_fifo == program) << through_fifo.size() << " bytes through the FIFO";

    // Device nodes made here (as root, as CI runs): a character device of the
    // null device's numbers, and a block device of a number that no driver
    // has (local use), which korvante must not write to.
    if (mknod((work() / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device nodes here (not root): " << std::strerror(errno);
    }
    // A folder on a file system mounted nodev holds nodes that cannot be opened.
    const int probe = open((work() / "null").c_str(), O_WRONLY);
    if (probe < 0) GTEST_SKIP() << "device nodes cannot be opened here: " << std::strerror(errno);
    close(probe);
    ASSERT_EQ(mknod((work() / "null2").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    Result to_null = run({"job.json", "-o", "null", "--trace", "null2"});
    EXPECT_EQ(to_null.code, 0) << to_null.err;
    EXPECT_TRUE(fs::is_character_file(work() / "null"));
    EXPECT_TRUE(fs::is_character_file(work() / "null2"));

    ASSERT_EQ(mknod((work() / "block").c_str(), S_IFBLK | 0600, makedev(240, 0)), 0);
    Result to_block = run({"job.json", "-o", "block"});
    EXPECT_EQ(to_block.code, 3) << to_block.err;
    EXPECT_EQ(to_block.err,
              "korvante: block: is a block device; outputs are written only to files, FIFOs and "
              "character devices\n");
    EXPECT_TRUE(fs::is_block_file(work() / "block"));
    EXPECT_EQ(files(), (std::set<std::string>{"block", "dangling.nc", "dangling.nc.trace",
                                              "fifo", "job.json", "link.nc", "link.nc.trace",
                                              "link2.nc", "link2.nc.trace", "null", "null2",
                                              "out.nc", "real"}));
}

}  // namespace
