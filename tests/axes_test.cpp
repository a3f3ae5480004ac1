// X and Y position words: which axes are written, their absolute and
// incremental values with the repositioning and load offsets, and what the
// hook leaves in c_nc_x, c_nc_y and c_just_done_tool_change.
#include "tests/host_fixture.h"

using ::testing::ElementsAre;

using AxisWords = HostTest;

TEST_F(AxisWords, WhichWordsAreWritten) {
    struct Case {
        int force, tool_change;
        double nc_x, nc_y, x, y;
        const char *words;
        double after_x, after_y;
    } cases[] = {
        // Absolute, no offsets: the value is the coordinate itself.
        {0, 0, 10, 20, 10, 20, "X10Y20", 10, 20},           // unchanged: both written
        {0, 0, 10, 20, 10.0000005, 25, "Y25", 10, 25},      // X within the tolerance
        {0, 0, 0, 20, 1e-06, 20, "X0", 1e-06, 20},          // a difference of 1e-06 has moved
        {0, 0, 0, 20, -1e-06, 20, "X-0", -1e-06, 20},
        {0, 0, 10, 20, 30, 20, "X30", 30, 20},
        {0, 0, 10, 20, 30, 40, "X30Y40", 30, 40},
        {1, 0, 10, 20, 10, 25, "X10Y25", 10, 25},           // forced
        {0, 1, 10, 20, 10, 25, "X10Y25", 10, 25},           // right after a tool change
        {0, 1, 10, 20, 10, 20, "X10Y20", 10, 20},
        {2, 0, 10, 20, 10, 20, "", 10, 20},                 // 2 forces nothing
        {2, 0, 10, 20, 15, 20, "X15", 15, 20},
        {-1, 1, 10, 20, 10, 20, "X10Y20", 10, 20},
    };
    for (const Case &c : cases) {
        korvante::reset();
        c_nc_absolute = 1;
        c_nc_x = c.nc_x;
        c_nc_y = c.nc_y;
        c_just_done_tool_change = c.tool_change;
        pp_x_y(c.force, c.x, c.y);
        std::string expected = c.words;
        if (expected == "X-0") expected = "X0";  // the host writes no sign on a zero
        EXPECT_EQ(buffer(), expected) << c.force << " " << c.x << " " << c.y;
        EXPECT_EQ(c_nc_x, c.after_x);
        EXPECT_EQ(c_nc_y, c.after_y);
        EXPECT_EQ(c_just_done_tool_change, 0);
    }
}

TEST_F(AxisWords, SmallStepsAddUpAgainstTheStoredCoordinate) {
    c_nc_absolute = 1;
    c_nc_x = 0;
    c_nc_y = 0;
    pp_x_y(0, 4e-07, 5);  // X stays 0
    pp_x_y(0, 8e-07, 6);  // still under the tolerance against 0
    pp_x_y(0, 1.2e-06, 7);
    EXPECT_EQ(buffer(), "Y5Y6X0Y7");
    EXPECT_EQ(c_nc_x, 1.2e-06);
}

TEST_F(AxisWords, Values) {
    struct Case {
        int absolute;
        double repos_x, repos_y, load_x, table_x, nc_x, nc_y, x, y;
        const char *words;
    } cases[] = {
        {1, 100, 40, 1000, 2500, 0, 0, 300, 60, "X-1300Y100"},
        {1, 0, 0, 1000, 2500, 0, 0, 300, 60, "X-1200Y60"},
        {5, -50, -10, 2500, 2500, 0, 0, 300, 60, "X350Y50"},  // any non-zero mode is absolute
        {0, 0, 0, 1000, 2500, 50, 50, 80, 80, "X30Y30"},       // no load offset in increments
        {0, 5, 5, 1000, 2500, 50, 50, 80, 80, "X25Y35"},
        {0, 800, 25, 1000, 2500, 100, 10, 150, 30, "X-750Y45"},
    };
    for (const Case &c : cases) {
        korvante::reset();
        c_nc_absolute = c.absolute;
        c_repos_x = c.repos_x;
        c_repos_y = c.repos_y;
        c_load_pos_x = c.load_x;
        c_table_size_x = c.table_x;
        c_nc_x = c.nc_x;
        c_nc_y = c.nc_y;
        pp_x_y(1, c.x, c.y);
        EXPECT_EQ(buffer(), c.words);
        EXPECT_EQ(c_nc_x, c.x);  // the coordinate received, never the value written
        EXPECT_EQ(c_nc_y, c.y);
    }
}

TEST_F(AxisWords, TraceOfAnAbsoluteAndAnIncrementalCall) {
    c_repos_x = 100;
    c_repos_y = 40;
    c_load_pos_x = 1000;
    c_table_size_x = 2500;
    c_nc_absolute = 1;
    trace_from_here();
    gen_nc_x_y(0, 300, 60);
    EXPECT_THAT(calls(), ElementsAre("gen_nc_x_y(0, 300, 60)", "  pp_x_y(0, 300, 60)",
                                     "    gen_nc_d_o_u(-1300, buf) -> \"-1300\"",
                                     "      pp_d_o_u(-1300, buf) -> \"-1300\"",
                                     "        remove_zeros(\"-1300.00\")",
                                     "    gen_nc_d_o_u(100, buf) -> \"100\"",
                                     "      pp_d_o_u(100, buf) -> \"100\"",
                                     "        remove_zeros(\"100.00\")"));
    EXPECT_EQ(buffer(), "X-1300Y100");

    c_nc_buff[0] = '\0';
    c_nc_absolute = 0;
    c_repos_x = 5;
    c_repos_y = 5;
    trace_from_here();
    gen_nc_x_y(0, 330, 60);  // Y unchanged: only X, as x - (c_repos_x + c_nc_x)
    EXPECT_THAT(top_calls(), ElementsAre("gen_nc_x_y(0, 330, 60)"));
    EXPECT_EQ(buffer(), "X25");
    EXPECT_EQ(c_nc_x, 330);
}
