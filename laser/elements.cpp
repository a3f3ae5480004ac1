// The laser's work: lines, arcs and the technology table write nothing on
// this press and let the host go on.
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_laser_line(void) { return 0; }

int TP_CDECL pp_laser_arc(void) { return 0; }

int TP_CDECL pp_laser_tech_table(void) { return 0; }

}  // namespace turretpost
