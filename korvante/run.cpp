// Playing the host over a job: the run's state, the variables a job sets,
// the walk of a list of operations, and the records handed to hooks. (The
// services that walk the subprograms and the body are in services.cpp.)
#include <cmath>
#include <cstring>
#include <utility>

#include "korvante/internal.h"
#include "korvante/op_kinds.h"

using korvante::detail::call_hook;
using korvante::detail::Call;
using korvante::detail::Raw;

namespace korvante {
namespace detail {

Run the_run;

void host_stop(const std::string &why) {
    auto &r = run();
    if (r.stop_reason.empty()) r.stop_reason = why;
    r.stopping = true;
}

void reset_program_state() {
    auto &r = run();
    r.modes = Modes{};
    c_nc_x = 300.0;  // the press stands at the loading position
    c_nc_y = c_load_pos_y;
    c_nc_tool = 0;
    c_nc_tool_a = 0.0;
    c_nc_m = 0;
    c_repos_x = 0.0;
    c_repos_y = 0.0;
    c_nc_absolute = 1;
    c_just_done_tool_change = 0;
    c_nc_block = 0;
    c_nc_in_sub = 0;
    c_done_repos_flag = 0;
    c_nc_feedrate = c_initial_feedrate;
    r.clamp_cycles = 0;
}

bool selects_station(const Operations &ops) {
    for (const Operation &op : ops)
        if (op_kinds::selects_station(op.op)) return true;
    return false;
}

int first_station(const Operations &ops) { return op_kinds::first_station(ops, station_of_tool); }

const char *list_name(void *list) {
    if (list == sl) return "&sl";
    if (list == ol1) return "&ol1";
    return "?";
}

int stop_result(int r) { return r >= 1 ? 1 : 0; }

namespace {
int grid_hits(const Operation &op);
int bolt_hole_hits(const Operation &op);
int sub_call_op(const Operation &op);
}  // namespace

int hit_at(const Operation &op, double x, double y) {
    ++run().counts.hits;
    return stop_result(call_hook<int>(pp_hit, "pp_hit", position_to_hand(x), position_to_hand(y),
                                      op.tool, op.index, op.angle, 0, op.hit_off));
}

namespace {
int grid_hits(const Operation &op) {
    for (int j = 0; j < op.ny; ++j)
        for (int i = 0; i < op.nx; ++i)
            if (hit_at(op, op.x + i * op.pitch_x, op.y + j * op.pitch_y)) return 1;
    return 0;
}

int bolt_hole_hits(const Operation &op) {
    const double full = 2.0 * 3.14159265358979323846;
    for (int k = 0; k < op.count; ++k) {
        double a = op.start_angle + full * k / op.count;
        if (hit_at(op, op.cx + op.radius * std::cos(a), op.cy + op.radius * std::sin(a))) return 1;
    }
    return 0;
}

int sub_call_op(const Operation &op) {
    auto &r = run();
    // The call's positioning move must strike nothing: punching and nibbling
    // go off (M20) in a block of their own before it.
    gen_nc_hit_off();
    gen_nc_ni_off();
    const double x = position_to_hand(op.x), y = position_to_hand(op.y);
    int res = stop_result(call_hook<int>(pp_sub_call, "pp_sub_call", op.tool, x, y, 0, 0, 0,
                                         op.number));
    auto it = r.sub_exits.find(op.number);
    if (res == 0 && it != r.sub_exits.end() && it->second.known) {
        // The subprogram leaves the press where its increments end, with its
        // last station in the turret's working position.
        c_nc_x = x + it->second.dx;
        c_nc_y = y + it->second.dy;
        if (it->second.selects_station) c_nc_tool = it->second.station;
        r.modes = it->second.modes;
        if (!std::isnan(it->second.index_angle)) c_nc_tool_a = it->second.index_angle;
        if (!std::isnan(it->second.feedrate)) c_nc_feedrate = it->second.feedrate;
    }
    return res;
}

}  // namespace

int walk(const Operations &ops) {
    auto &r = run();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        r.current.op = static_cast<int>(i);
        if (r.trace_origins && tracing()) {
            trace_open("operation " + origin_path(r.current));
            trace_close();
        }
        if (run_operation(ops[i]) >= 1 || r.stopping) {
            explain_held_block();
            return 1;
        }
    }
    r.current.op = -1;
    return 0;
}

}  // namespace detail

using detail::run;

void reset() {
    // The run's own state: modes, scripts, the output, the messages, the trace.
    // (Swapped with a fresh one: g++ 12 at -O3 takes the assignment of a
    // temporary this large for a read of uninitialised strings.)
    detail::Run fresh;
    std::swap(run(), fresh);
    // Every host variable and table to zero (host/host_names.h; the slots
    // stay), then the values of a host just started.
#define TP_VARIABLE(type, name) name = type();
#define TP_ARRAY(type, name, size) std::memset(name, 0, sizeof name);
#include "host/host_names.h"
    c_line_number_inc = 1;
    detail::reset_program_state();
    c_nc_x = c_nc_y = 0.0;
    detail::clear_tool_tables();
    set_tool_change_capacity(Machine{}.tool_change_log_capacity);
}

void install_job(const Job &job) { install_job(Job(job)); }

void install_job(Job &&moved) {
    auto &r = run();
    r.job = std::move(moved);
    const Job &job = r.job;
    c_program_number = job.program.number;
    c_line_number_inc = job.program.line_number_increment;
    std::snprintf(c_nes_name, sizeof c_nes_name, "%s", job.program.nest.c_str());
    c_mch_units = job.program.units;
    c_sim_draw_type = job.program.draw_type;
    c_table_size_x = job.machine.table_x;
    c_table_size_y = job.machine.table_y;
    c_load_pos_x = job.machine.load_x;
    c_load_pos_y = job.machine.load_y;
    c_max_feedrate = job.machine.max_feedrate;
    c_initial_feedrate = job.machine.initial_feedrate;
    c_tool_change_off_x = job.machine.tool_change_off_x;
    c_tool_change_off_y = job.machine.tool_change_off_y;
    c_zone_adj_left_x = job.machine.zone_adj_left;
    c_zone_adj_right_x = job.machine.zone_adj_right;
    set_tool_change_capacity(job.machine.tool_change_log_capacity);
    c_sheet_x = job.sheet.x;
    c_sheet_y = job.sheet.y;
    c_thickness = job.sheet.thickness;
    install_tools(job.tools, job.stations);
    detail::reset_program_state();
}

int post() {
    Call call("post");
    // Room for the program as most jobs make it (about 16 bytes and one line
    // an operation): the text is not copied as it grows, and room never
    // used costs no memory.
    auto &r = run();
    const std::size_t ops = r.job.operations.size();
    r.output.reserve(r.output.size() + ops * 16);
    r.line_origins.reserve(r.line_origins.size() + ops + ops / 4);
    // The host asks the plug-in's questions in the same step as it writes
    // the program; their result is not an answer to stop on.
    call_hook<int>(pp_main_questions, "pp_main_questions");
    const int result = call_hook<int>(pp_main, "pp_main");
    if (result >= 1) detail::explain_held_block();
    return call.result(result);
}

const std::string &nc_output() { return run().output; }
void listen_to_output(std::function<void(std::string_view)> listener) {
    run().output_listener = std::move(listener);
}
const Job &installed_job() { return run().job; }

void release_operations() {
    auto &r = run();
    Operations().swap(r.job.operations);
    std::vector<Subprogram>().swap(r.job.subprograms);
}
const std::vector<Origin> &line_origins() { return run().line_origins; }
void set_trace_origins(bool on) { run().trace_origins = on; }

std::string origin_path(const Origin &o) {
    std::string s;
    if (o.sub >= 0) s = "subprograms[" + std::to_string(o.sub) + "]";
    if (o.op >= 0) s += (s.empty() ? "" : ".") + std::string("operations[") + std::to_string(o.op) + "]";
    return s;
}

void fail(const std::string &why) {
    auto &r = run();
    if (r.failure.empty()) r.failure = why;
    r.stopping = true;
}
const std::string &failure() { return run().failure; }
const std::string &stop_reason() { return run().stop_reason; }
const Counts &counts() { return run().counts; }

void script_flush(std::vector<int> results) {
    auto &r = run();
    r.flush_script = std::move(results);
    r.flush_next = 0;
}

void script_service_answers(ServiceAnswers answers) {
    run().service_answers = std::move(answers);
}

void script_gen_nc_hit(int result) {
    auto &r = run();
    r.gen_nc_hit_scripted = true;
    r.gen_nc_hit_result = result;
}

namespace detail {
void fill_path_record(const Operation &op, unsigned char *rec) {
    std::memset(rec, record_pattern, path_record_size);
    // The bits that no hook reads are set, so that a wrong mask shows.
    namespace path = host_records::path;
    rec[path::select] =
        static_cast<unsigned char>(0xE0 | ((op.hit_select & 7) << 2) | (op.nibble_select & 3));
    rec[path::hit_bit] = static_cast<unsigned char>(0xBF | ((op.hit_bit & 1) << 6));
    put_i32(&rec[path::tool], op.tool);
    put_i32(&rec[path::index_flag], op.index);
    put_i32(&rec[path::arc_direction], op.ccw ? 1 : 0);
    if (op.op == Op::cut) {
        put_f64(&rec[path::cut_length], op.length);
        put_i32(&rec[path::cut_count], op.count);
    } else if (op.op == Op::nibble_line) {
        put_f64(&rec[path::line_pitch], op.pitch);
    } else {
        put_f64(&rec[path::arc_pitch], op.pitch);
    }
}

std::size_t sheet_record_size(const Operation &op) {
    namespace sheet = host_records::sheet;
    std::size_t size = sheet::size;
    if (op.op == Op::nc && sheet::data + op.text.size() + 1 > size)
        size = sheet::data + op.text.size() + 1;
    return size;
}

void fill_sheet_record(const Operation &op, unsigned char *rec) {
    namespace sheet = host_records::sheet;
    std::memset(rec, record_pattern, sheet_record_size(op));
    switch (op.op) {
        case Op::nc:
            std::memcpy(&rec[sheet::data], op.text.c_str(), op.text.size() + 1);
            break;
        case Op::feedrate:
            put_f64(&rec[sheet::data], op.value);
            break;
        case Op::dwell:
            // The plug-in writes the dwell's X as a length in machine units:
            // on an inch machine the host hands the seconds over as so many
            // inches, so that the press reads the job's seconds.
            put_f64(&rec[sheet::data], c_mch_units == 1 ? op.value * 25.4 : op.value);
            break;
        case Op::reposition:
            put_f64(&rec[sheet::reposition_x], op.x);
            put_f64(&rec[sheet::reposition_y], op.y);
            put_f64(&rec[sheet::shift], op.shift);
            put_f64(&rec[sheet::y_offset], op.y_offset);
            break;
        default: break;
    }
}
}  // namespace detail

std::vector<unsigned char> make_path_record(const Operation &op) {
    std::vector<unsigned char> rec(detail::path_record_size);
    detail::fill_path_record(op, rec.data());
    return rec;
}

std::vector<unsigned char> make_sheet_record(const Operation &op) {
    std::vector<unsigned char> rec(detail::sheet_record_size(op));
    detail::fill_sheet_record(op, rec.data());
    return rec;
}

namespace {
// The records of one operation, on the stack: a path record, and a sheet
// record (a literal text longer than the job file allows goes on the heap).
class PathRecord {
public:
    explicit PathRecord(const Operation &op) { detail::fill_path_record(op, bytes_); }
    const unsigned char *data() const { return bytes_; }

private:
    unsigned char bytes_[detail::path_record_size];
};

class SheetRecord {
public:
    explicit SheetRecord(const Operation &op) {
        const std::size_t size = detail::sheet_record_size(op);
        if (size > sizeof bytes_) long_.resize(size);
        detail::fill_sheet_record(op, size > sizeof bytes_ ? long_.data() : bytes_);
    }
    const unsigned char *data() const { return long_.empty() ? bytes_ : long_.data(); }

private:
    unsigned char bytes_[detail::path_record_size];
    std::vector<unsigned char> long_;
};

// A hook of a tool's path: its record made, one more counted, the hook called
// with the points, the record and the tool angle; its stop result.
template <class Slot, class... Points>
int path_hook(Slot slot, const char *name, long *count, const Operation &op, Points... points) {
    PathRecord rec(op);
    ++*count;
    return detail::stop_result(call_hook<int>(slot, name, points...,
                                              static_cast<const void *>(rec.data()), op.angle));
}

// A hook of a sheet operation: its record made, the hook called with it.
template <class Slot>
int sheet_hook(Slot slot, const char *name, const Operation &op) {
    SheetRecord rec(op);
    return detail::stop_result(call_hook<int>(slot, name, static_cast<const void *>(rec.data())));
}
}  // namespace

int run_operation(const Operation &op) {
    using detail::stop_result;
    const auto g = detail::position_to_hand;
    auto &r = run();
    switch (op.op) {
        case Op::tool: {
            gen_nc_n();
            int res = call_hook<int>(pp_tool, "pp_tool", op.tool);
            if (res <= 0 && c_nc_tool == op.tool) ++r.counts.tool_changes;
            return stop_result(res);
        }
        case Op::hit: return detail::hit_at(op, op.x, op.y);
        case Op::move: call_hook<void>(pp_movement, "pp_movement", g(op.x), g(op.y)); return 0;
        // A nibbled element never starts with punching on.
        case Op::nibble_line:
            gen_nc_hit_off();
            return path_hook(pp_nibble_l, "pp_nibble_l", &r.counts.nibbles, op, g(op.x), g(op.y),
                             g(op.ex), g(op.ey));
        case Op::nibble_circle:
            gen_nc_hit_off();
            return path_hook(pp_nibble_c, "pp_nibble_c", &r.counts.nibbles, op, g(op.x), g(op.y),
                             g(op.cx), g(op.cy));
        case Op::nibble_arc:
            gen_nc_hit_off();
            return path_hook(pp_nibble_a, "pp_nibble_a", &r.counts.nibbles, op, g(op.x), g(op.y),
                             g(op.ex), g(op.ey), g(op.cx), g(op.cy));
        case Op::cut:
            return path_hook(pp_cut, "pp_cut", &r.counts.cuts, op, g(op.x), g(op.y), g(op.ex),
                             g(op.ey));
        case Op::sub_call: return detail::sub_call_op(op);
        case Op::stop: return stop_result(call_hook<int>(pp_sheet_stop, "pp_sheet_stop"));
        case Op::trap_door: return stop_result(call_hook<int>(pp_sheet_trap_door, "pp_sheet_trap_door"));
        case Op::tab_break: return stop_result(call_hook<int>(pp_sheet_tab_break, "pp_sheet_tab_break"));
        case Op::nc: return sheet_hook(pp_sheet_nc, "pp_sheet_nc", op);
        case Op::feedrate: return sheet_hook(pp_sheet_feedrate, "pp_sheet_feedrate", op);
        case Op::dwell: return sheet_hook(pp_sheet_dwell, "pp_sheet_dwell", op);
        case Op::sheet_move:
            return stop_result(call_hook<int>(pp_sheet_move, "pp_sheet_move", g(op.x), g(op.y)));
        case Op::reposition: {
            // The carriage moves in Y at the first cycle only: later cycles
            // keep the offset the first one made.
            c_done_repos_flag = r.clamp_cycles++ == 0 ? 0 : 1;
            double old_x = c_repos_x, old_y = c_repos_y;
            int res = sheet_hook(pp_sheet_reposition, "pp_sheet_reposition", op);
            if (res == 0) {
                ++r.counts.repositionings;
                // The clamps now hold the sheet elsewhere: the point under the
                // punch, in sheet coordinates, moved by the change of offsets.
                // Keeping c_nc_x, c_nc_y on it lets the next position word be
                // left out only where the press really stands.
                c_nc_x += c_repos_x - old_x;
                c_nc_y += old_y - c_repos_y;
            }
            return res;
        }
        case Op::grid:
            if (call_hook<int>(pp_grid, "pp_grid") == -1) return detail::grid_hits(op);
            return 0;
        case Op::bolt_hole_circle:
            if (call_hook<int>(pp_bolt_hole_circle, "pp_bolt_hole_circle") == -2)
                return detail::bolt_hole_hits(op);
            return 0;
    }
    return 0;
}

}  // namespace korvante
