// The tool change: comment, T word, park move, M6, tool state and log.
#include <climits>
#include <cstdio>

#include "plugin/hooks.h"
#include "tooling/station_message.h"
#include "tooling/tool_comment.h"

namespace turretpost {

namespace {

constexpr std::size_t text_size = 512;

// Shows a message of the host's table and waits for the user's answer: above
// 0 means stop.
int ask(const char *text) { return pp_wait_for_key(2, text); }

// A station below 1 is no turret station: the message carries the number.
int refuse_station(int station) {
    char text[text_size];
    fill_station_message(text, sizeof text, cmsg(837), station);
    int answer = ask(text);
    return answer > 0 ? answer : 0;
}

struct Park {
    double x, y;
};

// Where the press parks for the change, in the coordinates of gen_nc_x_y.
// A sheet that reaches past the table in Y parks at the table's far edge, to
// the left of the sheet when that lies inside the left zone limit, else to
// its right. Returns 0, or the user's stop answer when neither side fits.
int park_position(Park *park) {
    double y_far = (c_sheet_y + c_tool_change_off_y) - c_repos_y;
    if (c_sheet_y - c_table_size_y < tolerance) {
        *park = {c_nc_x, y_far};
        return 0;
    }
    park->y = c_table_size_y - c_repos_y;
    double x1 = -c_tool_change_off_x;
    double left = ((c_table_size_x - c_load_pos_x) + c_repos_x) + c_zone_adj_left_x;
    if (x1 - left > -tolerance) {
        park->x = x1;
        return 0;
    }
    double x2 = c_tool_change_off_x + c_sheet_x;
    double right = ((2.0 * c_table_size_x - c_load_pos_x) + c_repos_x) + c_zone_adj_right_x;
    park->x = x2;
    if (x2 - right < tolerance) return 0;
    int answer = ask(cmsg(854));
    return answer > 0 ? answer : 0;
}

// ---- The tool-change log c_tool_changes --------------------------------------
// The counts and the entries of station and block (host/records.h). Entries
// are written only below the capacity, and never beyond the host's table.
namespace changes = host_records::tool_changes;
std::size_t entry_station(std::int32_t i) {
    return changes::entry(static_cast<std::size_t>(i)) + changes::station;
}
std::size_t entry_block(std::int32_t i) {
    return changes::entry(static_cast<std::size_t>(i)) + changes::block;
}

bool log_has_entry(std::int32_t i) {
    std::int32_t capacity = read_i32(c_tool_changes, changes::capacity);
    return i >= 0 && i < capacity && static_cast<std::size_t>(i) < changes::entries_max;
}

// Records the change; a full log asks the user. Returns 0 or the stop answer.
int log_change(int station, int block) {
    std::int32_t count = read_i32(c_tool_changes, changes::count);
    if (!log_has_entry(count)) {
        int answer = ask(cmsg(845));
        return answer > 0 ? answer : 0;
    }
    write_i32(c_tool_changes, entry_station(count), station);
    write_i32(c_tool_changes, entry_block(count), block);
    write_i32(c_tool_changes, changes::count, count + 1);
    return 0;
}

// A change in the main program: the main-program count advances and its
// entry gets the block number, when that entry lies inside the log.
void log_main_program_change(int block) {
    std::int32_t i = read_i32(c_tool_changes, changes::main_count);
    if (i < INT_MAX) write_i32(c_tool_changes, changes::main_count, i + 1);
    if (log_has_entry(i)) write_i32(c_tool_changes, entry_block(i), block);
}

}  // namespace

int TP_CDECL pp_tool(int station) {
    if (station < 1) return refuse_station(station);
    if (station == c_nc_tool) return 0;

    gen_nc_laser_disable();
    gen_nc_ni_off();
    gen_nc_hit_off();

    char text[text_size];
    std::snprintf(text, sizeof text, "T%d", station);
    write_tool_comment(station);
    if (append_nc_text(text)) return hook_result(true);
    gen_nc_eob();
    gen_nc_n();

    Park park;
    if (int stop = park_position(&park)) return stop;
    gen_nc_path_collision(park.x, park.y);
    gen_nc_g(0);
    gen_nc_x_y(0, park.x, park.y);
    gen_nc_eob();
    gen_nc_n();

    int block = c_nc_block;  // the block of M6, as the log records it
    gen_nc_m(6);
    gen_nc_eob();
    gen_nc_n();

    int previous = c_nc_tool;
    if (previous != station) te_update_tool(station, previous);
    c_nc_tool = station;
    te_update_index(c_nc_tool_a, 0.0);
    c_nc_tool_a = 0.0;
    c_just_done_tool_change = 1;

    if (int stop = log_change(station, block)) return stop;
    if (c_nc_in_sub == 0) log_main_program_change(block);

    hz_make_all_forms_active();
    return 0;
}

}  // namespace turretpost
