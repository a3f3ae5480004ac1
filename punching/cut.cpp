// Cuts: the first hit through the host, then G86. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_cut(double, double, double, double, const void *, double) { return 0; }

}  // namespace turretpost
