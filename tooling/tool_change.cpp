// The tool change: comment, T word, park move, M6, tool state and log. (pending)
#include "plugin/hooks.h"

namespace turretpost {

int TP_CDECL pp_tool(int) { return 0; }

}  // namespace turretpost
