// The tool change: the station checks, the message about a station that is
// none, the park position with its zone limits, the blocks and their order,
// the tool state and the tool-change log.
#include <cstring>

#include "tests/host_fixture.h"
#include "tooling/station_message.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

korvante::Tool round_tool(int number, double diameter) {
    korvante::Tool t;
    t.number = number;
    t.shape = 0;
    t.sizes[0] = diameter;
    return t;
}

}  // namespace

// Table 2500 x 1250, load position X 1000, park 50 off the sheet in X and Y.
// Station 3 is loaded; the press stands at (300, 200), absolute mode.
class ToolChange : public HostTest {
protected:
    void set_up_host() override {
        c_table_size_x = 2500;
        c_table_size_y = 1250;
        c_load_pos_x = 1000;
        c_tool_change_off_x = 50;
        c_tool_change_off_y = 50;
        c_sheet_x = 3000;
        c_sheet_y = 1500;
        c_nc_absolute = 1;
        c_nc_x = 300;
        c_nc_y = 200;
        c_nc_tool = 3;
        c_nc_tool_a = 30;
        c_nc_block = 40;
    }
};

// ---- Message 837 ----------------------------------------------------------

TEST(StationMessage, OnlyTheFirstIntegerConversionIsFilledIn) {
    struct Case {
        const char *text;
        int station;
        const char *out;
    } cases[] = {
        {"Station %d is no turret station.", 0, "Station 0 is no turret station."},
        {"%s %n %d", -3, "%s %n -3"},
        {"%n%d", 0, "%n0"},
        {"100%% sure: %d", -3, "100% sure: -3"},
        {"%%d", -3, "%d"},
        {"%%%d", -3, "%-3"},
        {"%5d|", -3, "   -3|"},
        {"%-5d|", -3, "-3   |"},
        {"%+i", 0, "+0"},
        {"%05d", -3, "-0003"},
        {"% d", 0, " 0"},
        {"%i and %d and %i", -3, "-3 and %d and %i"},
        {"%s%d%s", 0, "%s0%s"},
        {"%ld %d", -3, "%ld -3"},      // a length modifier: no int conversion
        {"%.2d %d", -3, "%.2d -3"},    // nor a precision
        {"%*d %d", -3, "%*d -3"},      // nor a width taken from the arguments
        {"%1234d %d", -3, "%1234d -3"},  // a width of more than three digits
        {"%x %p %f %c", 0, "%x %p %f %c"},
        {"no conversion", -3, "no conversion"},
        {"ends in %", 0, "ends in %"},
        {"%", 0, "%"},
        {"", 0, ""},
        {"%d", -2147483647 - 1, "-2147483648"},
    };
    for (const Case &c : cases) {
        char out[512];
        EXPECT_EQ(turretpost::fill_station_message(out, sizeof out, c.text, c.station), out);
        EXPECT_STREQ(out, c.out) << c.text;
    }
}

TEST(StationMessage, ATextIsCutToItsBuffer) {
    char out[8];
    turretpost::fill_station_message(out, sizeof out, "Station %d", -3);
    EXPECT_STREQ(out, "Station");
    turretpost::fill_station_message(out, sizeof out, "St %999d", 7);
    EXPECT_STREQ(out, "St     ");
    turretpost::fill_station_message(out, sizeof out, nullptr, 7);
    EXPECT_STREQ(out, "");
}

TEST_F(ToolChange, AStationBelowOneShowsMessage837AndWritesNothing) {
    struct Case {
        const char *message;
        int station, answer, result;
        const char *shown;
    } cases[] = {
        {"Station %d is no turret station.", 0, 0, 0, "Station 0 is no turret station."},
        {"Station %d is no turret station.", -3, 0, 0, "Station -3 is no turret station."},
        {"Station %d is no turret station.", 0, 2, 2, "Station 0 is no turret station."},
        {"Station %d is no turret station.", -3, -1, 0, "Station -3 is no turret station."},
        {"%s %n station %d", 0, 0, 0, "%s %n station 0"},
        {"100%% wrong: %i %d", -3, 1, 1, "100% wrong: -3 %d"},
        {"No turret station.", 0, 0, 0, "No turret station."},
    };
    for (const Case &c : cases) {
        fresh_host();
        auto texts = korvante::builtin_messages();
        texts[837] = c.message;
        korvante::set_messages(texts);
        korvante::script_answers({c.answer});
        std::strcpy(c_nc_buff, "M20\r\n");
        trace_from_here();
        EXPECT_EQ(pp_tool(c.station), c.result) << c.message;
        EXPECT_THAT(top_calls(),
                    ElementsAre("cmsg(837) -> \"" + std::string(c.message) + "\"",
                                "pp_wait_for_key(2, \"" + std::string(c.shown) + "\") -> " +
                                    std::to_string(c.answer)));
        EXPECT_EQ(buffer(), "M20\r\n");
        EXPECT_EQ(c_nc_tool, 3);
        EXPECT_EQ(c_nc_tool_a, 30);
        EXPECT_EQ(c_just_done_tool_change, 0);
        EXPECT_EQ(get_i32(c_tool_changes, 0), 0);
    }
}

TEST_F(ToolChange, TheBuiltInMessage837NamesTheStation) {
    korvante::script_answers({0});
    trace_from_here();
    EXPECT_EQ(pp_tool(-3), 0);
    EXPECT_THAT(top_calls()[1], HasSubstr("Station -3 "));
}

TEST_F(ToolChange, TheStationAlreadyLoadedWritesAndCallsNothing) {
    trace_from_here();
    EXPECT_EQ(pp_tool(3), 0);
    EXPECT_THAT(calls(), ElementsAre());
    EXPECT_EQ(buffer(), "");
    EXPECT_EQ(c_nc_tool_a, 30);
}

// ---- The park position ----------------------------------------------------

TEST_F(ToolChange, ParkPosition) {
    struct Case {
        const char *what;
        double sheet_y, repos_x, repos_y, adj_left, adj_right;
        int answer;  // to message 854, when it comes
        int result;
        const char *collision;  // the park position handed to gen_nc_path_collision
        const char *after_t;    // the buffer after the comment and T blocks
        std::size_t messages;   // times message 854 was shown
    } cases[] = {
        // Sheet not longer than the table in Y: the current X, 50 beyond the sheet's far edge.
        {"sheet as long as the table", 1250, 0, 0, 0, 0, 0, 0,
         "gen_nc_path_collision(300, 1300)", "G0Y1300\r\nM6\r\n", 0},
        {"sheet 5e-07 longer than the table", 1250.0000005, 0, 0, 0, 0, 0, 0,
         "gen_nc_path_collision(300, 1300.0000005)", "G0Y1300\r\nM6\r\n", 0},
        {"sheet not longer, repositioned", 1250, 200, 40, 0, 0, 0, 0,
         "gen_nc_path_collision(300, 1260)", "G0Y1300\r\nM6\r\n", 0},
        // Longer sheet: the table's far edge in Y; X1 = -50 against the left limit.
        {"X1 - Lleft exactly 0", 1500, 0, 0, -1550, 0, 0, 0,
         "gen_nc_path_collision(-50, 1250)", "G0X-1550Y1250\r\nM6\r\n", 0},
        {"X1 - Lleft exactly 0, repositioned", 1500, 200, 100, -1750, 0, 0, 0,
         "gen_nc_path_collision(-50, 1150)", "G0X-1750Y1250\r\nM6\r\n", 0},
        {"X1 - Lleft at -5e-07", 1500, 0, 0, -1549.9999995, 0, 0, 0,
         "gen_nc_path_collision(-50, 1250)", "G0X-1550Y1250\r\nM6\r\n", 0},
        // X1 refused; X2 = 3050 against the right limit.
        {"X2 - Lright exactly 0", 1500, 0, 0, 0, -950, 0, 0,
         "gen_nc_path_collision(3050, 1250)", "G0X1550Y1250\r\nM6\r\n", 0},
        {"X1 - Lleft at -2e-06, X2 - Lright exactly 0", 1500, 0, 0, -1549.999998, -950, 0, 0,
         "gen_nc_path_collision(3050, 1250)", "G0X1550Y1250\r\nM6\r\n", 0},
        {"X2 - Lright at 5e-07", 1500, 0, 0, 0, -950.0000005, 0, 0,
         "gen_nc_path_collision(3050, 1250)", "G0X1550Y1250\r\nM6\r\n", 0},
        // Both refused: message 854.
        {"both refused, go on", 1500, 0, 0, 0, -951, 0, 0,
         "gen_nc_path_collision(3050, 1250)", "G0X1550Y1250\r\nM6\r\n", 1},
        {"X2 - Lright at 2e-06, go on", 1500, 0, 0, 0, -950.000002, -4, 0,
         "gen_nc_path_collision(3050, 1250)", "G0X1550Y1250\r\nM6\r\n", 1},
        {"both refused, stop", 1500, 0, 0, 0, -951, 1, 1, "", "", 1},
        {"both refused, stop with 3", 1500, 0, 0, 0, -951, 3, 3, "", "", 1},
    };
    for (const Case &c : cases) {
        fresh_host();
        c_sheet_y = c.sheet_y;
        c_repos_x = c.repos_x;
        c_repos_y = c.repos_y;
        c_zone_adj_left_x = c.adj_left;
        c_zone_adj_right_x = c.adj_right;
        korvante::install_tools({round_tool(7, 10)}, {{5, 7}});
        korvante::script_answers({c.answer});
        trace_from_here();
        EXPECT_EQ(pp_tool(5), c.result) << c.what;
        EXPECT_EQ(buffer(), std::string("(ROUND 10)\r\nT5\r\n") + c.after_t) << c.what;
        EXPECT_EQ(count_calls("gen_nc_path_collision("), *c.collision ? 1u : 0u) << c.what;
        if (*c.collision) {
            EXPECT_THAT(top_calls(), ::testing::Contains(c.collision)) << c.what;
        }
        EXPECT_EQ(count_calls("cmsg(854)"), c.messages) << c.what;
        if (c.result > 0) {  // nothing changed but the two blocks
            EXPECT_EQ(c_nc_tool, 3);
            EXPECT_EQ(c_nc_tool_a, 30);
            EXPECT_EQ(c_just_done_tool_change, 0);
            EXPECT_EQ(get_i32(c_tool_changes, 0), 0);
            EXPECT_EQ(get_i32(c_tool_changes, 8), 0);
            EXPECT_EQ(count_calls("te_update"), 0u);
            EXPECT_EQ(count_calls("hz_make_all_forms_active"), 0u);
        } else {
            EXPECT_EQ(c_nc_tool, 5);
        }
    }
}

// A difference of exactly 1e-06 lies outside the tolerance on every test.
// Only small values give that difference exactly, hence the small machine:
// table 0 x 0, load position 0, park 1e-06 off the sheet.
TEST_F(ToolChange, ADifferenceOfExactlyTheToleranceIsOutside) {
    struct Case {
        const char *what;
        double sheet_x, sheet_y, adj_left, adj_right;
        const char *collision;
        std::size_t messages;
    } cases[] = {
        // 1e-06 longer than the table: the far edge of the table, X1.
        {"sheet_y - table_y = 1e-06", 0, 1e-06, -1, 0, "gen_nc_path_collision(-1e-06, 0)", 0},
        // X1 - Lleft = -1e-06 refused; X2 - Lright = 0 taken.
        {"X1 - Lleft = -1e-06", 0, 1, 0, 1e-06, "gen_nc_path_collision(1e-06, 0)", 0},
        // X2 - Lright = 1e-06 refused: message 854, then X2 all the same.
        {"X2 - Lright = 1e-06", 0, 1, 0, 0, "gen_nc_path_collision(1e-06, 0)", 1},
    };
    for (const Case &c : cases) {
        fresh_host();
        c_table_size_x = 0;
        c_table_size_y = 0;
        c_load_pos_x = 0;
        c_tool_change_off_x = 1e-06;
        c_tool_change_off_y = 1e-06;
        c_sheet_x = c.sheet_x;
        c_sheet_y = c.sheet_y;
        c_zone_adj_left_x = c.adj_left;
        c_zone_adj_right_x = c.adj_right;
        korvante::script_answers({0});
        trace_from_here();
        EXPECT_EQ(pp_tool(5), 0) << c.what;
        EXPECT_THAT(top_calls(), ::testing::Contains(c.collision)) << c.what;
        EXPECT_EQ(count_calls("cmsg(854)"), c.messages) << c.what;
    }
}

// ---- One whole tool change ---------------------------------------------------

TEST_F(ToolChange, ACompletedChangeWithAComment) {
    c_zone_adj_left_x = -1550;  // X1 fits
    korvante::install_tools({round_tool(7, 10)}, {{5, 7}});
    std::strcpy(c_nc_buff, "M20\r\n");  // a block not yet flushed; the next one is open
    trace_from_here();
    EXPECT_EQ(pp_tool(5), 0);
    EXPECT_EQ(buffer(),
              "M20\r\n"
              "(ROUND 10)\r\n"      // the block open at entry
              "T5\r\n"
              "G0X-1550Y1250\r\n"
              "M6\r\n");           // and one left open
    EXPECT_THAT(top_calls(),
                ElementsAre("gen_nc_laser_disable()", "gen_nc_ni_off()", "gen_nc_hit_off()",
                            "check_laser_tool(7) -> 0", "find_tool_p(7, &mt1) -> rec",
                            "cmsg(855) -> \"ROUND\"", "gen_nc_d_o_u(10, buf) -> \"10\"",
                            "gen_nc_eob()", "gen_nc_n()",                          // comment
                            "gen_nc_eob()", "gen_nc_n()",                          // T5
                            "gen_nc_path_collision(-50, 1250)", "gen_nc_g(0)",
                            "gen_nc_x_y(0, -50, 1250)", "gen_nc_eob()", "gen_nc_n()",  // park
                            "gen_nc_m(6)", "gen_nc_eob()", "gen_nc_n()",          // M6
                            "te_update_tool(5, 3)", "te_update_index(30, 0)",
                            "hz_make_all_forms_active()"));
    EXPECT_EQ(c_nc_tool, 5);
    EXPECT_EQ(c_nc_tool_a, 0.0);
    EXPECT_EQ(c_just_done_tool_change, 1);
    EXPECT_EQ(c_nc_block, 44);
    // The log: one entry, station 5 at block 43 (the M6 block), count and
    // main-program count advanced together.
    EXPECT_EQ(get_i32(c_tool_changes, 0), 1);
    EXPECT_EQ(get_i32(c_tool_changes, 8), 1);
    EXPECT_EQ(get_i32(c_tool_changes, 12), 5);
    EXPECT_EQ(get_i32(c_tool_changes, 16), 43);
}

TEST_F(ToolChange, ACompletedChangeWithoutAComment) {
    c_sheet_y = 1000;  // not longer than the table: Y only, X stays
    std::strcpy(c_nc_buff, "M20\r\n");
    trace_from_here();
    EXPECT_EQ(pp_tool(5), 0);
    EXPECT_EQ(buffer(),
              "M20\r\n"
              "T5\r\n"  // completes the block open at entry
              "G0Y1050\r\n"
              "M6\r\n");
    EXPECT_THAT(top_calls(),
                ElementsAre("gen_nc_laser_disable()", "gen_nc_ni_off()", "gen_nc_hit_off()",
                            "gen_nc_eob()", "gen_nc_n()",
                            "gen_nc_path_collision(300, 1050)", "gen_nc_g(0)",
                            "gen_nc_x_y(0, 300, 1050)", "gen_nc_eob()", "gen_nc_n()",
                            "gen_nc_m(6)", "gen_nc_eob()", "gen_nc_n()",
                            "te_update_tool(5, 3)", "te_update_index(30, 0)",
                            "hz_make_all_forms_active()"));
    EXPECT_EQ(c_nc_tool, 5);
    EXPECT_EQ(c_just_done_tool_change, 1);
    EXPECT_EQ(get_i32(c_tool_changes, 16), 42);
}

// ---- The tool-change log --------------------------------------------------------

// A log of capacity 3 with entries 0 to 2 filled (station 100 + i, block
// 200 + i) and guard bytes after entry 2. The change is to station 5 with no
// comment: its M6 block is block 42.
TEST_F(ToolChange, TheLog) {
    struct Case {
        const char *what;
        std::int32_t count, main_count;
        int in_sub, answer, result;
        std::int32_t count_after, main_after;
        std::int32_t entries_after[3][2];
        std::size_t messages;  // times message 845 was shown
        bool forms_active;
    } cases[] = {
        {"one below capacity", 2, 2, 0, 0, 0, 3, 3, {{100, 200}, {101, 201}, {5, 42}}, 0, true},
        {"full, go on", 3, 3, 0, 0, 0, 3, 4, {{100, 200}, {101, 201}, {102, 202}}, 1, true},
        {"full, stop", 3, 3, 0, 1, 1, 3, 3, {{100, 200}, {101, 201}, {102, 202}}, 1, false},
        {"full, stop with 2", 3, 2, 0, 2, 2, 3, 2, {{100, 200}, {101, 201}, {102, 202}}, 1, false},
        {"full, go on, main count inside", 3, 2, 0, 0, 0, 3, 3, {{100, 200}, {101, 201}, {102, 42}},
         1, true},
        {"in a subprogram", 1, 1, 1, 0, 0, 2, 1, {{100, 200}, {5, 42}, {102, 202}}, 0, true},
        {"main count behind the count", 2, 1, 0, 0, 0, 3, 2, {{100, 200}, {101, 42}, {5, 42}}, 0,
         true},
        {"main count at capacity", 2, 3, 0, 0, 0, 3, 4, {{100, 200}, {101, 201}, {5, 42}}, 0, true},
        {"main count beyond capacity", 2, 7, 0, 0, 0, 3, 8, {{100, 200}, {101, 201}, {5, 42}}, 0,
         true},
        {"main count below 0", 2, -1, 0, 0, 0, 3, 0, {{100, 200}, {101, 201}, {5, 42}}, 0, true},
        {"count below 0", -1, 0, 0, 0, 0, -1, 1, {{100, 42}, {101, 201}, {102, 202}}, 1, true},
    };
    const unsigned char guard = 0x5A;
    for (const Case &c : cases) {
        fresh_host();
        korvante::set_tool_change_capacity(3);
        put_i32(c_tool_changes, 0, c.count);
        put_i32(c_tool_changes, 8, c.main_count);
        for (int i = 0; i < 3; ++i) {
            put_i32(c_tool_changes, 12 + 8 * i, 100 + i);
            put_i32(c_tool_changes, 16 + 8 * i, 200 + i);
        }
        std::memset(c_tool_changes + 36, guard, 256);
        c_nc_in_sub = c.in_sub;
        korvante::script_answers({c.answer});
        trace_from_here();
        EXPECT_EQ(pp_tool(5), c.result) << c.what;
        EXPECT_EQ(get_i32(c_tool_changes, 0), c.count_after) << c.what;
        EXPECT_EQ(get_i32(c_tool_changes, 4), 3) << c.what;
        EXPECT_EQ(get_i32(c_tool_changes, 8), c.main_after) << c.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(get_i32(c_tool_changes, 12 + 8 * i), c.entries_after[i][0]) << c.what << i;
            EXPECT_EQ(get_i32(c_tool_changes, 16 + 8 * i), c.entries_after[i][1]) << c.what << i;
        }
        for (std::size_t b = 36; b < 36 + 256; ++b)
            ASSERT_EQ(c_tool_changes[b], guard) << c.what << " offset " << b;
        EXPECT_EQ(count_calls("cmsg(845)"), c.messages) << c.what;
        EXPECT_EQ(count_calls("hz_make_all_forms_active"), c.forms_active ? 1u : 0u) << c.what;
        // A stop at 845 comes after the blocks and the tool state.
        EXPECT_EQ(buffer(), "T5\r\nG0X1550Y1250\r\nM6\r\n") << c.what;
        EXPECT_EQ(c_nc_tool, 5) << c.what;
        EXPECT_EQ(c_just_done_tool_change, 1) << c.what;
    }
}

TEST_F(ToolChange, ALogCapacityBeyondTheHostsTableWritesNothingOutsideIt) {
    // The capacity field claims more entries than the host's table holds
    // (4096): the change is refused as a full log, and nothing is written
    // past the table (AddressSanitizer watches its end).
    put_i32(c_tool_changes, 4, 100000);
    put_i32(c_tool_changes, 0, 4096);
    put_i32(c_tool_changes, 8, 4096);
    korvante::script_answers({0});
    trace_from_here();
    EXPECT_EQ(pp_tool(5), 0);
    EXPECT_EQ(count_calls("cmsg(845)"), 1u);
    EXPECT_EQ(get_i32(c_tool_changes, 0), 4096);
    EXPECT_EQ(get_i32(c_tool_changes, 8), 4097);
}
