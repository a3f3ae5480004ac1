// The host's tool library and turret: the station table c_tool_stations,
// the tool records that find_tool_p hands out, the laser test, the lookup
// of a tool's turret station, and the tool-change log c_tool_changes.
#include <cstdint>
#include <cstring>

#include "korvante/internal.h"

using korvante::detail::Call;
using korvante::detail::run;

namespace {
// A whole number of the tool record, held to the range of its 32-bit field
// (the job file reader refuses what lies beyond; a job built in memory may not).
std::int32_t whole_number(double v) {
    // NaN is the one value unequal to itself. It must go first, as it would pass both range tests
    // below and reach a cast that is undefined for it.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    // The cast drops the fraction toward zero: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<std::int32_t>(v);
}
}  // namespace

namespace korvante {
namespace detail {

void clear_tool_tables() {
    std::memset(c_tool_stations, record_pattern, sizeof c_tool_stations);
    // This must follow the fill, which would otherwise leave the pattern as the count.
    put_i32(c_tool_stations + host_records::station_table::count, 0);
    // Pointers handed out by find_tool_p point into these records and are dead from here on.
    run().tool_records.clear();
}

int station_of_tool(int tool) {
    auto &r = run();
    auto s = r.station_script.find(tool);
    // A scripted station wins over the turret, even a scripted 0: with tool 7 in station 3 and a
    // script of 0 for it, the answer is 0, the same as for a tool in no station.
    if (s != r.station_script.end()) return s->second;
    for (const Station &st : r.job.stations)
        if (st.tool == tool) return st.station;
    return 0;
}

bool is_laser_tool(int tool) {
    auto &r = run();
    // The script can only add laser tools; a tool missing from it is still judged by its library
    // entry.
    for (int t : r.laser_script)
        if (t == tool) return true;
    for (const Tool &t : r.job.tools)
        if (t.number == tool) return t.laser;
    return false;
}

}  // namespace detail

void install_tools(const std::vector<Tool> &tools, const std::vector<Station> &stations) {
    using namespace detail;
    auto &r = run();
    r.job.tools = tools;
    r.job.stations = stations;
    namespace table = host_records::station_table;
    namespace tool = host_records::tool;
    clear_tool_tables();
    // The count is held to the table's size so that the loop below cannot write past its end.
    std::size_t n = stations.size() < table::records_max ? stations.size() : table::records_max;
    if (n < stations.size()) fail("the turret holds more stations than the station table");
    put_i32(c_tool_stations + table::count, static_cast<std::int32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char *rec = c_tool_stations + table::record(i);
        put_i32(rec + table::tool, stations[i].tool);
        put_i32(rec + table::station, stations[i].station);
    }
    for (const Tool &t : tools) {
        // Bytes that no field below fills keep the pattern instead of reading as zero.
        std::vector<unsigned char> rec(tool::size, record_pattern);
        put_i32(&rec[tool::shape], t.shape);
        // Shape 15 keeps its first size as a 32-bit whole number; the other three sizes are
        // doubles for every shape.
        if (t.shape == 15) put_i32(&rec[tool::sizes], whole_number(t.sizes[0]));
        else put_f64(&rec[tool::sizes], t.sizes[0]);
        for (std::size_t k = 1; k < 4; ++k)
            put_f64(&rec[tool::sizes + tool::size_step * k], t.sizes[k]);
        // If a number occurs twice, the later record replaces the earlier, while is_laser_tool
        // goes by the first.
        r.tool_records[t.number] = std::move(rec);
    }
}

void set_tool_change_capacity(int capacity) {
    using namespace detail;
    if (capacity < 0) capacity = 0;
    constexpr int most = static_cast<int>(host_records::tool_changes::entries_max);
    if (capacity > most) capacity = most;
    // The whole log is wiped, earlier entries included, so the capacity has to be written
    // afterwards.
    std::memset(c_tool_changes, 0, sizeof c_tool_changes);
    put_i32(c_tool_changes + host_records::tool_changes::capacity, capacity);
}

void script_station(int tool, int station) { detail::run().station_script[tool] = station; }
void script_laser_tool(int tool) { detail::run().laser_script.push_back(tool); }

}  // namespace korvante

int tool_to_turret_station(int tool) {
    Call call("tool_to_turret_station", tool);
    return call.result(korvante::detail::station_of_tool(tool));
}

int check_laser_tool(int tool) {
    Call call("check_laser_tool", tool);
    return call.result(korvante::detail::is_laser_tool(tool) ? 1 : 0);
}

const void *find_tool_p(int tool, void *tool_library) {
    Call call("find_tool_p", tool, korvante::detail::Raw{tool_library == mt1 ? "&mt1" : "?"});
    // Only the library mt1 is known here; a different pointer finds no tool.
    if (tool_library != mt1) return call.result(static_cast<const void *>(nullptr));
    auto &recs = run().tool_records;
    auto it = recs.find(tool);
    // The record stays owned by the run, and the pointer holds until the tool tables are next
    // cleared or installed.
    const void *p = it == recs.end() ? nullptr : it->second.data();
    return call.result(p);
}
