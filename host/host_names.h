// Every name of the host interface, once, in the host's fixed order: the hook
// slots (in the order of the hook table), the state variables, the host
// tables and objects, the services. Each line is one entry of an X-macro
// list; whoever includes this file defines the kinds of entry it needs first
// and gets the others as nothing:
//
//   TP_SLOT(type, name)                      a hook slot: the plug-in stores
//                                            its hook of the same name here
//   TP_VARIABLE(type, name)                  a state variable
//   TP_ARRAY(type, name, size)               a state variable or host table
//                                            that is an array
//   TP_SERVICE(result, name, params)         a service of the host
//   TP_SERVICE_AS(result, name, export, params)
//                                            a service that KORVANTE.exe
//                                            exports under another name
//
// From this list come the declarations (host/host.h), the stand-in's
// definitions (korvante/host_state.cpp) and slot names (korvante/slots.cpp),
// the plug-in's stores (plugin/hook_table.cpp), and at configure time the
// Linux executable's dynamic list and the Windows export file
// (cmake/host_exports.in). The names are those the host exports.
//
// No include guard: it is read once for each use, and the entry macros are
// undefined at the end.

#ifndef TP_SLOT
#define TP_SLOT(type, name)
#endif
#ifndef TP_VARIABLE
#define TP_VARIABLE(type, name)
#endif
#ifndef TP_ARRAY
#define TP_ARRAY(type, name, size)
#endif
#ifndef TP_SERVICE
#define TP_SERVICE(result, name, params)
#endif
#ifndef TP_SERVICE_AS
#define TP_SERVICE_AS(result, name, exported, params)
#endif

// ---- Hook slots, in the order in which the plug-in fills them ------------
TP_SLOT(pp_la_parms_fn, pp_la_parms)
TP_SLOT(pp_d_o_u_fn, pp_d_o_u)
TP_SLOT(pp_void_fn, pp_n)
TP_SLOT(pp_void_fn, pp_eob)
TP_SLOT(pp_code_fn, pp_g)
TP_SLOT(pp_code_fn, pp_m)
TP_SLOT(pp_x_y_fn, pp_x_y)
TP_SLOT(pp_code_int_fn, pp_tool)
TP_SLOT(pp_index_fn, pp_index)
TP_SLOT(pp_i_j_fn, pp_i_j)
TP_SLOT(pp_let_fn, pp_let)
TP_SLOT(pp_feedrate_fn, pp_feedrate)
TP_SLOT(pp_code_int_fn, pp_hit_on)
TP_SLOT(pp_code_int_fn, pp_ni_on)
TP_SLOT(pp_void_fn, pp_ni_off)
TP_SLOT(pp_void_fn, pp_hit_off)
TP_SLOT(pp_void_fn, pp_laser_enable)
TP_SLOT(pp_void_fn, pp_laser_disable)
TP_SLOT(pp_void_fn, pp_laser_on)
TP_SLOT(pp_void_fn, pp_laser_off)
TP_SLOT(pp_movement_fn, pp_movement)
TP_SLOT(pp_hit_fn, pp_hit)
TP_SLOT(pp_path_fn, pp_cut)
TP_SLOT(pp_path_fn, pp_nibble_l)
TP_SLOT(pp_path_fn, pp_nibble_c)
TP_SLOT(pp_nibble_a_fn, pp_nibble_a)
TP_SLOT(pp_int_fn, pp_grid)
TP_SLOT(pp_int_fn, pp_bolt_hole_circle)
TP_SLOT(pp_int_fn, pp_laser_line)
TP_SLOT(pp_int_fn, pp_laser_arc)
TP_SLOT(pp_int_fn, pp_laser_tech_table)
TP_SLOT(pp_int_fn, pp_sheet_stop)
TP_SLOT(pp_int_fn, pp_sheet_trap_door)
TP_SLOT(pp_int_fn, pp_sheet_tab_break)
TP_SLOT(pp_record_fn, pp_sheet_nc)
TP_SLOT(pp_record_fn, pp_sheet_feedrate)
TP_SLOT(pp_record_fn, pp_sheet_dwell)
TP_SLOT(pp_sheet_move_fn, pp_sheet_move)
TP_SLOT(pp_record_fn, pp_sheet_reposition)
TP_SLOT(pp_int_fn, pp_main_questions)
TP_SLOT(pp_int_fn, pp_main)
TP_SLOT(pp_sub_call_fn, pp_sub_call)
TP_SLOT(pp_code_int_fn, pp_sub_begin)
TP_SLOT(pp_int_fn, pp_sub_end)

// ---- State variables -------------------------------------------------------
TP_ARRAY(char, c_nc_buff, TP_NC_BUFF_CAPACITY)
TP_VARIABLE(int, c_mch_units)
TP_VARIABLE(int, c_nc_m)
TP_VARIABLE(double, c_max_feedrate)
TP_VARIABLE(double, c_nc_tool_a)
TP_VARIABLE(double, c_nc_x)
TP_VARIABLE(double, c_nc_y)
TP_VARIABLE(double, c_repos_x)
TP_VARIABLE(double, c_repos_y)
TP_VARIABLE(double, c_load_pos_x)
TP_VARIABLE(double, c_load_pos_y)
TP_VARIABLE(double, c_table_size_x)
TP_VARIABLE(double, c_table_size_y)
TP_VARIABLE(int, c_nc_absolute)
TP_VARIABLE(int, c_just_done_tool_change)
TP_VARIABLE(int, c_nc_tool)
TP_VARIABLE(int, c_nc_block)
TP_VARIABLE(int, c_line_number_inc)
TP_VARIABLE(int, c_program_number)
TP_VARIABLE(int, c_sim_draw_type)
TP_ARRAY(char, c_nes_name, TP_NES_NAME_CAPACITY)
TP_VARIABLE(double, c_thickness)
TP_VARIABLE(double, c_sheet_x)
TP_VARIABLE(double, c_sheet_y)
TP_VARIABLE(double, c_initial_feedrate)
TP_VARIABLE(double, c_nc_feedrate)
TP_VARIABLE(double, c_zone_adj_left_x)
TP_VARIABLE(double, c_zone_adj_right_x)
TP_VARIABLE(double, c_tool_change_off_x)
TP_VARIABLE(double, c_tool_change_off_y)
TP_VARIABLE(int, c_nc_in_sub)
TP_VARIABLE(int, c_done_repos_flag)

// ---- Host tables and objects ---------------------------------------------
TP_ARRAY(unsigned char, c_tool_stations, TP_TOOL_STATIONS_SIZE)
TP_ARRAY(unsigned char, c_tool_changes, TP_TOOL_CHANGES_SIZE)
TP_ARRAY(unsigned char, aaa_ps1, TP_HOST_OBJECT_SIZE)
TP_ARRAY(unsigned char, sl, TP_HOST_OBJECT_SIZE)
TP_ARRAY(unsigned char, ol1, TP_HOST_OBJECT_SIZE)
TP_ARRAY(unsigned char, mt1, TP_HOST_OBJECT_SIZE)

// ---- Services ------------------------------------------------------------
TP_SERVICE(void, gen_nc_n, (void))
TP_SERVICE(void, gen_nc_eob, (void))
TP_SERVICE(int, flush_nc_buffer, (void))
TP_SERVICE(int, gen_nc_g, (int code))
TP_SERVICE(int, gen_nc_m, (int code))
TP_SERVICE(void, gen_nc_x_y, (int force, double x, double y))
TP_SERVICE(void, gen_nc_index, (int force, int zero, int index_flag, double degrees))
TP_SERVICE(void, gen_nc_let, (int mode, const char *letter, double value))
TP_SERVICE(void, gen_nc_i_j, (double i, double j))
TP_SERVICE(void, gen_nc_feedrate, (int mode, double feedrate))
TP_SERVICE(void, gen_nc_tool, (int station))
TP_SERVICE(int, gen_nc_hit_on, (int code))
TP_SERVICE(void, gen_nc_hit_off, (void))
TP_SERVICE(int, gen_nc_ni_on, (int code))
TP_SERVICE(void, gen_nc_ni_off, (void))
TP_SERVICE(void, gen_nc_laser_enable, (void))
TP_SERVICE(void, gen_nc_laser_disable, (void))
TP_SERVICE(void, gen_nc_path_collision, (double x, double y))
TP_SERVICE(int, gen_nc_hit, (const void *path_record, double x, double y, int tool,
                             int index_flag, double tool_angle, int hit_select, int hit_bit))
TP_SERVICE(int, gen_nc_output_all_subs, (void *list))
TP_SERVICE(int, gen_nc_sims, (void *list))
TP_SERVICE(char *, gen_nc_d_o_u, (double mm, char *text))
TP_SERVICE(char *, gen_nc_angle_str, (double degrees, char *text))
TP_SERVICE(void, remove_zeros, (char *text))
TP_SERVICE(int, tool_to_turret_station, (int tool))
TP_SERVICE(int, check_laser_tool, (int tool))
TP_SERVICE(const void *, find_tool_p, (int tool, void *tool_library))
TP_SERVICE(const char *, cmsg, (int number))
TP_SERVICE(int, pp_wait_for_key, (int kind, const char *text))
TP_SERVICE(void, te_update_tool, (int new_station, int previous_station))
TP_SERVICE(void, te_update_index, (double angle, double new_angle))
TP_SERVICE(void, te_update_cut, (int zero, double x1, double y1, double x2, double y2,
                                 int count, int index_flag, double tool_angle))
TP_SERVICE(void, init_pp_variables, (void))
TP_SERVICE(int, pp_auto_processing_status, (void))
TP_SERVICE(void, hz_make_all_forms_active, (void))
// The host's round: halves away from zero. Its name is that of the C
// library's double round(double), so the host's sources call it host_round
// and KORVANTE.exe exports it as "round".
TP_SERVICE_AS(int, host_round, round, (double value))
TP_SERVICE(double, cad_fmod, (double a, double b))

#undef TP_SLOT
#undef TP_VARIABLE
#undef TP_ARRAY
#undef TP_SERVICE
#undef TP_SERVICE_AS
