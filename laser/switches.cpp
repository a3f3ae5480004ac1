// The laser's switches. This press has no laser: switching the laser mode on
// ends punching and nibbling (one M20 ends both), switching it off ends
// nibbling, and the beam's own switches write nothing.
#include "plugin/hooks.h"

namespace turretpost {

void TP_CDECL pp_laser_enable(void) {
    gen_nc_ni_off();
    gen_nc_hit_off();
}

void TP_CDECL pp_laser_disable(void) { gen_nc_ni_off(); }

void TP_CDECL pp_laser_on(void) {}

void TP_CDECL pp_laser_off(void) {}

}  // namespace turretpost
