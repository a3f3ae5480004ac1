// The press time of a program: moves, strokes, nibbling, tool changes, index
// rotations, clamp cycles and dwells worked out by hand, to the millisecond.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "korvante/job_file.h"
#include "ncplot/cycle_time.h"
#include "tests/command_fixture.h"

namespace {

using namespace command_fixture;

// Figures chosen for arithmetic by hand:
//   X: 60 m/min = 1000 mm/s, 10 m/s² = 10000 mm/s²: full speed from 100 mm on,
//      so a move of 100 mm or more reaches it (d/v + v/a), a shorter one
//      does not (2·sqrt(d/a));
//   Y: 30 m/min = 500 mm/s, 5 m/s² = 5000 mm/s²: full speed from 50 mm on;
//   a stroke 0.1 s (600/min), a nibbling stroke 0.05 s (1200/min);
//   tool change 2 s, index 30 rpm = 180 degrees a second, clamp cycle 4 s.
ncplot::Dynamics by_hand() {
    ncplot::Dynamics d;
    d.x_speed = 60;
    d.x_acceleration = 10;
    d.y_speed = 30;
    d.y_acceleration = 5;
    d.punch_rate = 600;
    d.nibble_rate = 1200;
    d.tool_change = 2;
    d.index_speed = 30;
    d.clamp_cycle = 4;
    return d;
}

TEST(CycleTime, MovesRunATrapezoidOnEachAxisAndTheSlowerSetsTheTime) {
    const ncplot::Dynamics d = by_hand();
    struct Move {
        double dx, dy;
        int speed;
        double seconds;
    } moves[] = {
        {25, 0, 100, 0.100},     // never at full speed: 2·sqrt(25/10000)
        {-300, 0, 100, 0.400},   // at full speed: 300/1000 + 1000/10000
        {100, 100, 100, 0.300},  // X 0.2 s (just reaches full speed), Y 100/500 + 500/5000
        {0, 40, 100, 0.179},     // Y short: 2·sqrt(40/5000) = 0.178885
        {200, 0, 50, 0.450},     // S50: 500 mm/s, 200/500 + 500/10000
        {500, 0, 10, 5.010},     // S10: 100 mm/s, 500/100 + 100/10000
        {0, 0, 100, 0.000},
    };
    for (const Move &m : moves)
        EXPECT_NEAR(ncplot::move_time(m.dx, m.dy, d, m.speed), m.seconds, 0.0005)
            << m.dx << ", " << m.dy << " at S" << m.speed;
    // The index turns the shorter way round.
    EXPECT_NEAR(ncplot::index_time(0, 90, d), 0.5, 1e-9);
    EXPECT_NEAR(ncplot::index_time(350, 10, d), 20.0 / 180.0, 1e-9);
    EXPECT_NEAR(ncplot::index_time(-90, 90, d), 1.0, 1e-9);
}

// Every kind of time in one program, each block's share worked out by hand.
TEST(CycleTime, AProgramWorkedOutByHand) {
    const std::string nc = crlf(R"((CYCLE TIME BY HAND)
G51
G90G0X0Y0M20
T1
G0X0Y40
M6
G0X25Y40M25
G0X325
G0X425Y140
G0X435Z90
M20
G1X535F2M22
M20
G4X1.5
S50
G0X335
S100
M0
G0X100Y100
M10
G0Y120S10
G0X-400
M11
S100
T2
G0Y160
M6
G0X-380Y160M25
M20
M2
)");
    const ncplot::Reading r = ncplot::read_program(nc);
    ASSERT_TRUE(r.is_program);
    ASSERT_TRUE(r.warnings.empty()) << r.warnings[0].line << ": " << r.warnings[0].text;
    const ncplot::CycleTime t = ncplot::cycle_time(r, by_hand());
    // Positioning: the moves to the strokes of lines 7, 8, 9, 10 and 28
    // (0.1, 0.4, 0.3 with Y setting it, 2·sqrt(10/10000) = 0.063246,
    // 2·sqrt(20/10000) = 0.089443), the S50 move of line 16 (0.45) and the
    // move of line 19 to the clamps (X 235 mm: 0.335; Y 40 mm: 0.179).
    EXPECT_NEAR(t.positioning, 1.738, 0.0005);
    EXPECT_NEAR(t.strokes, 0.500, 0.0005);  // five strokes of 0.1 s
    EXPECT_EQ(t.strokes_count, 5);
    // 100 mm at a pitch of 2 mm: 50 strokes of 0.05 s.
    EXPECT_NEAR(t.nibbling, 2.500, 0.0005);
    EXPECT_EQ(t.nibble_strokes, 50);
    // Two park moves of 40 mm in Y (0.178885 each) and two changes of 2 s.
    EXPECT_NEAR(t.tool_changes, 4.358, 0.0005);
    EXPECT_EQ(t.tool_change_count, 2);
    // Line 10 turns 90 degrees (0.5 s) during a move of 0.063246 s.
    EXPECT_NEAR(t.index, 0.437, 0.0005);
    // The clamps' 4 s and the carriage's moves at S10: Y 20 mm (0.41 s) and
    // X 500 mm (5.01 s).
    EXPECT_NEAR(t.clamp_cycles, 9.420, 0.0005);
    EXPECT_EQ(t.clamp_cycle_count, 1);
    EXPECT_NEAR(t.dwells, 1.500, 0.0005);
    EXPECT_EQ(t.stops, 1);
    EXPECT_NEAR(t.total(), 20.452, 0.0005);
}

// A cut's strokes each follow a step of their own; a circle and an arc are
// nibbled by their length over the pitch, rounded up; an index rotation at
// a nibbled path's own block runs before it (no move to hide it).
TEST(CycleTime, CutsAndArcs) {
    const std::string nc = crlf(R"((CUT AND ARCS)
G90G0X0Y0M20
T2
G0X0Y0
M6
G0X100Y100M25
G86X20A0C3
M20
G0X300Y100
G2X300Y100I10J0F1M22
G3X310Y110I0J10F2
G1X410Z90F2
M20
M2
)");
    const ncplot::Reading r = ncplot::read_program(nc);
    ASSERT_TRUE(r.is_program);
    const ncplot::CycleTime t = ncplot::cycle_time(r, by_hand());
    // The hit at the cut's start and three strokes of 0.1 s.
    EXPECT_EQ(t.strokes_count, 4);
    EXPECT_NEAR(t.strokes, 0.400, 0.0005);
    // Moves: (0,0) to (100,100): 0.3; three steps of 20 mm: 0.089443 each;
    // (160,100) to (300,100): 140/1000 + 0.1 = 0.24.
    EXPECT_NEAR(t.positioning, 0.808, 0.0005);
    // A circle of radius 10 at pitch 1: 62.83 mm, 63 strokes; a quarter arc
    // of radius 10 at pitch 2: 15.71 mm, 8 strokes; a line of 100 mm at
    // pitch 2: 50 strokes. 121 strokes of 0.05 s.
    EXPECT_EQ(t.nibble_strokes, 121);
    EXPECT_NEAR(t.nibbling, 6.050, 0.0005);
    EXPECT_NEAR(t.index, 0.500, 0.0005);
    EXPECT_NEAR(t.tool_changes, 2.000, 0.0005);
}

TEST(CycleTime, TheMachineFileAndItsFaults) {
    ncplot::Dynamics d;
    std::string why;
    ASSERT_TRUE(ncplot::read_dynamics("# a small press\n"
                                      "x_speed = 60   # m/min\r\n"
                                      "\n"
                                      "  y_acceleration=5\n"
                                      "tool_change = 0\n",
                                      d, &why))
        << why;
    EXPECT_EQ(d.x_speed, 60);
    EXPECT_EQ(d.y_acceleration, 5);
    EXPECT_EQ(d.tool_change, 0);
    EXPECT_EQ(d.y_speed, 60);  // not named: the default

    struct Bad {
        const char *text;
        const char *why;
    } bad[] = {
        {"x_speed = 60\nx_sped = 50\n",
         "line 2: unknown figure 'x_sped' (known: x_speed, y_speed, x_acceleration, "
         "y_acceleration, punch_rate, nibble_rate, tool_change, index_speed, clamp_cycle)"},
        {"x_speed 60\n", "line 1: 'name = value' expected"},
        {"x_speed = fast\n", "line 1: 'fast' is not a number"},
        {"x_speed = 60 m/min\n", "line 1: '60 m/min' is not a number"},
        {"x_speed =\n", "line 1: '' is not a number"},
        {"punch_rate = 0\n", "line 1: punch_rate must be a number above 0, not 0"},
        {"clamp_cycle = -1\n", "line 1: clamp_cycle must be a number of 0 or more, not -1"},
    };
    for (const Bad &b : bad) {
        ncplot::Dynamics kept;
        kept.x_speed = 33;
        EXPECT_FALSE(ncplot::read_dynamics(b.text, kept, &why)) << b.text;
        EXPECT_EQ(why, b.why) << b.text;
        EXPECT_EQ(kept.x_speed, 33) << "a faulty file changes nothing: " << b.text;
    }
}

TEST(CycleTime, TheBreakdownSaysWhichFiguresItUsed) {
    const std::string nc = crlf("(ONE HOLE)\nG90G0X0Y0M20\nT1\nG0X0Y40\nM6\nG0X25Y40M25\nM20\nM0\nM2\n");
    const ncplot::Reading r = ncplot::read_program(nc);
    const ncplot::CycleTime t = ncplot::cycle_time(r, by_hand());
    EXPECT_EQ(ncplot::cycle_time_text(t, by_hand()),
              "estimated press time 2.4 s: positioning 0.1 s, strokes 0.1 s (1), nibbling 0.0 s "
              "(0 strokes), tool changes 2.2 s (1), index rotations 0.0 s, clamp cycles 0.0 s "
              "(0), dwells 0.0 s\n"
              "  1 stop (M0) not timed: the press waits for the operator\n"
              "  dynamics: X 60 m/min 10 m/s^2, Y 30 m/min 5 m/s^2, punching 600/min, nibbling "
              "1200/min, tool change 2 s, index 30 rpm, clamp cycle 4 s\n");
    EXPECT_EQ(ncplot::duration_text(59.94), "59.9 s");
    EXPECT_EQ(ncplot::duration_text(59.96), "1:00.0");
    EXPECT_EQ(ncplot::duration_text(754.25), "12:34.3");
}

// korvante takes the figures from the job's machine: each key of
// machine.dynamics over the defaults, each checked with its JSON path.
std::string job_with(const std::string &dynamics) {
    return R"({"machine": {"dynamics": )" + dynamics + R"(},
      "sheet": {"size": [1000, 500], "thickness": 1},
      "tools": [{"number": 1, "shape": 0, "sizes": [5]}],
      "stations": [{"station": 1, "tool": 1}],
      "operations": [{"op": "hit", "x": 100, "y": 100, "tool": 1},
                     {"op": "hit", "x": 400, "y": 100, "tool": 1},
                     {"op": "reposition", "at": [500, 400], "shift": 300, "y_offset": 0,
                      "move_y": true},
                     {"op": "hit", "x": 700, "y": 100, "tool": 1}]})";
}

TEST(CycleTime, TheJobsMachineGivesKorvanteItsFigures) {
    korvante::Job job;
    std::string why;
    ASSERT_EQ(korvante::parse_job_text(job_with(R"({"x_speed": 40, "clamp_cycle": 0})"),
                                       "job.json", &job, &why),
              korvante::ReadStatus::ok)
        << why;
    EXPECT_EQ(job.machine.dynamics.x_speed, 40);
    EXPECT_EQ(job.machine.dynamics.clamp_cycle, 0);
    EXPECT_EQ(job.machine.dynamics.y_speed, 60);  // not given: the default
    struct Bad {
        const char *dynamics;
        const char *fault;
    } bad[] = {
        {R"({"x_speed": -4})",
         "job.json:1:38: machine.dynamics.x_speed: x_speed must be a number above 0, not -4"},
        {R"({"tool_change": -1})",
         "job.json:1:42: machine.dynamics.tool_change: tool_change must be a number of 0 or more, "
         "not -1"},
        {R"({"x_speed": "fast"})", "job.json:1:38: machine.dynamics.x_speed: "},
        {R"({"y_sped": 3})", "job.json:1:37: machine.dynamics.y_sped: unknown key; did you mean \"y_speed\"?"},
        {R"([80, 60])", "job.json:1:26: machine.dynamics: "},
    };
    for (const Bad &b : bad) {
        EXPECT_EQ(korvante::parse_job_text(job_with(b.dynamics), "job.json", &job, &why),
                  korvante::ReadStatus::invalid)
            << b.dynamics;
        EXPECT_EQ(why.rfind(b.fault, 0), 0u) << b.dynamics << "\n" << why;
    }
}

#ifdef KORVANTE_EXE

// The summary line's estimate is the press's reading of the program it
// wrote, timed with the job's figures.
TEST(CycleTime, KorvantesSummaryLineCarriesTheEstimate) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("cycle-time-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream(dir / "job.json") << job_with(R"({"x_speed": 40, "tool_change": 1.5})");
    }
    const std::string cmd = "cd '" + dir.string() + "' && '" + KORVANTE_EXE +
                            "' job.json -o job.nc --verbose < /dev/null 2> err.txt";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir / "err.txt");
    const std::string err = read_file(dir / "err.txt"), nc = read_file(dir / "job.nc");
    fs::remove_all(dir);
    ncplot::Dynamics d;
    d.x_speed = 40;
    d.tool_change = 1.5;
    const ncplot::CycleTime t = ncplot::cycle_time(ncplot::read_program(nc), d);
    EXPECT_EQ(t.strokes_count, 3);
    EXPECT_EQ(t.clamp_cycle_count, 1);
    // With --verbose the press time's own line names the dynamics.
    const std::string line = " -> job.nc\nkorvante: " + ncplot::cycle_time_line(t, d) + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << err << "\nwanted: " << line;
    EXPECT_NE(err.find("; X 40 m/min 10 m/s^2, Y 60 m/min"), std::string::npos) << err;
    EXPECT_NE(err.find(", tool change 1.5 s,"), std::string::npos) << err;
}
#endif

#ifdef NCPLOT_EXE
// ncplot's figures: the machine file, then each --dynamics over it.
TEST(CycleTime, NcplotTakesItsFiguresFromTheMachineFileAndOptions) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ncplot-time-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream(dir / "one.nc", std::ios::binary)
            << crlf("(ONE HOLE)\nG90G0X0Y0M20\nT1\nG0X0Y40\nM6\nG0X25Y40M25\nM20\nM2\n");
        std::ofstream(dir / "press.dynamics") << "x_speed = 60\nx_acceleration = 10\n"
                                                 "y_speed = 30\ny_acceleration = 5\n"
                                                 "punch_rate = 600 # strokes a minute\n";
        std::ofstream(dir / "bad.dynamics") << "x_speed = 60\nhits = 5\n";
    }
    auto run = [&](const std::string &args, int *code) {
        const std::string cmd = "cd '" + dir.string() + "' && '" + NCPLOT_EXE + "' one.nc " +
                                args + " > out.txt 2>&1";
        const int status = std::system(cmd.c_str());
        *code = exit_code(status);
        return read_file(dir / "out.txt");
    };
    int code = -1;
    // Park 0.179 s + change 1 s; the move of 25 mm 0.1 s; the stroke 0.1 s.
    std::string out = run("--machine-dynamics press.dynamics --dynamics tool_change=1", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("estimated press time 1.4 s: positioning 0.1 s, strokes 0.1 s (1), "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  dynamics: X 60 m/min 10 m/s^2, Y 30 m/min 5 m/s^2, punching 600/min, "
                       "nibbling 800/min, tool change 1 s,"),
              std::string::npos)
        << out;
    out = run("--machine-dynamics bad.dynamics", &code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "ncplot: bad.dynamics: line 2: unknown figure 'hits' (known: x_speed, y_speed, "
                   "x_acceleration, y_acceleration, punch_rate, nibble_rate, tool_change, "
                   "index_speed, clamp_cycle)\n");
    out = run("--dynamics x_speed", &code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "ncplot: --dynamics wants NAME=VALUE, not 'x_speed'\n");
    out = run("--machine-dynamics missing.dynamics", &code);
    EXPECT_EQ(code, 3);
    fs::remove_all(dir);
}
#endif

}  // namespace
