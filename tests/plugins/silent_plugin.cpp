// A plug-in that fills every hook slot with a hook that writes nothing and
// reports success: the host's run ends with a program of no blocks.
#include "host/host.h"

namespace {

template <typename Slot>
struct Silent;

template <typename R, typename... A>
struct Silent<R(TP_CDECL *)(A...)> {
    static R TP_CDECL hook(A...) { return R(); }
};

template <typename Slot>
void fill(Slot &slot) {
    slot = &Silent<Slot>::hook;
}

}  // namespace

TP_PLUGIN_EXPORT void TP_CDECL post_dll_set_pp_vars(void) {
    fill(pp_la_parms); fill(pp_d_o_u); fill(pp_n); fill(pp_eob); fill(pp_g); fill(pp_m);
    fill(pp_x_y); fill(pp_tool); fill(pp_index); fill(pp_i_j); fill(pp_let); fill(pp_feedrate);
    fill(pp_hit_on); fill(pp_ni_on); fill(pp_ni_off); fill(pp_hit_off); fill(pp_laser_enable);
    fill(pp_laser_disable); fill(pp_laser_on); fill(pp_laser_off); fill(pp_movement);
    fill(pp_hit); fill(pp_cut); fill(pp_nibble_l); fill(pp_nibble_c); fill(pp_nibble_a);
    fill(pp_grid); fill(pp_bolt_hole_circle); fill(pp_laser_line); fill(pp_laser_arc);
    fill(pp_laser_tech_table); fill(pp_sheet_stop); fill(pp_sheet_trap_door);
    fill(pp_sheet_tab_break); fill(pp_sheet_nc); fill(pp_sheet_feedrate); fill(pp_sheet_dwell);
    fill(pp_sheet_move); fill(pp_sheet_reposition); fill(pp_main_questions); fill(pp_main);
    fill(pp_sub_call); fill(pp_sub_begin); fill(pp_sub_end);
}
