// Pattern and laser-work hooks that write nothing.
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_grid(void) { return -1; }

int TP_CDECL pp_bolt_hole_circle(void) { return -2; }

int TP_CDECL pp_laser_line(void) { return 0; }

int TP_CDECL pp_laser_arc(void) { return 0; }

int TP_CDECL pp_laser_tech_table(void) { return 0; }

}  // namespace turretpost
