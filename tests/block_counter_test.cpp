// The host's block counter: every gen_nc_n adds the line number increment,
// and past the largest int the count wraps as a 32-bit count does, with no
// signed overflow (the sanitizer build stops at one).
#include <climits>

#include "tests/host_fixture.h"

namespace {

using BlockCounter = HostTest;

TEST_F(BlockCounter, StepsByTheIncrementAndWrapsWithoutOverflow) {
    const struct {
        int block, increment, next;
    } cases[] = {
        {10, 5, 15},
        {-5, 3, -2},
        {2147483646, 1, 2147483647},
        {2147483646, 5, -2147483645},
        {2147483647, 2147483647, -2},
        {-2147483647 - 1, -1, 2147483647},
    };
    for (const auto &c : cases) {
        c_nc_block = c.block;
        c_line_number_inc = c.increment;
        gen_nc_n();
        EXPECT_EQ(c_nc_block, c.next) << c.block << " + " << c.increment;
    }
    EXPECT_EQ(korvante::failure(), "");
}

}  // namespace
