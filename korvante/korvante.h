// korvante, the stand-in host: the one implementation of the host interface,
// used by the command line and by the tests. It defines every hook slot,
// state variable, table and service of host/host.h, loads the plug-in at run
// time, and plays the host over a job.
//
// Every failure on the host's side is handled one way: fail() records the
// first reason, every later flush_nc_buffer() reports a stop, and the run
// ends with that reason. A stop that a hook reports (a flush result, an
// answer of the user) ends the run the same way, through the hooks' results.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korvante/job.h"

namespace korvante {

// ---- The plug-in ---------------------------------------------------------
// The plug-in beside the running executable (never a search path).
std::string default_plugin_path();
// Loads the plug-in from an explicit path, calls post_dll_set_pp_vars and
// checks that it filled all 44 slots. On failure returns false and sets *why.
bool load_plugin(const std::string &path, std::string *why);
void unload_plugin();
// The names of the 44 hook slots, in the order of the hook table.
const std::vector<std::string> &slot_names();
// The address held in slot i of slot_names() (null when empty).
void *slot_value(std::size_t i);

// ---- Host state ----------------------------------------------------------
// Back to power-on: every state variable, table, mode, script, the trace and
// the output. The loaded plug-in and its slots stay.
void reset();
// Sets the variables, the station table, the tool records and the lists
// from a job. Keeps the job for gen_nc_output_all_subs and gen_nc_sims.
void install_job(const Job &job);
// The same, taking the job over without a copy (a job of millions of
// operations); installed_job() is the job as the host holds it.
void install_job(Job &&job);
const Job &installed_job();
// Lets go of the installed job's operations and subprograms once the run is
// done; its settings stay. The memory goes to the press's reading of the
// program.
void release_operations();
// The tool library and the turret alone (part of install_job).
void install_tools(const std::vector<Tool> &tools, const std::vector<Station> &stations);
// Capacity of the tool-change log (count and main-program count to 0).
void set_tool_change_capacity(int capacity);
// Posts the installed job: calls the pp_main slot. Returns its result.
int post();
// What flush_nc_buffer handed on so far.
const std::string &nc_output();
// Called by flush_nc_buffer with each text it adds to nc_output(), in order,
// on the thread that posts (what is already there is not handed on again).
// Empty: none. Off after reset().
void listen_to_output(std::function<void(std::string_view)> listener);

// Host-side failure: the first reason is kept; flushes report a stop.
void fail(const std::string &why);
const std::string &failure();
// Why the run stopped, when it did ("flush", an answered message, a hook).
const std::string &stop_reason();

// ---- Operations, as the host walks them ------------------------------------
// Calls the hook of one operation (with the host's own work around it).
// Returns the hook's stop result (0 go on, >= 1 stop).
int run_operation(const Operation &op);
// Host records built from an operation: every byte that the plug-in should
// not read holds a non-zero pattern.
std::vector<unsigned char> make_path_record(const Operation &op);
std::vector<unsigned char> make_sheet_record(const Operation &op);
// The pattern byte of the records' unread bytes.
constexpr unsigned char record_pattern = 0xA5;

// ---- Messages ------------------------------------------------------------
const std::map<int, std::string> &builtin_messages();
void set_messages(const std::map<int, std::string> &texts);
// Who answers pp_wait_for_key once the scripted answers are used up.
void set_answer_source(std::function<int(const char *text)> source);
void set_default_answer(int answer);
// Where pp_wait_for_key shows its text (stderr by default; null: nowhere).
void set_message_stream(std::FILE *stream);

// ---- Scripts for tests ---------------------------------------------------
// flush_nc_buffer returns these in turn, then 0.
void script_flush(std::vector<int> results);
// pp_wait_for_key answers these in turn, then asks the answer source.
void script_answers(std::vector<int> answers);
// tool_to_turret_station answers from this map before the turret.
void script_station(int tool, int station);
// check_laser_tool reports these tools as laser tools, besides the library's.
void script_laser_tool(int tool);
// gen_nc_hit returns this instead of the hit hook's result, when set.
void script_gen_nc_hit(int result);
// Another host's answers, in korvante's place: each one that is set answers
// its service (gen_nc_d_o_u, gen_nc_angle_str with the value and the 256
// character buffer; gen_nc_tool with the station, writing what it likes).
struct ServiceAnswers {
    std::function<char *(double mm, char *text)> length;
    std::function<char *(double degrees, char *text)> angle;
    std::function<void(int station)> tool;
};
void script_service_answers(ServiceAnswers answers);

// ---- The trace -----------------------------------------------------------
// When on, every service and hook call is recorded in order, one line each:
// two spaces per level of nesting, the name, the arguments, and " -> r"
// for a result.
void set_trace(bool on);
const std::vector<std::string> &trace();
void clear_trace();
// The trace streamed instead, for a file of any length in bounded memory:
// stream_trace turns it on with a scratch file (false with *why when none can
// be made); end_trace_stream turns it off and hands the whole text, in
// order, to put in pieces (false when a piece could not be put).
bool stream_trace(std::string *why);
bool end_trace_stream(const std::function<bool(const char *data, std::size_t size)> &put,
                      std::string *why);
// Number texts of the trace: shortest text that reads back the same double.
std::string trace_number(double v);

// ---- What wrote each line -------------------------------------------------------
// The job operation that ran while a line of the program was handed on
// (flush_nc_buffer): sub is the subprogram's index in the job, -1 in the
// body; op the operation's index in its list, -1 outside any operation (the
// frame of the program or of a subprogram).
struct Origin {
    int sub = -1;
    int op = -1;
};
// One per line of nc_output() ended so far.
const std::vector<Origin> &line_origins();
// The origin as a path in the job file: "operations[12]",
// "subprograms[0].operations[3]", "subprograms[0]"; empty for the program's
// frame.
std::string origin_path(const Origin &origin);
// The trace also names, at each operation, its job path ("operation
// operations[12]"), and at each flush the NC lines it hands on ("hands on:
// G0X-1400Y100M25"), nested in the flush. Off after reset().
void set_trace_origins(bool on);

// ---- Counts for the summary line -------------------------------------------
struct Counts {
    long blocks = 0, tool_changes = 0, hits = 0, nibbles = 0, cuts = 0, subprograms = 0,
         repositionings = 0, bytes = 0;
};
const Counts &counts();

}  // namespace korvante
