// The stand-in host's own part of the walk: where it believes the press
// stands after an operation decides which position words the next one needs.
#include "tests/host_fixture.h"

using Walk = HostTest;

TEST_F(Walk, AfterARepositioningThePositionFollowsTheSheetUnderThePunch) {
    korvante::Job job;
    job.machine.load_x = 2500;  // no load offset: machine X is sheet X - c_repos_x
    job.machine.table_x = 2500;
    korvante::install_job(job);
    korvante::Operation repos;
    repos.op = korvante::Op::reposition;
    repos.x = 300;
    repos.y = 100;
    repos.shift = 500;
    repos.y_offset = 20;
    repos.move_y = true;
    ASSERT_EQ(korvante::run_operation(repos), 0);
    korvante::Operation move;
    move.op = korvante::Op::sheet_move;
    move.x = -200;  // the sheet X the shift block went to, now 500 further on
    move.y = 50;
    ASSERT_EQ(korvante::run_operation(move), 0);
    const std::string &out = korvante::nc_output();
    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(out.substr(out.size() - 12), "G0X-700Y70\r\n");
}
