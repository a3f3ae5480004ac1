// Subprograms: G57 with the R label and G91, G90 and G58, calls with G59. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_sub_call(int, double, double, int, int, int, int) { return 0; }

int TP_CDECL pp_sub_begin(int) { return 0; }

int TP_CDECL pp_sub_end(void) { return 0; }

}  // namespace turretpost
