// Nibbled lines, circles and arcs. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_nibble_l(double, double, double, double, const void *, double) { return 0; }

int TP_CDECL pp_nibble_c(double, double, double, double, const void *, double) { return 0; }

int TP_CDECL pp_nibble_a(double, double, double, double, double, double, const void *, double) { return 0; }

}  // namespace turretpost
