// Subprograms: the R label of the head and of the call, the blocks of the
// three hooks and what a stop at each of their flushes leaves behind, and
// what the host does around a subprogram.
#include <climits>
#include <cstdio>

#include "tests/host_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;

using Subprograms = HostTest;

// subprogram number - program number - 1, wrapped into 32 bits: the same
// label at the head and at the call, for every pair of numbers.
TEST_F(Subprograms, Labels) {
    struct Case {
        int program, sub;
        const char *label;
    } cases[] = {
        {100, 101, "R0"},
        {100, 112, "R11"},
        {100, 100, "R-1"},
        {100, 0, "R-101"},
        {0, INT_MAX, "R2147483646"},
        {-1, INT_MAX, "R2147483647"},
        {0, INT_MIN, "R2147483647"},           // INT_MIN - 1 wraps to the top
        {1, INT_MIN, "R2147483646"},
        {INT_MAX, 0, "R-2147483648"},
        {INT_MAX, INT_MIN, "R0"},              // -2^32 wraps to 0
        {INT_MIN, INT_MAX, "R-2"},             // 2^32 - 2 wraps to -2
        {INT_MIN, -1, "R2147483646"},
        {INT_MIN, INT_MIN, "R-1"},
    };
    for (const Case &c : cases) {
        korvante::reset();
        c_program_number = c.program;
        EXPECT_EQ(::pp_sub_begin(c.sub), 0);
        EXPECT_EQ(korvante::nc_output(), std::string("G57") + c.label + "\r\nG91\r\n")
            << c.program << " " << c.sub;

        korvante::reset();
        c_program_number = c.program;
        EXPECT_EQ(::pp_sub_call(7, 400, 300, 0, 0, 0, c.sub), 0);
        EXPECT_EQ(korvante::nc_output(), std::string("G0X400Y300\r\nG59") + c.label + "\r\n")
            << c.program << " " << c.sub;
    }
}

// The station is asked for before the block opens; a laser tool enables
// the laser and selects no station, any other tool disables the laser and
// selects its station. No mode is switched off before the move.
TEST_F(Subprograms, CallBlocks) {
    struct Case {
        int tool;
        bool laser;
        std::vector<std::string> calls;
    } cases[] = {
        {7, false,
         {"tool_to_turret_station(7) -> 3", "gen_nc_n()", "check_laser_tool(7) -> 0",
          "gen_nc_laser_disable()", "gen_nc_tool(3)", "gen_nc_path_collision(412.5, -20)",
          "gen_nc_g(0)", "gen_nc_x_y(1, 412.5, -20)", "gen_nc_eob()",
          "flush_nc_buffer() -> 0", "gen_nc_n()", "gen_nc_g(59)", "gen_nc_eob()",
          "flush_nc_buffer() -> 0"}},
        {9, true,
         {"tool_to_turret_station(9) -> 3", "gen_nc_n()", "check_laser_tool(9) -> 1",
          "gen_nc_laser_enable()", "gen_nc_path_collision(412.5, -20)", "gen_nc_g(0)",
          "gen_nc_x_y(1, 412.5, -20)", "gen_nc_eob()", "flush_nc_buffer() -> 0", "gen_nc_n()",
          "gen_nc_g(59)", "gen_nc_eob()", "flush_nc_buffer() -> 0"}},
    };
    for (const Case &c : cases) {
        korvante::reset();
        korvante::set_message_stream(nullptr);
        korvante::script_station(c.tool, 3);
        if (c.laser) korvante::script_laser_tool(c.tool);
        c_nc_tool = 3;  // already loaded: no tool change
        c_program_number = 100;
        c_load_pos_x = 1000;
        c_table_size_x = 2500;
        c_nc_x = 412.5;  // unchanged X is still written: the call's block is forced
        c_nc_y = 0;
        trace_from_here();
        EXPECT_EQ(::pp_sub_call(c.tool, 412.5, -20, 11, 22, 33, 105), 0);
        EXPECT_THAT(top_calls(), ElementsAreArray(c.calls)) << c.tool;
        EXPECT_EQ(korvante::nc_output(), "G0X-1087.5Y-20\r\nG59R4\r\n");
    }
}

TEST_F(Subprograms, HeadAndEndBlocks) {
    c_program_number = 100;
    trace_from_here();
    EXPECT_EQ(::pp_sub_begin(103), 0);
    EXPECT_EQ(::pp_sub_end(), 0);
    EXPECT_THAT(top_calls(),
                ElementsAreArray({"flush_nc_buffer() -> 0", "gen_nc_n()", "gen_nc_g(57)",
                                  "gen_nc_eob()", "flush_nc_buffer() -> 0", "gen_nc_n()",
                                  "gen_nc_g(91)", "gen_nc_eob()", "flush_nc_buffer() -> 0",
                                  "gen_nc_n()", "gen_nc_ni_off()", "gen_nc_g(90)",
                                  "gen_nc_eob()", "flush_nc_buffer() -> 0", "gen_nc_n()",
                                  "gen_nc_g(58)", "gen_nc_eob()", "flush_nc_buffer() -> 0"}));
    EXPECT_EQ(korvante::nc_output(), "G57R2\r\nG91\r\nG90\r\nG58\r\n");
}

// A block waits in the buffer ("M20"). A stop at any flush returns 1 and
// writes nothing more; c_nc_block (incremented by 5 at every gen_nc_n) is
// reset to the increment only after the head went out, and c_nc_absolute
// changes only after its G90 or G91 block went out. A call changes neither
// beyond the block numbers of its two blocks.
TEST_F(Subprograms, StopsAtEachFlush) {
    enum Hook { begin, end, call };
    struct Case {
        Hook hook;
        std::vector<int> flushes;
        int result;
        const char *text;
        int block, absolute;
    } cases[] = {
        {begin, {1}, 1, "M20\r\n", 40, 1},
        {begin, {0, 1}, 1, "M20\r\nG57R0\r\n", 45, 1},
        {begin, {0, 0, 2}, 1, "M20\r\nG57R0\r\nG91\r\n", 10, 1},
        {begin, {}, 0, "M20\r\nG57R0\r\nG91\r\n", 10, 0},
        {begin, {-1, 0, -1}, 0, "M20\r\nG57R0\r\nG91\r\n", 10, 0},
        {end, {1}, 1, "M20\r\nG90\r\n", 45, 0},
        {end, {0, 1}, 1, "M20\r\nG90\r\nG58\r\n", 50, 1},
        {end, {-1, -1}, 0, "M20\r\nG90\r\nG58\r\n", 50, 1},
        {call, {1}, 1, "M20\r\nG0X400Y300\r\n", 45, 7},
        {call, {0, 1}, 1, "M20\r\nG0X400Y300\r\nG59R0\r\n", 50, 7},
        {call, {}, 0, "M20\r\nG0X400Y300\r\nG59R0\r\n", 50, 7},
    };
    for (const Case &c : cases) {
        korvante::reset();
        c_program_number = 100;
        c_line_number_inc = 5;
        c_nc_block = 40;
        c_nc_absolute = c.hook == begin ? 1 : c.hook == end ? 0 : 7;
        std::snprintf(c_nc_buff, sizeof c_nc_buff, "M20\r\n");
        korvante::script_flush(c.flushes);
        int result = c.hook == begin ? ::pp_sub_begin(101)
                     : c.hook == end ? ::pp_sub_end()
                                     : ::pp_sub_call(7, 400, 300, 0, 0, 0, 101);
        EXPECT_EQ(result, c.result) << c.hook << " " << c.flushes.size();
        EXPECT_EQ(korvante::nc_output(), c.text) << c.hook << " " << c.flushes.size();
        EXPECT_EQ(c_nc_block, c.block) << c.hook << " " << c.flushes.size();
        EXPECT_EQ(c_nc_absolute, c.absolute) << c.hook << " " << c.flushes.size();
    }
}

namespace {

// What the host holds when it calls the subprogram hooks.
struct Seen {
    int in_sub, tool;
    double x, y;
};
std::vector<Seen> seen;
pp_code_int_fn real_begin;
pp_int_fn real_end;
pp_x_y_fn real_x_y;

bool nibble_in_sub = false;  // the subprogram switches nibbling on after its head

int TP_CDECL begin_spy(int number) {
    seen.push_back({c_nc_in_sub, c_nc_tool, c_nc_x, c_nc_y});
    int result = real_begin(number);
    if (nibble_in_sub) gen_nc_ni_on(22);
    return result;
}
int TP_CDECL end_spy(void) {
    seen.push_back({c_nc_in_sub, c_nc_tool, c_nc_x, c_nc_y});
    return real_end();
}
void TP_CDECL x_y_spy(int force, double x, double y) {
    seen.push_back({c_nc_in_sub, c_nc_tool, c_nc_x, c_nc_y});
    real_x_y(force, x, y);
}

// Puts the spies into the host's slots for one test and the hooks back.
struct Spies {
    Spies() {
        seen.clear();
        nibble_in_sub = false;
        real_begin = ::pp_sub_begin;
        real_end = ::pp_sub_end;
        real_x_y = ::pp_x_y;
        ::pp_sub_begin = begin_spy;
        ::pp_sub_end = end_spy;
        ::pp_x_y = x_y_spy;
    }
    ~Spies() {
        ::pp_sub_begin = real_begin;
        ::pp_sub_end = real_end;
        ::pp_x_y = real_x_y;
    }
};

korvante::Operation call_of(int number, int tool, double x, double y) {
    korvante::Operation op;
    op.op = korvante::Op::sub_call;
    op.number = number;
    op.tool = tool;
    op.x = x;
    op.y = y;
    return op;
}

}  // namespace

// The host marks the subprogram while it is written, starts it with the
// station of its first tool loaded and its origin at (0, 0) after the head,
// and after a call in the body stands where the subprogram left the press:
// the call point plus its net increments, with its last station. The body's
// call uses a laser tool, which selects no station, so that the station
// after it can only be the subprogram's.
TEST_F(Subprograms, HostAroundASubprogram) {
    korvante::Job job;
    job.program.number = 100;
    job.machine.load_y = 500;
    job.stations = {{2, 7}};
    job.tools.resize(1);
    job.tools[0].number = 7;
    korvante::Subprogram inner;
    inner.number = 102;
    korvante::Subprogram outer;
    outer.number = 101;
    outer.operations = {call_of(102, 7, 10, 20), call_of(102, 7, 15, 25)};
    job.subprograms = {inner, outer};
    job.operations = {call_of(101, 9, 400, 300)};
    korvante::install_job(job);
    korvante::script_laser_tool(9);
    Spies spies;
    ASSERT_EQ(gen_nc_output_all_subs(sl), 0);
    EXPECT_EQ(c_nc_in_sub, 0);
    init_pp_variables();
    ASSERT_EQ(gen_nc_sims(sl), 0);

    struct Expected {
        int in_sub, tool;
        double x, y;
    } expected[] = {
        {1, 0, 300, 500},  // head of 102: no tool in it; the origin is set after the head
        {1, 0, 0, 0},      // end of 102, at its origin
        {1, 2, 0, 0},      // head of 101: the station of its first call loaded
        {1, 2, 0, 0},      // first positioning block of 101, from the origin
        {1, 2, 10, 20},    // second positioning block, from where the first call ended
        {1, 2, 15, 25},    // end of 101
        {0, 0, 300, 500},  // the call in the body, from the loading position
    };
    ASSERT_EQ(seen.size(), 7u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].in_sub, expected[i].in_sub) << i;
        EXPECT_EQ(seen[i].tool, expected[i].tool) << i;
        EXPECT_EQ(seen[i].x, expected[i].x) << i;
        EXPECT_EQ(seen[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(c_nc_x, 415);
    EXPECT_EQ(c_nc_y, 325);
    EXPECT_EQ(c_nc_tool, 2);
    EXPECT_EQ(korvante::failure(), "");
}

// The end of a subprogram switches nibbling off (G90 block). After the
// call, the host knows nibbling is off: the next nibble-on is written again.
TEST_F(Subprograms, NibblingIsOffAfterACall) {
    korvante::Job job;
    job.program.number = 100;
    korvante::Subprogram sub;
    sub.number = 101;
    job.subprograms = {sub};
    job.operations = {call_of(101, 7, 400, 300)};
    korvante::install_job(job);
    Spies spies;
    nibble_in_sub = true;
    trace_from_here();
    ASSERT_EQ(gen_nc_output_all_subs(sl), 0);
    init_pp_variables();
    ASSERT_EQ(gen_nc_sims(sl), 0);
    EXPECT_THAT(calls(), Contains(EndsWith(" pp_ni_off()")));  // by the end of the subprogram
    trace_from_here();
    gen_nc_ni_on(22);
    ASSERT_GE(calls().size(), 2u);
    EXPECT_EQ(calls()[1], "  pp_ni_on(22) -> 0");
}
