// The press's reading of a program the host wrote: the NC reader runs it as
// the press does, with the job's units and the table's extent, and its
// warnings say where the press would do what the job never asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korvante/job.h"
#include "ncplot/cycle_time.h"
#include "ncplot/ncplot.h"

namespace korvante {

// Units, the table as the axis words map it (machine X from the load
// position less the table's size up to the load position, Y from 0 to the
// table's size) and the sheet's outline at the start, in millimetres.
ncplot::Options press_options(const Job &job);

// A stroke (or a nibbled element's end) as the press makes it: its T number,
// its NC line (and inside a subprogram run, the line of the call), its point
// of the sheet (the machine position less the clamp cycles' shifts, mm) and
// the index angle the tool stands at, degrees.
struct PressStroke {
    std::int32_t tool = 0;
    std::int32_t line = 0, call_line = 0;
    float angle = 0;
    double x = 0, y = 0;
};

struct PressStrokes {
    std::vector<PressStroke> strokes;      // every stroke, a G86 cut's included
    std::vector<PressStroke> nibble_ends;  // nibbled paths, by their end points
};

// The reading with the press time of the job's machine and the press's
// strokes. The events are kept only when asked (a picture needs them); the
// time and the strokes are made as they come.
struct ReadBack {
    ncplot::Reading reading;
    ncplot::CycleTime time;
    PressStrokes made;
};
// strokes: room made for that many strokes.
ReadBack read_back(const Job &job, const std::string &nc, bool keep_events = false,
                   std::size_t strokes = 0);

// One line per warning: "line N: text".
std::vector<std::string> warning_lines(const ncplot::Reading &reading);

}  // namespace korvante
