// The press's reading of a program the host wrote: the NC reader runs it as
// the press does, with the job's units and the table's extent, and its
// warnings say where the press would do what the job never asked for.
#pragma once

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

// The reading with the press time of the job's machine. The events are kept
// only when asked (a picture needs them); the time is made as they come.
struct ReadBack {
    ncplot::Reading reading;
    ncplot::CycleTime time;
};
ReadBack read_back(const Job &job, const std::string &nc, bool keep_events = false);

// One line per warning: "line N: text".
std::vector<std::string> warning_lines(const ncplot::Reading &reading);

}  // namespace korvante
