/*
 * Turns the job's data and the recorded line origins into drawing options, and writes the set-up
 * page as HTML. plot_options gathers everything first; write_setup_sheet then works only from
 * those options and a reading of the program.
 */
#include "korvante/setup_sheet_file.h"

#include "korvante/korvante.h"
#include "outfile/output_file.h"
#include "korvante/read_back.h"

namespace korvante {

ncplot::PlotOptions plot_options(const Job &job, const std::string &name) {
    const ncplot::Options press = press_options(job);
    ncplot::PlotOptions plot;
    plot.table = press.table;
    plot.sheet = press.sheet;
    plot.clamps = press.clamps;
    plot.name = name;
    plot.program_number = std::to_string(job.program.number);
    plot.thickness = job.sheet.thickness;
    for (const Station &s : job.stations) plot.stations.push_back({s.station, s.tool, {}});
    plot.dynamics = job.machine.dynamics;
    plot.origins.reserve(line_origins().size());
    // One path per origin, in order, so an index into plot.origins matches line_origins().
    for (const Origin &origin : line_origins()) plot.origins.push_back(origin_path(origin));
    return plot;
}

bool write_setup_sheet(const std::string &path, const ncplot::Reading &reading,
                       const ncplot::PlotOptions &options, std::string *why) {
    return outfile::write_output_file(path, ncplot::setup_sheet_html(reading, options), why);
}

}  // namespace korvante
