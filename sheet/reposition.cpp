// Sheet repositioning with the clamps: M10, shift, M11.
#include "plugin/hooks.h"

namespace turretpost {

namespace {
// The repositioning event in the host's sheet operation record.
namespace sheet = host_records::sheet;

// The sheet is pulled through the open clamps at this feed rate.
constexpr double shift_feedrate = 10.0;

[[nodiscard]] bool approach_block_stops(double x, double y) {
    gen_nc_n();
    gen_nc_laser_disable();
    gen_nc_path_collision(x, y);
    gen_nc_ni_off();
    gen_nc_hit_off();
    gen_nc_g(0);
    gen_nc_x_y(0, x, y);
    return end_block_stops();
}

[[nodiscard]] bool m_block_stops(int code) {
    gen_nc_n();
    gen_nc_m(code);
    return end_block_stops();
}

// The Y offset move is made only while the host has not yet moved in Y.
[[nodiscard]] bool offset_block_stops(double x, double y, double dy) {
    gen_nc_n();
    if (c_done_repos_flag == 0) {
        gen_nc_g(0);
        gen_nc_x_y(0, x, y + dy);
    }
    gen_nc_feedrate(0, shift_feedrate);
    return end_block_stops();
}

[[nodiscard]] bool shift_block_stops(double x, double y, double dx, double dy) {
    gen_nc_n();
    gen_nc_g(0);
    if (c_done_repos_flag == 0) gen_nc_x_y(0, x - dx, y + dy);
    else gen_nc_x_y(0, x - dx, y);
    return end_block_stops();
}

[[nodiscard]] bool feedrate_block_stops(double feedrate) {
    gen_nc_n();
    gen_nc_feedrate(0, feedrate);
    return end_block_stops();
}

// The whole cycle; true on a stop.
[[nodiscard]] bool reposition_stops(const void *sheet_record) {
    const double saved_feedrate = c_nc_feedrate;
    const double x = read_f64(sheet_record, sheet::reposition_x);
    const double y = read_f64(sheet_record, sheet::reposition_y);
    const double dx = read_f64(sheet_record, sheet::shift);
    const double dy = read_f64(sheet_record, sheet::y_offset);

    if (approach_block_stops(x, y) || m_block_stops(10) || offset_block_stops(x, y, dy) ||
        shift_block_stops(x, y, dx, dy) || m_block_stops(11) ||
        feedrate_block_stops(saved_feedrate))
        return true;

    // Only a cycle that reached the press whole moves the sheet's offsets.
    c_repos_y = dy;
    c_repos_x = c_repos_x + dx;
    return false;
}
}  // namespace

int TP_CDECL pp_sheet_reposition(const void *sheet_record) {
    return hook_result(reposition_stops(sheet_record));
}

}  // namespace turretpost
