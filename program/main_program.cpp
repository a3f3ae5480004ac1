// The main program: header comments, set-up blocks, subprograms and body through the host, M2.
#include "plugin/hooks.h"

namespace turretpost {

namespace {

// A comment line is opened without gen_nc_n: it carries no block number.
[[nodiscard]] bool comment_line_stops(const char *line) {
    return append_nc_text(line) || end_block_stops();
}

// "(nest name)": the name comes from the host as the user typed it.
[[nodiscard]] bool nest_comment_stops() {
    char name[TP_NES_NAME_CAPACITY];
    comment_text(name, sizeof name, c_nes_name);
    char line[512];
    format_comment(line, sizeof line, "(%s)", name);
    return comment_line_stops(line);
}

// "(SHEET - thickness x sheet X x sheet Y)", the lengths in machine units as
// the host writes them (a null text as empty). The line is the operator's
// record of the sheet loaded: its sizes are never cut (a long message gives
// way to them); sizes too long for the line leave the line out.
[[nodiscard]] bool sheet_comment_stops() {
    char message[512];
    comment_text(message, sizeof message, cmsg(863));
    char thickness[256], sheet_x[256], sheet_y[256];
    const char *t = gen_nc_d_o_u(c_thickness, thickness);
    const char *sx = gen_nc_d_o_u(c_sheet_x, sheet_x);
    const char *sy = gen_nc_d_o_u(c_sheet_y, sheet_y);
    char line[512];
    if (!format_numbers_comment(line, sizeof line, message, " - %s x %s x %s)", t ? t : "",
                                sx ? sx : "", sy ? sy : ""))
        return false;
    return comment_line_stops(line);
}

[[nodiscard]] bool g_block_stops(int code) {
    gen_nc_n();
    gen_nc_g(code);
    return end_block_stops();
}

[[nodiscard]] bool feedrate_block_stops() {
    gen_nc_n();
    gen_nc_feedrate(1, c_initial_feedrate);
    return end_block_stops();
}

// The press stands at the loading position: X300 in sheet coordinates on
// every machine, the machine's loading Y.
[[nodiscard]] bool loading_block_stops() {
    gen_nc_n();
    gen_nc_g(90);
    gen_nc_g(0);
    gen_nc_x_y(1, 300.0, c_load_pos_y);
    gen_nc_m(20);
    return end_block_stops();
}

[[nodiscard]] bool m_block_stops(int code) {
    gen_nc_n();
    gen_nc_m(code);
    return end_block_stops();
}

[[nodiscard]] bool trailer_stops() {
    gen_nc_n();
    gen_nc_ni_off();
    gen_nc_laser_disable();
    gen_nc_m(2);
    return end_block_stops();
}

}  // namespace

int TP_CDECL pp_main_questions(void) {
    pp_auto_processing_status();
    return 0;
}

namespace {
// The whole program, in the order of its blocks; true on a stop.
[[nodiscard]] bool program_stops() {
    void *list = c_sim_draw_type == 1 ? static_cast<void *>(ol1) : static_cast<void *>(sl);
    init_pp_variables();
    if (nest_comment_stops() || sheet_comment_stops() || g_block_stops(51) ||
        feedrate_block_stops() || loading_block_stops() || m_block_stops(0))
        return true;
    gen_nc_output_all_subs(list);  // a stop in a subprogram shows in the flushes that follow
    init_pp_variables();
    return gen_nc_sims(list) >= 1 || trailer_stops();
}
}  // namespace

int TP_CDECL pp_main(void) { return hook_result(program_stops()); }

}  // namespace turretpost
