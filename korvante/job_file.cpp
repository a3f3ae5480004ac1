// Reading and checking job files (see job_file.h and docs/job-file.md): the
// sections of a job and the entry points. The text is read in one pass
// (json_value.h); the values are read straight into the job, each fault with
// the JSON path of its value (job_values.cpp), the operations with their
// cross references and the checks of the whole job in job_operations.cpp,
// the message file in messages_file.cpp.
#include "korvante/job_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "korvante/job_reading.h"
#include "korvante/korvante.h"
#include "korvante/machine_file.h"

namespace korvante {
namespace job_reading {
namespace {

// The longest path that a job's "machine_file" key may hold, bytes.
constexpr std::size_t max_path_length = 4096;
// Host table sizes (host/host.h): the tool-change log.
constexpr int max_log_capacity = 4096;

// ---- Sections ----------------------------------------------------------------

void read_program(Check &c, const Value &v, Program *p) {
    Object o;
    if (!open_object(c, v, "program", {"number", "line_number_increment", "nest", "units",
                                       "draw_type"},
                     &o))
        return;
    if (integer(c, o, "number", optional, &p->number)) at_least(c, o, "number", p->number, 0);
    if (integer(c, o, "line_number_increment", optional, &p->line_number_increment))
        at_least(c, o, "line_number_increment", p->line_number_increment, 1);
    text(c, o, "nest", optional, max_nest_length, &p->nest);
    static const std::string_view unit_names[] = {"mm", "inch"};
    std::string units;
    if (text(c, o, "units", optional, 16, &units)) {
        if (units == "mm")
            p->units = 0;
        else if (units == "inch")
            p->units = 1;
        else
            fault(c, member(o.path, "units"),
                  "must be \"mm\" or \"inch\"" + did_you_mean(units, unit_names));
    }
    integer(c, o, "draw_type", optional, &p->draw_type);
}

// The machine's dynamics for the press time of the summary line
// (ncplot/cycle_time.h): each figure by its name; those not given keep the
// values so far (a machine file's, or the defaults).
void read_dynamics(Check &c, const Value &v, const Path &path, ncplot::Dynamics *d) {
    static const std::vector<std::string_view> names = {
        "x_speed",     "y_speed",     "x_acceleration", "y_acceleration", "punch_rate",
        "nibble_rate", "tool_change", "index_speed",    "clamp_cycle"};
    Object o;
    if (!open_object(c, v, path, names, &o)) return;
    for (std::string_view name : names) {
        double value = 0;
        std::string why;
        if (number(c, o, name, optional, &value) && !ncplot::set_dynamic(*d, name, value, &why))
            fault(c, member(o.path, name), why);
    }
}

// The clamps: their x on the sheet's edge at loading (a job gives its own
// for its sheet) and the dead zone about each; a key not given keeps the
// machine file's.
constexpr std::size_t max_clamps = 16;
constexpr double max_clamp_position = 100000;

void read_clamps(Check &c, const Value &v, const Path &path, Machine *m) {
    Object o;
    if (!open_object(c, v, path, {"at", "dead_zone"}, &o)) return;
    Value at;
    if (array(c, o, "at", optional, &at)) {
        const Path at_path = member(path, "at");
        if (at.size() < 1 || at.size() > max_clamps)
            fault(c, at_path, "1 to " + std::to_string(max_clamps) + " clamps");
        std::vector<double> clamps;
        at.for_each([&](const Value &x, std::size_t i) {
            double d = 0;
            if (!as_number(c, x, at_path, &d)) return;
            d *= c.lengths.mm;
            if (!(std::fabs(d) <= max_clamp_position))
                fault(c, element(at_path, i), "must lie within -100000 to 100000 mm");
            clamps.push_back(d);
        });
        m->clamps = std::move(clamps);
    }
    double w = m->dead_zone_width, d = m->dead_zone_depth;
    const bool zone_given = point(c, o, "dead_zone", optional, &w, &d);
    if (zone_given) {
        if (!(w > 0) || !(d >= 0) || w > max_clamp_position || d > max_clamp_position)
            fault(c, member(path, "dead_zone"), "a width above 0 and a depth of 0 or more, mm");
        m->dead_zone_width = w;
        m->dead_zone_depth = d;
    }
    if (!zone_given && !m->clamps.empty() && !(m->dead_zone_width > 0))
        fault(c, path, "the clamps' dead_zone is missing (the width along the edge, the depth into the sheet)");
}

void read_machine(Check &c, const Value &v, Machine *m) {
    Object o;
    if (!open_object(c, v, "machine", {"table", "load_position", "max_feedrate",
                                       "initial_feedrate", "tool_change_offset",
                                       "park_zone_adjust", "tool_change_log_capacity",
                                       "dynamics", "clamps"},
                     &o))
        return;
    Value clamps;
    if (field(c, o, "clamps", optional, &clamps)) read_clamps(c, clamps, member(o.path, "clamps"), m);
    Value d;
    if (field(c, o, "dynamics", optional, &d))
        read_dynamics(c, d, member(o.path, "dynamics"), &m->dynamics);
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

// No press takes a sheet this small: a sheet typed in inches into a file
// in millimetres (24 x 12 read as millimetres) most likely.
constexpr double min_sheet_side = 10.0;      // mm
constexpr double min_sheet_thickness = 0.1;  // mm

// The hint of a sheet too small to be a sheet: the file's lengths.
std::string sheet_hint(const Check &c) {
    return c.lengths.mm == 1.0
               ? "; are the file's lengths inches? Then give \"lengths\": \"inch\" at its top"
               : "";
}

void read_sheet(Check &c, const Value &v, Sheet *s) {
    Object o;
    if (!open_object(c, v, "sheet", {"size", "thickness"}, &o)) return;
    const auto L = [&](double mm) { return length_text(mm, c.lengths) + " " + c.lengths.name; };
    if (point(c, o, "size", required, &s->x, &s->y)) {
        if (!(s->x > 0) || !(s->y > 0))
            fault(c, member(o.path, "size"), "both sizes must be greater than 0");
        else if (s->x < min_sheet_side || s->y < min_sheet_side)
            fault(c, member(o.path, "size"),
                  "a sheet of " + length_text(s->x, c.lengths) + " x " + L(s->y) +
                      " is under " + L(min_sheet_side) + " a side" + sheet_hint(c));
    }
    if (length(c, o, "thickness", required, &s->thickness)) {
        if (!(s->thickness > 0))
            positive(c, o, "thickness", s->thickness);
        else if (s->thickness < min_sheet_thickness)
            fault(c, member(o.path, "thickness"),
                  "a sheet " + L(s->thickness) + " thick is thinner than " +
                      L(min_sheet_thickness) + sheet_hint(c));
    }
}

// How many values a tool of each shape code shows in its comment. Angles
// (the third value of shape 5, the fourth of shape 6) stay in degrees.
struct ShapeValues {
    int count;
};
constexpr ShapeValues shape_values[16] = {
    {1}, {1}, {2}, {2}, {3}, {3}, {4}, {2}, {2}, {3}, {0}, {0}, {0}, {0}, {0}, {1},
};

// The shapes by name, as the built-in tool messages name them; the codes
// 10 to 14 (no comment) have no name.
struct ShapeName {
    std::string_view name;
    int code;
};
constexpr ShapeName shape_names[] = {
    {"round", 0},    {"square", 1},   {"rectangle", 2}, {"obround", 3},
    {"cross", 4},    {"triangle", 5}, {"trapezoid", 6}, {"single_d", 7},
    {"double_d", 8}, {"rounded_rectangle", 9}, {"special", 15},
};

bool read_shape(Check &c, const Object &o, const Path &path, int *shape) {
    Value v;
    if (!field(c, o, "shape", required, &v)) return false;
    if (!v.is_string()) return integer(c, o, "shape", required, shape);
    for (const ShapeName &n : shape_names)
        if (v.as_string() == n.name) {
            *shape = n.code;
            return true;
        }
    std::string names;
    for (const ShapeName &n : shape_names) names += std::string(names.empty() ? "" : ", ") + std::string(n.name);
    fault(c, member(path, "shape"), "an unknown shape " + quoted(v.as_string()) + " (a code 0 to 15, or " + names + ")");
    return false;
}

void read_tool(Check &c, const Value &v, const Path &path, Tool *t) {
    Object o;
    if (!open_object(c, v, path, {"number", "shape", "sizes", "laser", "angle"}, &o)) return;
    if (integer(c, o, "number", required, &t->number)) at_least(c, o, "number", t->number, 1);
    angle(c, o, "angle", optional, &t->angle);
    bool shape_ok = read_shape(c, o, path, &t->shape);
    if (shape_ok && (t->shape < 0 || t->shape > 15)) {
        in_range(c, o, "shape", t->shape, 0, 15);
        shape_ok = false;
    }
    flag(c, o, "laser", &t->laser);
    if (!shape_ok) return;

    const ShapeValues sv = shape_values[t->shape];
    const Path sizes_path = member(path, "sizes");
    Value sizes;
    if (!array(c, o, "sizes", sv.count > 0 ? required : optional, &sizes)) return;
    if (sv.count > 0 && sizes.size() != static_cast<std::size_t>(sv.count)) {
        fault(c, sizes_path,
              "shape " + std::to_string(t->shape) + " takes " + std::to_string(sv.count) +
                  (sv.count == 1 ? " value" : " values"));
        return;
    }
    if (sizes.size() > 4) {
        fault(c, sizes_path, "at most 4 values");
        return;
    }
    sizes.for_each([&](const Value &size, std::size_t i) {
        const Path p = element(sizes_path, i);
        if (t->shape == 15) {
            int n = 0;
            if (as_int(c, size, p, &n)) t->sizes[i] = n;
            return;
        }
        double d = 0;
        if (!as_number(c, size, p, &d)) return;
        // Angles stay degrees (the tool record holds them so); lengths are
        // millimetres.
        const bool angle = (t->shape == 5 && i == 2) || (t->shape == 6 && i == 3);
        t->sizes[i] = angle ? d : d * c.lengths.mm;
    });
}

// A station of the press's turret (the machine file's "turret").
void read_turret_station(Check &c, const Value &v, const Path &path, TurretStation *s) {
    Object o;
    if (!open_object(c, v, path, {"station", "max_tool", "auto_index", "angle"}, &o)) return;
    if (integer(c, o, "station", required, &s->station)) at_least(c, o, "station", s->station, 1);
    if (length(c, o, "max_tool", required, &s->max_tool)) positive(c, o, "max_tool", s->max_tool);
    flag(c, o, "auto_index", &s->auto_index);
    if (angle(c, o, "angle", optional, &s->angle) && s->auto_index)
        fault(c, member(path, "angle"), "an auto-index station turns to any angle: it has no fixed angle");
}

void read_station(Check &c, const Value &v, const Path &path, Station *s) {
    Object o;
    if (!open_object(c, v, path, {"station", "tool"}, &o)) return;
    if (integer(c, o, "station", required, &s->station)) at_least(c, o, "station", s->station, 1);
    integer(c, o, "tool", required, &s->tool);
}

void read_subprogram(Check &c, const Value &v, const Path &path, int index, Subprogram *s,
                     References *refs) {
    Object o;
    if (!open_object(c, v, path, {"number", "operations"}, &o)) return;
    integer(c, o, "number", required, &s->number);
    Value ops;
    if (array(c, o, "operations", required, &ops))
        read_operations(c, ops, member(path, "operations"), index, &s->operations, refs);
}

// ---- The whole job ------------------------------------------------------------------

// The machine and program keys that the text gives (machine_file.h).
void note_keys(Check &c, const Value &v, const char *section) {
    if (!v.is_object()) return;
    for (const Value::Member &m : v.members())
        if (m.key != "comment") note_given(c, member(section, m.key).text());
}

// Reads the document into *job, whose values so far are the starting values:
// those of a machine file for a job read on top of one (machine_file.h).
void read_job(Check &c, const Value &doc, FileKind kind, Job *job) {
    const bool machine_file = kind == FileKind::machine;
    static const std::string_view machine_keys[] = {"$schema", "lengths", "program", "machine",
                                                    "tools",   "stations", "turret"};
    static const std::string_view job_keys[] = {"$schema",  "machine_file", "lengths",
                                                "program",  "machine",      "sheet",
                                                "tools",    "stations",     "subprograms",
                                                "operations"};
    Object o;
    if (!open_object(c, doc, "", machine_file ? Keys(machine_keys) : Keys(job_keys), &o)) return;
    // The file's lengths first: every length and position of it depends on them.
    static const std::string_view length_names[] = {"mm", "inch"};
    std::string lengths;
    if (text(c, o, "lengths", optional, 16, &lengths)) {
        if (lengths == "inch")
            c.lengths = file_inch;
        else if (lengths != "mm")
            fault(c, "lengths", "must be \"mm\" or \"inch\"" + did_you_mean(lengths, length_names));
    }
    job->lengths = c.lengths;
    // "$schema" names the file's JSON Schema for an editor; "machine_file" is
    // followed (and checked) before the job is read.
    Value v;
    if (field(c, o, "$schema", optional, &v) && !v.is_string())
        fault(c, "$schema", "not a text (" + found(v) + ")");
    References refs;
    if (field(c, o, "program", optional, &v)) {
        note_keys(c, v, "program");
        read_program(c, v, &job->program);
    }
    if (field(c, o, "machine", optional, &v)) {
        note_keys(c, v, "machine");
        read_machine(c, v, &job->machine);
    }
    if (!machine_file)
        if (field(c, o, "sheet", required, &v)) read_sheet(c, v, &job->sheet);
    // A tools or stations array replaces the machine file's whole.
    if (array(c, o, "tools", optional, &v)) {
        note_given(c, "tools");
        job->tools.clear();
        job->tools.reserve(v.size());
        v.for_each([&](const Value &item, std::size_t i) {
            Tool t;
            read_tool(c, item, element("tools", i), &t);
            job->tools.push_back(t);
        });
    }
    if (array(c, o, "stations", optional, &v)) {
        note_given(c, "stations");
        job->stations.clear();
        job->stations.reserve(v.size());
        v.for_each([&](const Value &item, std::size_t i) {
            Station s;
            read_station(c, item, element("stations", i), &s);
            job->stations.push_back(s);
        });
    }
    // The turret: in the machine file only, apart from the stations (which a
    // job replaces whole).
    if (machine_file && array(c, o, "turret", optional, &v)) {
        job->turret.clear();
        v.for_each([&](const Value &item, std::size_t i) {
            TurretStation s;
            read_turret_station(c, item, element("turret", i), &s);
            for (const TurretStation &other : job->turret)
                if (other.station == s.station && s.station > 0)
                    fault(c, member(element("turret", i), "station"),
                          "station " + std::to_string(s.station) + " is in the turret twice");
            job->turret.push_back(s);
        });
    }
    // A machine file's turret is checked as sound on its own (a job may
    // replace its tools or stations); its references and limits with its job.
    if (machine_file) {
        check_turret(c, *job);
        return;
    }
    for (const Station &s : job->stations)
        for (const TurretStation &t : job->turret)
            if (t.station == s.station && t.auto_index)
                for (const Tool &tool : job->tools)
                    if (tool.number == s.tool) c.auto_index_tools[tool.number] = tool.angle;
    refs.job = job;  // the program and the tool library, for the cuts planned from a tool
    if (array(c, o, "subprograms", optional, &v)) {
        job->subprograms.reserve(v.size());
        v.for_each([&](const Value &item, std::size_t i) {
            Subprogram s;
            read_subprogram(c, item, element("subprograms", i), static_cast<int>(i), &s, &refs);
            job->subprograms.push_back(std::move(s));
        });
    }
    if (array(c, o, "operations", required, &v))
        read_operations(c, v, "operations", -1, &job->operations, &refs);
    check_references(c, *job, refs);
    check_subprogram_tools(c, *job);
    check_clamp_cycles(c, *job, refs);
    check_limits(c, *job);
}

// The machine file that the job's "machine_file" key names, in *path (empty:
// none). False, with the fault, when the key is no usable path.
bool machine_file_key(Check &c, const Value &doc, std::string *path) {
    path->clear();
    if (!doc.is_object()) return true;
    Value v;
    if (!doc.find("machine_file", &v)) return true;
    std::string key;
    if (!as_text(c, v, Path("machine_file"), max_path_length, &key)) return false;
    if (key.empty()) {
        fault(c, "machine_file", "an empty path");
        return false;
    }
    *path = machine_file_path(c.name, key);
    return true;
}

// The values of the machine file at path (none when empty) under the job's,
// with the origins its faults name; named: the job's machine_file key names
// it (relative to the job), else the command line does.
ReadStatus read_machine_under(Check &c, const std::string &path, bool named, Job *read,
                              std::string *why) {
    if (path.empty()) return ReadStatus::ok;
    MachineFile machine;
    const ReadStatus s = named ? read_named_machine_file(path, c.name, &machine, why)
                               : read_machine_file(path, &machine, why);
    if (s != ReadStatus::ok) return s;
    *read = std::move(machine.values);
    c.origins = origins_of(machine);
    return ReadStatus::ok;
}

// A job's text (size bytes at text) as a job, with its machine file: one
// pass over the text, then the reading of its values.
ReadStatus read_job_text(const char *text, std::size_t size, const std::string &name,
                         const std::string &machine_path, Job *job, std::string *why,
                         std::string *machine_used) {
    Check c{name, {}};
    json_reading::Document doc;
    Streamed streamed(c.name, &doc, size);
    c.streamed = &streamed;
    Job read;
    std::string path;
    if (parse(c, text, size, &doc, &streamed) && machine_file_key(c, doc.root(), &path)) {
        // The command line's machine file stands in for the job's own.
        if (!machine_path.empty()) path = machine_path;
        const ReadStatus s = read_machine_under(c, path, machine_path.empty(), &read, why);
        if (s != ReadStatus::ok) return s;
        read_job(c, doc.root(), FileKind::job, &read);
    }
    if (!c.faults.empty()) {
        *why = joined(c);
        return ReadStatus::invalid;
    }
    *job = std::move(read);
    if (machine_used) *machine_used = path;
    return ReadStatus::ok;
}

}  // namespace
}  // namespace job_reading

using job_reading::Check;

ReadStatus read_text_file(const std::string &path, std::string *text, std::string *why) {
    return read_text_file(path, max_file_size, text, why);
}

ReadStatus read_text_file(const std::string &path, std::size_t limit, std::string *text,
                          std::string *why) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *why = path + ": cannot open the file (" + std::strerror(errno) + ")";
        return ReadStatus::io_error;
    }
    std::string s;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok && static_cast<unsigned long>(size) > limit) {
        std::fclose(f);
        *why = path + ": larger than " + std::to_string(limit >> 20) + " MiB";
        return ReadStatus::io_error;
    }
    if (ok) s.reserve(static_cast<std::size_t>(size));
    else std::clearerr(f);  // no size to ask (a pipe, a device): as it comes
    // What comes, up to one byte past the bound: a file that grows while it
    // is read, or one without end, is refused there.
    char chunk[1 << 16];
    std::size_t n;
    errno = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (s.size() + n > limit) {
            std::fclose(f);
            *why = path + ": larger than " + std::to_string(limit >> 20) + " MiB";
            return ReadStatus::io_error;
        }
        s.append(chunk, n);
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        *why = path + ": cannot read the file" +
               (err ? std::string(" (") + std::strerror(err) + ")" : std::string());
        return ReadStatus::io_error;
    }
    *text = std::move(s);
    return ReadStatus::ok;
}

void line_and_column(const std::string &text, std::size_t offset, int *line, int *column) {
    json_reading::line_and_column(text.data(), text.size(), offset, line, column);
}

ReadStatus read_file_text(const std::string &text, const std::string &name, FileKind kind,
                          const Job &start, const Origins *origins, Job *out,
                          std::vector<std::string> *given, std::string *why,
                          std::shared_ptr<const json_reading::Document> *kept) {
    Check c{name, {}};
    if (origins) c.origins = *origins;
    auto doc = std::make_shared<json_reading::Document>();
    Job read = start;
    const bool parsed = doc->parse_copy(text, name, &c.faults);
    if (parsed) {
        c.doc = doc.get();
        job_reading::read_job(c, doc->root(), kind, &read);
    }
    if (!c.faults.empty()) {
        *why = job_reading::joined(c);
        return ReadStatus::invalid;
    }
    *out = std::move(read);
    if (given) *given = std::move(c.given);
    if (kept) *kept = std::move(doc);
    return ReadStatus::ok;
}

ReadStatus parse_job_text(const std::string &text, const std::string &name,
                          const std::string &machine_path, Job *job, std::string *why,
                          std::string *machine_used) {
    const std::string padded = json_reading::padded(text);
    return job_reading::read_job_text(padded.data(), text.size(), name, machine_path, job, why,
                                      machine_used);
}

ReadStatus parse_job_text(const std::string &text, const std::string &name, Job *job,
                          std::string *why) {
    return parse_job_text(text, name, std::string(), job, why);
}

namespace {
// A job's text, followed by the NUL bytes that the pass reads past its end
// (json_reading::text_padding): a regular file mapped into memory where the
// system has it (the pages come straight from the file, with no copy; the
// bytes of its last page past the end are zero, and zero pages follow it),
// else read whole (a pipe, a device, Windows) with the same bound and faults.
class JobText {
public:
    JobText() = default;
    JobText(const JobText &) = delete;
    JobText &operator=(const JobText &) = delete;
    ~JobText() {
#if !defined(_WIN32)
        if (map_) munmap(map_, mapped_);
#endif
    }
    ReadStatus read(const std::string &path, std::string *why) {
#if !defined(_WIN32)
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                static_cast<unsigned long long>(st.st_size) <= max_file_size)
                map(fd, static_cast<std::size_t>(st.st_size));
            ::close(fd);
            if (map_) return ReadStatus::ok;
        }
#endif
        // What cannot be mapped is read, and its faults said, as every file is.
        const ReadStatus s = read_text_file(path, &owned_, why);
        size_ = owned_.size();
        owned_.append(json_reading::text_padding, '\0');
        return s;
    }
    const char *data() const { return map_ ? static_cast<const char *>(map_) : owned_.data(); }
    std::size_t size() const { return size_; }

private:
#if !defined(_WIN32)
    // Zero pages enough for the file and its padding, with the file mapped
    // over their start.
    void map(int fd, std::size_t size) {
        // The pages of the file are all read: mapped at once.
#if defined(MAP_POPULATE)
        const int populate = MAP_POPULATE;
#else
        const int populate = 0;
#endif
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t length = (size + json_reading::text_padding + page - 1) / page * page;
        void *zeros = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (zeros == MAP_FAILED) return;
        void *file = mmap(zeros, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | populate, fd, 0);
        if (file == MAP_FAILED) {
            munmap(zeros, length);
            return;
        }
        madvise(file, size, MADV_SEQUENTIAL);
        map_ = file;
        mapped_ = length;
        size_ = size;
    }
#endif
    std::string owned_;
    void *map_ = nullptr;
    std::size_t mapped_ = 0;
    std::size_t size_ = 0;
};
}  // namespace

ReadStatus read_job_file(const std::string &path, const std::string &machine_path, Job *job,
                         std::string *why, std::string *machine_used) {
    JobText text;
    const ReadStatus s = text.read(path, why);
    if (s != ReadStatus::ok) return s;
    return job_reading::read_job_text(text.data(), text.size(), path, machine_path, job, why,
                                      machine_used);
}

ReadStatus read_job_file(const std::string &path, Job *job, std::string *why) {
    return read_job_file(path, std::string(), job, why);
}

}  // namespace korvante
