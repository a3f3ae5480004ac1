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

// Appends the label word "R%ld"; true when the buffer refused it: a stop.
[[nodiscard]] bool label_stops(int sub_number) {
    char word[512];
    std::snprintf(word, sizeof word, "R%ld", label_number(sub_number));
    return append_nc_text(word);
}

// A block of one G word and the label word: G57 opens, G59 calls.
[[nodiscard]] bool labelled_block_stops(int code, int sub_number) {
    gen_nc_n();
    gen_nc_g(code);
    return label_stops(sub_number) || end_block_stops();
}

// The call: the block that reaches the call's position, then G59.
[[nodiscard]] bool call_stops(int tool, double x, double y, int sub_number) {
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
    return end_block_stops() || labelled_block_stops(59, sub_number);
}

// The head: G57 with the label, then G91 with the block counter restarted.
[[nodiscard]] bool begin_stops(int sub_number) {
    // A block still waiting goes out ahead of the subprogram.
    if (flush_stops() || labelled_block_stops(57, sub_number)) return true;
    c_nc_block = c_line_number_inc;
    gen_nc_n();
    gen_nc_g(91);
    if (end_block_stops()) return true;
    c_nc_absolute = 0;
    return false;
}

// The end: G90, then G58.
[[nodiscard]] bool end_stops() {
    gen_nc_n();
    gen_nc_ni_off();
    gen_nc_g(90);
    if (end_block_stops()) return true;
    c_nc_absolute = 1;
    gen_nc_n();
    gen_nc_g(58);
    return end_block_stops();
}

}  // namespace

int TP_CDECL pp_sub_call(int tool, double x, double y, int, int, int, int sub_number) {
    return hook_result(call_stops(tool, x, y, sub_number));
}

int TP_CDECL pp_sub_begin(int sub_number) { return hook_result(begin_stops(sub_number)); }

int TP_CDECL pp_sub_end(void) { return hook_result(end_stops()); }

}  // namespace turretpost
