// Reading and checking job files and message files (see job_file.h and
// docs/job-file.md).
//
// The text is read twice. A SAX pass finds what the document parser would
// hide or reports without a place: syntax errors (with line and column),
// numbers too large for a double, and keys given twice in one object. Then
// the document is walked field by field; every fault is collected with its
// JSON path, and cross references (tools, stations, subprograms) are
// checked once everything is read.
#include "korvante/job_file.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/message_text.h"
#include "korvante/korvante.h"
#include "korvante/machine_file.h"

namespace korvante {
namespace {

using nlohmann::json;

// Degrees per radian: the hooks multiply a radian angle by this factor, so
// dividing by it gives back the degrees of the file most often exactly.
constexpr double degrees_per_radian = 57.29577951308232;
// More faults than this are summed up in one last line.
constexpr std::size_t max_faults = 50;
// Limits of texts that end up in the NC program or in host records.
constexpr std::size_t max_nest_length = 255;
constexpr std::size_t max_nc_text_length = 255;
constexpr std::size_t max_message_length = 255;
// The longest path that a job's "machine_file" key may hold, bytes.
constexpr std::size_t max_path_length = 4096;
// Host table sizes (host/host.h): station records and tool-change log.
constexpr int max_stations = 128;
constexpr int max_log_capacity = 4096;
// Two radii of an arc count as the same within this distance, millimetres.
constexpr double radius_tolerance = 0.01;

// ---- Collected faults ------------------------------------------------------

struct Check {
    std::string name;  // the file, as the user named it
    std::vector<std::string> faults;
    // A job read on top of a machine file: the values that stand in the
    // machine file, whose faults name that file (machine_file.h).
    Origins origins = {};
    // The machine and program keys and the tools and stations arrays that
    // the text gives, as JSON paths.
    std::vector<std::string> given = {};
};

void fault(Check &c, const std::string &path, const std::string &what) {
    c.faults.push_back(file_of(c.origins, path, c.name) + ": " + (path.empty() ? "" : path + ": ") +
                       what);
}

// The text gives the value at path: it stands in this file from now on.
void note_given(Check &c, const std::string &path) {
    c.given.push_back(path);
    given_by_job(&c.origins, path);
}

std::string joined(const Check &c) {
    std::string out;
    std::size_t n = 0;
    for (const std::string &f : c.faults) {
        if (n == max_faults) {
            out += "\n" + c.name + ": ... and " + std::to_string(c.faults.size() - n) +
                   " more faults";
            break;
        }
        if (n++) out += "\n";
        out += f;
    }
    return out;
}

std::string member(const std::string &path, const std::string &key) {
    return path.empty() ? key : path + "." + key;
}

std::string element(const std::string &path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// ---- The SAX pass ----------------------------------------------------------

// Keeps the path of the value being read, and reports syntax errors, numbers
// out of the range of a double and duplicate keys.
class Scanner : public nlohmann::json_sax<json> {
public:
    Scanner(Check &check, const std::string &text) : check_(check), text_(text) {}

    bool syntax_error = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool string(string_t &) override { return value(); }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override {
        value();
        frames_.push_back(Frame{true, 0, {}, {}});
        return true;
    }
    bool key(string_t &k) override {
        Frame &f = frames_.back();
        f.key = k;
        if (!f.keys.insert(k).second) fault(check_, path(false), "key given twice");
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        value();
        frames_.push_back(Frame{false, 0, {}, {}});
        return true;
    }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string &last_token,
                     const nlohmann::detail::exception &ex) override {
        syntax_error = true;
        // position counts the characters read, the faulty one included; a
        // number out of range is placed at its first character.
        std::size_t offset = position > 0 ? position - 1 : 0;
        if (ex.id == 406 && offset + 1 >= last_token.size()) offset = offset + 1 - last_token.size();
        int line = 0, column = 0;
        line_and_column(text_, offset, &line, &column);
        std::string where = check_.name + ":" + std::to_string(line) + ":" +
                            std::to_string(column) + ": ";
        if (ex.id == 406) {
            // A number too large for a double: it would read as infinity.
            std::string p = path(true);
            check_.faults.push_back(where + (p.empty() ? "" : p + ": ") +
                                    "not a finite number");
        } else {
            check_.faults.push_back(where + syntax_message(ex.what()));
        }
        return false;
    }

private:
    struct Frame {
        bool object;
        std::size_t next;  // arrays: index of the next element
        std::string key;   // objects: the key of the current member
        std::set<std::string> keys;
    };

    bool value() {
        if (!frames_.empty() && !frames_.back().object) ++frames_.back().next;
        return true;
    }

    // The path of the current value. `pending`: the innermost array has not
    // yet counted the value (it failed to parse).
    std::string path(bool pending) const {
        std::string p;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame &f = frames_[i];
            if (f.object) {
                p = member(p, f.key);
            } else {
                bool innermost = i + 1 == frames_.size();
                std::size_t index = innermost && pending ? f.next : f.next - 1;
                p = element(p, index);
            }
        }
        return p;
    }

    // The library's text without its exception name and its own position.
    static std::string syntax_message(const std::string &what) {
        std::string s = what;
        std::size_t bracket = s.find("] ");
        if (bracket != std::string::npos) s = s.substr(bracket + 2);
        const std::string lead = "parse error";
        if (s.compare(0, lead.size(), lead) == 0) {
            std::size_t colon = s.find(": ");
            if (colon != std::string::npos) s = s.substr(colon + 2);
        }
        return s;
    }

    Check &check_;
    const std::string &text_;
    std::vector<Frame> frames_;
};

// Parses text into *doc. False (with the faults recorded) on a syntax
// error; duplicate keys are recorded but leave the document usable.
bool parse(Check &c, const std::string &text, json *doc) {
    Scanner scanner(c, text);
    json::sax_parse(text, &scanner, json::input_format_t::json, true, false);
    if (scanner.syntax_error) return false;
    *doc = json::parse(text, nullptr, false, false);
    return !doc->is_discarded();
}

// ---- Values ------------------------------------------------------------------

std::string found(const json &v) { return std::string("found ") + v.type_name(); }

bool as_number(Check &c, const json &v, const std::string &path, double *out) {
    if (!v.is_number()) {
        fault(c, path, "not a number (" + found(v) + ")");
        return false;
    }
    double d = v.get<double>();
    if (!std::isfinite(d)) {
        fault(c, path, "not a finite number");
        return false;
    }
    *out = d;
    return true;
}

bool as_int(Check &c, const json &v, const std::string &path, int *out) {
    if (v.is_number_integer()) {
        // Integers that do not fit a 64-bit int come as unsigned or float.
        bool fits = v.is_number_unsigned()
                        ? v.get<std::uint64_t>() <=
                              static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                        : v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                              v.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits) {
            fault(c, path, "out of the range of a 32-bit integer");
            return false;
        }
        *out = static_cast<int>(v.get<std::int64_t>());
        return true;
    }
    if (v.is_number_float())
        fault(c, path, "not an integer");
    else
        fault(c, path, "not an integer (" + found(v) + ")");
    return false;
}

bool as_bool(Check &c, const json &v, const std::string &path, bool *out) {
    if (!v.is_boolean()) {
        fault(c, path, "not true or false (" + found(v) + ")");
        return false;
    }
    *out = v.get<bool>();
    return true;
}

bool has_control_character(const std::string &s) {
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7F) return true;
    return false;
}

// A text for the NC program: one line, at most max_length bytes.
bool as_text(Check &c, const json &v, const std::string &path, std::size_t max_length,
             std::string *out) {
    if (!v.is_string()) {
        fault(c, path, "not a text (" + found(v) + ")");
        return false;
    }
    const std::string &s = v.get_ref<const std::string &>();
    if (has_control_character(s)) {
        fault(c, path, "holds a control character (line break, tab, ...)");
        return false;
    }
    if (s.size() > max_length) {
        fault(c, path, "longer than " + std::to_string(max_length) + " bytes");
        return false;
    }
    *out = s;
    return true;
}

bool as_point(Check &c, const json &v, const std::string &path, double *x, double *y) {
    if (!v.is_array() || v.size() != 2) {
        fault(c, path, "not a pair of numbers [x, y]");
        return false;
    }
    double a = 0, b = 0;
    bool ok = as_number(c, v[0], element(path, 0), &a);
    ok = as_number(c, v[1], element(path, 1), &b) && ok;
    if (ok) *x = a, *y = b;
    return ok;
}

// ---- Objects -----------------------------------------------------------------

// A JSON object being read: its value and its path.
struct Object {
    const json *value;
    std::string path;
};

// Checks that v is an object and that it has only the keys given (and
// "comment", a text that is ignored). False if it is no object at all.
bool open_object(Check &c, const json &v, const std::string &path,
                 const std::vector<const char *> &keys, Object *obj) {
    if (!v.is_object()) {
        fault(c, path, "not an object (" + found(v) + ")");
        return false;
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
        bool known = it.key() == "comment";
        for (const char *k : keys) known = known || it.key() == k;
        if (!known) {
            fault(c, member(path, it.key()), "unknown key");
        } else if (it.key() == "comment" && !it->is_string()) {
            fault(c, member(path, it.key()), "not a text (" + found(*it) + ")");
        }
    }
    *obj = Object{&v, path};
    return true;
}

enum Need { optional, required };

// The member `key`, or null (a fault when it is required).
const json *field(Check &c, const Object &o, const char *key, Need need) {
    auto it = o.value->find(key);
    if (it == o.value->end()) {
        if (need == required) fault(c, member(o.path, key), "missing");
        return nullptr;
    }
    return &*it;
}

bool number(Check &c, const Object &o, const char *key, Need need, double *out) {
    const json *v = field(c, o, key, need);
    return v && as_number(c, *v, member(o.path, key), out);
}

bool integer(Check &c, const Object &o, const char *key, Need need, int *out) {
    const json *v = field(c, o, key, need);
    return v && as_int(c, *v, member(o.path, key), out);
}

bool flag(Check &c, const Object &o, const char *key, bool *out) {
    const json *v = field(c, o, key, optional);
    return v && as_bool(c, *v, member(o.path, key), out);
}

bool point(Check &c, const Object &o, const char *key, Need need, double *x, double *y) {
    const json *v = field(c, o, key, need);
    return v && as_point(c, *v, member(o.path, key), x, y);
}

bool text(Check &c, const Object &o, const char *key, Need need, std::size_t max_length,
          std::string *out) {
    const json *v = field(c, o, key, need);
    return v && as_text(c, *v, member(o.path, key), max_length, out);
}

// An angle in degrees in the file, radians in the job.
bool angle(Check &c, const Object &o, const char *key, Need need, double *radians) {
    double deg = 0;
    if (!number(c, o, key, need, &deg)) return false;
    *radians = deg / degrees_per_radian;
    return true;
}

// Range checks on a value that was read; each reports its own fault.
void at_least(Check &c, const Object &o, const char *key, long v, long low) {
    if (v < low) fault(c, member(o.path, key), "must be " + std::to_string(low) + " or more");
}

void in_range(Check &c, const Object &o, const char *key, long v, long low, long high) {
    if (v < low || v > high)
        fault(c, member(o.path, key),
              "must be from " + std::to_string(low) + " to " + std::to_string(high));
}

void positive(Check &c, const Object &o, const char *key, double v) {
    if (!(v > 0)) fault(c, member(o.path, key), "must be greater than 0");
}

void not_negative(Check &c, const Object &o, const char *key, double v) {
    if (v < 0) fault(c, member(o.path, key), "must not be negative");
}

// An array member; null (with a fault) when it is there but no array.
const json *array(Check &c, const Object &o, const char *key, Need need) {
    const json *v = field(c, o, key, need);
    if (v && !v->is_array()) {
        fault(c, member(o.path, key), "not an array (" + found(*v) + ")");
        return nullptr;
    }
    return v;
}

// ---- Sections ----------------------------------------------------------------

void read_program(Check &c, const json &v, Program *p) {
    Object o;
    if (!open_object(c, v, "program", {"number", "line_number_increment", "nest", "units",
                                       "draw_type"},
                     &o))
        return;
    if (integer(c, o, "number", optional, &p->number)) at_least(c, o, "number", p->number, 0);
    if (integer(c, o, "line_number_increment", optional, &p->line_number_increment))
        at_least(c, o, "line_number_increment", p->line_number_increment, 1);
    text(c, o, "nest", optional, max_nest_length, &p->nest);
    std::string units;
    if (text(c, o, "units", optional, 16, &units)) {
        if (units == "mm")
            p->units = 0;
        else if (units == "inch")
            p->units = 1;
        else
            fault(c, member(o.path, "units"), "must be \"mm\" or \"inch\"");
    }
    integer(c, o, "draw_type", optional, &p->draw_type);
}

// The machine's dynamics for the press time of the summary line
// (ncplot/cycle_time.h): each figure by its name; those not given keep the
// values so far (a machine file's, or the defaults).
void read_dynamics(Check &c, const json &v, const std::string &path, ncplot::Dynamics *d) {
    static const std::vector<const char *> names = {
        "x_speed",     "y_speed",     "x_acceleration", "y_acceleration", "punch_rate",
        "nibble_rate", "tool_change", "index_speed",    "clamp_cycle"};
    Object o;
    if (!open_object(c, v, path, names, &o)) return;
    for (const char *name : names) {
        double value = 0;
        std::string why;
        if (number(c, o, name, optional, &value) && !ncplot::set_dynamic(*d, name, value, &why))
            fault(c, member(o.path, name), why);
    }
}

void read_machine(Check &c, const json &v, Machine *m) {
    Object o;
    if (!open_object(c, v, "machine", {"table", "load_position", "max_feedrate",
                                       "initial_feedrate", "tool_change_offset",
                                       "park_zone_adjust", "tool_change_log_capacity",
                                       "dynamics"},
                     &o))
        return;
    if (const json *d = field(c, o, "dynamics", optional))
        read_dynamics(c, *d, member(o.path, "dynamics"), &m->dynamics);
    if (point(c, o, "table", optional, &m->table_x, &m->table_y) &&
        (!(m->table_x > 0) || !(m->table_y > 0)))
        fault(c, member(o.path, "table"), "both sizes must be greater than 0");
    point(c, o, "load_position", optional, &m->load_x, &m->load_y);
    if (number(c, o, "max_feedrate", optional, &m->max_feedrate))
        not_negative(c, o, "max_feedrate", m->max_feedrate);
    if (number(c, o, "initial_feedrate", optional, &m->initial_feedrate))
        not_negative(c, o, "initial_feedrate", m->initial_feedrate);
    point(c, o, "tool_change_offset", optional, &m->tool_change_off_x, &m->tool_change_off_y);
    point(c, o, "park_zone_adjust", optional, &m->zone_adj_left, &m->zone_adj_right);
    if (integer(c, o, "tool_change_log_capacity", optional, &m->tool_change_log_capacity))
        in_range(c, o, "tool_change_log_capacity", m->tool_change_log_capacity, 0,
                 max_log_capacity);
}

void read_sheet(Check &c, const json &v, Sheet *s) {
    Object o;
    if (!open_object(c, v, "sheet", {"size", "thickness"}, &o)) return;
    if (point(c, o, "size", required, &s->x, &s->y) && (!(s->x > 0) || !(s->y > 0)))
        fault(c, member(o.path, "size"), "both sizes must be greater than 0");
    if (number(c, o, "thickness", required, &s->thickness))
        positive(c, o, "thickness", s->thickness);
}

// How many values a tool of each shape code shows in its comment. Angles
// (the third value of shape 5, the fourth of shape 6) stay in degrees.
struct ShapeValues {
    int count;
};
constexpr ShapeValues shape_values[16] = {
    {1}, {1}, {2}, {2}, {3}, {3}, {4}, {2}, {2}, {3}, {0}, {0}, {0}, {0}, {0}, {1},
};

void read_tool(Check &c, const json &v, const std::string &path, Tool *t) {
    Object o;
    if (!open_object(c, v, path, {"number", "shape", "sizes", "laser"}, &o)) return;
    if (integer(c, o, "number", required, &t->number)) at_least(c, o, "number", t->number, 1);
    bool shape_ok = integer(c, o, "shape", required, &t->shape);
    if (shape_ok && (t->shape < 0 || t->shape > 15)) {
        in_range(c, o, "shape", t->shape, 0, 15);
        shape_ok = false;
    }
    flag(c, o, "laser", &t->laser);
    if (!shape_ok) return;

    const ShapeValues sv = shape_values[t->shape];
    const std::string sizes_path = member(path, "sizes");
    const json *sizes = array(c, o, "sizes", sv.count > 0 ? required : optional);
    if (!sizes) return;
    if (sv.count > 0 && sizes->size() != static_cast<std::size_t>(sv.count)) {
        fault(c, sizes_path,
              "shape " + std::to_string(t->shape) + " takes " + std::to_string(sv.count) +
                  (sv.count == 1 ? " value" : " values"));
        return;
    }
    if (sizes->size() > 4) {
        fault(c, sizes_path, "at most 4 values");
        return;
    }
    for (std::size_t i = 0; i < sizes->size(); ++i) {
        const std::string p = element(sizes_path, i);
        if (t->shape == 15) {
            int n = 0;
            if (as_int(c, (*sizes)[i], p, &n)) t->sizes[i] = n;
            continue;
        }
        double d = 0;
        if (!as_number(c, (*sizes)[i], p, &d)) continue;
        t->sizes[i] = d;  // angles stay degrees: the tool record holds them so
    }
}

void read_station(Check &c, const json &v, const std::string &path, Station *s) {
    Object o;
    if (!open_object(c, v, path, {"station", "tool"}, &o)) return;
    if (integer(c, o, "station", required, &s->station)) at_least(c, o, "station", s->station, 1);
    integer(c, o, "tool", required, &s->tool);
}

// ---- Operations ----------------------------------------------------------------

// References checked once the tools, the turret and the subprograms are read.
struct ToolUse {
    std::string path;  // of the "tool" member
    int tool;
    bool laser_allowed;  // a subprogram call may use a laser tool without a station
};
struct StationUse {
    std::string path;
    int station;
};
struct CallUse {
    std::string path;       // of the "number" member
    std::string tool_path;  // of the "tool" member
    int number;
    int tool;
};
struct References {
    std::vector<ToolUse> tools;
    std::vector<StationUse> stations;
    std::vector<CallUse> calls;
};

struct OpName {
    const char *name;
    Op op;
};
constexpr OpName op_names[] = {
    {"tool", Op::tool},
    {"hit", Op::hit},
    {"move", Op::move},
    {"nibble_line", Op::nibble_line},
    {"nibble_circle", Op::nibble_circle},
    {"nibble_arc", Op::nibble_arc},
    {"cut", Op::cut},
    {"sub_call", Op::sub_call},
    {"stop", Op::stop},
    {"trap_door", Op::trap_door},
    {"tab_break", Op::tab_break},
    {"nc", Op::nc},
    {"feedrate", Op::feedrate},
    {"dwell", Op::dwell},
    {"sheet_move", Op::sheet_move},
    {"reposition", Op::reposition},
    {"grid", Op::grid},
    {"bolt_hole_circle", Op::bolt_hole_circle},
};

// The punching tool of an operation, with its optional angle and index flag.
void read_tool_use(Check &c, const Object &o, Operation *op, References *refs,
                   bool laser_allowed = false) {
    if (integer(c, o, "tool", required, &op->tool))
        refs->tools.push_back(ToolUse{member(o.path, "tool"), op->tool, laser_allowed});
}

void read_angle_and_index(Check &c, const Object &o, Operation *op) {
    angle(c, o, "angle", optional, &op->angle);
    bool index = false;
    if (flag(c, o, "index", &index)) op->index = index ? 1 : 0;
}

void read_nibble(Check &c, const Object &o, Operation *op, References *refs) {
    point(c, o, "start", required, &op->x, &op->y);
    if (op->op != Op::nibble_circle) point(c, o, "end", required, &op->ex, &op->ey);
    if (op->op != Op::nibble_line) {
        if (point(c, o, "centre", required, &op->cx, &op->cy)) {
            double r1 = std::hypot(op->x - op->cx, op->y - op->cy);
            if (!(r1 > radius_tolerance)) {
                fault(c, member(o.path, "centre"), "lies on the start point");
            } else if (op->op == Op::nibble_arc) {
                double r2 = std::hypot(op->ex - op->cx, op->ey - op->cy);
                if (std::fabs(r1 - r2) > radius_tolerance) {
                    char buf[160];
                    std::snprintf(buf, sizeof buf,
                                  "start and end are not the same distance from the centre "
                                  "(%.3f and %.3f)",
                                  r1, r2);
                    fault(c, o.path, buf);
                }
            }
        }
        flag(c, o, "ccw", &op->ccw);
    }
    read_tool_use(c, o, op, refs);
    if (number(c, o, "pitch", required, &op->pitch)) positive(c, o, "pitch", op->pitch);
    if (integer(c, o, "nibble_select", optional, &op->nibble_select))
        in_range(c, o, "nibble_select", op->nibble_select, 0, 3);
    read_angle_and_index(c, o, op);
}

// The keys that each operation takes, "op" included.
std::vector<const char *> op_keys(Op op) {
    switch (op) {
    case Op::tool: return {"op", "station"};
    case Op::hit: return {"op", "x", "y", "tool", "angle", "index", "hit_off"};
    case Op::move: return {"op", "x", "y"};
    case Op::nibble_line:
        return {"op", "start", "end", "tool", "pitch", "nibble_select", "angle", "index"};
    case Op::nibble_circle:
        return {"op",  "start",         "centre", "tool", "pitch",
                "ccw", "nibble_select", "angle",  "index"};
    case Op::nibble_arc:
        return {"op",  "start", "end",           "centre", "tool", "pitch",
                "ccw", "nibble_select", "angle", "index"};
    case Op::cut:
        return {"op",      "start", "end",   "tool", "length", "count",
                "hit_select", "hit_bit", "angle", "index"};
    case Op::sub_call: return {"op", "number", "tool", "x", "y"};
    case Op::stop:
    case Op::trap_door:
    case Op::tab_break: return {"op"};
    case Op::nc: return {"op", "text"};
    case Op::feedrate: return {"op", "value"};
    case Op::dwell: return {"op", "time"};
    case Op::sheet_move: return {"op", "x", "y"};
    case Op::reposition: return {"op", "at", "shift", "y_offset", "move_y"};
    case Op::grid: return {"op", "x", "y", "count", "pitch", "tool", "angle", "index"};
    case Op::bolt_hole_circle:
        return {"op", "centre", "radius", "count", "start_angle", "tool", "angle", "index"};
    }
    return {"op"};
}

// Reads the "op" member: false when it is missing or names no operation.
bool op_kind(Check &c, const json &v, const std::string &path, Op *op) {
    auto it = v.find("op");
    if (it == v.end()) {
        fault(c, member(path, "op"), "missing");
        return false;
    }
    if (!it->is_string()) {
        fault(c, member(path, "op"), "not a text (" + found(*it) + ")");
        return false;
    }
    const std::string &name = it->get_ref<const std::string &>();
    for (const OpName &n : op_names) {
        if (name == n.name) {
            *op = n.op;
            return true;
        }
    }
    std::string all;
    for (const OpName &n : op_names) all += std::string(all.empty() ? "" : ", ") + n.name;
    fault(c, member(path, "op"), "unknown operation " + quoted(name) + " (one of " + all + ")");
    return false;
}

void read_operation(Check &c, const json &v, const std::string &path, bool in_subprogram,
                    Operation *op, References *refs) {
    if (!v.is_object()) {
        fault(c, path, "not an object (" + found(v) + ")");
        return;
    }
    if (!op_kind(c, v, path, &op->op)) return;
    Object o;
    open_object(c, v, path, op_keys(op->op), &o);

    switch (op->op) {
    case Op::tool:
        if (integer(c, o, "station", required, &op->tool)) {
            if (op->tool < 1)
                at_least(c, o, "station", op->tool, 1);
            else
                refs->stations.push_back(StationUse{member(path, "station"), op->tool});
        }
        break;
    case Op::hit: {
        number(c, o, "x", required, &op->x);
        number(c, o, "y", required, &op->y);
        read_tool_use(c, o, op, refs);
        read_angle_and_index(c, o, op);
        bool off = false;
        if (flag(c, o, "hit_off", &off)) op->hit_off = off ? 1 : 0;
        break;
    }
    case Op::move:
    case Op::sheet_move:
        number(c, o, "x", required, &op->x);
        number(c, o, "y", required, &op->y);
        break;
    case Op::nibble_line:
    case Op::nibble_circle:
    case Op::nibble_arc: read_nibble(c, o, op, refs); break;
    case Op::cut:
        point(c, o, "start", required, &op->x, &op->y);
        point(c, o, "end", required, &op->ex, &op->ey);
        read_tool_use(c, o, op, refs);
        if (number(c, o, "length", required, &op->length)) positive(c, o, "length", op->length);
        if (integer(c, o, "count", required, &op->count)) at_least(c, o, "count", op->count, 1);
        if (integer(c, o, "hit_select", optional, &op->hit_select))
            in_range(c, o, "hit_select", op->hit_select, 0, 7);
        if (integer(c, o, "hit_bit", optional, &op->hit_bit))
            in_range(c, o, "hit_bit", op->hit_bit, 0, 1);
        read_angle_and_index(c, o, op);
        break;
    case Op::sub_call:
        if (in_subprogram) fault(c, path, "a subprogram cannot call a subprogram");
        read_tool_use(c, o, op, refs, true);
        if (integer(c, o, "number", required, &op->number))
            refs->calls.push_back(
                CallUse{member(path, "number"), member(path, "tool"), op->number, op->tool});
        number(c, o, "x", required, &op->x);
        number(c, o, "y", required, &op->y);
        break;
    case Op::stop:
    case Op::trap_door:
    case Op::tab_break: break;
    case Op::nc: text(c, o, "text", required, max_nc_text_length, &op->text); break;
    case Op::feedrate:
        if (number(c, o, "value", required, &op->value)) not_negative(c, o, "value", op->value);
        break;
    case Op::dwell:
        if (number(c, o, "time", required, &op->value)) not_negative(c, o, "time", op->value);
        break;
    case Op::reposition: {
        if (in_subprogram) fault(c, path, "a subprogram cannot reposition the sheet");
        point(c, o, "at", required, &op->x, &op->y);
        number(c, o, "shift", required, &op->shift);
        number(c, o, "y_offset", optional, &op->y_offset);
        flag(c, o, "move_y", &op->move_y);
        break;
    }
    case Op::grid: {
        number(c, o, "x", required, &op->x);
        number(c, o, "y", required, &op->y);
        if (const json *n = field(c, o, "count", required)) {
            const std::string p = member(path, "count");
            if (!n->is_array() || n->size() != 2) {
                fault(c, p, "not a pair of integers [nx, ny]");
            } else {
                if (as_int(c, (*n)[0], element(p, 0), &op->nx) && op->nx < 1)
                    fault(c, element(p, 0), "must be 1 or more");
                if (as_int(c, (*n)[1], element(p, 1), &op->ny) && op->ny < 1)
                    fault(c, element(p, 1), "must be 1 or more");
            }
        }
        point(c, o, "pitch", required, &op->pitch_x, &op->pitch_y);
        read_tool_use(c, o, op, refs);
        read_angle_and_index(c, o, op);
        break;
    }
    case Op::bolt_hole_circle:
        point(c, o, "centre", required, &op->cx, &op->cy);
        if (number(c, o, "radius", required, &op->radius)) positive(c, o, "radius", op->radius);
        if (integer(c, o, "count", required, &op->count)) at_least(c, o, "count", op->count, 1);
        angle(c, o, "start_angle", optional, &op->start_angle);
        read_tool_use(c, o, op, refs);
        read_angle_and_index(c, o, op);
        break;
    }
}

void read_operations(Check &c, const json &list, const std::string &path, bool in_subprogram,
                     std::vector<Operation> *ops, References *refs) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        Operation op;
        read_operation(c, list[i], element(path, i), in_subprogram, &op, refs);
        ops->push_back(op);
    }
}

void read_subprogram(Check &c, const json &v, const std::string &path, Subprogram *s,
                     References *refs) {
    Object o;
    if (!open_object(c, v, path, {"number", "operations"}, &o)) return;
    integer(c, o, "number", required, &s->number);
    if (const json *ops = array(c, o, "operations", required))
        read_operations(c, *ops, member(path, "operations"), true, &s->operations, refs);
}

// ---- Cross references ------------------------------------------------------------

// The station of the first operation that names a station or a tool (0: none).
int first_station(const std::vector<Operation> &ops, const std::map<int, int> &station_of_tool) {
    for (const Operation &op : ops) {
        switch (op.op) {
        case Op::tool: return op.tool;
        case Op::hit:
        case Op::nibble_line:
        case Op::nibble_circle:
        case Op::nibble_arc:
        case Op::cut:
        case Op::grid:
        case Op::bolt_hole_circle: {
            auto s = station_of_tool.find(op.tool);
            return s == station_of_tool.end() ? 0 : s->second;
        }
        default: break;
        }
    }
    return 0;
}

void check_references(Check &c, const Job &job, const References &refs) {
    std::map<int, const Tool *> tools;
    for (std::size_t i = 0; i < job.tools.size(); ++i) {
        const Tool &t = job.tools[i];
        if (t.number < 1) continue;
        if (!tools.emplace(t.number, &t).second)
            fault(c, member(element("tools", i), "number"),
                  "tool " + std::to_string(t.number) + " is in the library twice");
    }

    if (job.stations.size() > static_cast<std::size_t>(max_stations))
        fault(c, "stations", "more than " + std::to_string(max_stations) + " stations");
    std::map<int, int> station_of_tool, tool_of_station;
    for (std::size_t i = 0; i < job.stations.size(); ++i) {
        const Station &s = job.stations[i];
        const std::string p = element("stations", i);
        if (s.station < 1) continue;
        if (!tool_of_station.emplace(s.station, s.tool).second)
            fault(c, member(p, "station"),
                  "station " + std::to_string(s.station) + " is given twice");
        if (!tools.count(s.tool)) {
            fault(c, member(p, "tool"), "no tool " + std::to_string(s.tool) + " in the library");
            continue;
        }
        auto in = station_of_tool.emplace(s.tool, s.station);
        if (!in.second)
            fault(c, member(p, "tool"),
                  "tool " + std::to_string(s.tool) + " is already in station " +
                      std::to_string(in.first->second));
    }

    for (const ToolUse &u : refs.tools) {
        auto t = tools.find(u.tool);
        if (t == tools.end()) {
            fault(c, u.path, "no tool " + std::to_string(u.tool) + " in the library");
        } else if (!station_of_tool.count(u.tool) && !(u.laser_allowed && t->second->laser)) {
            fault(c, u.path, "tool " + std::to_string(u.tool) + " is in no station");
        }
    }
    for (const StationUse &u : refs.stations)
        if (!tool_of_station.count(u.station))
            fault(c, u.path, "no station " + std::to_string(u.station) + " in the turret");

    std::set<int> numbers;
    for (std::size_t i = 0; i < job.subprograms.size(); ++i) {
        const int n = job.subprograms[i].number;
        const std::string p = member(element("subprograms", i), "number");
        if (n <= job.program.number) {
            fault(c, p,
                  "must be above the program number " + std::to_string(job.program.number));
        } else if (!numbers.insert(n).second) {
            fault(c, p, "subprogram " + std::to_string(n) + " is given twice");
        }
    }
    for (const CallUse &u : refs.calls) {
        if (!numbers.count(u.number)) {
            fault(c, u.path, "no subprogram " + std::to_string(u.number));
            continue;
        }
        // The host writes a subprogram once, for the station that its first
        // tool sits in, and the call loads the station of the call's tool: the
        // two must agree, or the subprogram punches with another tool.
        auto t = tools.find(u.tool);
        auto call_station = station_of_tool.find(u.tool);
        if (t == tools.end()) continue;
        for (const Subprogram &sub : job.subprograms) {
            if (sub.number != u.number) continue;
            int first = first_station(sub.operations, station_of_tool);
            // A laser call writes no T word: the press keeps the station it
            // holds, and the subprogram would punch with that tool.
            if (t->second->laser && first > 0)
                fault(c, u.tool_path,
                      "subprogram " + std::to_string(u.number) + " begins with station " +
                          std::to_string(first) + "; the call's tool " +
                          std::to_string(u.tool) + " is a laser tool, which loads no station");
            else if (!t->second->laser && call_station != station_of_tool.end() && first > 0 &&
                     first != call_station->second)
                fault(c, u.tool_path,
                      "subprogram " + std::to_string(u.number) + " begins with station " +
                          std::to_string(first) + "; the call's tool is in station " +
                          std::to_string(call_station->second));
            break;
        }
    }
}

// ---- What the press can do ---------------------------------------------------------

// The station an operation works with (0: none, or a tool in no station).
int station_used(const Operation &op, const std::map<int, int> &station_of_tool) {
    switch (op.op) {
    case Op::hit:
    case Op::nibble_line:
    case Op::nibble_circle:
    case Op::nibble_arc:
    case Op::cut:
    case Op::grid:
    case Op::bolt_hole_circle: {
        auto s = station_of_tool.find(op.tool);
        return s == station_of_tool.end() ? 0 : s->second;
    }
    default: return 0;
    }
}

// A subprogram runs at whatever point it is called from: a tool change inside
// it would park the head from there, so it keeps one station throughout.
void check_subprogram_tools(Check &c, const Job &job) {
    std::map<int, int> station_of_tool;
    for (const Station &st : job.stations) station_of_tool.emplace(st.tool, st.station);
    for (std::size_t i = 0; i < job.subprograms.size(); ++i) {
        const std::vector<Operation> &ops = job.subprograms[i].operations;
        const std::string p = member(element("subprograms", i), "operations");
        const int first = first_station(ops, station_of_tool);
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const int s = station_used(ops[k], station_of_tool);
            if (ops[k].op == Op::tool)
                fault(c, element(p, k), "a subprogram cannot change tools");
            else if (s > 0 && s != first)
                fault(c, member(element(p, k), "tool"),
                      "a subprogram cannot change tools: station " + std::to_string(s) +
                          " after station " + std::to_string(first));
        }
    }
}

// A length or angle as the press reads it: rounded to the word's decimals.
double as_printed(double value, int decimals) {
    const double scale = decimals == 3 ? 1000.0 : 100.0;
    return std::round(value * scale) / scale;
}

// The press ends a cut where its C strokes of X along A end, X and A as the
// words print them: that point must be the cut's end within half a unit.
void check_cut(Check &c, const Operation &op, const std::string &path, int units) {
    if (op.op != Op::cut || op.count <= 1) return;
    const double per_unit = units == 1 ? 25.4 : 1.0;
    const int decimals = units == 1 ? 3 : 2;
    const double step = as_printed(op.length / per_unit, decimals) * per_unit;
    double a = std::atan2(op.ey - op.y, op.ex - op.x) * 57.29577951308232;
    a = as_printed(std::fmod(a + 360.0, 360.0), 2) * 3.14159265358979323846 / 180.0;
    const double ex = op.x + op.count * step * std::cos(a);
    const double ey = op.y + op.count * step * std::sin(a);
    const double off = std::hypot(ex - op.ex, ey - op.ey);
    if (off > 0.5 * per_unit * (units == 1 ? 0.001 : 0.01)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the cut's %d strokes of %g mm end %.3f mm from its end point", op.count,
                      op.length, off);
        fault(c, path, text);
    }
}

void check_cuts(Check &c, const Job &job) {
    for (std::size_t i = 0; i < job.operations.size(); ++i)
        check_cut(c, job.operations[i], element("operations", i), job.program.units);
    for (std::size_t i = 0; i < job.subprograms.size(); ++i) {
        const std::string p = member(element("subprograms", i), "operations");
        const std::vector<Operation> &ops = job.subprograms[i].operations;
        for (std::size_t k = 0; k < ops.size(); ++k)
            check_cut(c, ops[k], element(p, k), job.program.units);
    }
}

// The carriage moves by the Y offset at the first clamp cycle only and keeps
// it: every cycle carries the same offset, and a first cycle that makes no Y
// move cannot have one.
void check_clamp_cycles(Check &c, const Job &job) {
    const Operation *first = nullptr;
    for (std::size_t i = 0; i < job.operations.size(); ++i) {
        const Operation &op = job.operations[i];
        if (op.op != Op::reposition) continue;
        const std::string p = element("operations", i);
        if (!first) {
            first = &op;
            if (!op.move_y && op.y_offset != 0.0)
                fault(c, member(p, "y_offset"),
                      "the first clamp cycle makes no Y move (move_y false): its y_offset must be 0");
        } else if (op.y_offset != first->y_offset) {
            char text[120];
            std::snprintf(text, sizeof text,
                          "every clamp cycle keeps the Y offset of the first (%g)",
                          first->y_offset);
            fault(c, member(p, "y_offset"), text);
        }
    }
}

// ---- Magnitudes no press has ------------------------------------------------------

// Every number of a job is a value that a press can carry out, written with
// all its digits: positions and lengths within max_position, angles within
// max_angle_degrees, feed rates and dwells within their ranges, and a length
// that is not 0 at least one unit of the program (0.01 mm, 0.001 inch), so
// that it is not written as 0. The host expands grids and bolt-hole circles
// into single hits: the whole job holds at most max_hits of them.
constexpr double max_position = 100000.0;       // mm
constexpr double max_angle_degrees = 3600.0;
constexpr double max_feed = 100000.0;            // host feed-rate units
constexpr double min_max_feedrate = 1.0;         // 0 also allowed: every S word is S100
constexpr double max_dwell_seconds = 1000.0;
constexpr long long max_hits = 100000;
constexpr int max_line_number_increment = 1000;

struct Limits {
    Check &c;
    double unit_mm;          // one unit of the program, in millimetres
    const char *unit_text;   // the same, as the fault names it
    double decimal;          // the last decimal of a length word: 0.01 or 0.001

    // A position or an offset: a press reaches no further.
    void position(const std::string &path, double v) const {
        if (std::fabs(v) > max_position)
            fault(c, path, "outside " + span(max_position) + " mm: no press reaches it");
    }
    void point(const std::string &path, double x, double y) const {
        position(element(path, 0), x);
        position(element(path, 1), y);
    }
    // A length: at most max_position, and 0 or at least one unit.
    void length(const std::string &path, double v) const {
        if (std::fabs(v) > max_position) {
            fault(c, path, "longer than " + limit(max_position) + " mm: no press has it");
        } else if (v != 0 && std::fabs(v) < unit_mm * (1 - 1e-9)) {
            fault(c, path, std::string("shorter than one unit of the program (") + unit_text +
                               "): it would be written as 0");
        }
    }
    // An angle in degrees.
    void degrees(const std::string &path, double v) const {
        if (std::fabs(v) > max_angle_degrees * (1 + 1e-12))
            fault(c, path, "outside " + span(max_angle_degrees) + " degrees");
    }
    void radians(const std::string &path, double v) const {
        degrees(path, v * degrees_per_radian);
    }
    void feed(const std::string &path, double v) const {
        if (v > max_feed)
            fault(c, path, "above " + limit(max_feed) + " (host feed-rate units)");
    }

    static std::string limit(double v) { return std::to_string(static_cast<long long>(v)); }
    static std::string span(double v) { return "-" + limit(v) + " to " + limit(v); }
};

// How many single hits an operation gives once the host has expanded it.
long long hits_of(const Operation &op) {
    switch (op.op) {
    case Op::hit: return 1;
    case Op::grid: return op.nx < 1 || op.ny < 1 ? 0 : static_cast<long long>(op.nx) * op.ny;
    case Op::bolt_hole_circle: return op.count < 1 ? 0 : op.count;
    default: return 0;
    }
}

void check_operation_limits(const Limits &l, const Operation &op, const std::string &path) {
    const auto key = [&](const char *k) { return member(path, k); };
    switch (op.op) {
    case Op::hit:
    case Op::move:
    case Op::sheet_move:
    case Op::sub_call:
        l.position(key("x"), op.x);
        l.position(key("y"), op.y);
        break;
    case Op::nibble_line:
    case Op::nibble_circle:
    case Op::nibble_arc:
    case Op::cut:
        l.point(key("start"), op.x, op.y);
        if (op.op != Op::nibble_circle) l.point(key("end"), op.ex, op.ey);
        if (op.op == Op::nibble_circle || op.op == Op::nibble_arc)
            l.point(key("centre"), op.cx, op.cy);
        if (op.op == Op::cut)
            l.length(key("length"), op.length);
        else
            l.length(key("pitch"), op.pitch);
        break;
    case Op::reposition:
        l.point(key("at"), op.x, op.y);
        l.position(key("shift"), op.shift);
        l.position(key("y_offset"), op.y_offset);
        break;
    case Op::grid: {
        l.position(key("x"), op.x);
        l.position(key("y"), op.y);
        l.length(element(key("pitch"), 0), op.pitch_x);
        l.length(element(key("pitch"), 1), op.pitch_y);
        // The last hit of the grid is a position too.
        const double last_x = op.x + (op.nx - 1.0) * op.pitch_x;
        const double last_y = op.y + (op.ny - 1.0) * op.pitch_y;
        if (op.nx >= 1 && op.ny >= 1 &&
            (std::fabs(last_x) > max_position || std::fabs(last_y) > max_position))
            fault(l.c, key("count"),
                  "the grid's last hit lies outside " + Limits::span(max_position) +
                      " mm: no press reaches it");
        break;
    }
    case Op::bolt_hole_circle:
        l.point(key("centre"), op.cx, op.cy);
        l.length(key("radius"), op.radius);
        if (std::fabs(op.radius) <= max_position &&
            (std::fabs(op.cx) + op.radius > max_position ||
             std::fabs(op.cy) + op.radius > max_position))
            fault(l.c, key("radius"),
                  "the circle reaches outside " + Limits::span(max_position) +
                      " mm: no press reaches it");
        l.radians(key("start_angle"), op.start_angle);
        break;
    case Op::feedrate: l.feed(key("value"), op.value); break;
    case Op::dwell:
        // Seconds, written with the decimals of a length word.
        if (op.value > max_dwell_seconds)
            fault(l.c, key("time"),
                  "longer than " + Limits::limit(max_dwell_seconds) + " seconds");
        else if (op.value > 0 && op.value < l.decimal * (1 - 1e-9))
            fault(l.c, key("time"),
                  std::string("shorter than ") + (l.decimal < 0.005 ? "0.001" : "0.01") +
                      " s, the last decimal of the program: it would be written as 0");
        break;
    default: break;
    }
    switch (op.op) {
    case Op::hit:
    case Op::nibble_line:
    case Op::nibble_circle:
    case Op::nibble_arc:
    case Op::cut:
    case Op::grid:
    case Op::bolt_hole_circle: l.radians(key("angle"), op.angle); break;
    default: break;
    }
}

void check_limits(Check &c, const Job &job) {
    const bool inch = job.program.units == 1;
    const Limits l{c, inch ? 0.0254 : 0.01, inch ? "0.001 inch" : "0.01 mm", inch ? 0.001 : 0.01};

    if (job.program.line_number_increment > max_line_number_increment)
        fault(c, "program.line_number_increment",
              "must be from 1 to " + std::to_string(max_line_number_increment));

    const Machine &m = job.machine;
    l.length("machine.table[0]", m.table_x);
    l.length("machine.table[1]", m.table_y);
    l.point("machine.load_position", m.load_x, m.load_y);
    l.point("machine.tool_change_offset", m.tool_change_off_x, m.tool_change_off_y);
    l.point("machine.park_zone_adjust", m.zone_adj_left, m.zone_adj_right);
    if (m.max_feedrate != 0 && m.max_feedrate < min_max_feedrate)
        fault(c, "machine.max_feedrate", "must be 0 or at least 1 (host feed-rate units)");
    l.feed("machine.max_feedrate", m.max_feedrate);
    l.feed("machine.initial_feedrate", m.initial_feedrate);

    l.length("sheet.size[0]", job.sheet.x);
    l.length("sheet.size[1]", job.sheet.y);
    l.length("sheet.thickness", job.sheet.thickness);

    for (std::size_t i = 0; i < job.tools.size(); ++i) {
        const Tool &t = job.tools[i];
        const std::string p = member(element("tools", i), "sizes");
        if (t.shape < 0 || t.shape > 14) continue;  // shape 15 holds a tool number
        for (int k = 0; k < 4; ++k) {
            const bool angle = (t.shape == 5 && k == 2) || (t.shape == 6 && k == 3);
            if (angle)
                l.degrees(element(p, k), t.sizes[k]);
            else if (t.shape >= 10)  // kept for the host, never written
                l.position(element(p, k), t.sizes[k]);
            else
                l.length(element(p, k), t.sizes[k]);
        }
    }

    long long hits = 0;
    bool too_many = false;
    const auto walk = [&](const std::vector<Operation> &ops, const std::string &path) {
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const std::string p = element(path, k);
            check_operation_limits(l, ops[k], p);
            if (too_many) continue;
            hits += hits_of(ops[k]);  // at most max_hits before, so no overflow
            if (hits > max_hits) {
                too_many = true;
                fault(c, p,
                      "more than " + std::to_string(max_hits) +
                          " hits in the job with this operation (" + std::to_string(hits) +
                          "; a grid or a bolt-hole circle counts each of its hits)");
            }
        }
    };
    for (std::size_t i = 0; i < job.subprograms.size(); ++i)
        walk(job.subprograms[i].operations, member(element("subprograms", i), "operations"));
    walk(job.operations, "operations");
}

// ---- The whole job ------------------------------------------------------------------

// The machine and program keys that the text gives (machine_file.h).
void note_keys(Check &c, const json &v, const char *section) {
    if (!v.is_object()) return;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it.key() != "comment") note_given(c, member(section, it.key()));
}

// Reads the document into *job, whose values so far are the starting values:
// those of a machine file for a job read on top of one (machine_file.h).
void read_job(Check &c, const json &doc, FileKind kind, Job *job) {
    const bool machine_file = kind == FileKind::machine;
    Object o;
    if (!open_object(c, doc, "",
                     machine_file ? std::vector<const char *>{"$schema", "program", "machine",
                                                              "tools", "stations"}
                                  : std::vector<const char *>{"$schema", "machine_file",
                                                              "program", "machine", "sheet",
                                                              "tools", "stations",
                                                              "subprograms", "operations"},
                     &o))
        return;
    // "$schema" names the file's JSON Schema for an editor; "machine_file" is
    // followed (and checked) before the job is read.
    if (const json *v = field(c, o, "$schema", optional); v && !v->is_string())
        fault(c, "$schema", "not a text (" + found(*v) + ")");
    References refs;
    if (const json *v = field(c, o, "program", optional)) {
        note_keys(c, *v, "program");
        read_program(c, *v, &job->program);
    }
    if (const json *v = field(c, o, "machine", optional)) {
        note_keys(c, *v, "machine");
        read_machine(c, *v, &job->machine);
    }
    if (!machine_file)
        if (const json *v = field(c, o, "sheet", required)) read_sheet(c, *v, &job->sheet);
    // A tools or stations array replaces the machine file's whole.
    if (const json *v = array(c, o, "tools", optional)) {
        note_given(c, "tools");
        job->tools.clear();
        for (std::size_t i = 0; i < v->size(); ++i) {
            Tool t;
            read_tool(c, (*v)[i], element("tools", i), &t);
            job->tools.push_back(t);
        }
    }
    if (const json *v = array(c, o, "stations", optional)) {
        note_given(c, "stations");
        job->stations.clear();
        for (std::size_t i = 0; i < v->size(); ++i) {
            Station s;
            read_station(c, (*v)[i], element("stations", i), &s);
            job->stations.push_back(s);
        }
    }
    // A machine file's references and limits are checked with its job.
    if (machine_file) return;
    if (const json *v = array(c, o, "subprograms", optional)) {
        for (std::size_t i = 0; i < v->size(); ++i) {
            Subprogram s;
            read_subprogram(c, (*v)[i], element("subprograms", i), &s, &refs);
            job->subprograms.push_back(s);
        }
    }
    if (const json *v = array(c, o, "operations", required))
        read_operations(c, *v, "operations", false, &job->operations, &refs);
    check_references(c, *job, refs);
    check_subprogram_tools(c, *job);
    check_cuts(c, *job);
    check_clamp_cycles(c, *job);
    check_limits(c, *job);
}

// The machine file that the job's "machine_file" key names, in *path (empty:
// none). False, with the fault, when the key is no usable path.
bool machine_file_key(Check &c, const json &doc, std::string *path) {
    path->clear();
    if (!doc.is_object()) return true;
    auto it = doc.find("machine_file");
    if (it == doc.end()) return true;
    std::string key;
    if (!as_text(c, *it, "machine_file", max_path_length, &key)) return false;
    if (key.empty()) {
        fault(c, "machine_file", "an empty path");
        return false;
    }
    *path = machine_file_path(c.name, key);
    return true;
}

ReadStatus read_whole_file(const std::string &path, std::string *text, std::string *why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = path + ": cannot open the file";
        return ReadStatus::io_error;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        *why = path + ": cannot read the file";
        return ReadStatus::io_error;
    }
    *text = s.str();
    return ReadStatus::ok;
}

// ---- Messages --------------------------------------------------------------------------

// The station message: a text the host fills with the station number
// (host/message_text.h), never a printf format.
constexpr int station_message = 837;

bool message_number(const std::string &key, int *number) {
    if (key.empty() || key.size() > 9) return false;
    for (char ch : key)
        if (ch < '0' || ch > '9') return false;
    *number = std::stoi(key);
    return true;
}

}  // namespace

ReadStatus read_text_file(const std::string &path, std::string *text, std::string *why) {
    return read_whole_file(path, text, why);
}

void line_and_column(const std::string &text, std::size_t offset, int *line, int *column) {
    if (offset > text.size()) offset = text.size();
    int l = 1, col = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') {
            ++l;
            col = 1;
        } else if ((ch & 0xC0) != 0x80) {  // not a UTF-8 continuation byte
            ++col;
        }
    }
    *line = l;
    *column = col;
}

ReadStatus read_file_text(const std::string &text, const std::string &name, FileKind kind,
                          const Job &start, const Origins *origins, Job *out,
                          std::vector<std::string> *given, std::string *why) {
    Check c{name, {}};
    if (origins) c.origins = *origins;
    json doc;
    Job read = start;
    if (parse(c, text, &doc)) read_job(c, doc, kind, &read);
    if (!c.faults.empty()) {
        *why = joined(c);
        return ReadStatus::invalid;
    }
    *out = std::move(read);
    if (given) *given = std::move(c.given);
    return ReadStatus::ok;
}

ReadStatus parse_job_text(const std::string &text, const std::string &name,
                          const std::string &machine_path, Job *job, std::string *why,
                          std::string *machine_used) {
    Check c{name, {}};
    json doc;
    Job read;
    std::string path;
    if (parse(c, text, &doc) && machine_file_key(c, doc, &path)) {
        // The command line's machine file stands in for the job's own.
        if (!machine_path.empty()) path = machine_path;
        if (!path.empty()) {
            MachineFile machine;
            ReadStatus s = machine_path.empty() ? read_named_machine_file(path, name, &machine, why)
                                                : read_machine_file(path, &machine, why);
            if (s != ReadStatus::ok) return s;
            read = std::move(machine.values);
            c.origins = origins_of(machine);
        }
        read_job(c, doc, FileKind::job, &read);
    }
    if (!c.faults.empty()) {
        *why = joined(c);
        return ReadStatus::invalid;
    }
    *job = std::move(read);
    if (machine_used) *machine_used = path;
    return ReadStatus::ok;
}

ReadStatus parse_job_text(const std::string &text, const std::string &name, Job *job,
                          std::string *why) {
    return parse_job_text(text, name, std::string(), job, why);
}

ReadStatus read_job_file(const std::string &path, const std::string &machine_path, Job *job,
                         std::string *why, std::string *machine_used) {
    std::string text;
    ReadStatus s = read_whole_file(path, &text, why);
    if (s != ReadStatus::ok) return s;
    return parse_job_text(text, path, machine_path, job, why, machine_used);
}

ReadStatus read_job_file(const std::string &path, Job *job, std::string *why) {
    return read_job_file(path, std::string(), job, why);
}

ReadStatus parse_messages_text(const std::string &text, const std::string &name,
                               const std::map<int, std::string> &builtin,
                               std::map<int, std::string> *texts, std::string *why) {
    Check c{name, {}};
    json doc;
    std::map<int, std::string> table = builtin;
    if (parse(c, text, &doc)) {
        if (!doc.is_object()) {
            fault(c, "", "not an object of message texts (" + found(doc) + ")");
        } else {
            for (auto it = doc.begin(); it != doc.end(); ++it) {
                const std::string &key = it.key();
                int number = 0;
                if (!message_number(key, &number)) {
                    fault(c, key, "not a message number");
                    continue;
                }
                if (!builtin.count(number)) {
                    fault(c, key, "no such message");
                    continue;
                }
                std::string s;
                if (!as_text(c, *it, key, max_message_length, &s)) continue;
                if (number == station_message && !host_text::is_number_message(s.c_str())) {
                    fault(c, key, "may hold one %d and no other conversion");
                    continue;
                }
                table[number] = s;
            }
        }
    }
    if (!c.faults.empty()) {
        *why = joined(c);
        return ReadStatus::invalid;
    }
    *texts = std::move(table);
    return ReadStatus::ok;
}

ReadStatus read_messages_file(const std::string &path, std::map<int, std::string> *texts,
                              std::string *why) {
    std::string text;
    ReadStatus s = read_whole_file(path, &text, why);
    if (s != ReadStatus::ok) return s;
    return parse_messages_text(text, path, builtin_messages(), texts, why);
}

}  // namespace korvante
