// The speed word S: a whole percentage of the machine's maximum feed rate,
// or S100 when the machine has none.
#include <cstdio>

#include "plugin/hooks.h"

namespace turretpost {

void TP_CDECL pp_feedrate(double feedrate) {
    char word[256];
    if (within_tolerance(c_max_feedrate))
        std::snprintf(word, sizeof word, "S100");
    else
        std::snprintf(word, sizeof word, "S%d", host_round(feedrate / c_max_feedrate * 100.0));
    append_nc_text(word);
}

}  // namespace turretpost
