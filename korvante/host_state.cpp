// The host's exported data: the 44 hook slots, the state variables, the
// tables and the opaque objects, each under the name the plug-in imports.
#include "host/host.h"

// On Linux x86_64 every hook slot starts a page that no other variable of
// the host shares (a section of the slots alone, one page per slot), so that
// a test can put the slots under write protection and watch the plug-in's
// stores one by one.
#if defined(__linux__) && defined(__x86_64__)
#define KORVANTE_SLOT __attribute__((section("korvante_slots"), aligned(4096)))
#else
#define KORVANTE_SLOT
#endif

#define TP_SLOT(type, name) KORVANTE_SLOT type name;
#include "host/host_names.h"
#if defined(__linux__) && defined(__x86_64__)
// A whole page after the last slot, so that what follows the section does
// not share the last slot's page.
KORVANTE_SLOT __attribute__((used)) static unsigned char korvante_slots_end[4096];
#endif

#define TP_VARIABLE(type, name) type name;
#define TP_ARRAY(type, name, size) type name[size];
#include "host/host_names.h"
