// The DLL's load handler. At process attach it turns off the per-thread
// notifications for this module; the plug-in keeps no thread-local storage
// of its own and has nothing to set up or release. Every notification is
// answered with success.
#if defined(_WIN32)
#include <windows.h>

// The loader finds it by its name; no one else calls it.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return TRUE;
}
#endif
