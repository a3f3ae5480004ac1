// Loading the plug-in on Linux: dlopen by an explicit path, every host name
// bound at once (RTLD_NOW), so that a missing one fails here with its name.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "korvante/internal.h"
#include "korvante/slots.h"

namespace korvante {

namespace {
void *plugin_handle = nullptr;
}

std::string default_plugin_path() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "./libturretpost.so";
    std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "libturretpost.so";
}

bool load_plugin(const std::string &path, std::string *why) {
    unload_plugin();
    // A name without a slash would make dlopen search the library path.
    std::string explicit_path = path.find('/') == std::string::npos ? "./" + path : path;
    plugin_handle = dlopen(explicit_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin_handle) {
        if (why) *why = std::string("cannot load the plug-in: ") + dlerror();
        return false;
    }
    using export_fn = void (*)(void);
    auto set_pp_vars = reinterpret_cast<export_fn>(dlsym(plugin_handle, "post_dll_set_pp_vars"));
    if (!set_pp_vars) {
        if (why) *why = explicit_path + " does not export post_dll_set_pp_vars";
        unload_plugin();
        return false;
    }
    set_pp_vars();
    return check_slots(why);
}

void unload_plugin() {
    if (!plugin_handle) return;
    clear_slots();  // nothing may call into a library that is gone
    dlclose(plugin_handle);
    plugin_handle = nullptr;
}

}  // namespace korvante
#endif
