// The host's exported data: the 44 hook slots, the state variables, the
// tables and the opaque objects, each under the name the plug-in imports.
#include "host/host.h"

// On Linux x86_64 every hook slot starts a page that no other variable of
// the host shares (a section of the slots alone, one page per slot), so that
// a test can put the slots under write protection and watch the plug-in's
// stores one by one.
#if defined(__linux__) && defined(__x86_64__)
#define KORVANTE_SLOT __attribute__((section("korvante_slots"), aligned(4096)))
#else
#define KORVANTE_SLOT
#endif

KORVANTE_SLOT pp_la_parms_fn pp_la_parms;
KORVANTE_SLOT pp_d_o_u_fn pp_d_o_u;
KORVANTE_SLOT pp_void_fn pp_n;
KORVANTE_SLOT pp_void_fn pp_eob;
KORVANTE_SLOT pp_code_fn pp_g;
KORVANTE_SLOT pp_code_fn pp_m;
KORVANTE_SLOT pp_x_y_fn pp_x_y;
KORVANTE_SLOT pp_code_int_fn pp_tool;
KORVANTE_SLOT pp_index_fn pp_index;
KORVANTE_SLOT pp_i_j_fn pp_i_j;
KORVANTE_SLOT pp_let_fn pp_let;
KORVANTE_SLOT pp_feedrate_fn pp_feedrate;
KORVANTE_SLOT pp_code_int_fn pp_hit_on;
KORVANTE_SLOT pp_code_int_fn pp_ni_on;
KORVANTE_SLOT pp_void_fn pp_ni_off;
KORVANTE_SLOT pp_void_fn pp_hit_off;
KORVANTE_SLOT pp_void_fn pp_laser_enable;
KORVANTE_SLOT pp_void_fn pp_laser_disable;
KORVANTE_SLOT pp_void_fn pp_laser_on;
KORVANTE_SLOT pp_void_fn pp_laser_off;
KORVANTE_SLOT pp_movement_fn pp_movement;
KORVANTE_SLOT pp_hit_fn pp_hit;
KORVANTE_SLOT pp_path_fn pp_cut;
KORVANTE_SLOT pp_path_fn pp_nibble_l;
KORVANTE_SLOT pp_path_fn pp_nibble_c;
KORVANTE_SLOT pp_nibble_a_fn pp_nibble_a;
KORVANTE_SLOT pp_int_fn pp_grid;
KORVANTE_SLOT pp_int_fn pp_bolt_hole_circle;
KORVANTE_SLOT pp_int_fn pp_laser_line;
KORVANTE_SLOT pp_int_fn pp_laser_arc;
KORVANTE_SLOT pp_int_fn pp_laser_tech_table;
KORVANTE_SLOT pp_int_fn pp_sheet_stop;
KORVANTE_SLOT pp_int_fn pp_sheet_trap_door;
KORVANTE_SLOT pp_int_fn pp_sheet_tab_break;
KORVANTE_SLOT pp_record_fn pp_sheet_nc;
KORVANTE_SLOT pp_record_fn pp_sheet_feedrate;
KORVANTE_SLOT pp_record_fn pp_sheet_dwell;
KORVANTE_SLOT pp_sheet_move_fn pp_sheet_move;
KORVANTE_SLOT pp_record_fn pp_sheet_reposition;
KORVANTE_SLOT pp_int_fn pp_main_questions;
KORVANTE_SLOT pp_int_fn pp_main;
KORVANTE_SLOT pp_sub_call_fn pp_sub_call;
KORVANTE_SLOT pp_code_int_fn pp_sub_begin;
KORVANTE_SLOT pp_int_fn pp_sub_end;
#if defined(__linux__) && defined(__x86_64__)
// A whole page after the last slot, so that what follows the section does
// not share the last slot's page.
KORVANTE_SLOT __attribute__((used)) static unsigned char korvante_slots_end[4096];
#endif

char c_nc_buff[TP_NC_BUFF_CAPACITY];
int c_mch_units;
int c_nc_m;
double c_max_feedrate;
double c_nc_tool_a;
double c_nc_x;
double c_nc_y;
double c_repos_x;
double c_repos_y;
double c_load_pos_x;
double c_load_pos_y;
double c_table_size_x;
double c_table_size_y;
int c_nc_absolute;
int c_just_done_tool_change;
int c_nc_tool;
int c_nc_block;
int c_line_number_inc;
int c_program_number;
int c_sim_draw_type;
char c_nes_name[TP_NES_NAME_CAPACITY];
double c_thickness;
double c_sheet_x;
double c_sheet_y;
double c_initial_feedrate;
double c_nc_feedrate;
double c_zone_adj_left_x;
double c_zone_adj_right_x;
double c_tool_change_off_x;
double c_tool_change_off_y;
int c_nc_in_sub;
int c_done_repos_flag;

unsigned char c_tool_stations[TP_TOOL_STATIONS_SIZE];
unsigned char c_tool_changes[TP_TOOL_CHANGES_SIZE];
unsigned char aaa_ps1[TP_HOST_OBJECT_SIZE];
unsigned char sl[TP_HOST_OBJECT_SIZE];
unsigned char ol1[TP_HOST_OBJECT_SIZE];
unsigned char mt1[TP_HOST_OBJECT_SIZE];
