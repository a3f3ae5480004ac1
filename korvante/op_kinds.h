// The kinds of operation of a job, once: each kind's name in the job file,
// whether it works with a tool (and so selects the station the tool sits
// in), whether a subprogram may hold it, the hook it reaches, and its keys:
// "*key:holds", required ones marked with a `*` ("op" and "comment" not
// listed; "step/length": the key step, still read under its old name
// length), each with the kind of value it holds and so its limits:
//   position   a length, in the file's lengths, within 100000 mm
//   point      [x, y], two positions
//   length     a length within 100000 mm, 0 or at least one unit of the program
//   lengths    [x, y], two lengths
//   angle      degrees, within 3600
//   count      an integer, 1 or more;  counts: [nx, ny], two of them
//   L-H        an integer from L to H
//   tool, station, subprogram   an integer that names one of the job's
//   flag       true or false
//   text       a text for the NC program, one line of at most 255 bytes
//   feed       a feed rate (host units) within 100000, not negative
//   seconds    a dwell, not negative, within 1000 s
// The reading of an operation's keys, the cross-reference checks, the host's
// station of a subprogram, the limits, the docs' key table and the JSON
// Schema's list of kinds follow from this table or are held to it by a test
// (tests/op_kinds_test.cpp, tests/op_keys_test.cpp).
//
//   X(kind, "name", tool work, in a subprogram, "hook", "keys")
//
// A new kind: its row here, its enumerator in job.h, its reading in
// job_operations.cpp and its hook call in run.cpp, its row in
// docs/job-file.md and its name in docs/job-file.schema.json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvante/job.h"

#define KORVANTE_OP_KINDS(X)                                                                    \
    X(tool, "tool", false, false, "pp_tool", "*station:station")                                       \
    X(hit, "hit", true, true, "pp_hit",                                                                \
      "*x:position *y:position *tool:tool angle:angle index:flag hit_off:flag")                        \
    X(move, "move", false, true, "pp_movement", "*x:position *y:position")                             \
    X(nibble_line, "nibble_line", true, true, "pp_nibble_l",                                           \
      "*start:point *end:point *tool:tool *pitch:length nibble_select:0-3 angle:angle index:flag")     \
    X(nibble_circle, "nibble_circle", true, true, "pp_nibble_c",                                       \
      "*start:point *centre:point *tool:tool *pitch:length ccw:flag nibble_select:0-3 angle:angle "     \
      "index:flag")                                                                                    \
    X(nibble_arc, "nibble_arc", true, true, "pp_nibble_a",                                             \
      "*start:point *end:point *centre:point *tool:tool *pitch:length ccw:flag nibble_select:0-3 "      \
      "angle:angle index:flag")                                                                        \
    X(cut, "cut", true, true, "pp_cut",                                                                \
      "*start:point *end:point *tool:tool step/length:length count:count overlap:length "              \
      "hit_select:0-7 hit_bit:0-1 angle:angle index:flag")                                             \
    X(sub_call, "sub_call", true, false, "pp_sub_call",                                                \
      "*number:subprogram *tool:tool *x:position *y:position")                                         \
    X(stop, "stop", false, true, "pp_sheet_stop", "")                                                  \
    X(trap_door, "trap_door", false, true, "pp_sheet_trap_door", "")                                   \
    X(tab_break, "tab_break", false, true, "pp_sheet_tab_break", "")                                   \
    X(nc, "nc", false, true, "pp_sheet_nc", "*text:text")                                              \
    X(feedrate, "feedrate", false, true, "pp_sheet_feedrate", "*value:feed")                           \
    X(dwell, "dwell", false, true, "pp_sheet_dwell", "*time:seconds")                                  \
    X(sheet_move, "sheet_move", false, true, "pp_sheet_move", "*x:position *y:position")               \
    X(reposition, "reposition", false, false, "pp_sheet_reposition",                                   \
      "*at:point *shift:position y_offset:position move_y:flag")                                       \
    X(grid, "grid", true, true, "pp_grid",                                                             \
      "*x:position *y:position *count:counts *pitch:lengths *tool:tool angle:angle index:flag")        \
    X(bolt_hole_circle, "bolt_hole_circle", true, true, "pp_bolt_hole_circle",                         \
      "*centre:point *radius:length *count:count *tool:tool start_angle:angle angle:angle index:flag")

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

// What a key of a kind holds (see the table's keys).
enum class Holds : std::uint8_t {
    position, point, length, lengths, angle, count, counts, range, tool, station, subprogram,
    flag, text, feed, seconds
};
struct KeySpec {
    Key key;
    Holds holds;
    bool required;
    bool has_old_name;
    Key old_name;        // the old name it is still read under
    int low, high;       // Holds::range
};
// A kind's keys in the order of its row.
struct KeySpecs {
    const KeySpec *first;
    std::size_t count;
    const KeySpec *begin() const { return first; }
    const KeySpec *end() const { return first + count; }
};
KeySpecs keys_of(Op op);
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
