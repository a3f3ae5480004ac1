// Loading the plug-in on Windows: LoadLibraryExW by a full path (beside the
// executable by default), never by a bare name that Windows would look for in
// the current directory or along PATH. Every host name the DLL imports is
// bound against KORVANTE.exe while it loads; a missing one makes the load fail.
#if defined(_WIN32)
#include <windows.h>

#include <cstring>
#include <string>

#include "korvante/internal.h"
#include "korvante/slots.h"

namespace korvante {

namespace {

HMODULE plugin_module = nullptr;

// Paths are UTF-8 inside the host; a text that is not valid UTF-8 is taken
// in the process's code page (as the C runtime hands main() its arguments).
std::wstring wide_path(const std::string &path) {
    UINT code_page = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(code_page, flags, path.c_str(), -1, nullptr, 0);
    if (n <= 0) {
        code_page = CP_ACP;
        flags = 0;
        n = MultiByteToWideChar(code_page, flags, path.c_str(), -1, nullptr, 0);
    }
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, flags, path.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

std::string utf8_path(const std::wstring &wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], n, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(n - 1));
    return text;
}

// A relative path is made full against the current directory here, so that
// the system never searches for it.
std::wstring full_path(const std::wstring &path) {
    if (path.empty()) return path;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    return full;
}

std::string system_message(DWORD error) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' ||
                     text[n - 1] == '.'))
        --n;
    std::string message(text, n);
    return message + " (error " + std::to_string(error) + ")";
}

}  // namespace

std::string default_plugin_path() {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &exe[0], static_cast<DWORD>(exe.size()));
        if (n == 0) return "turretpost.dll";
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    std::size_t slash = exe.find_last_of(L"\\/");
    return utf8_path(exe.substr(0, slash == std::wstring::npos ? 0 : slash + 1) +
                     L"turretpost.dll");
}

bool load_plugin(const std::string &path, std::string *why) {
    unload_plugin();
    std::wstring wide = full_path(wide_path(path));
    if (wide.empty()) {
        if (why) *why = "cannot load the plug-in: no path";
        return false;
    }
    // The DLL's own dependencies are looked for beside it, not beside us.
    plugin_module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!plugin_module) {
        if (why)
            *why = "cannot load the plug-in " + utf8_path(wide) + ": " +
                   system_message(GetLastError());
        return false;
    }
    using export_fn = void(TP_CDECL *)(void);
    FARPROC address = GetProcAddress(plugin_module, "post_dll_set_pp_vars");
    if (!address) {
        if (why) *why = utf8_path(wide) + " does not export post_dll_set_pp_vars";
        unload_plugin();
        return false;
    }
    export_fn set_pp_vars;
    static_assert(sizeof set_pp_vars == sizeof address, "function addresses differ in size");
    std::memcpy(&set_pp_vars, &address, sizeof set_pp_vars);
    set_pp_vars();
    return check_slots(why);
}

void unload_plugin() {
    if (!plugin_module) return;
    clear_slots();  // nothing may call into a library that is gone
    FreeLibrary(plugin_module);
    plugin_module = nullptr;
}

}  // namespace korvante
#endif
