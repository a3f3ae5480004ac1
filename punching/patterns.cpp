// The patterns that the host expands itself: a grid (-1) and a bolt hole
// circle (-2) write nothing here.
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_grid(void) { return -1; }

int TP_CDECL pp_bolt_hole_circle(void) { return -2; }

}  // namespace turretpost
