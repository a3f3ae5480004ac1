// Sheet events: the one block that each event writes (stop, literal NC text,
// feed rate, dwell, move), the two events that write nothing, and the flush
// result that decides whether the host goes on.
#include <cstdio>
#include <cstring>

#include "tests/host_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;
using ::testing::Contains;
using korvante::Op;
using korvante::Operation;

namespace {

// The host's record of a sheet event, cut to the bytes that the hook may
// read: a read past the event's data lands outside the allocation.
std::vector<unsigned char> record_of(const Operation &op, std::size_t size) {
    std::vector<unsigned char> full = korvante::make_sheet_record(op);
    return std::vector<unsigned char>(full.begin(), full.begin() + static_cast<long>(size));
}

Operation event(Op kind) {
    Operation op;
    op.op = kind;
    return op;
}
Operation text_event(const std::string &text) {
    Operation op = event(Op::nc);
    op.text = text;
    return op;
}
Operation value_event(Op kind, double value) {
    Operation op = event(kind);
    op.value = value;
    return op;
}
Operation move_event(double x, double y) {
    Operation op = event(Op::sheet_move);
    op.x = x;
    op.y = y;
    return op;
}

// Calls the hook of a sheet event through its slot, as the host does.
int call_event(const Operation &op) {
    switch (op.op) {
        case Op::stop: return ::pp_sheet_stop();
        case Op::trap_door: return ::pp_sheet_trap_door();
        case Op::tab_break: return ::pp_sheet_tab_break();
        case Op::nc: return ::pp_sheet_nc(record_of(op, 60 + op.text.size() + 1).data());
        case Op::feedrate: return ::pp_sheet_feedrate(record_of(op, 68).data());
        case Op::dwell: return ::pp_sheet_dwell(record_of(op, 68).data());
        case Op::sheet_move: return ::pp_sheet_move(op.x, op.y);
        default: ADD_FAILURE() << "not a sheet event"; return -99;
    }
}

class SheetEvents : public HostTest {
protected:
    void set_up_host() override {
        // Absolute positions, load offset -1500, the press at X0 Y500.
        c_nc_absolute = 1;
        c_load_pos_x = 1000;
        c_table_size_x = 2500;
        c_max_feedrate = 200;
        c_nc_x = 0;
        c_nc_y = 500;
    }
};

const std::vector<std::string> open_with_modes_off = {"gen_nc_n()", "gen_nc_ni_off()",
                                                      "gen_nc_hit_off()"};
const std::vector<std::string> close_and_flush = {"gen_nc_eob()", "flush_nc_buffer() -> 0"};

std::vector<std::string> block_calls(std::vector<std::string> words) {
    std::vector<std::string> all = open_with_modes_off;
    all.insert(all.end(), words.begin(), words.end());
    all.insert(all.end(), close_and_flush.begin(), close_and_flush.end());
    return all;
}

}  // namespace

TEST_F(SheetEvents, TheBlockOfEveryEvent) {
    struct Case {
        const char *what;
        Operation op;
        int units;
        const char *nc;                   // what reached the press
        std::vector<std::string> calls;   // what the hook asked of the host
    } cases[] = {
        {"stop: M0 alone, no off-switches", event(Op::stop), 0, "M0\r\n",
         {"gen_nc_n()", "gen_nc_m(0)", "gen_nc_eob()", "flush_nc_buffer() -> 0"}},
        {"trap door writes nothing", event(Op::trap_door), 0, "", {}},
        {"tab break writes nothing", event(Op::tab_break), 0, "", {}},
        {"empty literal text", text_event(""), 0, "\r\n", block_calls({})},
        {"literal text unchanged", text_event("(Clamp Check) m00 ; x=1,5"), 0,
         "(Clamp Check) m00 ; x=1,5\r\n", block_calls({})},
        {"feed rate", value_event(Op::feedrate, 50), 0, "S25\r\n",
         block_calls({"gen_nc_feedrate(0, 50)"})},
        {"dwell in millimetres", value_event(Op::dwell, 2.5), 0, "G4X2.5\r\n",
         block_calls({"gen_nc_g(4)", "gen_nc_let(0, \"X\", 2.5)"})},
        // The host hands seconds over as inches: the press reads seconds.
        {"dwell in inches", value_event(Op::dwell, 2), 1, "G4X2\r\n",
         block_calls({"gen_nc_g(4)", "gen_nc_let(0, \"X\", 50.8)"})},
        // Y stands where it is: force flag 0 leaves its word out.
        {"move", move_event(1200, 500), 0, "G0X-300\r\n",
         block_calls({"gen_nc_g(0)", "gen_nc_x_y(0, 1200, 500)"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        c_mch_units = c.units;
        trace_from_here();
        EXPECT_EQ(call_event(c.op), 0);
        EXPECT_THAT(top_calls(), ElementsAreArray(c.calls));
        EXPECT_EQ(korvante::nc_output(), c.nc);
        EXPECT_EQ(buffer(), "");
    }
}

TEST_F(SheetEvents, AStopFromTheFlushMakesTheHookReturnOne) {
    const Operation events[] = {event(Op::stop), text_event("M98"), value_event(Op::feedrate, 50),
                                value_event(Op::dwell, 2), move_event(100, 100)};
    const struct {
        int flush, result;
    } results[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}};
    for (const Operation &op : events) {
        for (const auto &r : results) {
            fresh_host();
            korvante::script_flush({r.flush});
            EXPECT_EQ(call_event(op), r.result) << static_cast<int>(op.op) << " flush " << r.flush;
            // The one block was handed on either way.
            EXPECT_THAT(korvante::nc_output(), ::testing::EndsWith("\r\n"));
        }
    }
}

TEST_F(SheetEvents, TrapDoorAndTabBreakTouchNothingWhateverTheHostsState) {
    std::snprintf(c_nc_buff, sizeof c_nc_buff, "G0X5");
    korvante::script_flush({1});
    c_nc_feedrate = 33;
    trace_from_here();
    EXPECT_EQ(::pp_sheet_trap_door(), 0);
    EXPECT_EQ(::pp_sheet_tab_break(), 0);
    EXPECT_EQ(buffer(), "G0X5");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(c_nc_feedrate, 33);
    EXPECT_EQ(c_nc_x, 0);
    EXPECT_EQ(c_nc_y, 500);
}

TEST_F(SheetEvents, ALiteralTextThatDoesNotFitIsRefusedWhole) {
    struct Case {
        const char *what;
        std::size_t waiting;  // characters already in the block buffer
        std::size_t length;
    } cases[] = {
        {"longer than the whole buffer", 0, 40000},
        {"would fit alone, not behind what waits", 32000, 1000},
        {"one character too many", 32000, 768},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        std::memset(c_nc_buff, 'B', c.waiting);
        c_nc_buff[c.waiting] = '\0';
        trace_from_here();
        EXPECT_EQ(call_event(text_event(std::string(c.length, 'T'))), 1);
        EXPECT_EQ(buffer(), std::string(c.waiting, 'B'));
        EXPECT_THAT(top_calls(), Not(Contains("flush_nc_buffer() -> 0")));
        EXPECT_EQ(korvante::nc_output(), "");
    }
}

TEST_F(SheetEvents, ALongLiteralTextThatFitsGoesThroughWhole) {
    std::string text(30000, 'T');
    text.back() = 'E';
    EXPECT_EQ(call_event(text_event(text)), 0);
    EXPECT_EQ(korvante::nc_output(), text + "\r\n");
    EXPECT_EQ(korvante::failure(), "");
}
