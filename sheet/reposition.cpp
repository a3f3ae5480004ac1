// Sheet repositioning with the clamps: M10, shift, M11. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_sheet_reposition(const void *) { return 0; }

}  // namespace turretpost
