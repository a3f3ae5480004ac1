// The plug-in's one export: it stores the 44 hooks into the host's slots,
// in the order of the hook table, and does nothing else.
#include "plugin/hooks.h"

TP_PLUGIN_EXPORT void TP_CDECL post_dll_set_pp_vars(void) {
    ::pp_la_parms = &turretpost::pp_la_parms;
    ::pp_d_o_u = &turretpost::pp_d_o_u;
    ::pp_n = &turretpost::pp_n;
    ::pp_eob = &turretpost::pp_eob;
    ::pp_g = &turretpost::pp_g;
    ::pp_m = &turretpost::pp_m;
    ::pp_x_y = &turretpost::pp_x_y;
    ::pp_tool = &turretpost::pp_tool;
    ::pp_index = &turretpost::pp_index;
    ::pp_i_j = &turretpost::pp_i_j;
    ::pp_let = &turretpost::pp_let;
    ::pp_feedrate = &turretpost::pp_feedrate;
    ::pp_hit_on = &turretpost::pp_hit_on;
    ::pp_ni_on = &turretpost::pp_ni_on;
    ::pp_ni_off = &turretpost::pp_ni_off;
    ::pp_hit_off = &turretpost::pp_hit_off;
    ::pp_laser_enable = &turretpost::pp_laser_enable;
    ::pp_laser_disable = &turretpost::pp_laser_disable;
    ::pp_laser_on = &turretpost::pp_laser_on;
    ::pp_laser_off = &turretpost::pp_laser_off;
    ::pp_movement = &turretpost::pp_movement;
    ::pp_hit = &turretpost::pp_hit;
    ::pp_cut = &turretpost::pp_cut;
    ::pp_nibble_l = &turretpost::pp_nibble_l;
    ::pp_nibble_c = &turretpost::pp_nibble_c;
    ::pp_nibble_a = &turretpost::pp_nibble_a;
    ::pp_grid = &turretpost::pp_grid;
    ::pp_bolt_hole_circle = &turretpost::pp_bolt_hole_circle;
    ::pp_laser_line = &turretpost::pp_laser_line;
    ::pp_laser_arc = &turretpost::pp_laser_arc;
    ::pp_laser_tech_table = &turretpost::pp_laser_tech_table;
    ::pp_sheet_stop = &turretpost::pp_sheet_stop;
    ::pp_sheet_trap_door = &turretpost::pp_sheet_trap_door;
    ::pp_sheet_tab_break = &turretpost::pp_sheet_tab_break;
    ::pp_sheet_nc = &turretpost::pp_sheet_nc;
    ::pp_sheet_feedrate = &turretpost::pp_sheet_feedrate;
    ::pp_sheet_dwell = &turretpost::pp_sheet_dwell;
    ::pp_sheet_move = &turretpost::pp_sheet_move;
    ::pp_sheet_reposition = &turretpost::pp_sheet_reposition;
    ::pp_main_questions = &turretpost::pp_main_questions;
    ::pp_main = &turretpost::pp_main;
    ::pp_sub_call = &turretpost::pp_sub_call;
    ::pp_sub_begin = &turretpost::pp_sub_begin;
    ::pp_sub_end = &turretpost::pp_sub_end;
}
