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
    void set_up_host() override {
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
        fresh_host();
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
        fresh_host();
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

// The laser switches end punching and nibbling, whichever of them is on: one
// M20 ends both (from power-on, see the hook table's probes).
TEST_F(Hits, TheLaserSwitchesEndWhicheverModeIsOn) {
    struct Case {
        const char *name;
        bool nibbling, punching;
        void (*call)();
        const char *nc;
        bool punching_after;
    } cases[] = {
        {"enable, nibbling on", true, false, [] { ::pp_laser_enable(); }, "M20\r\n", false},
        {"enable, punching on", false, true, [] { ::pp_laser_enable(); }, "M20\r\n", false},
        {"enable, both on", true, true, [] { ::pp_laser_enable(); }, "M20\r\n", false},
        {"disable, nibbling on", true, false, [] { ::pp_laser_disable(); }, "M20\r\n", false},
        // Disabling the laser leaves punching on.
        {"disable, punching on", false, true, [] { ::pp_laser_disable(); }, "", true},
        {"disable, both on", true, true, [] { ::pp_laser_disable(); }, "M20\r\n", false},
        {"laser on, both on", true, true, [] { ::pp_laser_on(); }, "", true},
        {"laser off, both on", true, true, [] { ::pp_laser_off(); }, "", true},
    };
    for (const Case &c : cases) {
        fresh_host();
        if (c.nibbling) gen_nc_ni_on(22);
        if (c.punching) gen_nc_hit_on(25);
        c_nc_buff[0] = '\0';
        trace_from_here();
        c.call();
        EXPECT_EQ(buffer(), c.nc) << c.name;
        EXPECT_EQ(count_calls("  pp_ni_off()") + count_calls("  pp_hit_off()"),
                  *c.nc ? 1u : 0u)
            << c.name;
        // Whether punching is still on: its off-switch writes only then.
        c_nc_buff[0] = '\0';
        gen_nc_hit_off();
        EXPECT_EQ(buffer(), c.punching_after ? "M20\r\n" : "") << c.name;
    }
}

namespace {
// Every host variable, table and object, byte for byte.
std::string host_state_bytes() {
    std::string s;
    auto add = [&s](const void *p, std::size_t n) { s.append(static_cast<const char *>(p), n); };
#define TP_VARIABLE(type, name) add(&name, sizeof name);
#define TP_ARRAY(type, name, size) add(name, sizeof name);
#include "host/host_names.h"
    return s;
}
}  // namespace

// The hooks with a fixed result write, call and change nothing, in the
// middle of a program with both modes on and a block half written.
TEST_F(Hits, FixedResultsTouchNothing) {
    struct Case {
        const char *name;
        int (*call)();
        int result;
    } cases[] = {
        {"grid", [] { return ::pp_grid(); }, -1},
        {"bolt hole circle", [] { return ::pp_bolt_hole_circle(); }, -2},
        {"laser line", [] { return ::pp_laser_line(); }, 0},
        {"laser arc", [] { return ::pp_laser_arc(); }, 0},
        {"laser tech table", [] { return ::pp_laser_tech_table(); }, 0},
    };
    for (const Case &c : cases) {
        fresh_host();
        gen_nc_ni_on(22);
        gen_nc_hit_on(25);
        std::snprintf(c_nc_buff, sizeof c_nc_buff, "G1X5");
        std::snprintf(c_nes_name, sizeof c_nes_name, "PANEL");
        c_nc_x = 12.5;
        c_nc_y = -4;
        c_nc_tool_a = 90;
        c_nc_block = 120;
        c_nc_in_sub = 1;
        put_i32(c_tool_changes, 0, 2);
        const std::string before = host_state_bytes();
        trace_from_here();
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_THAT(calls(), IsEmpty()) << c.name;
        EXPECT_TRUE(host_state_bytes() == before) << c.name;
        EXPECT_EQ(korvante::nc_output(), "") << c.name;
    }
}
