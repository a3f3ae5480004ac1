// The streamed trace (the command's --trace) holds the same text, byte for
// byte, as the trace kept in memory: for a run short enough to stay in memory,
// for one whose lines must leave holes for the calls still running (post,
// pp_main, gen_nc_sims) in the scratch file, and for a run that stops.
#include <string>
#include <vector>

#include "tests/host_fixture.h"

namespace {

using korvante::Op;
using korvante::Operation;

Operation hit(double x, double y, int tool) {
    Operation op;
    op.op = Op::hit;
    op.x = x;
    op.y = y;
    op.tool = tool;
    return op;
}

// A job of `hits` single hits in rows, a subprogram called twice and a
// nibbled line between them.
korvante::Job job_of(int hits) {
    korvante::Job job;
    job.sheet.x = 2000;
    job.sheet.y = 1000;
    job.tools = {korvante::Tool{1, 0, {10, 0, 0, 0}, false},
                 korvante::Tool{2, 0, {5, 0, 0, 0}, false}};
    job.stations = {korvante::Station{1, 1}, korvante::Station{2, 2}};
    korvante::Subprogram sub;
    sub.number = 101;
    sub.operations = {hit(0, 0, 1), hit(20, 0, 1)};
    job.subprograms.push_back(sub);
    for (int i = 0; i < hits; ++i) job.operations.push_back(hit(10 + (i % 150) * 12.5, 10 + (i / 150) * 2.5, 1));
    Operation call;
    call.op = Op::sub_call;
    call.number = 101;
    call.tool = 1;
    call.x = 100;
    call.y = 900;
    job.operations.push_back(call);
    Operation line;
    line.op = Op::nibble_line;
    line.x = 100;
    line.y = 950;
    line.ex = 300;
    line.ey = 950;
    line.tool = 2;
    line.pitch = 2;
    job.operations.push_back(line);
    call.x = 400;
    job.operations.push_back(call);
    return job;
}

// Posts the job with the trace in memory and streamed; both texts.
void post_both(const korvante::Job &job, const std::vector<int> &flushes, std::string *memory,
               std::string *streamed) {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::install_job(job);
    korvante::script_flush(flushes);
    korvante::set_trace(true);
    korvante::post();
    memory->clear();
    for (const std::string &line : korvante::trace()) *memory += line + "\n";

    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::install_job(job);
    korvante::script_flush(flushes);
    std::string why;
    ASSERT_TRUE(korvante::stream_trace(&why)) << why;
    korvante::post();
    streamed->clear();
    std::size_t pieces = 0;
    ASSERT_TRUE(korvante::end_trace_stream(
        [&](const char *data, std::size_t size) {
            streamed->append(data, size);
            ++pieces;
            return true;
        },
        &why))
        << why;
    EXPECT_GE(pieces, 1u);
    // Tracing is off again: nothing more is recorded.
    EXPECT_TRUE(korvante::trace().empty());
}

TEST(TraceStream, SameTextAsInMemory) {
    struct Case {
        const char *name;
        int hits;
        std::vector<int> flushes;
    };
    const Case cases[] = {
        {"a few hits: the whole trace stays in memory", 5, {}},
        // About 6 MB of trace: the calls that run throughout leave holes.
        {"twelve thousand hits: lines leave holes for post, pp_main, gen_nc_sims", 12000, {}},
        // The host's output reports a stop at the 5000th flush: the calls
        // still running return with the stop, their lines carry it.
        {"a run that stops midway", 12000, std::vector<int>(4999, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> flushes = c.flushes;
        if (!flushes.empty()) flushes.push_back(1);
        std::string memory, streamed;
        post_both(job_of(c.hits), flushes, &memory, &streamed);
        ASSERT_FALSE(memory.empty());
        // Past a megabyte the streamed trace can no longer wait in memory.
        if (c.hits > 1000) {
            EXPECT_GT(memory.size(), 2u << 20);
        }
        EXPECT_EQ(memory.rfind("post() -> ", 0), 0u) << memory.substr(0, 80);
        EXPECT_EQ(streamed.size(), memory.size());
        EXPECT_TRUE(streamed == memory) << "first difference at byte "
                                        << std::mismatch(memory.begin(), memory.end(),
                                                         streamed.begin(), streamed.end())
                                                   .first -
                                               memory.begin();
    }
    korvante::reset();
}

TEST(TraceStream, FailedPutIsReported) {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::install_job(job_of(3));
    std::string why;
    ASSERT_TRUE(korvante::stream_trace(&why)) << why;
    korvante::post();
    EXPECT_FALSE(korvante::end_trace_stream([](const char *, std::size_t) { return false; }, &why));
    EXPECT_FALSE(why.empty());
    // Without a stream there is nothing to end.
    why.clear();
    EXPECT_FALSE(korvante::end_trace_stream([](const char *, std::size_t) { return true; }, &why));
    korvante::reset();
}

}  // namespace
