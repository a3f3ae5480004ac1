// What korvante draws and prints of the program it wrote, with what the job
// knows and the program does not say: the sheet and the table, the program's
// number, the stations, the machine's dynamics, and what wrote each line.
#pragma once

#include <string>

#include "korvante/job.h"
#include "ncplot/plot.h"

namespace korvante {

// The picture's and the set-up sheet's options for the installed job.
// name: the nest, or else the job file's name.
ncplot::PlotOptions plot_options(const Job &job, const std::string &name);

// The set-up sheet page, written whole or not at all (write_output_file).
bool write_setup_sheet(const std::string &path, const ncplot::Reading &reading,
                       const ncplot::PlotOptions &options, std::string *why);

}  // namespace korvante
