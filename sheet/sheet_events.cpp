// Sheet events: stop, trap door, tab break, literal NC text, feed rate, dwell, move.
#include "plugin/hooks.h"

namespace turretpost {

namespace {
// Offset of the event's data in the host's sheet operation record.
constexpr std::size_t event_data = host_records::sheet::data;

// Every event block but the stop opens with nibbling and punching off.
void open_event_block() {
    gen_nc_n();
    gen_nc_ni_off();
    gen_nc_hit_off();
}
}  // namespace

int TP_CDECL pp_sheet_stop(void) {
    gen_nc_n();
    gen_nc_m(0);
    return hook_result(end_block_stops());
}

int TP_CDECL pp_sheet_trap_door(void) { return 0; }

int TP_CDECL pp_sheet_tab_break(void) { return 0; }

int TP_CDECL pp_sheet_nc(const void *sheet_record) {
    const char *text = static_cast<const char *>(sheet_record) + event_data;
    open_event_block();
    // The operator's text goes to the press as it stands, or not at all; the
    // plug-in's own words waiting before it are looked at as every flush
    // looks at them.
    return hook_result(!waiting_text_whole() || append_nc_text(text) || end_literal_block_stops());
}

int TP_CDECL pp_sheet_feedrate(const void *sheet_record) {
    open_event_block();
    gen_nc_feedrate(0, read_f64(sheet_record, event_data));
    return hook_result(end_block_stops());
}

int TP_CDECL pp_sheet_dwell(const void *sheet_record) {
    open_event_block();
    gen_nc_g(4);
    gen_nc_let(0, "X", read_f64(sheet_record, event_data));
    return hook_result(end_block_stops());
}

int TP_CDECL pp_sheet_move(double x, double y) {
    open_event_block();
    gen_nc_g(0);
    gen_nc_x_y(0, x, y);
    return hook_result(end_block_stops());
}

}  // namespace turretpost
