// Jobs that would wreck a press or a part, posted as a user posts them, one
// fault each: refused before posting (exit 2) with the place in the job, or
// warned by the press's reading with the job operation, its point on the
// sheet and the NC line, and then not written (exit 1) unless
// --allow-warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

// The press: a 2500 x 1250 table, load position X 1000 (machine X = sheet x
// - 1500); clamps at x 300 and 1100, dead zones 100 along the edge and 60
// deep (at loading x 250 to 350 and 1050 to 1150, y up to 60); stations 1
// (up to 31.7 mm, fixed at 0) and 4 (up to 12.7 mm, fixed at 0), 2 and 3
// (up to 50.8 and 88.9 mm) index.
const char *const press = R"({"machine": {"table": [2500, 1250], "load_position": [1000, 500],
  "clamps": {"at": [300, 1100], "dead_zone": [100, 60]}},
 "turret": [{"station": 1, "max_tool": 31.7}, {"station": 2, "max_tool": 50.8, "auto_index": true},
            {"station": 3, "max_tool": 88.9, "auto_index": true}, {"station": 4, "max_tool": 12.7}]})";

// A job on that press with the given operations, sheet size and size of
// tool 1
// (JSON texts); more: a tool and its station besides tools 1 to 3.
std::string job(const std::string &operations, const std::string &size = "[2500, 1250]",
                const std::string &round = "10", const std::string &more_tool = "",
                const std::string &more_station = "") {
    return R"({"machine_file": "press.json", "sheet": {"size": )" + size + R"(, "thickness": 1},
 "tools": [{"number": 1, "shape": "round", "sizes": [)" + round + R"(]},
           {"number": 2, "shape": "triangle", "sizes": [20, 20, 0]},
           {"number": 3, "shape": "rectangle", "sizes": [50, 5]})" + more_tool + R"(],
 "stations": [{"station": 1, "tool": 1}, {"station": 2, "tool": 2}, {"station": 3, "tool": 3})" +
           more_station + R"(],
 "operations": [)" + operations + "]}";
}

struct Unsafe {
    const char *name;
    std::string job;
    int code;             // 0 written, 1 warned (written with --allow-warnings), 2 refused
    std::string err;      // standard error, every line (the summary line left out)
};

class UnsafeJobs : public TempFolderTest {
protected:
    UnsafeJobs() : TempFolderTest("korvante-unsafe-") {}
    Result run(const std::vector<std::string> &args) {
        std::string cmd = "cd " + quoted(dir_.string()) + " && " + quoted(KORVANTE_EXE);
        for (const std::string &a : args) cmd += " " + quoted(a);
        return run_command(cmd, dir_);
    }
};

// Standard error without the summary line ("korvante: 14 blocks, ...").
std::string without_summary(const std::string &err) {
    std::string out;
    std::size_t at = 0;
    while (at < err.size()) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(at, end - at);
        if (line.find(" blocks, ") == std::string::npos &&
            line.rfind("korvante: estimated press time ", 0) != 0)
            out += line;
        at = end;
    }
    return out;
}

TEST_F(UnsafeJobs, EachIsRefusedOrWarnedAtItsPlaceAndNotWritten) {
    const std::string held = "korvante: no NC program written: the press's reading warns "
                             "(--allow-warnings writes it); job.nc is left as it was\n";
    const std::vector<Unsafe> cases = {
        {"a hole wholly off the sheet",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1}, {"op": "hit", "x": 2600, "y": 600, "tool": 1})"), 1,
         "korvante: warning: operations[1] at x 2600 y 600, line 12: a stroke outside the table at X1100 Y600\n"
         "korvante: warning: operations[1] at x 2600 y 600, line 12: a stroke wholly off the sheet at X1100 Y600\n" +
             held},
        {"a notch partly off the sheet passes",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1}, {"op": "hit", "x": 2498, "y": 600, "tool": 1})"), 0,
         "korvante: proven: 2 strokes where the job put them\n"},
        {"a hole in a clamp's dead zone at loading",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1}, {"op": "hit", "x": 300, "y": 40, "tool": 1})"), 1,
         "korvante: warning: operations[1] at x 300 y 40, line 12: a stroke in the dead zone of clamp 1 at "
         "X-1200 Y40\n" + held},
        {"a hole where the clamp grips after a clamp cycle of 500 (x 600 is clear then)",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1},
                {"op": "reposition", "at": [1200, 900], "shift": 500, "y_offset": 0, "move_y": true},
                {"op": "hit", "x": 600, "y": 30, "tool": 1}, {"op": "hit", "x": 800, "y": 30, "tool": 1})"), 1,
         "korvante: warning: operations[3] at x 800 y 30, line 20: a stroke in the dead zone of clamp 1 at "
         "X-1200 Y30\n" + held},
        {"a slot across the edge reaches the dead zone only turned to 90 degrees",
         job(R"({"op": "hit", "x": 300, "y": 84, "tool": 3}, {"op": "hit", "x": 320, "y": 84, "tool": 3, "angle": 90})"), 1,
         "korvante: warning: operations[1] at x 320 y 84, line 12: a stroke in the dead zone of clamp 1 at "
         "X-1180 Y84\n" + held},
        {"a triangle beside the dead zone reaches it at Z30, not at Z-30",
         job(R"({"op": "hit", "x": 353, "y": 73, "tool": 2, "angle": -30},
                {"op": "hit", "x": 353.05, "y": 73, "tool": 2, "angle": 30})"), 1,
         "korvante: warning: operations[1] at x 353.05 y 73, line 12: a stroke in the dead zone of clamp 1 "
         "at X-1146.95 Y73\n" + held},
        {"a tool too large for its station",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1})", "[2500, 1250]", "76"), 2,
         "job.json: stations[0]: tool 1 is 76 mm across, larger than station 1 takes (31.7 mm)\n"},
        {"an angle at a station that does not index",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1, "angle": 45})"), 2,
         "job.json: operations[0].angle: 45 degrees, but station 1 does not index: its tool stands at 0 "
         "degrees\n"},
        {"index at a station that does not index",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1, "angle": 90, "index": true})"), 2,
         "job.json: operations[0].index: station 1 does not index: its tool stands at 0 degrees\n"},
        {"a station the turret lacks",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 4})", "[2500, 1250]", "10",
             R"(, {"number": 4, "shape": "round", "sizes": [5]})", R"(, {"station": 9, "tool": 4})"),
         2, "job.json: stations[3].station: station 9 is not in the machine's turret\n"},
        {"a clamp cycle after which a clamp would grip past the sheet's end",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1},
                {"op": "reposition", "at": [2000, 900], "shift": 1500, "y_offset": 0, "move_y": true})"), 2,
         "job.json: operations[1].shift: after this clamp cycle clamp 2 (x 1100 at loading) would grip at x "
         "2600, off the sheet (x 0 to 2500)\n"},
        {"a sheet whose size is typed [y, x]",
         job(R"({"op": "hit", "x": 200, "y": 600, "tool": 1}, {"op": "hit", "x": 2000, "y": 600, "tool": 1})",
             "[1250, 2500]"), 2,
         "job.json: sheet.size: holes lie off the sheet of [1250, 2500] but on it the other way round: size "
         "is [x, y], [2500, 1250]?\n"},
    };
    write_file(dir_ / "press.json", press);
    for (const Unsafe &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir_ / "job.json", c.job);
        fs::remove(dir_ / "job.nc");
        Result r = run({"job.json"});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(without_summary(r.err), c.err);
        EXPECT_EQ(fs::exists(dir_ / "job.nc"), c.code == 0);
        // The warned jobs are written when the warnings are allowed; the
        // refused ones never.
        Result allowed = run({"job.json", "--allow-warnings"});
        EXPECT_EQ(allowed.code, c.code == 2 ? 2 : 0) << allowed.err;
        EXPECT_EQ(fs::exists(dir_ / "job.nc"), c.code != 2);
    }
}

}  // namespace
