// What the parts of the job file reader share (korvante/job_file.h is the
// reader's interface): the collected faults, the typed readers of JSON values
// that report a fault with its JSON path (job_values.cpp), the reading of the
// operations with their cross references and the checks of the whole job
// (job_operations.cpp). The sections and the entry points are in
// job_file.cpp, the message file in messages_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korvante/cut_rule.h"
#include "korvante/job.h"
#include "korvante/job_file.h"
#include "korvante/json_value.h"
#include "korvante/machine_file.h"
#include "korvante/op_kinds.h"

namespace korvante::job_reading {

using json_reading::element;
using json_reading::member;
using json_reading::Path;
using json_reading::Value;

// Degrees per radian: the hooks multiply a radian angle by this factor, so
// dividing by it gives back the degrees of the file most often exactly.
constexpr double degrees_per_radian = 57.29577951308232;
// Limits of texts that end up in the NC program or in host records.
constexpr std::size_t max_nest_length = 255;
constexpr std::size_t max_nc_text_length = 255;
constexpr std::size_t max_message_length = 255;

// ---- Collected faults ------------------------------------------------------

struct Streamed;

struct Check {
    std::string name;  // the file, as the user named it
    std::vector<std::string> faults;
    // A job read on top of a machine file: the values that stand in the
    // machine file, whose faults name that file (machine_file.h).
    Origins origins = {};
    // The machine and program keys and the tools and stations arrays that
    // the text gives, as JSON paths.
    std::vector<std::string> given = {};
    // An object read gave a key twice (the pass has named it).
    bool key_twice = false;
    // The tools that sit in an auto-index station of the turret, each with
    // its own angle (radians): an operation that gives none takes it.
    std::map<int, double> auto_index_tools = {};
    // The text's document, for the line and column of a fault.
    const json_reading::Document *doc = nullptr;
    // The operation lists read as the pass met them (null: none).
    Streamed *streamed = nullptr;
    // What the last operation read gave of its tool's angle and index (an
    // operation list read as the pass meets it comes before the turret: its
    // tools' auto-index is worked out when the list is taken).
    struct AngleRead {
        bool read = false;  // the operation works with a tool
        bool own_angle = false;
        bool index_false = false;  // "index": false
        std::size_t faults = 0;    // the faults so far, where an index fault goes
    } angle_read = {};
    // The file's lengths ("lengths": "mm" or "inch"): its lengths and
    // positions are read into millimetres, its faults quote them so.
    FileLengths lengths = file_mm;
};

// A fault at the value that path names ("" for the document itself), with
// its file, line and column: "job.json:41:17: operations[12].x: what".
void fault(Check &c, const Path &path, const std::string &what);
// The text gives the value at path: it stands in this file from now on.
void note_given(Check &c, const std::string &path);
// The faults, one a line; past the first 50, one line sums up the rest.
std::string joined(const Check &c);
std::string quoted(std::string_view s);

// Parses size bytes of text (followed by json_reading::text_padding NUL
// bytes) into *doc (c.doc then points to it); false,
// with the faults, when it is no JSON text. Keys given twice are faults
// that leave the document usable.
// With a sink, the operation lists go to it as the pass meets them.
bool parse(Check &c, const char *text, std::size_t size, json_reading::Document *doc,
           json_reading::ElementSink *sink = nullptr);

// ---- Values ------------------------------------------------------------------

// Where a value stands, for its faults: a path, a key of it, an element of
// that; made into a path only when a fault names it.
struct Where {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    const Path &base;
    std::string_view key;
    bool keyed = false;
    std::size_t index = none;
    Where(const Path &p) : base(p) {}  // a path stands for itself
    Where(const Path &p, std::string_view k) : base(p), key(k), keyed(true) {}
    Where element(std::size_t i) const {
        Where w = *this;
        w.index = i;
        return w;
    }
    Path path() const {
        Path p = keyed ? base.member(key) : base;
        return index == none ? p : p.element(index);
    }
};

std::string found(const Value &v);
bool as_number(Check &c, const Value &v, const Where &at, double *out);
bool as_int(Check &c, const Value &v, const Where &at, int *out);
bool as_bool(Check &c, const Value &v, const Where &at, bool *out);
// A text for the NC program: one line, at most max_length bytes.
bool as_text(Check &c, const Value &v, const Where &at, std::size_t max_length, std::string *out);
bool as_point(Check &c, const Value &v, const Where &at, double *x, double *y);

// The keys an object takes (besides "comment"): a list of literals.
struct Keys {
    const std::string_view *names;
    std::size_t count;
    Keys(const std::string_view *list, std::size_t n) : names(list), count(n) {}
    Keys(const std::vector<std::string_view> &list) : names(list.data()), count(list.size()) {}
    template <std::size_t N>
    Keys(const std::string_view (&list)[N]) : names(list), count(N) {}
    const std::string_view *begin() const { return names; }
    const std::string_view *end() const { return names + count; }
};

// A JSON object being read: its value and its path.
struct Object {
    Value value;
    Path path;
    // Its members as open_object met them, each key with its last value, so
    // that looking a key up walks no more of the document; all: every
    // member is here (an object of more than `kept` is looked up in place).
    static constexpr std::size_t kept = 12;
    struct Member {
        std::string_view key;
        Value value;
    };
    // Filled by open_object up to count before anything reads them: left
    // unset until then (an object is made for every operation).
    union Slot {
        Member m;
        Slot() {}
    };
    Slot members[kept];
    std::size_t count = 0;
    bool all = false;
};

// Checks that v is an object and that it has only the keys given (and
// "comment", a text that is ignored). False if it is no object at all.
bool open_object(Check &c, const Value &v, const Path &path, Keys keys, Object *obj);
inline bool open_object(Check &c, const Value &v, const Path &path,
                        std::initializer_list<std::string_view> keys, Object *obj) {
    return open_object(c, v, path, Keys(keys.begin(), keys.size()), obj);
}

// "; did you mean "centre"?" when given is a near miss of one of choices
// (at most 2 edits and fewer than half its length), else "".
std::string did_you_mean(std::string_view given, Keys choices);

enum Need { optional, required };

// An operation's object: its members by key (op_kinds.h), found by one walk
// over it, each key with its last value; odd: it holds a key that no
// operation takes, or a comment that is no text.
struct OpObject {
    explicit OpObject(const Path &p) : path(p) {}
    const Path &path;
    op_kinds::KeySet given = 0;
    bool odd = false;
    // Set for the keys given only: left unset otherwise (an object is made
    // for every operation).
    union Slot {
        Value v;
        Slot() {}
    };
    Slot slots[op_kinds::key_count];
};
// Fills *o from v, an object.
void collect_operation(Check &c, const Value &v, OpObject *o);

// The member `key` (a fault when it is required and missing): a key of a
// JSON object by its text, or of an operation.
bool field(Check &c, const Object &o, std::string_view key, Need need, Value *out);
inline bool field(Check &c, const OpObject &o, op_kinds::Key key, Need need, Value *out) {
    if (o.given & op_kinds::bit(key)) {
        *out = o.slots[static_cast<std::size_t>(key)].v;
        return true;
    }
    if (need == required) fault(c, member(o.path, op_kinds::name(key)), "missing");
    return false;
}
inline std::string_view key_text(std::string_view key) { return key; }
inline std::string_view key_text(op_kinds::Key key) { return op_kinds::name(key); }

// The typed members of an object (O: Object or OpObject, K its key).
template <class O, class K>
bool number(Check &c, const O &o, K key, Need need, double *out) {
    Value v;
    return field(c, o, key, need, &v) && as_number(c, v, Where(o.path, key_text(key)), out);
}
template <class O, class K>
bool integer(Check &c, const O &o, K key, Need need, int *out) {
    Value v;
    return field(c, o, key, need, &v) && as_int(c, v, Where(o.path, key_text(key)), out);
}
template <class O, class K>
bool flag(Check &c, const O &o, K key, bool *out) {
    Value v;
    return field(c, o, key, optional, &v) && as_bool(c, v, Where(o.path, key_text(key)), out);
}
// A length or a position, and a pair of them: millimetres from the file's
// lengths.
template <class O, class K>
bool length(Check &c, const O &o, K key, Need need, double *mm) {
    if (!number(c, o, key, need, mm)) return false;
    *mm *= c.lengths.mm;
    return true;
}
template <class O, class K>
bool point(Check &c, const O &o, K key, Need need, double *x, double *y) {
    Value v;
    if (!field(c, o, key, need, &v) || !as_point(c, v, Where(o.path, key_text(key)), x, y))
        return false;
    *x *= c.lengths.mm;
    *y *= c.lengths.mm;
    return true;
}
template <class O, class K>
bool text(Check &c, const O &o, K key, Need need, std::size_t max_length, std::string *out) {
    Value v;
    return field(c, o, key, need, &v) &&
           as_text(c, v, Where(o.path, key_text(key)), max_length, out);
}
// An angle in degrees in the file, radians in the job.
template <class O, class K>
bool angle(Check &c, const O &o, K key, Need need, double *radians) {
    double deg = 0;
    if (!number(c, o, key, need, &deg)) return false;
    *radians = deg / degrees_per_radian;
    return true;
}

// Range checks on a value that was read; each reports its own fault.
template <class O, class K>
void at_least(Check &c, const O &o, K key, long v, long low) {
    if (v < low) fault(c, member(o.path, key_text(key)), "must be " + std::to_string(low) + " or more");
}
template <class O, class K>
void in_range(Check &c, const O &o, K key, long v, long low, long high) {
    if (v < low || v > high)
        fault(c, member(o.path, key_text(key)),
              "must be from " + std::to_string(low) + " to " + std::to_string(high));
}
template <class O, class K>
void positive(Check &c, const O &o, K key, double v) {
    if (!(v > 0)) fault(c, member(o.path, key_text(key)), "must be greater than 0");
}
template <class O, class K>
void not_negative(Check &c, const O &o, K key, double v) {
    if (v < 0) fault(c, member(o.path, key_text(key)), "must not be negative");
}

// An array member: false (with a fault) when it is there but no array.
bool array(Check &c, const Object &o, std::string_view key, Need need, Value *out);

// ---- Operations --------------------------------------------------------------

// References checked once the tools, the turret and the subprograms are
// read. Each remembers where it stands: the subprogram (-1: the body) and
// the operation, so that its path is made only for a fault.
struct Place {
    int sub = -1;
    std::uint32_t op = 0;
    Path path(const char *key) const;  // "operations[3].tool", "subprograms[0].operations[1].tool"
};
struct ToolUse {
    Place at;
    int tool;
    bool laser_allowed;  // a subprogram call may use a laser tool without a station
};
struct StationUse {
    Place at;
    int station;
};
struct CallUse {
    Place at;
    int number;
    int tool;
};
struct References {
    const Job *job = nullptr;  // the job so far: its program and its tool library
    std::vector<ToolUse> tools;
    std::vector<StationUse> stations;
    std::vector<CallUse> calls;
    std::vector<std::uint32_t> repositions;  // the clamp cycles of the job's own list
    Place current;  // the operation being read
};

// Reads an array of operations (sub: the subprogram's index, -1: the body);
// a list that the pass streamed (Streamed) hands over what was read of it.
void read_operations(Check &c, const Value &list, const Path &path, int sub,
                     Operations *ops, References *refs);

// The operation lists of a job, each read into operations as the pass meets
// its elements (json_value.h's ElementSink), with its references and faults,
// until read_operations takes them in the order of the job's reading.
struct Streamed final : json_reading::ElementSink {
    struct List {
        Check check;  // its faults
        Operations ops;
        References refs;
        Path path;  // "operations", "subprograms[2].operations"
        // Each operation's AngleRead: bit 0 read, 1 own angle, 2 index false;
        // for each with index false, in order, its faults so far.
        std::vector<std::uint8_t> angles;
        std::vector<std::pair<std::uint32_t, std::size_t>> index_false;
        // Each cut (planned from the job's tools and units, which come after
        // the pass): the operation and the range of its faults.
        struct Cut {
            std::uint32_t op;
            std::size_t begin, end;
        };
        std::vector<Cut> cuts;
    };
    Streamed(const std::string &name, const json_reading::Document *doc, std::size_t text_size)
        : name_(name), doc_(doc), text_size_(text_size) {}
    void element(int sub, std::uint32_t array, std::size_t index, const Value &v) override;
    // The list read from the array at node (null: none, an empty array).
    List *list(std::uint32_t array);

private:
    std::vector<std::pair<std::uint32_t, List>> lists_;
    const std::string &name_;
    const json_reading::Document *doc_;
    std::size_t text_size_;
};

// The turret of a machine file on its own: no tool in the library twice,
// no station given twice, no tool in two stations.
void check_turret(Check &c, const Job &machine);
// The checks of the whole job once it is read.
void check_references(Check &c, const Job &job, const References &refs);
void check_subprogram_tools(Check &c, const Job &job);
void check_clamp_cycles(Check &c, const Job &job, const References &refs);
void check_limits(Check &c, const Job &job);

}  // namespace korvante::job_reading
