// Nibbled lines, circles and arcs: a positioning block when the element does
// not start where the press stands with its station, then G1, G2 or G3 with
// the F word and the nibble-on code.
#include "plugin/hooks.h"

namespace turretpost {

namespace {
namespace path = host_records::path;  // the fields the nibble hooks read

constexpr int rapid_move = 0;
constexpr int linear_move = 1;
constexpr int clockwise_arc = 2;
constexpr int counter_clockwise_arc = 3;
constexpr int nibble_select_code = 22;
constexpr int nibble_default_code = 24;

// The element continues from where the press stands: both coordinates
// within the tolerance (tested first, in this order) and the same station.
bool continues(double sx, double sy, int tool) {
    if (!within_tolerance(c_nc_x - sx)) return false;
    if (!within_tolerance(c_nc_y - sy)) return false;
    return tool_to_turret_station(tool) == c_nc_tool;
}

// Opens the block and, when the element does not continue, writes the
// positioning block in front of it (left in the buffer, not flushed).
void open_element(double sx, double sy, const void *rec, double degrees) {
    gen_nc_n();
    int tool = read_i32(rec, path::tool);
    if (continues(sx, sy, tool)) return;
    gen_nc_laser_disable();
    gen_nc_tool(tool_to_turret_station(tool));
    gen_nc_path_collision(sx, sy);
    gen_nc_ni_off();
    gen_nc_hit_off();
    gen_nc_g(rapid_move);
    gen_nc_x_y(0, sx, sy);
    gen_nc_index(0, 0, read_i32(rec, path::index_flag), degrees);
    gen_nc_eob();
    gen_nc_n();
}

// The nibble-on code, the block end and the flush of both blocks; true on a stop.
[[nodiscard]] bool close_element_stops(const void *rec) {
    bool selected = (read_u8(rec, path::select) & 0x03u) != 0;
    gen_nc_ni_on(selected ? nibble_select_code : nibble_default_code);
    return end_block_stops();
}

int arc_code(const void *rec) {
    return read_i32(rec, path::arc_direction) == 1 ? counter_clockwise_arc : clockwise_arc;
}
}  // namespace

int TP_CDECL pp_nibble_l(double sx, double sy, double ex, double ey, const void *path_record,
                         double tool_angle) {
    double degrees = tool_angle * degrees_per_radian;
    open_element(sx, sy, path_record, degrees);
    gen_nc_g(linear_move);
    gen_nc_x_y(0, ex, ey);
    gen_nc_let(0, "F", read_f64(path_record, path::line_pitch));
    gen_nc_index(1, 0, read_i32(path_record, path::index_flag), degrees);
    return hook_result(close_element_stops(path_record));
}

// A full circle ends where it starts; the centre is given relative to it.
int TP_CDECL pp_nibble_c(double sx, double sy, double cx, double cy, const void *path_record,
                         double tool_angle) {
    open_element(sx, sy, path_record, tool_angle * degrees_per_radian);
    gen_nc_g(arc_code(path_record));
    gen_nc_x_y(1, sx, sy);
    gen_nc_i_j(cx - sx, cy - sy);
    gen_nc_let(0, "F", read_f64(path_record, path::arc_pitch));
    return hook_result(close_element_stops(path_record));
}

// An arc: the end point, and the centre relative to the start point.
int TP_CDECL pp_nibble_a(double sx, double sy, double ex, double ey, double cx, double cy,
                         const void *path_record, double tool_angle) {
    open_element(sx, sy, path_record, tool_angle * degrees_per_radian);
    gen_nc_g(arc_code(path_record));
    gen_nc_x_y(1, ex, ey);
    gen_nc_i_j(cx - sx, cy - sy);
    gen_nc_let(0, "F", read_f64(path_record, path::arc_pitch));
    return hook_result(close_element_stops(path_record));
}

}  // namespace turretpost
