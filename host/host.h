// The host interface, as the plug-in sees it: every name that the CAM host
// (KORVANTE.exe) exports and the plug-in imports by name, in one fixed order:
// hook slots, state variables, host tables and objects, services.
//
// The same declarations serve the stand-in host, which defines and exports
// them (KORVANTE_HOST is defined when it is built). On Linux the plug-in
// leaves every name undefined and the loader binds it against the executable;
// on Windows the plug-in imports every name from KORVANTE.exe, host data
// through __declspec(dllimport).
//
// The host's round(double) -> int shares its name with the C library's
// double round(double). Both must live in one process, so the plug-in calls
// it as host_round: on Linux the executable exports it under that name; on
// Windows the import library maps host_round to KORVANTE.exe's export
// "round" (see win/ for the .def files).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define TP_CDECL __cdecl
#if defined(KORVANTE_HOST)
// KORVANTE.exe exports exactly the names of its export file (win/), which
// also gives host_round its export name "round"; a dllexport here would add
// every name a second time under its source name.
#define TP_HOST_API
#else
#define TP_HOST_API __declspec(dllimport)
#endif
#else
#define TP_CDECL
#define TP_HOST_API __attribute__((visibility("default")))
#endif

#define TP_HOST_DATA extern "C" TP_HOST_API
#define TP_HOST_FN extern "C" TP_HOST_API

// The plug-in's one export, which the host calls by name once it has loaded
// the plug-in: it stores the hooks into the slots.
#if !defined(KORVANTE_HOST)
#if defined(_WIN32)
#define TP_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define TP_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
TP_PLUGIN_EXPORT void TP_CDECL post_dll_set_pp_vars(void);
#endif

// Capacity of the block buffer c_nc_buff, NUL included. A text is appended
// only whole; the host treats a buffer filled to within the longest word
// (TP_NC_LONGEST_WORD) of its capacity as an overflow.
#define TP_NC_BUFF_CAPACITY 32768
#define TP_NC_LONGEST_WORD 512
// Room of c_nes_name, NUL included.
#define TP_NES_NAME_CAPACITY 1024
// The station table: count at 0, station records 664 bytes apart from 12.
#define TP_STATION_RECORD_SIZE 664
#define TP_STATION_RECORDS_MAX 128
#define TP_TOOL_STATIONS_SIZE (12 + TP_STATION_RECORD_SIZE * TP_STATION_RECORDS_MAX)
// The tool-change log: count, capacity, main-program count, then 8-byte entries.
#define TP_TOOL_CHANGES_MAX 4096
#define TP_TOOL_CHANGES_SIZE (12 + 8 * TP_TOOL_CHANGES_MAX)
// The opaque host objects whose addresses the plug-in passes on.
#define TP_HOST_OBJECT_SIZE 64

// ---- Hook slot types (cdecl) -------------------------------------------
extern "C" {
typedef void(TP_CDECL *pp_void_fn)(void);
typedef int(TP_CDECL *pp_int_fn)(void);
typedef void(TP_CDECL *pp_la_parms_fn)(void *record);
typedef char *(TP_CDECL *pp_d_o_u_fn)(double mm, char *text);
typedef void(TP_CDECL *pp_code_fn)(int code);
typedef int(TP_CDECL *pp_code_int_fn)(int code);
typedef void(TP_CDECL *pp_x_y_fn)(int force, double x, double y);
typedef void(TP_CDECL *pp_index_fn)(int force, int unused, int index_flag, double degrees);
typedef void(TP_CDECL *pp_i_j_fn)(double i, double j);
typedef void(TP_CDECL *pp_let_fn)(int mode, const char *letter, double value);
typedef void(TP_CDECL *pp_feedrate_fn)(double feedrate);
typedef void(TP_CDECL *pp_movement_fn)(double x, double y);
typedef int(TP_CDECL *pp_hit_fn)(double x, double y, int tool, int index_flag, double tool_angle,
                                 int unused, int hit_off_flag);
typedef int(TP_CDECL *pp_path_fn)(double x1, double y1, double x2, double y2,
                                  const void *path_record, double tool_angle);
typedef int(TP_CDECL *pp_nibble_a_fn)(double sx, double sy, double ex, double ey, double cx,
                                      double cy, const void *path_record, double tool_angle);
typedef int(TP_CDECL *pp_record_fn)(const void *sheet_record);
typedef int(TP_CDECL *pp_sheet_move_fn)(double x, double y);
typedef int(TP_CDECL *pp_sub_call_fn)(int tool, double x, double y, int unused1, int unused2,
                                      int unused3, int sub_number);
}

// ---- Hook slots, in the order in which the plug-in fills them ------------
TP_HOST_DATA pp_la_parms_fn pp_la_parms;
TP_HOST_DATA pp_d_o_u_fn pp_d_o_u;
TP_HOST_DATA pp_void_fn pp_n;
TP_HOST_DATA pp_void_fn pp_eob;
TP_HOST_DATA pp_code_fn pp_g;
TP_HOST_DATA pp_code_fn pp_m;
TP_HOST_DATA pp_x_y_fn pp_x_y;
TP_HOST_DATA pp_code_int_fn pp_tool;
TP_HOST_DATA pp_index_fn pp_index;
TP_HOST_DATA pp_i_j_fn pp_i_j;
TP_HOST_DATA pp_let_fn pp_let;
TP_HOST_DATA pp_feedrate_fn pp_feedrate;
TP_HOST_DATA pp_code_int_fn pp_hit_on;
TP_HOST_DATA pp_code_int_fn pp_ni_on;
TP_HOST_DATA pp_void_fn pp_ni_off;
TP_HOST_DATA pp_void_fn pp_hit_off;
TP_HOST_DATA pp_void_fn pp_laser_enable;
TP_HOST_DATA pp_void_fn pp_laser_disable;
TP_HOST_DATA pp_void_fn pp_laser_on;
TP_HOST_DATA pp_void_fn pp_laser_off;
TP_HOST_DATA pp_movement_fn pp_movement;
TP_HOST_DATA pp_hit_fn pp_hit;
TP_HOST_DATA pp_path_fn pp_cut;
TP_HOST_DATA pp_path_fn pp_nibble_l;
TP_HOST_DATA pp_path_fn pp_nibble_c;
TP_HOST_DATA pp_nibble_a_fn pp_nibble_a;
TP_HOST_DATA pp_int_fn pp_grid;
TP_HOST_DATA pp_int_fn pp_bolt_hole_circle;
TP_HOST_DATA pp_int_fn pp_laser_line;
TP_HOST_DATA pp_int_fn pp_laser_arc;
TP_HOST_DATA pp_int_fn pp_laser_tech_table;
TP_HOST_DATA pp_int_fn pp_sheet_stop;
TP_HOST_DATA pp_int_fn pp_sheet_trap_door;
TP_HOST_DATA pp_int_fn pp_sheet_tab_break;
TP_HOST_DATA pp_record_fn pp_sheet_nc;
TP_HOST_DATA pp_record_fn pp_sheet_feedrate;
TP_HOST_DATA pp_record_fn pp_sheet_dwell;
TP_HOST_DATA pp_sheet_move_fn pp_sheet_move;
TP_HOST_DATA pp_record_fn pp_sheet_reposition;
TP_HOST_DATA pp_int_fn pp_main_questions;
TP_HOST_DATA pp_int_fn pp_main;
TP_HOST_DATA pp_sub_call_fn pp_sub_call;
TP_HOST_DATA pp_code_int_fn pp_sub_begin;
TP_HOST_DATA pp_int_fn pp_sub_end;

// ---- State variables -------------------------------------------------------
TP_HOST_DATA char c_nc_buff[TP_NC_BUFF_CAPACITY];
TP_HOST_DATA int c_mch_units;
TP_HOST_DATA int c_nc_m;
TP_HOST_DATA double c_max_feedrate;
TP_HOST_DATA double c_nc_tool_a;
TP_HOST_DATA double c_nc_x;
TP_HOST_DATA double c_nc_y;
TP_HOST_DATA double c_repos_x;
TP_HOST_DATA double c_repos_y;
TP_HOST_DATA double c_load_pos_x;
TP_HOST_DATA double c_load_pos_y;
TP_HOST_DATA double c_table_size_x;
TP_HOST_DATA double c_table_size_y;
TP_HOST_DATA int c_nc_absolute;
TP_HOST_DATA int c_just_done_tool_change;
TP_HOST_DATA int c_nc_tool;
TP_HOST_DATA int c_nc_block;
TP_HOST_DATA int c_line_number_inc;
TP_HOST_DATA int c_program_number;
TP_HOST_DATA int c_sim_draw_type;
TP_HOST_DATA char c_nes_name[TP_NES_NAME_CAPACITY];
TP_HOST_DATA double c_thickness;
TP_HOST_DATA double c_sheet_x;
TP_HOST_DATA double c_sheet_y;
TP_HOST_DATA double c_initial_feedrate;
TP_HOST_DATA double c_nc_feedrate;
TP_HOST_DATA double c_zone_adj_left_x;
TP_HOST_DATA double c_zone_adj_right_x;
TP_HOST_DATA double c_tool_change_off_x;
TP_HOST_DATA double c_tool_change_off_y;
TP_HOST_DATA int c_nc_in_sub;
TP_HOST_DATA int c_done_repos_flag;

// ---- Host tables and objects ---------------------------------------------
TP_HOST_DATA unsigned char c_tool_stations[TP_TOOL_STATIONS_SIZE];
TP_HOST_DATA unsigned char c_tool_changes[TP_TOOL_CHANGES_SIZE];
TP_HOST_DATA unsigned char aaa_ps1[TP_HOST_OBJECT_SIZE];
TP_HOST_DATA unsigned char sl[TP_HOST_OBJECT_SIZE];
TP_HOST_DATA unsigned char ol1[TP_HOST_OBJECT_SIZE];
TP_HOST_DATA unsigned char mt1[TP_HOST_OBJECT_SIZE];

// ---- Services ------------------------------------------------------------
TP_HOST_FN void TP_CDECL gen_nc_n(void);
TP_HOST_FN void TP_CDECL gen_nc_eob(void);
TP_HOST_FN int TP_CDECL flush_nc_buffer(void);
TP_HOST_FN int TP_CDECL gen_nc_g(int code);
TP_HOST_FN int TP_CDECL gen_nc_m(int code);
TP_HOST_FN void TP_CDECL gen_nc_x_y(int force, double x, double y);
TP_HOST_FN void TP_CDECL gen_nc_index(int force, int zero, int index_flag, double degrees);
TP_HOST_FN void TP_CDECL gen_nc_let(int mode, const char *letter, double value);
TP_HOST_FN void TP_CDECL gen_nc_i_j(double i, double j);
TP_HOST_FN void TP_CDECL gen_nc_feedrate(int mode, double feedrate);
TP_HOST_FN void TP_CDECL gen_nc_tool(int station);
TP_HOST_FN int TP_CDECL gen_nc_hit_on(int code);
TP_HOST_FN void TP_CDECL gen_nc_hit_off(void);
TP_HOST_FN int TP_CDECL gen_nc_ni_on(int code);
TP_HOST_FN void TP_CDECL gen_nc_ni_off(void);
TP_HOST_FN void TP_CDECL gen_nc_laser_enable(void);
TP_HOST_FN void TP_CDECL gen_nc_laser_disable(void);
TP_HOST_FN void TP_CDECL gen_nc_path_collision(double x, double y);
TP_HOST_FN int TP_CDECL gen_nc_hit(const void *path_record, double x, double y, int tool,
                                   int index_flag, double tool_angle, int hit_select, int hit_bit);
TP_HOST_FN int TP_CDECL gen_nc_output_all_subs(void *list);
TP_HOST_FN int TP_CDECL gen_nc_sims(void *list);
TP_HOST_FN char *TP_CDECL gen_nc_d_o_u(double mm, char *text);
TP_HOST_FN char *TP_CDECL gen_nc_angle_str(double degrees, char *text);
TP_HOST_FN void TP_CDECL remove_zeros(char *text);
TP_HOST_FN int TP_CDECL tool_to_turret_station(int tool);
TP_HOST_FN int TP_CDECL check_laser_tool(int tool);
TP_HOST_FN const void *TP_CDECL find_tool_p(int tool, void *tool_library);
TP_HOST_FN const char *TP_CDECL cmsg(int number);
TP_HOST_FN int TP_CDECL pp_wait_for_key(int kind, const char *text);
TP_HOST_FN void TP_CDECL te_update_tool(int new_station, int previous_station);
TP_HOST_FN void TP_CDECL te_update_index(double angle, double new_angle);
TP_HOST_FN void TP_CDECL te_update_cut(int zero, double x1, double y1, double x2, double y2,
                                       int count, int index_flag, double tool_angle);
TP_HOST_FN void TP_CDECL init_pp_variables(void);
TP_HOST_FN int TP_CDECL pp_auto_processing_status(void);
TP_HOST_FN void TP_CDECL hz_make_all_forms_active(void);
// The host's round: halves away from zero. Exported as "round" by KORVANTE.exe.
TP_HOST_FN int TP_CDECL host_round(double value);
TP_HOST_FN double TP_CDECL cad_fmod(double a, double b);
