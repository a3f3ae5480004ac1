// The press's reading of the program while the plug-in posts it: the same
// reading, press time and strokes as reading the program once it is posted,
// and a post that stops lets the reading go.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvante/job_file.h"
#include "korvante/read_back.h"
#include "ncplot/ncplot.h"
#include "tests/host_fixture.h"

namespace {

std::string example_text(const std::string &name) {
    std::ifstream in(std::string(TURRETPOST_SOURCE_DIR) + "/examples/" + name + ".json",
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

korvante::Job job_of(const std::string &text, const std::string &name) {
    korvante::Job job;
    std::string why;
    EXPECT_EQ(korvante::parse_job_text(text, std::string(TURRETPOST_SOURCE_DIR) + "/examples/" +
                                                 name + ".json",
                                       &job, &why),
              korvante::ReadStatus::ok)
        << why;
    return job;
}

// The brackets with a grid of 40 000 more holes before them: a program of
// several hundred kB, handed over in many pieces.
std::string dense_brackets() {
    std::string text = example_text("brackets");
    std::string hits;
    for (int i = 0; i < 400; ++i)
        for (int j = 0; j < 100; ++j)
            hits += "{\"op\": \"hit\", \"x\": " + std::to_string(100 + 2 * i) +
                    ".5, \"y\": " + std::to_string(150 + 7 * j) + ", \"tool\": 5},\n";
    const std::string body = "\n  \"operations\": [";
    const std::size_t at = text.find(body);
    EXPECT_NE(at, std::string::npos);
    text.insert(at + body.size(), hits);
    return text;
}

void install(const korvante::Job &job) {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::install_job(job);
}

// All that korvante takes from a reading: its warnings, the press time and
// the strokes.
std::string back_text(const korvante::ReadBack &b) {
    std::string s;
    for (const std::string &w : korvante::warning_lines(b.reading)) s += w + "\n";
    char n[400];
    const ncplot::CycleTime &t = b.time;
    std::snprintf(n, sizeof n,
                  "lines %d blocks %d events %zu ended %d time %a %a %a %a %a %a %a %ld %ld %d %d "
                  "%d\n",
                  b.reading.lines, b.reading.blocks, b.reading.events.size(), b.reading.ended,
                  t.positioning, t.strokes, t.nibbling, t.tool_changes, t.index, t.clamp_cycles,
                  t.dwells, t.strokes_count, t.nibble_strokes, t.tool_change_count,
                  t.clamp_cycle_count, t.stops);
    s += n;
    for (const auto *list : {&b.made.strokes, &b.made.nibble_ends})
        for (const korvante::PressStroke &p : *list) {
            std::snprintf(n, sizeof n, "%d %d %d %a %a %a\n", p.tool, p.line, p.call_line,
                          static_cast<double>(p.angle), p.x, p.y);
            s += n;
        }
    return s;
}

TEST(ReadingAlong, ThePostsProgramReadsAsWhenReadAfterThePost) {
    struct Case {
        const char *name;
        std::string text;
        bool events;
    } cases[] = {
        {"brackets", example_text("brackets"), true},  // subprograms, a clamp cycle
        {"inch_panel", example_text("inch_panel"), false},
        {"long_sheet", example_text("long_sheet"), true},
        {"brackets", dense_brackets(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.text.size()));
        const korvante::Job job = job_of(c.text, c.name);
        install(job);
        korvante::ReadingAlong along(korvante::installed_job(), c.events, 0);
        ASSERT_EQ(korvante::post(), 0) << korvante::failure();
        const korvante::ReadBack got = along.finish();
        const std::string program = korvante::nc_output();
        const korvante::ReadBack want = korvante::read_back(job, program, c.events);
        EXPECT_TRUE(got.reading.is_program);
        EXPECT_GT(got.made.strokes.size(), 5u);
        EXPECT_EQ(back_text(got), back_text(want));
        EXPECT_EQ(got.reading.events.size(), want.reading.events.size());
    }
}

// A post that stops (a flush that reports a stop, a hook's stop, a host
// fault) ends with the reading let go of at any point; the host hands its
// later programs to no one.
TEST(ReadingAlong, AStoppedPostLetsTheReadingGoAtAnyPoint) {
    const korvante::Job job = job_of(dense_brackets(), "brackets");
    struct Case {
        const char *what;
        std::vector<int> flushes;
        bool fault;
    } cases[] = {
        {"a stop at the first flush", {1}, false},
        {"a stop after many pieces", std::vector<int>(30000, 0), false},
        {"a host fault before the post", {}, true},
        {"a post that ends well, not finished", {}, false},
    };
    cases[1].flushes.push_back(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        install(job);
        korvante::script_flush(c.flushes);
        {
            korvante::ReadingAlong along(korvante::installed_job(), true, 0);
            if (c.fault) korvante::fail("the disk is full");
            const int result = korvante::post();
            EXPECT_EQ(result != 0, !c.flushes.empty() || c.fault);
        }
        // Nothing listens any more: a later post hands its texts to no one.
        install(job);
        EXPECT_EQ(korvante::post(), 0);
        EXPECT_GT(korvante::nc_output().size(), 300000u);
    }
}

}  // namespace
