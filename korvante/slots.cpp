// The 44 hook slots by name, in the order of the hook table.
#include "korvante/internal.h"
#include "korvante/slots.h"

#define KORVANTE_SLOTS(X)                                                                   \
    X(pp_la_parms) X(pp_d_o_u) X(pp_n) X(pp_eob) X(pp_g) X(pp_m) X(pp_x_y) X(pp_tool)       \
    X(pp_index) X(pp_i_j) X(pp_let) X(pp_feedrate) X(pp_hit_on) X(pp_ni_on) X(pp_ni_off)    \
    X(pp_hit_off) X(pp_laser_enable) X(pp_laser_disable) X(pp_laser_on) X(pp_laser_off)     \
    X(pp_movement) X(pp_hit) X(pp_cut) X(pp_nibble_l) X(pp_nibble_c) X(pp_nibble_a)        \
    X(pp_grid) X(pp_bolt_hole_circle) X(pp_laser_line) X(pp_laser_arc)                      \
    X(pp_laser_tech_table) X(pp_sheet_stop) X(pp_sheet_trap_door) X(pp_sheet_tab_break)     \
    X(pp_sheet_nc) X(pp_sheet_feedrate) X(pp_sheet_dwell) X(pp_sheet_move)                  \
    X(pp_sheet_reposition) X(pp_main_questions) X(pp_main) X(pp_sub_call) X(pp_sub_begin)   \
    X(pp_sub_end)

namespace korvante {

const std::vector<std::string> &slot_names() {
#define KORVANTE_SLOT_NAME(s) #s,
    static const std::vector<std::string> names = {KORVANTE_SLOTS(KORVANTE_SLOT_NAME)};
#undef KORVANTE_SLOT_NAME
    return names;
}

void *slot_value(std::size_t i) {
#define KORVANTE_SLOT_VALUE(s) reinterpret_cast<void *>(s),
    void *values[] = {KORVANTE_SLOTS(KORVANTE_SLOT_VALUE)};
#undef KORVANTE_SLOT_VALUE
    return i < sizeof values / sizeof values[0] ? values[i] : nullptr;
}

void clear_slots() {
#define KORVANTE_SLOT_CLEAR(s) s = nullptr;
    KORVANTE_SLOTS(KORVANTE_SLOT_CLEAR)
#undef KORVANTE_SLOT_CLEAR
}

// After the export has run: every slot must hold a hook.
bool check_slots(std::string *why) {
    for (std::size_t i = 0; i < slot_names().size(); ++i) {
        if (!slot_value(i)) {
            if (why) *why = "the plug-in left the hook slot " + slot_names()[i] + " empty";
            return false;
        }
    }
    return true;
}

}  // namespace korvante
