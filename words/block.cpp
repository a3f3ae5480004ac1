// Block words: N (writes nothing: blocks carry no sequence numbers), the
// block end CR LF, and the G and M words ("G%d", "M%d", no leading zeros).
#include <cstdio>

#include "plugin/hooks.h"

namespace turretpost {

void TP_CDECL pp_n(void) {}

void TP_CDECL pp_eob(void) { append_nc_text("\r\n"); }

void TP_CDECL pp_g(int code) {
    char word[256];
    std::snprintf(word, sizeof word, "G%d", code);
    append_nc_text(word);
}

void TP_CDECL pp_m(int code) {
    c_nc_m = code;
    char word[256];
    std::snprintf(word, sizeof word, "M%d", code);
    append_nc_text(word);
}

}  // namespace turretpost
