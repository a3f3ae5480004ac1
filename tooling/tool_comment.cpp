// The tool comment: "(%s ...)" with the tool's kind and sizes, before the T word.
#include "tooling/tool_comment.h"

#include "plugin/hooks.h"

namespace turretpost {

namespace {

constexpr std::size_t comment_size = 512;
constexpr std::size_t value_size = 256;

// The tool in the station: the last station record that carries the station
// and holds no laser tool decides. Every record is shown to check_laser_tool.
// -1 when there is none. The walk never goes past the host's table, whatever
// its count says.
int tool_in_station(int station) {
    namespace table = host_records::station_table;
    std::int32_t count = read_i32(c_tool_stations, table::count);
    if (count <= 0) return -1;
    std::size_t records = static_cast<std::size_t>(count);
    if (records > table::records_max) records = table::records_max;
    int tool = -1;
    for (std::size_t i = 0; i < records; ++i) {
        std::int32_t number = read_i32(c_tool_stations, table::record(i) + table::tool);
        if (check_laser_tool(number) != 0) continue;
        if (read_i32(c_tool_stations, table::record(i) + table::station) == station) tool = number;
    }
    return tool;
}

enum class Value { none, length, angle };

// Message of each shape code and the kind of its values at 24, 32, 40, 48.
// Codes 10 to 14 have no comment (message 0). Code 15 shows the int at 24.
struct Shape {
    int message;
    Value values[4];
};
constexpr Value L = Value::length, A = Value::angle, N = Value::none;
constexpr Shape shapes[16] = {
    {855, {L, N, N, N}},  {856, {L, N, N, N}},  {857, {L, L, N, N}},  {858, {L, L, N, N}},
    {1200, {L, L, L, N}}, {1201, {L, L, A, N}}, {1202, {L, L, L, A}}, {1203, {L, L, N, N}},
    {1204, {L, L, N, N}}, {1205, {L, L, L, N}}, {0, {N, N, N, N}},    {0, {N, N, N, N}},
    {0, {N, N, N, N}},    {0, {N, N, N, N}},    {0, {N, N, N, N}},    {859, {N, N, N, N}},
};

// The text of a size as the host returns it (a null text as empty), or null
// for a value the shape does not show.
const char *value_text(const void *tool, std::size_t offset, Value kind, char *text) {
    const char *out = nullptr;
    if (kind == Value::length) out = gen_nc_d_o_u(read_f64(tool, offset), text);
    else if (kind == Value::angle) out = gen_nc_angle_str(read_f64(tool, offset), text);
    else return nullptr;
    return out ? out : "";
}

// The comment of a shape code that has one: the kind and its sizes with the
// literal format of its row, "(%s %s x %s)" and the others. The sizes are
// never cut: a long kind text gives way to them. False when they do not fit.
bool format_shape(char *out, int code, const char *kind, const char *const v[4], int number) {
    switch (code) {
        case 0: case 1: return format_numbers_comment(out, comment_size, kind, " %s)", v[0]);
        case 2: case 3:
            return format_numbers_comment(out, comment_size, kind, " %s x %s)", v[0], v[1]);
        case 4: case 5:
            return format_numbers_comment(out, comment_size, kind, " %s %s %s)", v[0], v[1], v[2]);
        case 6:
            return format_numbers_comment(out, comment_size, kind, " %s %s %s %s)", v[0], v[1],
                                          v[2], v[3]);
        case 7: case 8:
            return format_numbers_comment(out, comment_size, kind, " %s %s)", v[0], v[1]);
        case 9:
            return format_numbers_comment(out, comment_size, kind, " %s x %s %s)", v[0], v[1],
                                          v[2]);
        case 15: return format_numbers_comment(out, comment_size, kind, " %d)", number);
        default: out[0] = '\0'; return false;
    }
}

}  // namespace

void write_tool_comment(int station) {
    namespace tool_record = host_records::tool;
    int tool = tool_in_station(station);
    if (tool <= 0) return;
    const void *record = find_tool_p(tool, mt1);
    if (!record) return;
    std::int32_t code = read_i32(record, tool_record::shape);
    if (static_cast<std::uint32_t>(code) > 15u) return;
    const Shape &shape = shapes[code];
    if (shape.message == 0) return;

    char kind[comment_size];
    comment_text(kind, sizeof kind, cmsg(shape.message));
    char buffers[4][value_size];
    const char *values[4] = {"", "", "", ""};
    for (std::size_t k = 0; k < 4; ++k) {
        const char *text = value_text(record, tool_record::sizes + tool_record::size_step * k,
                                      shape.values[k], buffers[k]);
        if (text) values[k] = text;  // as the host shaped it
    }
    int number = code == 15 ? read_i32(record, tool_record::sizes) : 0;

    // A comment whose sizes do not fit it whole, or that the block buffer has
    // no room for, is left out: the tool change goes on without it.
    char comment[comment_size];
    if (!format_shape(comment, code, kind, values, number) || append_nc_text(comment)) return;
    gen_nc_eob();
    gen_nc_n();
}

}  // namespace turretpost
