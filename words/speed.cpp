// The speed word S: a whole percentage of the machine's maximum feed rate,
// or S100 when the machine has none.
#include <charconv>

#include "plugin/hooks.h"

namespace turretpost {

void TP_CDECL pp_feedrate(double feedrate) {
    if (within_tolerance(c_max_feedrate)) {
        append_nc_text("S100");
        return;
    }
    char word[16];  // "S", at most 11 characters of an int, the NUL
    word[0] = 'S';
    *std::to_chars(word + 1, word + sizeof word - 1,
                   host_round(feedrate / c_max_feedrate * 100.0)).ptr = '\0';
    append_nc_text(word);
}

}  // namespace turretpost
