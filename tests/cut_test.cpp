// Cuts: the first hit through the host, the G86 block with its X length, A
// direction and C count, and the position left after the block.
#include <cstdint>
#include <cstring>

#include "tests/host_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;

namespace {
// Tool 7 sits in station 3, which the turret already holds: no tool change.
class Cut : public HostTest {
protected:
    void set_up_host() override {
        korvante::script_station(7, 3);
        c_nc_tool = 3;
    }
};

korvante::Operation cut(int count) {
    korvante::Operation op;
    op.op = korvante::Op::cut;
    op.tool = 7;
    op.index = 1;
    op.length = 25;
    op.count = count;
    op.angle = 0.5;
    return op;
}
}  // namespace

TEST_F(Cut, CallOrder) {
    korvante::Operation op = cut(2);
    op.hit_select = 5;
    op.hit_bit = 1;
    auto rec = korvante::make_path_record(op);
    trace_from_here();
    EXPECT_EQ(::pp_cut(0, 0, 10, 0, rec.data(), 0.5), 0);
    EXPECT_THAT(top_calls(), ElementsAre("gen_nc_hit(rec, 0, 0, 7, 1, 0.5, 5, 1) -> 0",
                                         "gen_nc_n()",
                                         "gen_nc_g(86)",
                                         "te_update_cut(0, 0, 0, 10, 0, 2, 1, 0.5)",
                                         "gen_nc_let(0, \"X\", 25)",
                                         "cad_fmod(0, 360) -> 0",
                                         "gen_nc_let(1, \"A\", 0)",
                                         "gen_nc_eob()",
                                         "flush_nc_buffer() -> 0"));
}

TEST_F(Cut, HitSelectAndHitBitFromTheRecordBits) {
    struct Case {
        unsigned char byte21, byte22;
        const char *hit_call;
    } cases[] = {
        {0x00, 0x00, "gen_nc_hit(rec, 1, 2, 7, 1, 0.5, 0, 0) -> 0"},
        {0xE3, 0xBF, "gen_nc_hit(rec, 1, 2, 7, 1, 0.5, 0, 0) -> 0"},  // only unread bits set
        {0x1C, 0x40, "gen_nc_hit(rec, 1, 2, 7, 1, 0.5, 7, 1) -> 0"},
        {0xFF, 0xFF, "gen_nc_hit(rec, 1, 2, 7, 1, 0.5, 7, 1) -> 0"},
        {0xF5, 0xBF, "gen_nc_hit(rec, 1, 2, 7, 1, 0.5, 5, 0) -> 0"},
        {0x0A, 0x7F, "gen_nc_hit(rec, 1, 2, 7, 1, 0.5, 2, 1) -> 0"},
    };
    korvante::script_gen_nc_hit(0);
    for (const Case &c : cases) {
        auto rec = korvante::make_path_record(cut(1));
        rec[21] = c.byte21;
        rec[22] = c.byte22;
        trace_from_here();
        EXPECT_EQ(::pp_cut(1, 2, 11, 2, rec.data(), 0.5), 0);
        EXPECT_THAT(top_calls(), ElementsAre(c.hit_call)) << int(c.byte21) << " " << int(c.byte22);
    }
}

TEST_F(Cut, DirectionAngles) {
    struct Case {
        double x2, y2;
        const char *fmod_call;
        const char *nc;
    } cases[] = {
        {10, 0, "cad_fmod(0, 360) -> 0", "G86X25A0C2\r\n"},
        {0, 10, "cad_fmod(90, 360) -> 90", "G86X25A90C2\r\n"},
        {-10, 0, "cad_fmod(180, 360) -> 180", "G86X25A180C2\r\n"},
        {0, -10, "cad_fmod(270, 360) -> 270", "G86X25A270C2\r\n"},
        {-10, -10, "cad_fmod(225, 360) -> 225", "G86X25A225C2\r\n"},
        {10, -10, "cad_fmod(315, 360) -> 315", "G86X25A315C2\r\n"},
        {0, 0, "cad_fmod(0, 360) -> 0", "G86X25A0C2\r\n"},  // end equal to start
        // A hair below the X axis (theta -1e-12): no turn is added, the tiny
        // negative value reaches the remainder and the word as it is.
        {1, -1e-12, "cad_fmod(-5.729577951308232e-11, 360) -> -5.729577951308232e-11",
         "G86X25A0C2\r\n"},
    };
    auto rec = korvante::make_path_record(cut(2));
    for (const Case &c : cases) {
        korvante::reset();
        korvante::script_gen_nc_hit(0);
        trace_from_here();
        EXPECT_EQ(::pp_cut(0, 0, c.x2, c.y2, rec.data(), 0), 0);
        EXPECT_THAT(top_calls(), Contains(c.fmod_call)) << c.x2 << " " << c.y2;
        EXPECT_EQ(korvante::nc_output(), c.nc) << c.x2 << " " << c.y2;
    }
}

TEST_F(Cut, Counts) {
    struct Case {
        int count;
        const char *nc;  // empty: no cut block, the position stays
    } cases[] = {{1, ""}, {0, ""}, {-3, ""}, {2, "G86X25A90C2\r\n"}, {12, "G86X25A90C12\r\n"}};
    for (const Case &c : cases) {
        korvante::reset();
        korvante::script_gen_nc_hit(0);
        c_nc_x = 111;
        c_nc_y = 222;
        auto rec = korvante::make_path_record(cut(c.count));
        trace_from_here();
        EXPECT_EQ(::pp_cut(3, 4, 3, 14.5, rec.data(), 0), 0);
        EXPECT_EQ(korvante::nc_output(), c.nc) << c.count;
        bool written = *c.nc != '\0';
        if (!written) {
            EXPECT_EQ(top_calls().size(), 1u) << c.count;
        }
        EXPECT_EQ(c_nc_x, written ? 3 : 111) << c.count;
        EXPECT_EQ(c_nc_y, written ? 14.5 : 222) << c.count;
    }
}

TEST_F(Cut, Stops) {
    struct Case {
        int hit, flush, result;
        const char *nc;
        bool moved;
    } cases[] = {
        {-1, 0, 1, "", false},
        {1, 0, 1, "", false},
        {2, 0, 1, "", false},
        {0, 1, 1, "G86X25A0C3\r\n", false},  // handed over, but the position stays
        {0, 2, 1, "G86X25A0C3\r\n", false},
        {0, 0, 0, "G86X25A0C3\r\n", true},
        {0, -1, 0, "G86X25A0C3\r\n", true},
    };
    auto rec = korvante::make_path_record(cut(3));
    for (const Case &c : cases) {
        korvante::reset();
        korvante::script_gen_nc_hit(c.hit);
        korvante::script_flush({c.flush});
        c_nc_x = 111;
        c_nc_y = 222;
        trace_from_here();
        EXPECT_EQ(::pp_cut(0.25, -3.3, 10.123456789, -3.3, rec.data(), 0), c.result)
            << c.hit << " " << c.flush;
        EXPECT_EQ(korvante::nc_output(), c.nc);
        EXPECT_EQ(buffer(), "");
        if (c.hit != 0) {
            EXPECT_EQ(top_calls().size(), 1u);
        }
        EXPECT_EQ(c_nc_x, c.moved ? 10.123456789 : 111);
        EXPECT_EQ(c_nc_y, c.moved ? -3.3 : 222);
    }
}

// The host's first hit, the cut block, and a nibbled line that starts where
// the cut ended and so needs no positioning block: the host switches
// punching off first, so that nibbling never runs with punching on.
TEST_F(Cut, InAProgram) {
    c_load_pos_x = 1500;  // machine X = x - 1000
    c_table_size_x = 2500;
    korvante::Operation op = cut(11);
    op.x = 100, op.y = 50, op.ex = 100, op.ey = 150;
    op.length = 10;
    op.index = 0;
    op.angle = 0;
    korvante::Operation line;
    line.op = korvante::Op::nibble_line;
    line.x = 100, line.y = 150, line.ex = 200, line.ey = 150;
    line.tool = 7, line.pitch = 4.5, line.nibble_select = 1;
    ASSERT_EQ(korvante::run_operation(op), 0);
    ASSERT_EQ(korvante::run_operation(line), 0);
    EXPECT_EQ(korvante::nc_output(),
              "G0X-900Y50M25\r\n"
              "G86X10A90C11\r\n"
              "M20\r\n"
              "G1X-800F4.5M22\r\n");
}
