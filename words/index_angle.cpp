// The index angle word Z (degrees), left out while the tool already stands
// within 0.002 degrees of the angle.
#include "plugin/hooks.h"

namespace turretpost {

namespace {
constexpr double index_tolerance = 0.002;
}

void TP_CDECL pp_index(int force, int, int index_flag, double degrees) {
    if (index_flag != 1) return;
    if (force != 1) {
        double d = degrees - c_nc_tool_a;
        if (-index_tolerance < d && d < index_tolerance) return;
    }
    gen_nc_let(1, "Z", degrees);
}

}  // namespace turretpost
