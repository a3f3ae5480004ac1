// What the job asks the press to strike, worked out from the job alone: every
// hit, the hits of grids and bolt-hole circles, the strokes of cuts (the
// first hit and each stroke of the G86), the hits of each subprogram at each
// point where it is called, each with its station and index angle, and the
// end point of each nibbled element. This is the host's own reading of the
// job, apart from the walk that hands the job to the plug-in, so that the
// program can be checked against what the job asked and not against what the
// walk did.
//
// Points are in the job's sheet coordinates, millimetres. Each carries the
// bound within which the rounding of the program's words may move it: the
// words of its own position and those of every clamp cycle before it, which
// move the sheet by the rounded shift.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <thread>
#endif

#include "korvante/job.h"

namespace korvante {

// Where in the job a stroke comes from: an operation of the body, and for a
// stroke of a subprogram run, the subprogram and its operation (op is then
// the call).
struct JobPlace {
    std::int32_t op = -1;      // operations[op]; -1: no operation of the job
    std::int32_t sub = -1;     // subprograms[sub]; -1: the body's own operation
    std::int32_t sub_op = -1;  // subprograms[sub].operations[sub_op]
};

// "operations[16]", "subprograms[0].operations[3] called by operations[2]";
// "the program's frame" for no operation.
std::string job_place_text(const JobPlace &place);

// Run order: the body's operations in turn, a subprogram's inside its call.
bool runs_before(const JobPlace &a, const JobPlace &b);

struct ExpectedStroke {
    JobPlace place;
    std::int32_t tool = 0;  // the station, as the program's T word names it
    std::int32_t step = 0;  // a cut's strokes: 0 its first hit, k the k-th of its G86
    double x = 0, y = 0;    // the point of the sheet, mm
    float bound = 0;        // how far, per axis, the words' rounding may move it, mm
    float angle = 0;        // the index angle asked for, degrees; NaN: the job asks none
};

// A literal NC text of the job, in run order (one per call for a text inside
// a subprogram).
struct JobText {
    JobPlace place;
    std::string text;
};

struct JobStrokes {
    std::vector<ExpectedStroke> strokes;
    std::vector<ExpectedStroke> nibble_ends;  // nibbled elements, by their end points
    std::vector<JobText> texts;
};

JobStrokes expected_strokes(const Job &job);

// The job's strokes worked out on a thread of their own while the host posts
// the job (both only read it); in a build without threads, when taken. The
// job must stay as it is until take().
class StrokesAhead {
public:
    explicit StrokesAhead(const Job &job);
    ~StrokesAhead();
    StrokesAhead(const StrokesAhead &) = delete;
    StrokesAhead &operator=(const StrokesAhead &) = delete;
    JobStrokes take();

private:
    const Job &job_;
    JobStrokes strokes_;
#if !defined(_WIN32)
    std::thread thread_;
#endif
};

}  // namespace korvante
