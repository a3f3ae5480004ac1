// The host interface, as the plug-in sees it: every name that the CAM host
// (KORVANTE.exe) exports and the plug-in imports by name, declared from the
// one list of host/host_names.h (hook slots, state variables, host tables and
// objects, services), and the types and sizes that list uses.
//
// The same declarations serve the stand-in host, which defines and exports
// them (KORVANTE_HOST is defined when it is built). On Linux the plug-in
// leaves every name undefined and the loader binds it against the executable;
// on Windows the plug-in imports every name from KORVANTE.exe, host data
// through __declspec(dllimport).
//
// The host's round(double) -> int shares its name with the C library's
// double round(double). Both must live in one process, so the plug-in calls
// it as host_round: on Linux the executable exports it under that name; on
// Windows the import library maps host_round to KORVANTE.exe's export
// "round" (see win/ for the .def files).
#pragma once

#include <cstdint>

#include "host/records.h"

#if defined(_WIN32)
#define TP_CDECL __cdecl
#if defined(KORVANTE_HOST)
// KORVANTE.exe exports exactly the names of its export file (win/), which
// also gives host_round its export name "round"; a dllexport here would add
// every name a second time under its source name.
#define TP_HOST_API
#else
#define TP_HOST_API __declspec(dllimport)
#endif
#else
#define TP_CDECL
#define TP_HOST_API __attribute__((visibility("default")))
#endif

#define TP_HOST_DATA extern "C" TP_HOST_API
#define TP_HOST_FN extern "C" TP_HOST_API

// The plug-in's one export, which the host calls by name once it has loaded
// the plug-in: it stores the hooks into the slots.
#if !defined(KORVANTE_HOST)
#if defined(_WIN32)
#define TP_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define TP_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
TP_PLUGIN_EXPORT void TP_CDECL post_dll_set_pp_vars(void);
#endif

// Capacity of the block buffer c_nc_buff, NUL included. A text is appended
// only whole; the host treats a buffer filled to within the longest word
// (TP_NC_LONGEST_WORD) of its capacity as an overflow.
#define TP_NC_BUFF_CAPACITY 32768
#define TP_NC_LONGEST_WORD 512
// The mark that the plug-in writes in place of a number that the host could
// not give it (an empty or null text behind one of the plug-in's own word
// letters). No host text holds this byte; a block that holds it is held
// back by the plug-in's flush and never reaches the press.
#define TP_LOST_NUMBER '\x1A'
#define TP_LOST_NUMBER_TEXT "\x1A"
// Room of c_nes_name, NUL included.
#define TP_NES_NAME_CAPACITY 1024
// The host's tables, of the sizes of their layouts (host/records.h).
#define TP_TOOL_STATIONS_SIZE (::host_records::station_table::size)
#define TP_TOOL_CHANGES_SIZE (::host_records::tool_changes::size)
// The opaque host objects whose addresses the plug-in passes on.
#define TP_HOST_OBJECT_SIZE 64

// ---- Hook slot types (cdecl) -------------------------------------------
extern "C" {
typedef void(TP_CDECL *pp_void_fn)(void);
typedef int(TP_CDECL *pp_int_fn)(void);
typedef void(TP_CDECL *pp_la_parms_fn)(void *record);
typedef char *(TP_CDECL *pp_d_o_u_fn)(double mm, char *text);
typedef void(TP_CDECL *pp_code_fn)(int code);
typedef int(TP_CDECL *pp_code_int_fn)(int code);
typedef void(TP_CDECL *pp_x_y_fn)(int force, double x, double y);
typedef void(TP_CDECL *pp_index_fn)(int force, int unused, int index_flag, double degrees);
typedef void(TP_CDECL *pp_i_j_fn)(double i, double j);
typedef void(TP_CDECL *pp_let_fn)(int mode, const char *letter, double value);
typedef void(TP_CDECL *pp_feedrate_fn)(double feedrate);
typedef void(TP_CDECL *pp_movement_fn)(double x, double y);
typedef int(TP_CDECL *pp_hit_fn)(double x, double y, int tool, int index_flag, double tool_angle,
                                 int unused, int hit_off_flag);
typedef int(TP_CDECL *pp_path_fn)(double x1, double y1, double x2, double y2,
                                  const void *path_record, double tool_angle);
typedef int(TP_CDECL *pp_nibble_a_fn)(double sx, double sy, double ex, double ey, double cx,
                                      double cy, const void *path_record, double tool_angle);
typedef int(TP_CDECL *pp_record_fn)(const void *sheet_record);
typedef int(TP_CDECL *pp_sheet_move_fn)(double x, double y);
typedef int(TP_CDECL *pp_sub_call_fn)(int tool, double x, double y, int unused1, int unused2,
                                      int unused3, int sub_number);
}

// ---- Every host name (host/host_names.h) -------------------------------------
#define TP_SLOT(type, name) TP_HOST_DATA type name;
#define TP_VARIABLE(type, name) TP_HOST_DATA type name;
#define TP_ARRAY(type, name, size) TP_HOST_DATA type name[size];
#define TP_SERVICE(result, name, params) TP_HOST_FN result TP_CDECL name params;
#define TP_SERVICE_AS(result, name, exported, params) TP_HOST_FN result TP_CDECL name params;
#include "host/host_names.h"
