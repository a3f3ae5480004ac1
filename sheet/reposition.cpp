// Sheet repositioning with the clamps: M10, shift, M11.
#include "plugin/hooks.h"

namespace turretpost {

namespace {
// The repositioning event in the host's sheet operation record.
namespace sheet = host_records::sheet;

// The sheet is pulled through the open clamps at this feed rate.
constexpr double shift_feedrate = 10.0;

bool approach_block(double x, double y) {
    gen_nc_n();
    gen_nc_laser_disable();
    gen_nc_path_collision(x, y);
    gen_nc_ni_off();
    gen_nc_hit_off();
    gen_nc_g(0);
    gen_nc_x_y(0, x, y);
    return end_block_stops();
}

bool m_block(int code) {
    gen_nc_n();
    gen_nc_m(code);
    return end_block_stops();
}

// The Y offset move is made only while the host has not yet moved in Y.
bool offset_block(double x, double y, double dy) {
    gen_nc_n();
    if (c_done_repos_flag == 0) {
        gen_nc_g(0);
        gen_nc_x_y(0, x, y + dy);
    }
    gen_nc_feedrate(0, shift_feedrate);
    return end_block_stops();
}

bool shift_block(double x, double y, double dx, double dy) {
    gen_nc_n();
    gen_nc_g(0);
    if (c_done_repos_flag == 0) gen_nc_x_y(0, x - dx, y + dy);
    else gen_nc_x_y(0, x - dx, y);
    return end_block_stops();
}

bool feedrate_block(double feedrate) {
    gen_nc_n();
    gen_nc_feedrate(0, feedrate);
    return end_block_stops();
}
}  // namespace

int TP_CDECL pp_sheet_reposition(const void *sheet_record) {
    const double saved_feedrate = c_nc_feedrate;
    const double x = read_f64(sheet_record, sheet::reposition_x);
    const double y = read_f64(sheet_record, sheet::reposition_y);
    const double dx = read_f64(sheet_record, sheet::shift);
    const double dy = read_f64(sheet_record, sheet::y_offset);

    if (approach_block(x, y)) return 1;
    if (m_block(10)) return 1;
    if (offset_block(x, y, dy)) return 1;
    if (shift_block(x, y, dx, dy)) return 1;
    if (m_block(11)) return 1;
    if (feedrate_block(saved_feedrate)) return 1;

    // Only a cycle that reached the press whole moves the sheet's offsets.
    c_repos_y = dy;
    c_repos_x = c_repos_x + dx;
    return 0;
}

}  // namespace turretpost
