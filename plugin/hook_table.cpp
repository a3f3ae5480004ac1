// The plug-in's one export: it stores the 44 hooks into the host's slots,
// in the order of the hook table (host/host_names.h), and does nothing else.
#include "plugin/hooks.h"

TP_PLUGIN_EXPORT void TP_CDECL post_dll_set_pp_vars(void) {
#define TP_SLOT(type, name) ::name = &turretpost::name;
#include "host/host_names.h"
}
