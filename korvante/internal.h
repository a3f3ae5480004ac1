// What the stand-in host's files share among themselves: the run's own
// state that is not a host variable (all of it in one Run), the trace
// helpers and the slot caller.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/host.h"
#include "korvante/korvante.h"

namespace korvante::detail {

// Modal states that decide whether an on- or off-switch writes.
struct Modes {
    int hit = 0;  // 0 off, else the code that switched punching on
    int ni = 0;   // 0 off, else the nibble-on code
    bool laser = false;
};

// Where a subprogram leaves the machine: its net increments and last station.
struct SubExit {
    double dx = 0, dy = 0;
    int station = 0;
    Modes modes;
    bool known = false;
    bool selects_station = false;  // false: the subprogram leaves the loaded station as it was
    // What the press holds after the subprogram's last block; NaN where the
    // subprogram wrote no such word, so that the press keeps what the call found.
    double index_angle = std::nan("");
    double feedrate = std::nan("");
};

// The trace: the lines of the tests' sink, or the command's stream.
class TraceStream;  // trace.cpp
struct Trace {
    bool on = false;  // set_trace, stream_trace
    int depth = 0;
    std::vector<std::string> lines;
    std::shared_ptr<TraceStream> stream;  // streaming (stream_trace) while it is active
};

// The message table and who answers the prompt.
struct Messages {
    std::map<int, std::string> texts = builtin_messages();
    std::function<int(const char *text)> answer_source;  // after the scripted answers
    std::FILE *stream = stderr;                          // where the prompt shows its text
};

// The whole state of a run that is not a host variable: reset() starts
// a new one.
struct Run {
    Modes modes;
    Job job;
    std::string output;
    std::function<void(std::string_view)> output_listener;  // each text added to output
    std::string failure;
    std::string stop_reason;
    std::vector<int> flush_script;
    std::size_t flush_next = 0;
    std::vector<int> answer_script;
    std::size_t answer_next = 0;
    int default_answer = 0;
    std::map<int, int> station_script;
    std::vector<int> laser_script;
    bool gen_nc_hit_scripted = false;
    int gen_nc_hit_result = 0;
    ServiceAnswers service_answers;
    std::map<int, std::vector<unsigned char>> tool_records;
    std::map<int, SubExit> sub_exits;
    int clamp_cycles = 0;  // repositioning cycles begun in this program
    Counts counts;
    bool stopping = false;  // a stop or a failure: every later flush reports a stop
    Origin current;                    // the operation that runs now
    std::vector<Origin> line_origins;  // per line handed on
    bool trace_origins = false;
    Trace trace;
    Messages messages;
};
extern Run the_run;
inline Run &run() { return the_run; }

// ---- Trace -------------------------------------------------------------------
inline bool tracing() { return the_run.trace.on; }
std::size_t trace_open(const std::string &line);  // records at the current depth, then nests
void trace_close();
void trace_result(std::size_t entry, const std::string &result);

struct Raw {  // an argument written as it stands (a name, an address)
    const char *text;
};
inline std::string arg_text(int v) { return std::to_string(v); }
inline std::string arg_text(double v) { return trace_number(v); }
inline std::string arg_text(Raw v) { return v.text; }
std::string arg_text(const char *v);  // quoted, with control characters escaped
inline std::string arg_text(char *) { return "buf"; }  // a work buffer handed to be filled
std::string arg_text(const void *v);  // a record: "rec" (or "null")

template <class... A>
std::string call_text(const char *name, A... a) {
    std::string s = name;
    s += '(';
    bool first = true;
    ((s += (first ? "" : ", "), s += arg_text(a), first = false), ...);
    s += ')';
    return s;
}

// One traced call: recorded when the trace is on, nested calls indented.
class Call {
public:
    template <class... A>
    explicit Call(const char *name, A... a) {
        if (tracing()) {
            entry_ = trace_open(call_text(name, a...));
            open_ = true;
        }
    }
    ~Call() {
        if (open_) trace_close();
    }
    template <class R>
    R result(R r) {
        if (open_) {
            if constexpr (std::is_same_v<R, const void *>)
                trace_result(entry_, r ? "rec" : "null");
            else if constexpr (std::is_pointer_v<R>)
                trace_result(entry_, r ? arg_text(static_cast<const char *>(r)) : std::string("null"));
            else
                trace_result(entry_, arg_text(r));
        }
        return r;
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

private:
    std::size_t entry_ = 0;
    bool open_ = false;
};

// Calls a hook slot as the host does: traced, and an empty slot stops the
// run with a message that names it.
template <class R, class F, class... A>
R call_hook(F slot, const char *name, A... a) {
    Call call(name, a...);
    if (!slot) {
        fail(std::string("hook slot ") + name + " is empty");
        return R();
    }
    if constexpr (std::is_void_v<R>) {
        slot(a...);
    } else {
        return call.result(static_cast<R>(slot(a...)));
    }
}

// A stop decided on the host's side (an answer, a stopped tool change).
void host_stop(const std::string &why);
// A position on the program's word grid (0.01 mm, or 0.001 inch in an inch
// program), in millimetres.
double on_word_grid(double mm);
// A position as the host hands it to the plug-in. Inside a subprogram, whose
// words are increments, it lies on the word grid: the difference of two
// positions is then an exact increment, and the increments add up to the
// positions as written. Absolute words are rounded once, as they stand.
double position_to_hand(double mm);
// When the block buffer holds a block with the mark of a lost number (a word
// of the plug-in's own whose number the host gave no text for): the block
// (the mark shown as "?"), what became of it, the word and the job operation
// that runs now. Empty when there is none.
std::string lost_number_reason(const char *what_became_of_it);
// A block that the plug-in held back gives the stop its reason.
void explain_held_block();

// ---- Records and tables ------------------------------------------------------
inline void put_i32(unsigned char *at, std::int32_t v) { std::memcpy(at, &v, 4); }
inline void put_f64(unsigned char *at, double v) { std::memcpy(at, &v, 8); }
// The records handed to hooks, filled in the caller's bytes: every byte that
// the plug-in should not read holds record_pattern.
constexpr std::size_t path_record_size = host_records::path::size;
void fill_path_record(const Operation &op, unsigned char *rec);  // path_record_size bytes
std::size_t sheet_record_size(const Operation &op);
void fill_sheet_record(const Operation &op, unsigned char *rec);  // sheet_record_size(op) bytes
void clear_tool_tables();
int station_of_tool(int tool);  // from the script, then the turret; 0 when none
bool is_laser_tool(int tool);

// ---- The walk ------------------------------------------------------------------
int walk(const Operations &ops);
void reset_program_state();  // what init_pp_variables resets
int stop_result(int r);       // a hook's result as the walk takes it: 1 stop, 0 go on
int first_station(const Operations &ops);
// True when an operation of the list selects a station (a tool change or a tool's work).
bool selects_station(const Operations &ops);
const char *list_name(void *list);
int hit_at(const Operation &op, double x, double y);

}  // namespace korvante::detail
