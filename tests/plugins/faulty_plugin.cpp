// A plug-in that runs the real one and does one thing wrong, so that the
// host's proof of the program against its job has something to find. The
// fault is chosen by the environment variable TURRETPOST_FAULT:
//   drop_z        the second hit: the host's record of the tool's angle is
//                 set to the hit's angle first, so that its Z word is left out
//   drop_stroke   the second hit is not written
//   extra_stroke  the second hit is written, then once more 20 mm to its right
//   move_call     every subprogram call is written 3 mm to the right
// Anything else: the real plug-in as it is.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace {

constexpr double degrees_per_radian = 57.29577951308232;

pp_hit_fn real_hit = nullptr;
pp_sub_call_fn real_sub_call = nullptr;
int hits = 0;

bool fault_is(const char *name) {
    const char *f = std::getenv("TURRETPOST_FAULT");
    return f && std::strcmp(f, name) == 0;
}

int TP_CDECL faulty_hit(double x, double y, int tool, int index_flag, double tool_angle,
                        int unused, int hit_off_flag) {
    if (++hits != 2) return real_hit(x, y, tool, index_flag, tool_angle, unused, hit_off_flag);
    if (fault_is("drop_stroke")) return 0;
    if (fault_is("drop_z")) c_nc_tool_a = tool_angle * degrees_per_radian;
    int r = real_hit(x, y, tool, index_flag, tool_angle, unused, hit_off_flag);
    if (r == 0 && fault_is("extra_stroke"))
        r = real_hit(x + 20, y, tool, index_flag, tool_angle, unused, hit_off_flag);
    return r;
}

int TP_CDECL faulty_sub_call(int tool, double x, double y, int unused1, int unused2, int unused3,
                             int sub_number) {
    return real_sub_call(tool, x + 3, y, unused1, unused2, unused3, sub_number);
}

}  // namespace

TP_PLUGIN_EXPORT void TP_CDECL post_dll_set_pp_vars(void) {
    void *real = dlopen(REAL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!real) return;  // the host finds its slots empty and says so
    auto set_vars = reinterpret_cast<void(TP_CDECL *)(void)>(dlsym(real, "post_dll_set_pp_vars"));
    if (!set_vars) return;
    set_vars();
    hits = 0;
    real_hit = pp_hit;
    pp_hit = faulty_hit;
    real_sub_call = pp_sub_call;
    if (fault_is("move_call")) pp_sub_call = faulty_sub_call;
}
