// Single hits and rapid moves. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_hit(double, double, int, int, double, int, int) { return 0; }

void TP_CDECL pp_movement(double, double) {}

}  // namespace turretpost
