// Punching and nibbling mode switches: the on-codes as M words, M20 for off.
// (The laser's switches are in laser/.)
#include "plugin/hooks.h"

namespace turretpost {

namespace {
constexpr int mode_off = 20;

// M20 ends the block being built and opens the next one; nothing is flushed.
void switch_off() {
    gen_nc_m(mode_off);
    gen_nc_eob();
    gen_nc_n();
}
}  // namespace

int TP_CDECL pp_hit_on(int code) { return gen_nc_m(code); }

int TP_CDECL pp_ni_on(int code) { return gen_nc_m(code); }

void TP_CDECL pp_ni_off(void) { switch_off(); }

void TP_CDECL pp_hit_off(void) { switch_off(); }

}  // namespace turretpost
