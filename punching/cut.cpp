// Cuts: the first hit through the host, then G86 with the X length, the A
// direction and the C count.
#include <cmath>
#include <cstdio>

#include "plugin/hooks.h"

namespace turretpost {

namespace {
namespace path = host_records::path;  // the fields the cut reads

constexpr int cut_cycle = 86;
constexpr double full_turn = 360.0;
constexpr double below_zero = -1e-06;

// An angle in degrees brought into [0, 360): a turn is added while the angle
// lies at or below -1e-06, so a direction a hair below the X axis is left
// as it is rather than written as 360.
double normalise_angle(double degrees) {
    double a = degrees;
    while (a <= below_zero) a += full_turn;
    return cad_fmod(a, full_turn);
}

// The cut: the first hit through the host, then the G86 block; true on a stop.
[[nodiscard]] bool cut_stops(double x1, double y1, double x2, double y2, const void *path_record,
               double tool_angle) {
    int tool = read_i32(path_record, path::tool);
    int index_flag = read_i32(path_record, path::index_flag);
    int hit_select = static_cast<int>((read_u8(path_record, path::select) >> 2) & 7u);
    int hit_bit = static_cast<int>((read_u8(path_record, path::hit_bit) >> 6) & 1u);
    if (gen_nc_hit(path_record, x1, y1, tool, index_flag, tool_angle, hit_select, hit_bit) != 0)
        return true;

    int count = read_i32(path_record, path::cut_count);
    if (count <= 1) return false;

    double direction = std::atan2(y2 - y1, x2 - x1);
    gen_nc_n();
    gen_nc_g(cut_cycle);
    te_update_cut(0, x1, y1, x2, y2, count, index_flag, tool_angle);
    gen_nc_let(0, "X", read_f64(path_record, path::cut_length));
    gen_nc_let(1, "A", normalise_angle(direction * degrees_per_radian));
    char word[256];
    std::snprintf(word, sizeof word, "C%d", count);
    if (append_nc_text(word) || end_block_stops()) return true;

    // The X word is a length, not a position: the press now stands at the
    // end of the cut.
    c_nc_x = x2;
    c_nc_y = y2;
    return false;
}
}  // namespace

int TP_CDECL pp_cut(double x1, double y1, double x2, double y2, const void *path_record,
                    double tool_angle) {
    return hook_result(cut_stops(x1, y1, x2, y2, path_record, tool_angle));
}

}  // namespace turretpost
