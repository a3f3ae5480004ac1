// The repositioning cycle: approach, M10, the Y offset move with the shift
// feed rate, the shift in X, M11 and the restored feed rate; the offsets that
// a completed cycle leaves for every later position.
#include "tests/host_fixture.h"

using ::testing::ElementsAre;
using korvante::Op;
using korvante::Operation;

namespace {

struct Cycle {
    double x, y, dx, dy;
};

// The host's record of a repositioning event, cut to the four doubles from
// byte 60 on: a read past them lands outside the allocation.
int reposition(const Cycle &c) {
    Operation op;
    op.op = Op::reposition;
    op.x = c.x;
    op.y = c.y;
    op.shift = c.dx;
    op.y_offset = c.dy;
    std::vector<unsigned char> full = korvante::make_sheet_record(op);
    std::vector<unsigned char> rec(full.begin(), full.begin() + 92);
    return ::pp_sheet_reposition(rec.data());
}

// The six blocks of the cycle at 1200, 400 with shift 500 and Y offset 30,
// starting from the offsets 100 and -20: each block on its own.
const char *const blocks_moving_y[6] = {"G0X-400Y380\r\n", "M10\r\n", "G0Y410S5\r\n",
                                        "G0X-900\r\n",     "M11\r\n", "S40\r\n"};

class Reposition : public HostTest {
protected:
    void set_up_host() override {
        // Absolute positions, load offset -1500; speeds against 200.
        c_nc_absolute = 1;
        c_load_pos_x = 1000;
        c_table_size_x = 2500;
        c_max_feedrate = 200;
        c_nc_feedrate = 80;
        c_nc_x = 0;
        c_nc_y = 0;
        c_repos_x = 100;
        c_repos_y = -20;
    }
    const Cycle cycle{1200, 400, 500, 30};
};

std::string first_blocks(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += blocks_moving_y[i];
    return s;
}

}  // namespace

TEST_F(Reposition, TheWholeCycleWithAndWithoutTheYMove) {
    struct Case {
        int done_repos_flag;
        std::string nc;
        double nc_x, nc_y;
    } cases[] = {
        // The offset block moves to y + dy; the shift keeps that Y.
        {0, first_blocks(6), 700, 430},
        // The offset block holds the feed rate alone; the shift goes back to y.
        {1, "G0X-400Y380\r\nM10\r\nS5\r\nG0X-900\r\nM11\r\nS40\r\n", 700, 400},
        {-3, "G0X-400Y380\r\nM10\r\nS5\r\nG0X-900\r\nM11\r\nS40\r\n", 700, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.done_repos_flag);
        fresh_host();
        c_done_repos_flag = c.done_repos_flag;
        EXPECT_EQ(reposition(cycle), 0);
        EXPECT_EQ(korvante::nc_output(), c.nc);
        // The moves used the offsets from before the cycle; now the new ones hold.
        EXPECT_EQ(c_repos_x, 600);
        EXPECT_EQ(c_repos_y, 30);
        EXPECT_EQ(c_nc_x, c.nc_x);
        EXPECT_EQ(c_nc_y, c.nc_y);
        EXPECT_EQ(c_done_repos_flag, c.done_repos_flag);
        EXPECT_EQ(c_nc_feedrate, 80);
    }
}

TEST_F(Reposition, TheCallsOfTheCycleInOrder) {
    trace_from_here();
    EXPECT_EQ(reposition(cycle), 0);
    EXPECT_THAT(top_calls(),
                ElementsAre("gen_nc_n()", "gen_nc_laser_disable()", "gen_nc_path_collision(1200, 400)",
                            "gen_nc_ni_off()", "gen_nc_hit_off()", "gen_nc_g(0)",
                            "gen_nc_x_y(0, 1200, 400)", "gen_nc_eob()", "flush_nc_buffer() -> 0",
                            "gen_nc_n()", "gen_nc_m(10)", "gen_nc_eob()", "flush_nc_buffer() -> 0",
                            "gen_nc_n()", "gen_nc_g(0)", "gen_nc_x_y(0, 1200, 430)",
                            "gen_nc_feedrate(0, 10)", "gen_nc_eob()", "flush_nc_buffer() -> 0",
                            "gen_nc_n()", "gen_nc_g(0)", "gen_nc_x_y(0, 700, 430)", "gen_nc_eob()",
                            "flush_nc_buffer() -> 0",
                            "gen_nc_n()", "gen_nc_m(11)", "gen_nc_eob()", "flush_nc_buffer() -> 0",
                            "gen_nc_n()", "gen_nc_feedrate(0, 80)", "gen_nc_eob()",
                            "flush_nc_buffer() -> 0"));
}

TEST_F(Reposition, TwoCompletedCyclesAddTheirShiftsAndKeepTheLastYOffset) {
    EXPECT_EQ(reposition({1200, 400, 500, 30}), 0);
    EXPECT_EQ(reposition({900, 300, 300, 45}), 0);
    EXPECT_EQ(c_repos_x, 900);  // 100 before the first: 800 above
    EXPECT_EQ(c_repos_y, 45);
    // The second cycle's moves already stand on the first cycle's offsets.
    EXPECT_EQ(korvante::nc_output(), first_blocks(6) +
                                         "G0X-1200Y330\r\nM10\r\nG0Y375S5\r\nG0X-1500\r\nM11\r\nS40\r\n");
}

TEST_F(Reposition, AStopAtAnyBlockLeavesBothOffsets) {
    struct Case {
        std::vector<int> flushes;
        int result, blocks_written;
    } cases[] = {
        {{1}, 1, 1},
        {{0, 2}, 1, 2},
        {{0, 0, 1}, 1, 3},
        {{0, 0, 0, 1}, 1, 4},
        {{0, 0, 0, 0, 1}, 1, 5},      // after the M11 block
        {{0, 0, 0, 0, 0, 1}, 1, 6},   // after the feed rate block
        {{-1, -1, -1, -1, -1, -1}, 0, 6},  // below 1 is no stop
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blocks_written);
        fresh_host();
        korvante::script_flush(c.flushes);
        trace_from_here();
        EXPECT_EQ(reposition(cycle), c.result);
        EXPECT_EQ(korvante::nc_output(), first_blocks(c.blocks_written));
        int flushes = 0;
        for (const auto &line : top_calls()) flushes += line.rfind("flush_nc_buffer()", 0) == 0;
        EXPECT_EQ(flushes, c.blocks_written);
        EXPECT_EQ(c_repos_x, c.result ? 100 : 600);
        EXPECT_EQ(c_repos_y, c.result ? -20 : 30);
    }
}

TEST_F(Reposition, TheLastBlockRestoresTheFeedRateOfTheStart) {
    // The shift's own feed rate changes the host's c_nc_feedrate to 10 on
    // the way; the cycle ends with the rate that held before it.
    struct Case {
        double feedrate;
        const char *last_block;
    } cases[] = {{80, "S40\r\n"}, {150, "S75\r\n"}, {10, "S5\r\n"}};
    for (const Case &c : cases) {
        fresh_host();
        c_nc_feedrate = c.feedrate;
        trace_from_here();
        EXPECT_EQ(reposition(cycle), 0);
        EXPECT_THAT(top_calls(), ::testing::Contains("gen_nc_feedrate(0, 10)"));
        EXPECT_EQ(top_calls()[top_calls().size() - 3],
                  "gen_nc_feedrate(0, " + korvante::trace_number(c.feedrate) + ")");
        EXPECT_THAT(korvante::nc_output(), ::testing::EndsWith(std::string("M11\r\n") + c.last_block));
        EXPECT_EQ(c_nc_feedrate, c.feedrate);
    }
}

// A small sheet program as the host walks it: positions after each completed
// cycle carry its offsets, X less the summed shifts, Y plus the last offset.
TEST(SheetProgram, PositionsAfterARepositioningCarryTheNewOffsets) {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    c_load_pos_x = 1000;
    c_table_size_x = 2500;
    c_max_feedrate = 200;
    c_nc_feedrate = 80;

    auto op = [](Op kind) {
        Operation o;
        o.op = kind;
        return o;
    };
    auto at = [&](Op kind, double x, double y) {
        Operation o = op(kind);
        o.x = x;
        o.y = y;
        return o;
    };
    auto valued = [&](Op kind, double v) {
        Operation o = op(kind);
        o.value = v;
        return o;
    };
    auto repos = [&](double x, double y, double dx, double dy, bool move_y) {
        Operation o = at(Op::reposition, x, y);
        o.shift = dx;
        o.y_offset = dy;
        o.move_y = move_y;
        return o;
    };
    Operation text = op(Op::nc);
    text.text = "(REPOSITION 1)";

    const korvante::Operations program = {
        at(Op::sheet_move, 300, 200),
        valued(Op::feedrate, 120),
        text,
        repos(1200, 400, 500, 30, true),
        at(Op::sheet_move, 300, 200),
        valued(Op::dwell, 1.5),
        repos(900, 200, 300, 45, false),
        at(Op::sheet_move, 250, 150),
        op(Op::stop),
    };
    for (const Operation &o : program) ASSERT_EQ(korvante::run_operation(o), 0);

    EXPECT_EQ(korvante::nc_output(),
              "G0X-1200Y200\r\n"
              "S60\r\n"
              "(REPOSITION 1)\r\n"
              // first cycle, moving in Y
              "G0X-300Y400\r\n"
              "M10\r\n"
              "G0Y430S5\r\n"
              "G0X-800\r\n"
              "M11\r\n"
              "S60\r\n"
              // shifted by 500, Y offset 30
              "G0X-1700Y230\r\n"
              "G4X1.5\r\n"
              // second cycle, no Y move
              "G0X-1100\r\n"
              "M10\r\n"
              "S5\r\n"
              "G0X-1400\r\n"
              "M11\r\n"
              "S60\r\n"
              // shifted by 800 in all, Y offset 45
              "G0X-2050Y195\r\n"
              "M0\r\n");
    EXPECT_EQ(c_repos_x, 800);
    EXPECT_EQ(c_repos_y, 45);
    EXPECT_EQ(korvante::counts().repositionings, 2);
    korvante::reset();
}
