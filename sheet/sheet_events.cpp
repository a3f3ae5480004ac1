// Sheet events: stop, trap door, tab break, literal NC text, feed rate, dwell, move. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_sheet_stop(void) { return 0; }

int TP_CDECL pp_sheet_trap_door(void) { return 0; }

int TP_CDECL pp_sheet_tab_break(void) { return 0; }

int TP_CDECL pp_sheet_nc(const void *) { return 0; }

int TP_CDECL pp_sheet_feedrate(const void *) { return 0; }

int TP_CDECL pp_sheet_dwell(const void *) { return 0; }

int TP_CDECL pp_sheet_move(double, double) { return 0; }

}  // namespace turretpost
