#include "korvante/read_back.h"

namespace korvante {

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

std::vector<std::string> warning_lines(const ncplot::Reading &reading) {
    std::vector<std::string> out;
    if (!reading.is_program) out.push_back("the program cannot be read back: " + reading.error);
    // The warning's text names the subprogram call itself.
    for (const ncplot::Warning &w : reading.warnings)
        out.push_back("line " + std::to_string(w.line) + ": " + w.text);
    return out;
}

}  // namespace korvante
