// A job against its press, before anything is posted: the turret (a station
// the turret lacks, a tool larger than its station, an angle or an index at
// a station that does not index), the clamps (a clamp cycle after which a
// clamp would grip beyond the sheet's end) and a sheet whose size stands the
// wrong way round. Each fault names the place in the job.
#pragma once

#include <string>
#include <vector>

#include "korvante/job.h"

namespace korvante {

struct JobFault {
    std::string path;  // "stations[2]", "operations[7].angle", "sheet.size"
    std::string text;
};

std::vector<JobFault> press_faults(const Job &job);

// A length or an angle as korvante's faults and warnings show it: at most
// three decimals, trailing zeros cut ("12.7", "-3", "0.125").
std::string number_text(double v);

// The radius of the smallest circle about the tool's centre that holds its
// footprint, mm; 0 for a tool whose shape is not known (codes 10 to 15).
double tool_reach(const Tool &tool);

}  // namespace korvante
