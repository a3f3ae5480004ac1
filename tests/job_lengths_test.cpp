// A job in inches ("lengths": "inch") is the same job as one in millimetres:
// the reader converts every length and position of the file, keeps angles,
// seconds and feed rates, and the host posts the same program byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "korvante/job_file.h"
#include "korvante/korvante.h"
#include "tests/host_fixture.h"

namespace {

using korvante::Job;
using korvante::Operation;
using korvante::Operations;

const std::filesystem::path jobs_dir =
    std::filesystem::path(TURRETPOST_SOURCE_DIR) / "tests" / "data" / "jobs";

// A job of tests/data/jobs, on top of its own machine file or of another.
Job read(const char *name, const char *machine = nullptr) {
    Job job;
    std::string why;
    const std::string press =
        machine ? (jobs_dir.parent_path() / "machines" / machine).string() : std::string();
    EXPECT_EQ(korvante::read_job_file((jobs_dir / name).string(), press, &job, &why, nullptr),
              korvante::ReadStatus::ok)
        << why;
    return job;
}

// Every number of two operations, to a millionth of a millimetre: an inch
// is exactly 25.4 mm, and the file's numbers differ by their last bit at most.
void expect_same(const Operations &a, const Operations &b, const std::string &where) {
    ASSERT_EQ(a.size(), b.size()) << where;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Operation p = a[i], q = b[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        EXPECT_EQ(p.op, q.op) << at;
        EXPECT_EQ(p.tool, q.tool) << at;
        EXPECT_EQ(p.count, q.count) << at;
        EXPECT_EQ(p.index, q.index) << at;
        EXPECT_EQ(p.ccw, q.ccw) << at;
        for (auto field : {&Operation::x, &Operation::y, &Operation::ex, &Operation::ey,
                           &Operation::cy, &Operation::angle, &Operation::pitch})
            EXPECT_NEAR(p.*field, q.*field, 1e-6) << at;
        if (p.op != korvante::Op::grid) {
            EXPECT_NEAR(p.cx, q.cx, 1e-6) << at;
        }
    }
}

TEST(JobLengths, AJobInInchesIsTheSameJobInMillimetres) {
    const Job inch = read("panel_inch.json"), mm = read("panel_mm.json");
    EXPECT_NEAR(inch.sheet.x, 1016, 1e-9);
    EXPECT_NEAR(inch.sheet.thickness, 1.27, 1e-9);
    EXPECT_NEAR(inch.machine.tool_change_off_x, 50.8, 1e-9);
    // The machine file is in millimetres: its table stays as it is.
    EXPECT_EQ(inch.machine.table_x, 3000);
    ASSERT_EQ(inch.tools.size(), mm.tools.size());
    for (std::size_t t = 0; t < inch.tools.size(); ++t)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(inch.tools[t].sizes[k], mm.tools[t].sizes[k], 1e-9) << t << " " << k;
    expect_same(inch.operations, mm.operations, "operations");
    ASSERT_EQ(inch.subprograms.size(), 1u);
    expect_same(inch.subprograms[0].operations, mm.subprograms[0].operations,
                "subprograms[0].operations");
}

TEST(JobLengths, AJobInInchesPostsTheProgramOfTheSameJobInMillimetres) {
    for (int units : {1, 0}) {
        Job inch = read("panel_inch.json"), mm = read("panel_mm.json");
        inch.program.units = mm.program.units = units;
        const std::string a = posted_program(inch), b = posted_program(mm);
        EXPECT_EQ(a, b) << (units ? "inch" : "mm") << " program";
        // Both cuts of the body and the one of the subprogram are written.
        std::size_t cuts = 0;
        for (std::size_t at = a.find("G86"); at != std::string::npos; at = a.find("G86", at + 1))
            ++cuts;
        EXPECT_EQ(cuts, 3u) << a;
    }
}

// A machine file carries its own lengths: the press in inches under a job
// in millimetres is the press in millimetres.
TEST(JobLengths, AMachineFileInInchesIsTheSamePress) {
    const Job a = read("panel_mm.json", "press_inch.json"), b = read("panel_mm.json");
    EXPECT_NEAR(a.machine.table_x, 3000, 1e-9);
    EXPECT_NEAR(a.machine.load_x, 1200, 1e-9);
    EXPECT_EQ(posted_program(a), posted_program(b));
    EXPECT_EQ(posted_program(read("panel_inch.json", "press_inch.json")), posted_program(b));
}

}  // namespace
