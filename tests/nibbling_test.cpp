// Nibbled lines, circles and arcs: the continuation test, the positioning
// block, the fields of the path record, and whole elements in small programs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "tests/host_fixture.h"

using ::testing::ElementsAreArray;

namespace {
constexpr double pi = 3.141592653589793;

// Tool 7 sits in station 3, which the turret already holds: no tool change.
class Nibbling : public HostTest {
protected:
    // Station 3 is both what the script gives for tool 7 and what c_nc_tool holds, so the tool
    // half of the continuation test passes unless a case changes one of them.
    void set_up_host() override {
        korvante::script_station(7, 3);
        c_nc_tool = 3;
    }

    // Chains lists of expected calls in the order given, so that a case can be spelled out of
    // whole blocks.
    static std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

// An element whose settings can be told apart in the output: the angle comes back as 90 degrees,
// the pitch as F 5 and nibble select 1 as code 22. Coordinates stay at their defaults, for the
// caller to set or to pass straight to the hook.
korvante::Operation element(korvante::Op kind) {
    korvante::Operation op;
    op.op = kind;
    op.tool = 7;
    op.index = 1;
    op.angle = pi / 2;
    op.pitch = 5;
    op.nibble_select = 1;
    return op;
}

// A path record of pattern bytes with the nibble fields written at their
// offsets: tool 7, index flag 1, line F 4.5 at +232, arc F 7.25 at +292.
std::vector<unsigned char> pattern_record(unsigned char byte21, std::int32_t arc_direction) {
    // With this filler a read from a wrong offset shows up as an odd number, where zeros might
    // pass for a plausible value.
    std::vector<unsigned char> rec(320, 0xA5);
    const std::int32_t tool = 7, index_flag = 1;
    const double line_f = 4.5, arc_f = 7.25;
    rec[21] = byte21;
    std::memcpy(&rec[28], &tool, 4);
    std::memcpy(&rec[32], &index_flag, 4);
    std::memcpy(&rec[120], &arc_direction, 4);
    std::memcpy(&rec[232], &line_f, 8);
    // Offset 292 is no multiple of 8, so the double is copied bytewise rather than stored through
    // a pointer that might be misaligned. It ends at byte 299, inside the 320.
    std::memcpy(&rec[292], &arc_f, 8);
    return rec;
}
}  // namespace

// Calls the line hook directly, with the press position set by hand, to pin where continuation
// ends. Being 5e-07 off in both axes still continues; 1e-06 in one axis, in either direction,
// brings the positioning block.
TEST_F(Nibbling, ContinuationCases) {
    const std::vector<std::string> open = {"gen_nc_n()"};
    // The point is compared before the tool: cases that are 1e-06 off expect no lookup ahead of
    // the positioning block. With another station the lookup appears twice, once for the test and
    // once inside the positioning.
    const std::vector<std::string> lookup = {"tool_to_turret_station(7) -> 3"};
    // This block has no flush of its own. It closes with the gen_nc_n of the block that follows,
    // and both wait for the flush at the end of the nibbling.
    const std::vector<std::string> positioning = {
        "gen_nc_laser_disable()",
        "tool_to_turret_station(7) -> 3",
        "gen_nc_tool(3)",
        "gen_nc_path_collision(0, 0)",
        "gen_nc_ni_off()",
        "gen_nc_hit_off()",
        "gen_nc_g(0)",
        "gen_nc_x_y(0, 0, 0)",
        "gen_nc_index(0, 0, 1, 90)",
        "gen_nc_eob()",
        "gen_nc_n()",
    };
    const std::vector<std::string> nibbling = {
        "gen_nc_g(1)",
        "gen_nc_x_y(0, 50, 0)",
        "gen_nc_let(0, \"F\", 5)",
        "gen_nc_index(1, 0, 1, 90)",
        "gen_nc_ni_on(22) -> 0",
        "gen_nc_eob()",
        "flush_nc_buffer() -> 0",
    };
    // The element starts at (0, 0); the press stands at (nc_x, nc_y) with nc_tool.
    struct Case {
        const char *name;
        double nc_x, nc_y;
        int nc_tool;
        std::vector<std::string> calls;
    } cases[] = {
        {"same point", 0, 0, 3, join({open, lookup, nibbling})},
        {"5e-07 off in both", 5e-07, 5e-07, 3, join({open, lookup, nibbling})},
        {"-5e-07 off in both", -5e-07, -5e-07, 3, join({open, lookup, nibbling})},
        {"dx 1e-06", 1e-06, 0, 3, join({open, positioning, nibbling})},
        {"dx -1e-06", -1e-06, 0, 3, join({open, positioning, nibbling})},
        {"dy 1e-06", 0, 1e-06, 3, join({open, positioning, nibbling})},
        {"dy -1e-06", 0, -1e-06, 3, join({open, positioning, nibbling})},
        {"other station", 0, 0, 4, join({open, lookup, positioning, nibbling})},
    };
    korvante::Operation op = element(korvante::Op::nibble_line);
    auto rec = korvante::make_path_record(op);
    for (const Case &c : cases) {
        // The order matters: state is set after the reset, and the trace starts last, so that the
        // calls compared are those of the hook alone.
        korvante::reset();
        korvante::script_station(7, 3);
        c_nc_x = c.nc_x;
        c_nc_y = c.nc_y;
        c_nc_tool = c.nc_tool;
        trace_from_here();
        EXPECT_EQ(::pp_nibble_l(0, 0, 50, 0, rec.data(), pi / 2), 0);
        EXPECT_THAT(top_calls(), ElementsAreArray(c.calls)) << c.name;
    }
}

// A circle's target is its own start, and its centre goes out as 15 - 10 = 5 and 20 - 20 = 0;
// measured from the end, the arc would give 15 - 20 = -5. Both pass 1 to gen_nc_x_y where the line
// passes 0: X and Y are then written even when unchanged, as the texts in RecordCases show.
TEST_F(Nibbling, CircleAndArcCalls) {
    const std::vector<std::string> positioning = {
        "gen_nc_n()",
        "gen_nc_laser_disable()",
        "tool_to_turret_station(7) -> 3",
        "gen_nc_tool(3)",
        "gen_nc_path_collision(10, 20)",
        "gen_nc_ni_off()",
        "gen_nc_hit_off()",
        "gen_nc_g(0)",
        "gen_nc_x_y(0, 10, 20)",
        "gen_nc_index(0, 0, 1, 90)",
        "gen_nc_eob()",
        "gen_nc_n()",
    };
    const std::vector<std::string> close = {"gen_nc_ni_on(22) -> 0", "gen_nc_eob()",
                                            "flush_nc_buffer() -> 0"};
    korvante::Operation circle = element(korvante::Op::nibble_circle);
    circle.ccw = true;
    auto circle_rec = korvante::make_path_record(circle);
    korvante::Operation arc = element(korvante::Op::nibble_arc);
    auto arc_rec = korvante::make_path_record(arc);
    struct Case {
        const char *name;
        // The two hooks take different arguments, so each call is wrapped to fit one loop. The
        // lambdas refer to the records, which must outlive them.
        std::function<int()> call;
        std::vector<std::string> calls;
    } cases[] = {
        {"circle from (10, 20) about (15, 20)",
         [&] { return ::pp_nibble_c(10, 20, 15, 20, circle_rec.data(), pi / 2); },
         join({positioning,
               {"gen_nc_g(3)", "gen_nc_x_y(1, 10, 20)", "gen_nc_i_j(5, 0)",
                "gen_nc_let(0, \"F\", 5)"},
               close})},
        // The centre is taken relative to the start, not to the end.
        {"arc from (10, 20) to (20, 20) about (15, 20)",
         [&] { return ::pp_nibble_a(10, 20, 20, 20, 15, 20, arc_rec.data(), pi / 2); },
         join({positioning,
               {"gen_nc_g(2)", "gen_nc_x_y(1, 20, 20)", "gen_nc_i_j(5, 0)",
                "gen_nc_let(0, \"F\", 5)"},
               close})},
    };
    for (const Case &c : cases) {
        // Set again for each case: the circle ends at (10, 20), where the arc starts, so without
        // this the arc would count as a continuation and lose its positioning block.
        c_nc_x = 100;
        c_nc_y = 100;
        trace_from_here();
        EXPECT_EQ(c.call(), 0);
        EXPECT_THAT(top_calls(), ElementsAreArray(c.calls)) << c.name;
    }
}

TEST_F(Nibbling, RecordCases) {
    enum Kind { line, circle, arc };
    // Every element starts at (10, 20), where the press stands with station 3.
    struct Case {
        Kind kind;
        // Either of the two low bits gives M22 and neither gives M24: 0x04 and 0xFC both have them
        // clear, whatever the higher bits say.
        unsigned char byte21;
        // Just the value 1 gives G3; 0, 2 and -1 give G2. 0x00010001 would look like 1 to code
        // that read only the low byte or the low half.
        std::int32_t arc_direction;
        // No G0 block is expected, as the press stands at the start. The line also drops its Y,
        // which stays at 20.
        const char *nc;
    } cases[] = {
        // Nibble select, bits 0 and 1 of +21; the line's F from +232.
        {line, 0x04, 1, "G1X30F4.5Z0M24\r\n"},
        {line, 0x01, 1, "G1X30F4.5Z0M22\r\n"},
        {line, 0x02, 1, "G1X30F4.5Z0M22\r\n"},
        {line, 0x03, 1, "G1X30F4.5Z0M22\r\n"},
        {line, 0xFC, 1, "G1X30F4.5Z0M24\r\n"},  // every other bit set
        // Arc direction at +120; the circle's and the arc's F from +292.
        {circle, 0x01, 1, "G3X10Y20I5J0F7.25M22\r\n"},
        {circle, 0x01, 0, "G2X10Y20I5J0F7.25M22\r\n"},
        {circle, 0x04, 2, "G2X10Y20I5J0F7.25M24\r\n"},
        {circle, 0x03, -1, "G2X10Y20I5J0F7.25M22\r\n"},
        {arc, 0x02, 1, "G3X20Y20I5J0F7.25M22\r\n"},
        {arc, 0x02, 0, "G2X20Y20I5J0F7.25M22\r\n"},
        {arc, 0x04, 2, "G2X20Y20I5J0F7.25M24\r\n"},
        {arc, 0x01, -1, "G2X20Y20I5J0F7.25M22\r\n"},
        {arc, 0xFC, 0x00010001, "G2X20Y20I5J0F7.25M24\r\n"},  // only the whole int 1 is G3
    };
    for (const Case &c : cases) {
        // A code that is already on is not written again, so without a fresh host the second of
        // two M22 rows would lose its M22.
        fresh_host();
        c_nc_x = 10;
        c_nc_y = 20;
        auto rec = pattern_record(c.byte21, c.arc_direction);
        int r = c.kind == line     ? ::pp_nibble_l(10, 20, 30, 20, rec.data(), 0)
                : c.kind == circle ? ::pp_nibble_c(10, 20, 15, 20, rec.data(), 0)
                                   : ::pp_nibble_a(10, 20, 20, 20, 15, 20, rec.data(), 0);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(korvante::nc_output(), c.nc)
            << c.kind << " byte " << int(c.byte21) << " direction " << c.arc_direction;
    }
}

// A positive flush result becomes 1, so 2 is not passed through, while 0 and -1 both count as
// success. The press is not put at the start here, which is why a positioning block comes before
// the element.
TEST_F(Nibbling, FlushResults) {
    struct Case {
        int flush, result;
    } cases[] = {{0, 0}, {-1, 0}, {1, 1}, {2, 1}};
    auto rec = pattern_record(0x01, 1);
    for (const Case &c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            fresh_host();
            korvante::script_flush({c.flush});
            int r = kind == 0   ? ::pp_nibble_l(10, 20, 30, 20, rec.data(), 0)
                    : kind == 1 ? ::pp_nibble_c(10, 20, 15, 20, rec.data(), 0)
                                : ::pp_nibble_a(10, 20, 20, 20, 15, 20, rec.data(), 0);
            EXPECT_EQ(r, c.result) << kind << " flush " << c.flush;
            // Both blocks went out with the one flush.
            EXPECT_EQ(std::count(korvante::nc_output().begin(), korvante::nc_output().end(), '\n'), 2);
        }
    }
}

// Small programs, played as the host plays a job, against their NC text.
class NibbledProgram : public Nibbling {
protected:
    // The base set-up still has to run for the station. The offset comes from 1500 - 2500 = -1000,
    // so x = 100 is written as X-900.
    void set_up_host() override {
        Nibbling::set_up_host();
        c_load_pos_x = 1500;  // machine X = x - 1000
        c_table_size_x = 2500;
    }
    // A failed ASSERT leaves this function but not the calling test, which goes on to compare the
    // NC text. The empty buffer shows that the last operation was flushed too.
    static void play(const std::vector<korvante::Operation> &ops) {
        for (const auto &op : ops) ASSERT_EQ(korvante::run_operation(op), 0);
        EXPECT_EQ(buffer(), "");
    }
};

// The second line starts where the first ends, so it needs no G0, and it drops X because only Y
// changes. The hit must first end the nibbling with M20; its Y is unchanged and its angle of 0
// turns Z90 back to Z0.
TEST_F(NibbledProgram, Line) {
    korvante::Operation first = element(korvante::Op::nibble_line);
    first.x = 100, first.y = 50, first.ex = 200, first.ey = 80;
    first.pitch = 4.5;
    korvante::Operation second = first;  // continues, with the other nibble code
    second.x = 200, second.y = 80, second.ex = 200, second.ey = 150;
    second.nibble_select = 0;
    korvante::Operation hit;
    hit.op = korvante::Op::hit;
    hit.x = 300, hit.y = 150, hit.tool = 7, hit.index = 1, hit.angle = 0;
    play({first, second, hit});
    EXPECT_EQ(korvante::nc_output(),
              "G0X-900Y50Z90\r\n"
              "G1X-800Y80F4.5Z90M22\r\n"
              "G1Y150F4.5Z90M24\r\n"
              "M20\r\n"
              "G0X-700Z0M25\r\n");
}

TEST_F(NibbledProgram, Circle) {
    korvante::Operation hit;
    hit.op = korvante::Op::hit;
    hit.x = 40, hit.y = 20, hit.tool = 7;
    korvante::Operation first = element(korvante::Op::nibble_circle);
    first.x = 60, first.y = 20, first.cx = 80, first.cy = 20;
    first.ccw = true, first.index = 0, first.pitch = 3, first.nibble_select = 2;
    korvante::Operation second = first;  // same start, nibbling already on with 22
    second.cx = 70, second.ccw = false, second.nibble_select = 1;
    play({hit, first, second});
    EXPECT_EQ(korvante::nc_output(),
              "G0X-960Y20M25\r\n"
              "M20\r\n"
              "G0X-940\r\n"
              "G3X-940Y20I20J0F3M22\r\n"
              "G2X-940Y20I10J0F3\r\n");
}

// The move ends at the first arc's start, so that arc needs no positioning. The second starts
// elsewhere: M20 ends the nibbling, then the G0 block carries the Z45, which the arc block itself
// does not repeat.
TEST_F(NibbledProgram, Arc) {
    korvante::Operation move;
    move.op = korvante::Op::move;
    move.x = 40, move.y = 20;
    korvante::Operation first = element(korvante::Op::nibble_arc);
    first.x = 40, first.y = 20, first.ex = 20, first.ey = 40, first.cx = 40, first.cy = 40;
    first.index = 0, first.pitch = 2.5, first.nibble_select = 0;
    korvante::Operation second = first;  // elsewhere, indexed at 45 degrees
    second.x = 100, second.y = 100, second.ex = 120, second.ey = 120, second.cx = 120,
    second.cy = 100;
    second.index = 1, second.angle = pi / 4;
    play({move, first, second});
    EXPECT_EQ(korvante::nc_output(),
              "G0X-960Y20\r\n"
              "G2X-980Y40I0J20F2.5M24\r\n"
              "M20\r\n"
              "G0X-900Y100Z45\r\n"
              "G2X-880Y120I20J0F2.5M24\r\n");
}
