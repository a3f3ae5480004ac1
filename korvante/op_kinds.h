// The kinds of operation of a job, once: each kind's name in the job file,
// whether it works with a tool (and so selects the station the tool sits
// in), whether a subprogram may hold it, the hook it reaches, and its keys (required ones marked with a `*`,
// "op" and "comment" not listed; "step/length": the key step, still read
// under its old name length). The reading of an operation's keys, the
// cross-reference checks, the host's station of a subprogram and the docs'
// key table and the JSON Schema's list of kinds (compared by a test) follow
// from this table.
//
//   X(kind, "name", tool work, in a subprogram, "hook", "keys")
//
// A new kind: its row here, its enumerator in job.h, its reading in
// job_operations.cpp and its hook call in services.cpp, its row in
// docs/job-file.md and its name in docs/job-file.schema.json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvante/job.h"

#define KORVANTE_OP_KINDS(X)                                                                    \
    X(tool, "tool", false, false, "pp_tool", "*station")                                                \
    X(hit, "hit", true, true, "pp_hit", "*x *y *tool angle index hit_off")                             \
    X(move, "move", false, true, "pp_movement", "*x *y")                                               \
    X(nibble_line, "nibble_line", true, true, "pp_nibble_l",                                           \
      "*start *end *tool *pitch nibble_select angle index")                                      \
    X(nibble_circle, "nibble_circle", true, true, "pp_nibble_c",                                       \
      "*start *centre *tool *pitch ccw nibble_select angle index")                               \
    X(nibble_arc, "nibble_arc", true, true, "pp_nibble_a",                                             \
      "*start *end *centre *tool *pitch ccw nibble_select angle index")                          \
    X(cut, "cut", true, true, "pp_cut", "*start *end *tool step/length count overlap hit_select hit_bit angle index") \
    X(sub_call, "sub_call", true, false, "pp_sub_call", "*number *tool *x *y")                          \
    X(stop, "stop", false, true, "pp_sheet_stop", "")                                                  \
    X(trap_door, "trap_door", false, true, "pp_sheet_trap_door", "")                                   \
    X(tab_break, "tab_break", false, true, "pp_sheet_tab_break", "")                                   \
    X(nc, "nc", false, true, "pp_sheet_nc", "*text")                                                   \
    X(feedrate, "feedrate", false, true, "pp_sheet_feedrate", "*value")                                \
    X(dwell, "dwell", false, true, "pp_sheet_dwell", "*time")                                          \
    X(sheet_move, "sheet_move", false, true, "pp_sheet_move", "*x *y")                                 \
    X(reposition, "reposition", false, false, "pp_sheet_reposition", "*at *shift y_offset move_y")      \
    X(grid, "grid", true, true, "pp_grid", "*x *y *count *pitch *tool angle index")                    \
    X(bolt_hole_circle, "bolt_hole_circle", true, true, "pp_bolt_hole_circle",                         \
      "*centre *radius *count *tool start_angle angle index")

// Every key an operation may hold, once ("op" and "comment" first); the
// rows above say which kind takes which.
#define KORVANTE_OP_KEYS(X)                                                                     \
    X(op) X(comment) X(station) X(x) X(y) X(tool) X(angle) X(index) X(hit_off) X(start) X(end) \
    X(centre) X(pitch) X(ccw) X(nibble_select) X(step) X(length) X(count) X(overlap)           \
    X(hit_select) X(hit_bit) X(number) X(text) X(value) X(time) X(at) X(shift) X(y_offset)     \
    X(move_y) X(radius) X(start_angle)

namespace korvante::op_kinds {

enum class Key : std::uint8_t {
#define KORVANTE_KEY_ENUM(k) k,
    KORVANTE_OP_KEYS(KORVANTE_KEY_ENUM)
#undef KORVANTE_KEY_ENUM
};
inline constexpr std::string_view key_names[] = {
#define KORVANTE_KEY_NAME(k) #k,
    KORVANTE_OP_KEYS(KORVANTE_KEY_NAME)
#undef KORVANTE_KEY_NAME
};
inline constexpr std::size_t key_count = sizeof key_names / sizeof key_names[0];
static_assert(key_count <= 64, "the keys of a kind are one 64-bit set");
using KeySet = std::uint64_t;
constexpr KeySet bit(Key k) { return KeySet(1) << static_cast<unsigned>(k); }
inline std::string_view name(Key k) { return key_names[static_cast<std::size_t>(k)]; }

// The key a text names (false: none of an operation's keys).
bool key_of(std::string_view text, Key *key);
// The keys each kind takes ("op" and "comment" with them), and of those the
// ones it needs.
KeySet keys_taken(Op op);
KeySet keys_needed(Op op);

struct Kind {
    Op op;
    std::string_view name;
    bool tool_work;  // works with a tool, and so selects the station it sits in
    bool in_subprogram;  // a subprogram may hold it
    std::string_view hook;
    std::string_view keys;  // space-separated; a leading '*': required
};

inline constexpr Kind kinds[] = {
#define KORVANTE_KIND_ROW(kind, name, tool_work, in_subprogram, hook, keys) \
    {Op::kind, name, tool_work, in_subprogram, hook, keys},
    KORVANTE_OP_KINDS(KORVANTE_KIND_ROW)
#undef KORVANTE_KIND_ROW
};
inline constexpr std::size_t count = sizeof kinds / sizeof kinds[0];

// The rows stand in the order of the enumerators of Op.
constexpr bool rows_in_order() {
    for (std::size_t i = 0; i < count; ++i)
        if (static_cast<std::size_t>(kinds[i].op) != i) return false;
    return true;
}
static_assert(rows_in_order(), "the kinds stand in the order of Op");

inline const Kind &of(Op op) { return kinds[static_cast<std::size_t>(op)]; }

// Whether an operation selects a station: a tool change, or a tool's work
// (a subprogram call loads the station of its tool).
inline bool selects_station(Op op) { return op == Op::tool || of(op).tool_work; }

// The station a list of operations begins with: that of its first
// operation that selects one (0: none). station_of(tool) gives the station a
// tool sits in (0: none). The host writes a subprogram for this station, and
// the checks hold its calls to it.
template <class Ops, class StationOf>
int first_station(const Ops &ops, StationOf &&station_of) {
    for (const auto &op : ops) {
        if (!selects_station(op.op)) continue;
        return op.op == Op::tool ? op.tool : station_of(op.tool);
    }
    return 0;
}

}  // namespace korvante::op_kinds
