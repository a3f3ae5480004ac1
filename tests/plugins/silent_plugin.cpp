// A plug-in that fills every hook slot with a hook that writes nothing and
// reports success: the host's run ends with a program of no blocks.
#include "host/host.h"

namespace {

template <typename Slot>
struct Silent;

template <typename R, typename... A>
struct Silent<R(TP_CDECL *)(A...)> {
    static R TP_CDECL hook(A...) { return R(); }
};

template <typename Slot>
void fill(Slot &slot) {
    slot = &Silent<Slot>::hook;
}

}  // namespace

TP_PLUGIN_EXPORT void TP_CDECL post_dll_set_pp_vars(void) {
#define TP_SLOT(type, name) fill(name);
#include "host/host_names.h"
}
