// Single hits and rapid moves.
#include "plugin/hooks.h"

namespace turretpost {

namespace {
constexpr int rapid_move = 0;
constexpr int punching_on = 25;
}  // namespace

// One block: the tool's station, a rapid move to the hit point, the index
// angle, and punching switched on with M25 (or switched off instead when the
// host passes a hit-off flag).
int TP_CDECL pp_hit(double x, double y, int tool, int index_flag, double tool_angle, int,
                    int hit_off_flag) {
    gen_nc_n();
    gen_nc_laser_disable();
    gen_nc_tool(tool_to_turret_station(tool));
    gen_nc_path_collision(x, y);
    gen_nc_ni_off();
    if (hit_off_flag != 0) gen_nc_hit_off();
    gen_nc_g(rapid_move);
    gen_nc_x_y(0, x, y);
    gen_nc_index(0, 0, index_flag, tool_angle * degrees_per_radian);
    if (hit_off_flag == 0) gen_nc_hit_on(punching_on);
    return hook_result(end_block_stops());
}

// A rapid move with punching and nibbling off. The block is not flushed: it
// goes out with the next hook's flush, and the next block is already opened.
void TP_CDECL pp_movement(double x, double y) {
    gen_nc_ni_off();
    gen_nc_hit_off();
    gen_nc_g(rapid_move);
    gen_nc_x_y(0, x, y);
    gen_nc_eob();
    gen_nc_n();
}

}  // namespace turretpost
