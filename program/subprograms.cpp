// Subprograms: G57 with the R label and G91, G90 and G58, calls with G59.
#include <cstdint>
#include <cstdio>

#include "plugin/hooks.h"

namespace turretpost {

namespace {

// The label number: subprogram number - c_program_number - 1 in 32-bit
// signed arithmetic, wrapping around at the ends of the range. The
// difference is taken modulo 2^32 in unsigned arithmetic and read back as a
// signed value, so that no number can overflow.
long label_number(int sub_number) {
    std::uint32_t u = static_cast<std::uint32_t>(sub_number) -
                      static_cast<std::uint32_t>(c_program_number) - 1u;
    if (u <= static_cast<std::uint32_t>(INT32_MAX)) return static_cast<long>(u);
    return -static_cast<long>(UINT32_MAX - u) - 1;
}

// Appends the label word "R%ld"; true when the buffer refused it.
bool label_refused(int sub_number) {
    char word[512];
    std::snprintf(word, sizeof word, "R%ld", label_number(sub_number));
    return append_nc_text(word) != 0;
}

// A block of one G word and the label word: G57 opens, G59 calls.
bool labelled_block_stops(int code, int sub_number) {
    gen_nc_n();
    gen_nc_g(code);
    if (label_refused(sub_number)) return true;
    return end_block_stops();
}

}  // namespace

int TP_CDECL pp_sub_call(int tool, double x, double y, int, int, int, int sub_number) {
    int station = tool_to_turret_station(tool);
    gen_nc_n();
    if (check_laser_tool(tool) != 0) {
        gen_nc_laser_enable();
    } else {
        gen_nc_laser_disable();
        gen_nc_tool(station);
    }
    gen_nc_path_collision(x, y);
    gen_nc_g(0);
    gen_nc_x_y(1, x, y);
    if (end_block_stops()) return 1;
    if (labelled_block_stops(59, sub_number)) return 1;
    return 0;
}

int TP_CDECL pp_sub_begin(int sub_number) {
    if (flush_stops()) return 1;  // a block still waiting goes out ahead of the subprogram
    if (labelled_block_stops(57, sub_number)) return 1;
    c_nc_block = c_line_number_inc;
    gen_nc_n();
    gen_nc_g(91);
    if (end_block_stops()) return 1;
    c_nc_absolute = 0;
    return 0;
}

int TP_CDECL pp_sub_end(void) {
    gen_nc_n();
    gen_nc_ni_off();
    gen_nc_g(90);
    if (end_block_stops()) return 1;
    c_nc_absolute = 1;
    gen_nc_n();
    gen_nc_g(58);
    if (end_block_stops()) return 1;
    return 0;
}

}  // namespace turretpost
