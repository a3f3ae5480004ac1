// Single hits, rapid moves, the punching, nibbling and laser switches, and
// the hooks with a fixed result.
#include <climits>
#include <cstdio>
#include <functional>

#include "tests/host_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {
constexpr double pi = 3.141592653589793;

// Tool 7 sits in station 3, which the turret already holds: no tool change.
class Hits : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        korvante::script_station(7, 3);
        c_nc_tool = 3;
    }
};
}  // namespace

TEST_F(Hits, CallOrderOfBothForms) {
    const std::vector<std::string> punching_on = {
        "gen_nc_n()",
        "gen_nc_laser_disable()",
        "tool_to_turret_station(7) -> 3",
        "gen_nc_tool(3)",
        "gen_nc_path_collision(100, 50)",
        "gen_nc_ni_off()",
        "gen_nc_g(0)",
        "gen_nc_x_y(0, 100, 50)",
        "gen_nc_index(0, 0, 1, 90)",
        "gen_nc_hit_on(25) -> 0",
        "gen_nc_eob()",
        "flush_nc_buffer() -> 0",
    };
    const std::vector<std::string> punching_off = {
        "gen_nc_n()",
        "gen_nc_laser_disable()",
        "tool_to_turret_station(7) -> 3",
        "gen_nc_tool(3)",
        "gen_nc_path_collision(100, 50)",
        "gen_nc_ni_off()",
        "gen_nc_hit_off()",
        "gen_nc_g(0)",
        "gen_nc_x_y(0, 100, 50)",
        "gen_nc_index(0, 0, 1, 90)",
        "gen_nc_eob()",
        "flush_nc_buffer() -> 0",
    };
    struct Case {
        int hit_off_flag;
        const std::vector<std::string> &calls;
    } cases[] = {{0, punching_on}, {1, punching_off}, {-1, punching_off}, {2, punching_off}};
    for (const Case &c : cases) {
        trace_from_here();
        EXPECT_EQ(::pp_hit(100, 50, 7, 1, pi / 2, 0, c.hit_off_flag), 0);
        EXPECT_THAT(top_calls(), ElementsAreArray(c.calls)) << c.hit_off_flag;
    }
}

TEST_F(Hits, BlockBytes) {
    struct Case {
        int hit_off_flag, index_flag;
        double angle;
        bool nibbling_on, punching_on;  // modes before the hit
        const char *nc;
    } cases[] = {
        {0, 1, pi / 2, false, false, "G0X100Y50Z90M25\r\n"},
        {0, 0, pi / 2, false, false, "G0X100Y50M25\r\n"},    // not indexed: no Z word
        {0, 1, 0, false, false, "G0X100Y50M25\r\n"},         // the tool stands at 0 already
        {0, 1, pi / 2, false, true, "G0X100Y50Z90\r\n"},     // punching already on with 25
        {0, 1, pi / 2, true, false, "M20\r\nG0X100Y50Z90M25\r\n"},
        {1, 1, pi / 2, false, true, "M20\r\nG0X100Y50Z90\r\n"},
        {1, 1, pi / 2, false, false, "G0X100Y50Z90\r\n"},
        {1, 0, pi / 2, true, true, "M20\r\nG0X100Y50\r\n"},  // one M20 ends both modes
        {0, 1, pi / 2, true, true, "M20\r\nG0X100Y50Z90M25\r\n"},  // so punching goes on again
    };
    for (const Case &c : cases) {
        korvante::reset();
        korvante::script_station(7, 3);
        c_nc_tool = 3;
        if (c.nibbling_on) gen_nc_ni_on(22);
        if (c.punching_on) gen_nc_hit_on(25);
        c_nc_buff[0] = '\0';
        EXPECT_EQ(::pp_hit(100, 50, 7, c.index_flag, c.angle, 0, c.hit_off_flag), 0);
        EXPECT_EQ(korvante::nc_output(), c.nc) << c.hit_off_flag << " " << c.index_flag;
        EXPECT_EQ(buffer(), "");
    }
}

TEST_F(Hits, AngleReachesTheIndexInDegreesUnchanged) {
    struct Case {
        double radians;
        const char *index_call;
    } cases[] = {
        {pi / 2, "gen_nc_index(0, 0, 0, 90)"},
        {pi, "gen_nc_index(0, 0, 0, 180)"},
        {-pi / 2, "gen_nc_index(0, 0, 0, -90)"},  // not brought into 0 to 360
        {0.5, "gen_nc_index(0, 0, 0, 28.64788975654116)"},
    };
    for (const Case &c : cases) {
        trace_from_here();
        ::pp_hit(0, 0, 7, 0, c.radians, 0, 0);
        EXPECT_THAT(top_calls(), Contains(c.index_call));
    }
}

TEST_F(Hits, FlushResultAndTheUnreadArgument) {
    struct Case {
        int sixth, flush, result;
    } cases[] = {{0, 0, 0}, {-7, -1, 0}, {12345, 1, 1}, {INT_MIN, 2, 1}, {INT_MAX, 0, 0}};
    for (const Case &c : cases) {
        korvante::reset();
        korvante::script_station(7, 3);
        c_nc_tool = 3;
        korvante::script_flush({c.flush});
        EXPECT_EQ(::pp_hit(100, 50, 7, 1, pi, c.sixth, 0), c.result) << c.flush;
        EXPECT_EQ(korvante::nc_output(), "G0X100Y50Z180M25\r\n") << c.sixth;
    }
}

TEST_F(Hits, RapidMoveIsLeftInTheBufferWithTheNextBlockOpened) {
    gen_nc_ni_on(22);
    gen_nc_hit_on(25);
    c_nc_buff[0] = '\0';
    trace_from_here();
    ::pp_movement(100, 50);
    EXPECT_THAT(top_calls(), ElementsAre("gen_nc_ni_off()", "gen_nc_hit_off()", "gen_nc_g(0)",
                                         "gen_nc_x_y(0, 100, 50)", "gen_nc_eob()", "gen_nc_n()"));
    EXPECT_EQ(buffer(), "M20\r\nG0X100Y50\r\n");  // one M20 ends both modes
    EXPECT_EQ(korvante::nc_output(), "");

    // With both modes off only the move is written.
    c_nc_buff[0] = '\0';
    ::pp_movement(200, 50);
    EXPECT_EQ(buffer(), "G0X200\r\n");
}

TEST_F(Hits, ModeSwitches) {
    struct Case {
        const char *name;
        std::function<void()> call;
        std::vector<std::string> calls;
        const char *nc;
    } cases[] = {
        {"hit on", [] { EXPECT_EQ(::pp_hit_on(25), 0); }, {"gen_nc_m(25)"}, "M25"},
        {"nibble on", [] { EXPECT_EQ(::pp_ni_on(22), 0); }, {"gen_nc_m(22)"}, "M22"},
        {"nibble on 24", [] { EXPECT_EQ(::pp_ni_on(24), 0); }, {"gen_nc_m(24)"}, "M24"},
        {"nibble off", [] { ::pp_ni_off(); }, {"gen_nc_m(20)", "gen_nc_eob()", "gen_nc_n()"},
         "M20\r\n"},
        {"hit off", [] { ::pp_hit_off(); }, {"gen_nc_m(20)", "gen_nc_eob()", "gen_nc_n()"},
         "M20\r\n"},
        {"laser enable", [] { ::pp_laser_enable(); }, {"gen_nc_ni_off()", "gen_nc_hit_off()"},
         "M20\r\n"},
        {"laser disable", [] { ::pp_laser_disable(); }, {"gen_nc_ni_off()"}, "M20\r\n"},
        {"laser on", [] { ::pp_laser_on(); }, {}, ""},
        {"laser off", [] { ::pp_laser_off(); }, {}, ""},
    };
    for (const Case &c : cases) {
        korvante::reset();
        gen_nc_ni_on(22);
        gen_nc_hit_on(25);
        c_nc_buff[0] = '\0';
        trace_from_here();
        c.call();
        EXPECT_THAT(top_calls(), ElementsAreArray(c.calls)) << c.name;
        EXPECT_EQ(buffer(), c.nc) << c.name;
    }
}

TEST_F(Hits, FixedResultsTouchNothing) {
    struct Case {
        const char *name;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"grid", [] { return ::pp_grid(); }, -1},
        {"bolt hole circle", [] { return ::pp_bolt_hole_circle(); }, -2},
        {"laser line", [] { return ::pp_laser_line(); }, 0},
        {"laser arc", [] { return ::pp_laser_arc(); }, 0},
        {"laser tech table", [] { return ::pp_laser_tech_table(); }, 0},
    };
    for (const Case &c : cases) {
        std::snprintf(c_nc_buff, sizeof c_nc_buff, "G1X5");
        c_nc_x = 12.5;
        c_nc_y = -4;
        c_nc_m = 22;
        trace_from_here();
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_THAT(calls(), IsEmpty()) << c.name;
        EXPECT_EQ(buffer(), "G1X5");
        EXPECT_EQ(c_nc_x, 12.5);
        EXPECT_EQ(c_nc_y, -4);
        EXPECT_EQ(c_nc_m, 22);
        EXPECT_EQ(c_nc_tool, 3);
    }
}
