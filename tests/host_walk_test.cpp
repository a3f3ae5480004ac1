// The stand-in host's own part of the walk: where it believes the press
// stands after an operation decides which position words the next one needs.
#include "korvante/job_file.h"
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

TEST_F(Walk, ToolAnglesOfAJobFileReachTheCommentInDegrees) {
    const char *text = R"({
      "program": {"number": 100, "nest": "T"},
      "machine": {"table": [2500, 1250], "load_position": [1000, 500]},
      "sheet": {"size": [1000, 500], "thickness": 1},
      "tools": [{"number": 9, "shape": 5, "sizes": [20, 15, 60]},
                {"number": 8, "shape": 6, "sizes": [20, 15, 10, 30]}],
      "stations": [{"station": 4, "tool": 9}, {"station": 5, "tool": 8}],
      "operations": [{"op": "tool", "station": 4}, {"op": "tool", "station": 5}]
    })";
    korvante::Job job;
    std::string why;
    ASSERT_EQ(korvante::parse_job_text(text, "job.json", &job, &why), korvante::ReadStatus::ok) << why;
    korvante::install_job(job);
    for (const auto &op : job.operations) ASSERT_EQ(korvante::run_operation(op), 0);
    ASSERT_EQ(flush_nc_buffer(), 0);
    EXPECT_THAT(korvante::nc_output(), ::testing::HasSubstr("(TRIANGLE 20 15 60)\r\n"));
    EXPECT_THAT(korvante::nc_output(), ::testing::HasSubstr("(TRAPEZOID 20 15 10 30)\r\n"));
}
