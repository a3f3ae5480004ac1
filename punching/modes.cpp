// Punching, nibbling and laser mode switches. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_hit_on(int) { return 0; }

int TP_CDECL pp_ni_on(int) { return 0; }

void TP_CDECL pp_ni_off(void) {}

void TP_CDECL pp_hit_off(void) {}

void TP_CDECL pp_laser_enable(void) {}

void TP_CDECL pp_laser_disable(void) {}

void TP_CDECL pp_laser_on(void) {}

void TP_CDECL pp_laser_off(void) {}

}  // namespace turretpost
