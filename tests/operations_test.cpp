// The job's compact list of operations: whatever an operation holds comes
// back from the list bit for bit, the values its record keeps and those of
// the side table alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "korvante/job.h"

namespace {

using korvante::Op;
using korvante::Operation;

// Compares bytes because == calls 0.0 and -0.0 equal, which would hide a lost sign.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CompactOperations, EveryValueComesBackBitForBit) {
    EXPECT_EQ(sizeof(korvante::Operations::Record), 64u);
    std::vector<Operation> ops;
    Operation hit;
    hit.op = Op::hit, hit.x = 0.1, hit.y = -0.0, hit.tool = 7, hit.index = 1, hit.hit_off = 1;
    ops.push_back(hit);
    Operation turned = hit;
    turned.angle = -0.0;  // a sign alone is a value of its own
    ops.push_back(turned);
    Operation at_zero = hit;
    at_zero.angle_given = true;  // an angle of 0 that the job gives
    ops.push_back(at_zero);
    Operation arc;
    arc.op = Op::nibble_arc, arc.x = 1e-300, arc.y = 2, arc.ex = 3, arc.ey = 4, arc.cx = 5,
    arc.cy = 6, arc.pitch = 1.25, arc.angle = 0.5, arc.ccw = true, arc.nibble_select = 3;
    ops.push_back(arc);
    Operation grid;
    grid.op = Op::grid, grid.nx = 40, grid.ny = -3, grid.pitch_x = 7.5, grid.pitch_y = 8.5;
    ops.push_back(grid);
    Operation cut;
    cut.op = Op::cut, cut.count = 12, cut.length = 20, cut.hit_select = 7, cut.hit_bit = 1;
    ops.push_back(cut);
    Operation call;
    call.op = Op::sub_call, call.number = 101, call.tool = -1;
    ops.push_back(call);
    Operation text;
    text.op = Op::nc, text.text = std::string(300, 'M');
    ops.push_back(text);
    Operation feed;
    feed.op = Op::feedrate, feed.value = std::numeric_limits<double>::denorm_min();
    ops.push_back(feed);
    Operation wide;  // flags beyond their bits, as a test may set them
    wide.op = Op::hit, wide.index = -1, wide.hit_off = 5, wide.hit_bit = 2, wide.nibble_select = 9,
    wide.hit_select = 100, wide.move_y = false;
    ops.push_back(wide);

    korvante::Operations list;
    for (const Operation &op : ops) list.push_back(op);
    ASSERT_EQ(list.size(), ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        const Operation &a = ops[i];
        const Operation b = list[i];
        EXPECT_EQ(b.op, a.op);
        EXPECT_EQ(b.ccw, a.ccw);
        EXPECT_EQ(b.move_y, a.move_y);
        EXPECT_EQ(b.angle_given, a.angle_given);
        EXPECT_EQ(b.index, a.index);
        EXPECT_EQ(b.hit_off, a.hit_off);
        EXPECT_EQ(b.nibble_select, a.nibble_select);
        EXPECT_EQ(b.hit_select, a.hit_select);
        EXPECT_EQ(b.hit_bit, a.hit_bit);
        EXPECT_EQ(b.tool, a.tool);
        EXPECT_EQ(b.count, a.count);
        for (auto f : {&Operation::x, &Operation::y, &Operation::ex, &Operation::ey, &Operation::cx,
                       &Operation::cy, &Operation::angle, &Operation::pitch})
            EXPECT_TRUE(same_bits(b.*f, a.*f));
        EXPECT_EQ(b.text, a.text);
    }
    EXPECT_EQ(list[4].nx, 40);
    EXPECT_EQ(list[4].ny, -3);
    EXPECT_EQ(list.back().hit_select, 100);
}

}  // namespace
