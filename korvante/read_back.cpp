#include "korvante/read_back.h"

#include "korvante/press_checks.h"

namespace korvante {
namespace {

constexpr double degrees_per_radian = 57.29577951308232;

std::string number(double v) { return number_text(v); }

std::string origin_at(const std::vector<Origin> &origins, int line) {
    if (line <= 0 || static_cast<std::size_t>(line) > origins.size()) return {};
    return origin_path(origins[static_cast<std::size_t>(line) - 1]);
}

}  // namespace

ncplot::Options press_options(const Job &job) {
    ncplot::Options o;
    o.units = job.program.units == 1 ? ncplot::Units::inch : ncplot::Units::mm;
    const double load_offset = job.machine.load_x - job.machine.table_x;
    o.table.x0 = load_offset;
    o.table.x1 = job.machine.load_x;
    o.table.y0 = 0;
    o.table.y1 = job.machine.table_y;
    o.table.known = true;
    o.sheet.x0 = load_offset;
    o.sheet.x1 = load_offset + job.sheet.x;
    o.sheet.y0 = 0;
    o.sheet.y1 = job.sheet.y;
    o.sheet.known = true;
    for (double x : job.machine.clamps) o.clamps.at.push_back(x + load_offset);
    o.clamps.width = job.machine.dead_zone_width;
    o.clamps.depth = job.machine.dead_zone_depth;
    for (const TurretStation &s : job.turret)
        o.turret.push_back({s.station, s.max_tool, s.auto_index, s.angle * degrees_per_radian});
    return o;
}

ReadBack read_back(const Job &job, const std::string &nc, bool keep_events, std::size_t strokes) {
    ncplot::CycleTimer timer(job.machine.dynamics);
    ncplot::Options options = press_options(job);
    options.keep_events = keep_events;
    ReadBack back;
    back.made.strokes.reserve(strokes);
    options.on_event = [&timer, &back](const ncplot::Event &e) {
        timer.add(e);
        if (e.kind != ncplot::Kind::stroke && e.kind != ncplot::Kind::nibble) return;
        PressStroke s;
        s.tool = e.tool;
        s.line = e.line;
        s.call_line = e.call_line;
        s.angle = static_cast<float>(e.angle);
        s.x = e.sx;
        s.y = e.sy;
        (e.kind == ncplot::Kind::stroke ? back.made.strokes : back.made.nibble_ends).push_back(s);
    };
    back.reading = ncplot::read_program(nc, options);
    back.time = timer.time();
    return back;
}

std::vector<PressWarning> press_warnings(const Job &job, const ncplot::Reading &reading,
                                         const std::vector<Origin> &origins) {
    std::vector<PressWarning> out;
    if (!reading.is_program) {
        PressWarning w;
        w.text = "the program cannot be read back: " + reading.error;
        out.push_back(std::move(w));
    }
    const double load_offset = job.machine.load_x - job.machine.table_x;
    for (const ncplot::Warning &r : reading.warnings) {
        PressWarning w;
        w.line = r.line;
        w.text = r.text;
        w.operation = origin_at(origins, r.line);
        if (r.call_line > 0) w.call = origin_at(origins, r.call_line);
        // The sheet point in the machine's frame at the start, back in the
        // sheet's own coordinates.
        w.placed = r.placed;
        w.x = r.sx - load_offset;
        w.y = r.sy;
        out.push_back(std::move(w));
    }
    return out;
}

std::vector<std::string> warning_lines(const std::vector<PressWarning> &warnings) {
    std::vector<std::string> out;
    out.reserve(warnings.size());
    for (const PressWarning &w : warnings) {
        std::string s = w.operation;
        if (!w.call.empty()) s += (s.empty() ? "" : " ") + std::string("called by ") + w.call;
        if (w.placed) s += (s.empty() ? "" : " ") + std::string("at x ") + number(w.x) + " y " + number(w.y);
        if (w.line > 0) s += (s.empty() ? "" : ", ") + std::string("line ") + std::to_string(w.line);
        out.push_back(s.empty() ? w.text : s + ": " + w.text);
    }
    return out;
}

std::vector<std::string> warning_lines(const ncplot::Reading &reading) {
    std::vector<std::string> out;
    if (!reading.is_program) out.push_back("the program cannot be read back: " + reading.error);
    // The warning's text names the subprogram call itself.
    for (const ncplot::Warning &w : reading.warnings)
        out.push_back("line " + std::to_string(w.line) + ": " + w.text);
    return out;
}

}  // namespace korvante
