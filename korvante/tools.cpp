// The host's tool library and turret: the station table c_tool_stations,
// the tool records that find_tool_p hands out, the laser test, the lookup
// of a tool's turret station, and the tool-change log c_tool_changes.
#include <cstring>

#include "korvante/internal.h"

using korvante::detail::Call;
using korvante::detail::run;

namespace korvante {
namespace detail {

void clear_tool_tables() {
    std::memset(c_tool_stations, record_pattern, sizeof c_tool_stations);
    put_i32(c_tool_stations, 0);
    run().tool_records.clear();
}

int station_of_tool(int tool) {
    auto &r = run();
    auto s = r.station_script.find(tool);
    if (s != r.station_script.end()) return s->second;
    for (const Station &st : r.job.stations)
        if (st.tool == tool) return st.station;
    return 0;
}

bool is_laser_tool(int tool) {
    auto &r = run();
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
    clear_tool_tables();
    std::size_t n = stations.size() < TP_STATION_RECORDS_MAX ? stations.size() : TP_STATION_RECORDS_MAX;
    if (n < stations.size()) fail("the turret holds more stations than the station table");
    put_i32(c_tool_stations, static_cast<std::int32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char *rec = c_tool_stations + 12 + TP_STATION_RECORD_SIZE * i;
        put_i32(rec + 0, stations[i].tool);
        put_i32(rec + 4, stations[i].station);
    }
    for (const Tool &t : tools) {
        std::vector<unsigned char> rec(64, record_pattern);
        put_i32(&rec[4], t.shape);
        if (t.shape == 15) put_i32(&rec[24], static_cast<std::int32_t>(t.sizes[0]));
        else put_f64(&rec[24], t.sizes[0]);
        put_f64(&rec[32], t.sizes[1]);
        put_f64(&rec[40], t.sizes[2]);
        put_f64(&rec[48], t.sizes[3]);
        r.tool_records[t.number] = std::move(rec);
    }
}

void set_tool_change_capacity(int capacity) {
    using namespace detail;
    if (capacity < 0) capacity = 0;
    if (capacity > TP_TOOL_CHANGES_MAX) capacity = TP_TOOL_CHANGES_MAX;
    std::memset(c_tool_changes, 0, sizeof c_tool_changes);
    put_i32(c_tool_changes + 4, capacity);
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
    if (tool_library != mt1) return call.result(static_cast<const void *>(nullptr));
    auto &recs = run().tool_records;
    auto it = recs.find(tool);
    const void *p = it == recs.end() ? nullptr : it->second.data();
    return call.result(p);
}
