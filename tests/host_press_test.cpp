// The host keeps what the press holds: positions inside a subprogram that do
// not drift however many increments lead to them, the index angle and the
// speed a subprogram leaves, a subprogram that assumes neither at its start.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "korvante/job_file.h"
#include "tests/host_fixture.h"

namespace {

class HostPress : public HostTest {
protected:
    std::string post_job(const std::string &json) {
        korvante::Job job;
        std::string why;
        EXPECT_EQ(korvante::parse_job_text(json, "job.json", &job, &why), korvante::ReadStatus::ok)
            << why;
        korvante::install_job(job);
        EXPECT_EQ(korvante::post(), 0) << korvante::failure();
        return korvante::nc_output();
    }
};

std::vector<std::string> lines_of(const std::string &nc) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end; (end = nc.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(nc.substr(at, end - at));
    return out;
}

// The sum of the X words between G57 and G58: where the press stands after
// the subprogram's last increment, relative to the call point.
double subprogram_x_sum(const std::string &nc) {
    double sum = 0;
    bool inside = false;
    for (const std::string &l : lines_of(nc)) {
        if (l.rfind("G57", 0) == 0) inside = true;
        if (l == "G58") inside = false;
        std::size_t x = l.find('X');
        if (inside && x != std::string::npos) sum += std::strtod(l.c_str() + x + 1, nullptr);
    }
    return sum;
}

std::string drift_job(const char *units, double pitch, int hits) {
    std::ostringstream ops;
    for (int k = 0; k <= hits; ++k)
        ops << (k ? "," : "") << R"({"op": "hit", "x": )" << k * pitch << R"(, "y": 0, "tool": 1})";
    return std::string(R"({"program": {"units": ")") + units + R"("},
      "sheet": {"size": [1000, 500], "thickness": 1},
      "tools": [{"number": 1, "shape": 0, "sizes": [5]}],
      "stations": [{"station": 1, "tool": 1}],
      "subprograms": [{"number": 101, "operations": [)" + ops.str() + R"(]}],
      "operations": [{"op": "sub_call", "number": 101, "tool": 1, "x": 100.003, "y": 100}]})";
}

}  // namespace

// Nine increments of 10.004 mm were written X10 each (0.036 mm short at the
// end); eight of 0.500512 inch X0.501 each (0.0039 inch, 0.099 mm, too far).
TEST_F(HostPress, IncrementsInsideASubprogramDoNotDrift) {
    struct Case {
        const char *units;
        double pitch_mm;
        int increments;
        double unit_mm;  // one unit of the last decimal
    } cases[] = {{"mm", 10.004, 9, 0.01}, {"inch", 12.713, 8, 0.0254}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        korvante::reset();
        std::string nc = post_job(drift_job(c.units, c.pitch_mm, c.increments));
        double sum = subprogram_x_sum(nc) * (c.unit_mm == 0.01 ? 1.0 : 25.4);
        EXPECT_LE(std::fabs(sum - c.increments * c.pitch_mm), c.unit_mm / 2) << nc;
    }
}

TEST_F(HostPress, SubprogramsAssumeNoIndexAngleAndTheHostKeepsTheOneTheyLeave) {
    const std::string job = R"({
      "sheet": {"size": [1000, 500], "thickness": 1},
      "tools": [{"number": 3, "shape": 1, "sizes": [20]}],
      "stations": [{"station": 3, "tool": 3}],
      "subprograms": [
        {"number": 101, "operations": [
          {"op": "hit", "x": 0, "y": 0, "tool": 3, "angle": 0, "index": true},
          {"op": "hit", "x": 50, "y": 0, "tool": 3, "angle": 90, "index": true}]},
        {"number": 102, "operations": [
          {"op": "hit", "x": 0, "y": 0, "tool": 3, "angle": 90, "index": true}]}],
      "operations": [
        {"op": "hit", "x": 100, "y": 100, "tool": 3, "angle": 90, "index": true},
        {"op": "sub_call", "number": 101, "tool": 3, "x": 200, "y": 100},
        {"op": "hit", "x": 400, "y": 100, "tool": 3, "angle": 0, "index": true},
        {"op": "sub_call", "number": 102, "tool": 3, "x": 500, "y": 100},
        {"op": "hit", "x": 600, "y": 100, "tool": 3, "angle": 90, "index": true}]})";
    EXPECT_EQ(post_job(job),
              "(NEST)\r\n(SHEET - 1 x 1000 x 500)\r\nG51\r\nS100\r\nG90G0X-1200Y500M20\r\nM0\r\n"
              "G57R0\r\nG91\r\n"
              "G0X0Y0Z0M25\r\n"  // its first indexed stroke carries its angle
              "G0X50Z90\r\n"
              "G90\r\nG58\r\n"
              "G57R1\r\nG91\r\n"
              "G0X0Y0Z90M25\r\n"  // not the angle the first subprogram ended with
              "G90\r\nG58\r\n"
              "(SQUARE 20)\r\nT3\r\nG0Y550\r\nM6\r\n"
              "G0X-1400Y100Z90M25\r\n"
              "M20\r\nG0X-1300Y100\r\nG59R0\r\n"
              "G0X-1100Z0\r\n"  // the subprogram left the tool at 90
              "M20\r\nG0X-1000Y100\r\nG59R1\r\n"
              "G0X-900\r\n"  // at 90 as well, and punching still on: no Z, no M25
              "M2\r\n");
}

// A subprogram's speed stays in force after the call: the clamp cycle
// restores the S50 the press runs at.
TEST_F(HostPress, TheSpeedASubprogramSetsStaysAfterTheCall) {
    const std::string nc = post_job(R"({
      "machine": {"max_feedrate": 100, "initial_feedrate": 100},
      "sheet": {"size": [1000, 500], "thickness": 1},
      "tools": [{"number": 1, "shape": 0, "sizes": [5]}],
      "stations": [{"station": 1, "tool": 1}],
      "subprograms": [{"number": 101, "operations": [
          {"op": "feedrate", "value": 50}, {"op": "hit", "x": 0, "y": 0, "tool": 1}]}],
      "operations": [
        {"op": "sub_call", "number": 101, "tool": 1, "x": 200, "y": 100},
        {"op": "reposition", "at": [300, 200], "shift": 100}]})");
    const std::vector<std::string> l = lines_of(nc);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3], "M11");
    EXPECT_EQ(l[l.size() - 2], "S50") << nc;
}

// A shape-15 tool's whole number sits in a 32-bit field of the tool record:
// a job built in memory with a value beyond it is held to the field's range.
TEST_F(HostPress, AWholeNumberOfAToolRecordBeyondItsFieldIsHeldToIt) {
    struct Case {
        double size;
        std::int32_t stored;
    } cases[] = {{12, 12}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {std::nan(""), 0}};
    for (const Case &c : cases) {
        korvante::Tool tool;
        tool.number = 5;
        tool.shape = 15;
        tool.sizes[0] = c.size;
        korvante::install_tools({tool}, {korvante::Station{1, 5}});
        const unsigned char *rec = static_cast<const unsigned char *>(find_tool_p(5, mt1));
        ASSERT_NE(rec, nullptr);
        std::int32_t v;
        std::memcpy(&v, rec + 24, 4);
        EXPECT_EQ(v, c.stored) << c.size;
    }
}
