// The job file reader's one parse: a text read from a file and the same text
// in memory give the same job or the same faults, in the same order, also
// where the fast parse leaves off (keys given twice anywhere, numbers beyond
// 64 bits, nesting deeper than the fast parser goes, a byte order mark), and
// every value of a job comes through the compact operation whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "korvante/job_file.h"

namespace {

using korvante::Job;
using korvante::Op;
using korvante::ReadStatus;

// The places expected below count on the exact length of these two texts, 46 and 91 characters.
// One more space in either moves the expected columns on the first line of a job built by
// job_with.
const char *const sheet = R"("sheet": {"size": [1000, 500], "thickness": 1})";
const char *const turret =
    R"("tools": [{"number": 1, "shape": 0, "sizes": [5]}], "stations": [{"station": 1, "tool": 1}])";

// With no extra, 1 + 46 + 2 + 91 + 2 + 15 = 157 characters stand before the operations, so the
// first one opens at column 158 and its x value, 19 characters further, at 177. A non-empty extra
// must end in ", ", since nothing is put between it and the "operations" key.
std::string job_with(const std::string &operations, const std::string &extra = "") {
    return std::string("{") + sheet + ", " + turret + ", " + extra + "\"operations\": [" +
           operations + "]}";
}

// Both ways of reading fill the same three results, so that a case can compare them field by
// field.
struct Read {
    ReadStatus status;
    std::string why;
    Job job;
};

// The name given here is the one that the expected faults begin with; from_file rewrites its own
// path to it, so that the two results compare as plain strings.
Read from_memory(const std::string &text) {
    Read r;
    r.status = korvante::parse_job_text(text, "job.json", &r.job, &r.why);
    return r;
}

Read from_file(const std::string &text) {
    // One folder per process: ctest runs the tests of this file side by side.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("turretpost_job_reading_test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "job.json";
    {
        // Binary mode writes newlines and a byte order mark as they are. The inner block closes
        // the stream, and so flushes it, before the reader opens the path.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    Read r;
    r.status = korvante::read_job_file(path.string(), &r.job, &r.why);
    // The faults name the file as given; the same text in memory names job.json.
    const std::string name = path.string();
    // The search goes on from the place just replaced. The path is longer than "job.json" and so
    // cannot be found inside it: each turn takes one occurrence away and the loop ends.
    for (std::size_t at = r.why.find(name); at != std::string::npos; at = r.why.find(name, at))
        r.why.replace(at, name.size(), "job.json");
    // The folder goes after each read, so the next case of the same process starts from an empty
    // one.
    std::filesystem::remove_all(dir);
    return r;
}

TEST(JobReading, FileAndMemoryGiveTheSameFaultsInTheSameOrder) {
    // Faults are compared as one text, so their order counts too. A key given twice is reported
    // ahead of the other faults even when it stands later: 2:62 comes before 1:198, and 1:219
    // before 1:210. Only a syntax fault behind it in the text still follows it.
    const struct {
        const char *what;
        // The nesting limit counts the job's own object as level 1. With the comment's first
        // bracket at column 154 as level 2, level 4097 opens at 154 + 4095 = 4249, the place
        // expected for 5000 brackets. The 3000 brackets stay within the limit and get the plain
        // type fault at 154.
        std::string text;
        const char *faults;  // empty: the job is read
    } cases[] = {
        {"a clean job", job_with(R"({"op": "hit", "x": 10, "y": 20, "tool": 1})"), ""},
        {"a key twice in an operation, nothing else wrong",
         job_with(R"({"op": "hit", "x": 10, "x": 12, "y": 20, "tool": 1})"),
         "job.json:1:181: operations[0].x: key given twice"},
        {"a key twice inside an unknown key's value, with its own fault",
         job_with(R"({"op": "hit", "x": 10, "y": 20, "tool": 1, "extra": {"a": 1, "a": 2}})"),
         "job.json:1:219: operations[0].extra.a: key given twice\n"
         "job.json:1:210: operations[0].extra: unknown key"},
        {"a key twice and a later fault: the key first, as the text has it",
         job_with(R"({"op": "hit", "x": 10, "y": 20, "tool": 9},
                    {"op": "hit", "x": 1, "y": 2, "tool": 1, "tool": 1})"),
         "job.json:2:62: operations[1].tool: key given twice\n"
         "job.json:1:198: operations[0].tool: no tool 9 in the library"},
        {"an integer beyond 64 bits where an integer is asked",
         job_with(R"({"op": "hit", "x": 10, "y": 20, "tool": 123456789012345678901234567890})"),
         "job.json:1:198: operations[0].tool: not an integer"},
        {"an integer beyond 64 bits where a number is asked: a number too far",
         job_with(R"({"op": "hit", "x": 123456789012345678901234567890, "y": 20, "tool": 1})"),
         "job.json:1:177: operations[0].x: outside -100000 to 100000 mm: no press reaches it"},
        {"nesting deeper than the fast parser goes, in a comment",
         job_with(R"({"op": "hit", "x": 10, "y": 20, "tool": 1})",
                  "\"comment\": " + std::string(3000, '[') + std::string(3000, ']') + ", "),
         "job.json:1:154: comment: not a text (found array)"},
        {"nesting deeper than 4096 levels (the job itself one of them): refused at the bracket that goes deeper",
         job_with(R"({"op": "hit", "x": 10, "y": 20, "tool": 1})",
                  "\"comment\": " + std::string(5000, '[') + std::string(5000, ']') + ", "),
         "job.json:1:4249: syntax error: found '[', expected at most 4096 levels of nesting"},
        {"a byte order mark before the text", "\xef\xbb\xbf" + job_with(""), ""},
        {"a syntax fault after a key given twice: both, with the fault's place",
         "{\"sheet\": {\"size\": [1, 2], \"size\": [1, 2]},\n \"operations\": [}",
         "job.json:1:28: sheet.size: key given twice\n"
         "job.json:2:17: syntax error: found '}', expected a value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Read memory = from_memory(c.text);
        const Read file = from_file(c.text);
        // An empty faults text has '\0' as its first character, which is how a case says that its
        // job must be read.
        EXPECT_EQ(memory.status, *c.faults ? ReadStatus::invalid : ReadStatus::ok) << memory.why;
        // For a job that is read, this compares the text with itself, so the case rests on the
        // status; the checks on the file below still hold both texts equal.
        EXPECT_EQ(memory.why, *c.faults ? c.faults : memory.why);
        EXPECT_EQ(file.status, memory.status);
        EXPECT_EQ(file.why, memory.why);
    }
}

// Kinds share the places of values they do not use together: each reaches
// the job as the file gives it.
TEST(JobReading, EveryKindKeepsItsValues) {
    // The subprogram 101 that the sub_call names goes in through extra, with its trailing comma,
    // and so stands before the operations in the text.
    const Read r = from_file(job_with(
        R"({"op": "nibble_arc", "start": [10, 0], "end": [0, 10], "centre": [0, 0], "tool": 1,
            "pitch": 1.25, "ccw": true, "nibble_select": 2, "angle": 90, "index": true},
           {"op": "cut", "start": [0, 100], "end": [60, 100], "tool": 1, "length": 20, "count": 3,
            "hit_select": 5, "hit_bit": 1},
           {"op": "grid", "x": 5, "y": 6, "count": [3, 4], "pitch": [7.5, 8.5], "tool": 1},
           {"op": "bolt_hole_circle", "centre": [300, 200], "radius": 40, "count": 6,
            "start_angle": 90, "tool": 1},
           {"op": "reposition", "at": [500, 100], "shift": 300, "y_offset": 20},
           {"op": "sub_call", "number": 101, "tool": 1, "x": 50, "y": 60},
           {"op": "feedrate", "value": 80}, {"op": "nc", "text": "M99"})",
        R"("subprograms": [{"number": 101, "operations": [{"op": "hit", "x": 0, "y": 0, "tool": 1}]}], )"));
    ASSERT_EQ(r.status, ReadStatus::ok) << r.why;
    const auto &o = r.job.operations;
    // An assertion that stops the test, because the lines below index up to o[7].
    ASSERT_EQ(o.size(), 8u);
    EXPECT_EQ(o[0].op, Op::nibble_arc);
    EXPECT_EQ(o[0].ex, 0.0);
    EXPECT_EQ(o[0].ey, 10.0);
    EXPECT_EQ(o[0].cx, 0.0);
    EXPECT_EQ(o[0].pitch, 1.25);
    EXPECT_TRUE(o[0].ccw);
    EXPECT_EQ(o[0].nibble_select, 2);
    // The text says true, but index is a number in the job, not a flag like ccw: true is read as
    // 1.
    EXPECT_EQ(o[0].index, 1);
    // Angles are degrees in the file and radians in the job: 90 becomes pi / 2.
    EXPECT_NEAR(o[0].angle, 3.141592653589793 / 2, 1e-15);
    EXPECT_EQ(o[1].length, 20.0);
    EXPECT_EQ(o[1].count, 3);
    EXPECT_EQ(o[1].ex, 60.0);
    EXPECT_EQ(o[1].hit_select, 5);
    EXPECT_EQ(o[1].hit_bit, 1);
    // The cut gives no nibble_select, so it has 1, not the 2 that the arc before it gave.
    EXPECT_EQ(o[1].nibble_select, 1);
    // In a grid "count" and "pitch" are pairs, which reach nx, ny and pitch_x, pitch_y; in the cut
    // above "count" is a single number and reaches count.
    EXPECT_EQ(o[2].nx, 3);
    EXPECT_EQ(o[2].ny, 4);
    EXPECT_EQ(o[2].pitch_x, 7.5);
    EXPECT_EQ(o[2].pitch_y, 8.5);
    EXPECT_EQ(o[3].cx, 300.0);
    EXPECT_EQ(o[3].cy, 200.0);
    EXPECT_EQ(o[3].radius, 40.0);
    EXPECT_EQ(o[3].count, 6);
    EXPECT_NEAR(o[3].start_angle, 3.141592653589793 / 2, 1e-15);
    EXPECT_EQ(o[4].shift, 300.0);
    EXPECT_EQ(o[4].y_offset, 20.0);
    // The reposition has no key of this name: the reader sets the flag itself.
    EXPECT_TRUE(o[4].move_y);
    EXPECT_EQ(o[5].number, 101);
    EXPECT_EQ(o[5].x, 50.0);
    EXPECT_EQ(o[6].value, 80.0);
    EXPECT_EQ(o[7].text, "M99");
}

}  // namespace

// A job of megabytes: its faults far into the text keep their places, and
// texts that look like JSON's own punctuation stay texts.
TEST(JobReading, ALongJobGivesItsFaultsWithTheirPlaces) {
    constexpr int n = 100000;  // about 4.9 MB: over the size where pieces begin
    auto ops = [&](int bad, const std::string &with) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += i == 0 ? "\n" : ",\n";
            if (i == bad) s += with;
            else s += R"({"op": "hit", "x": )" + std::to_string(i % 997) + R"(.5, "y": )" +
                       std::to_string(i / 997) + R"(, "tool": 1})";
        }
        return s;
    };
    const std::string head = std::string("{") + sheet + ", " + turret + ", \"operations\": [";
    {
        const Read r = from_memory(head + ops(-1, "") + "\n]}\n");
        // Only the start of the faults is printed, as a failure here could bring a very long text.
        ASSERT_EQ(r.status, ReadStatus::ok) << r.why.substr(0, 300);
        ASSERT_EQ(r.job.operations.size(), std::size_t(n));
        bool same = true;
        // Halves and whole numbers of this size are exact in binary, so == is right here. The loop
        // stops at the first difference and the test reports it once instead of up to 100000
        // times.
        for (int i = 0; i < n && same; ++i)
            same = r.job.operations[i].x == (i % 997) + 0.5 && r.job.operations[i].y == i / 997;
        EXPECT_TRUE(same);
    }
    const struct {
        const char *what;
        int at;
        std::string op, tail, faults;
    } cases[] = {
        {"a value of the wrong type deep in the job", 50000,
         R"({"op": "hit", "x": "a", "y": 1, "tool": 1})", "\n]}\n",
         "job.json:50002:20: operations[50000].x: not a number (found string)"},
        {"a tool no library holds, found when the job is whole", 60000,
         R"({"op": "hit", "x": 1, "y": 1, "tool": 9})", "\n]}\n",
         "job.json:60002:39: operations[60000].tool: no tool 9 in the library"},
        {"a key given twice", 40000, R"({"op": "hit", "x": 1, "x": 2, "y": 1, "tool": 1})", "\n]}\n",
         "job.json:40002:23: operations[40000].x: key given twice"},
        {"a comma after the last operation", -1, "", ",\n]}\n",
         "job.json:" + std::to_string(n + 2) +
             ":1: syntax error: found ']', expected a value"},
        {"an operation cut short", 30000, R"({"op": "hit", "x": 1, "y": })", "\n]}\n",
         "job.json:" + std::to_string(30000 + 2) +
             ":28: syntax error: found '}', expected a value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = from_memory(head + ops(c.at, c.op) + c.tail);
        EXPECT_EQ(r.status, ReadStatus::invalid);
        EXPECT_EQ(r.why, c.faults);
    }
    // Every operation a text of "},{": a piece may be cut inside a string.
    std::string texts = head;
    // Each operation takes 29 bytes with its comma and newline, so the 300000 of them make about
    // 8.7 MB, well over the job above.
    for (int i = 0; i < 3 * n; ++i) texts += std::string(i ? ",\n" : "\n") + R"({"op": "nc", "text": "},{"})";
    const Read r = from_memory(texts + "\n]}\n");
    ASSERT_EQ(r.status, ReadStatus::ok) << r.why.substr(0, 300);
    // A text taken for the border between two operations would give a fault or another count.
    ASSERT_EQ(r.job.operations.size(), std::size_t(3 * n));
    EXPECT_EQ(r.job.operations.back().text, "},{");
}

// A long job whose every operation differs from every other (its text, its
// angle, its pitch, its flags): each is read into its own record, none takes
// the values of another.
TEST(JobReading, EveryOperationOfALongJobKeepsItsOwnValues) {
    constexpr int n = 100000;
    std::string ops;
    for (int i = 0; i < n; ++i) {
        ops += i ? ",\n" : "\n";
        const std::string k = std::to_string(i);
        // Three kinds take turns, so neighbours in the text never use the same set of keys.
        switch (i % 3) {
        case 0: ops += "{\"op\": \"nc\", \"text\": \"(PART " + k + ")\"}"; break;
        case 1:
            // The digits after the point are i % 100 without padding: operation 205 has pitch 3.5,
            // not 3.05. The check below builds the same text, so both sides agree. Its angle is
            // 205.25, its index true and its nibble_select 1.
            ops += R"({"op": "nibble_line", "start": [)" + std::to_string(i % 900) + R"(, 10], "end": [)" +
                   std::to_string(i % 900 + 50) + R"(, 20], "tool": 1, "pitch": )" +
                   std::to_string(1 + i % 7) + "." + std::to_string(i % 100) +
                   R"(, "angle": )" + std::to_string(i % 360) + R"(.25, "index": )" +
                   (i % 2 ? "true" : "false") + R"(, "nibble_select": )" + std::to_string(i % 4) + "}";
            break;
        default:
            // The angle is never "-0": a multiple of 90 is also a multiple of 3 and falls in the
            // first case.
            ops += R"({"op": "hit", "x": )" + k + R"(.5, "y": 7, "tool": 1, "angle": -)" +
                   std::to_string(i % 90) + R"(, "hit_off": )" + (i % 4 == 2 ? "true" : "false") + "}";
            break;
        }
    }
    const Read r = from_memory(job_with(ops));
    ASSERT_EQ(r.status, ReadStatus::ok) << r.why.substr(0, 300);
    ASSERT_EQ(r.job.operations.size(), std::size_t(n));
    int wrong = 0;
    for (int i = 0; i < n; ++i) {
        const korvante::Operation o = r.job.operations[i];
        bool same = false;
        switch (i % 3) {
        case 0: same = o.op == Op::nc && o.text == "(PART " + std::to_string(i) + ")"; break;
        case 1:
            // Compared with ==, not within a tolerance: the pitch must be the double that stod
            // gives for the same text, and the angle must round as this division by degrees per
            // radian does.
            same = o.op == Op::nibble_line && o.x == i % 900 && o.y == 10 && o.ex == i % 900 + 50 &&
                   o.ey == 20 && o.tool == 1 &&
                   o.pitch == std::stod(std::to_string(1 + i % 7) + "." + std::to_string(i % 100)) &&
                   o.angle == ((i % 360) + 0.25) / 57.29577951308232 && o.index == i % 2 &&
                   o.nibble_select == i % 4 && o.text.empty();
            break;
        default:
            same = o.op == Op::hit && o.x == i + 0.5 && o.y == 7 && o.tool == 1 &&
                   o.angle == -(i % 90) / 57.29577951308232 && o.hit_off == (i % 4 == 2) &&
                   o.index == 0 && o.text.empty();
            break;
        }
        // Every wrong operation is counted, but only the first five are named, so that a general
        // failure stays readable.
        if (!same && ++wrong <= 5) ADD_FAILURE() << "operation " << i;
    }
    EXPECT_EQ(wrong, 0);
}
