/*
 * Reads the NC program back and keeps what it strikes, how long it takes and what it warns of.
 * press_options() describes press and sheet to the reader; the handler set up in reading_options()
 * feeds the timer and fills the stroke lists. read_back() does this for a finished text,
 * ReadingAlong while the text is still being written, on a second thread except on Windows. The
 * warnings are then led back to the job's operations and sheet coordinates.
 */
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
    // With load_x 2500 and table_x 2000 the table runs from 500 to 2500, and sheet and clamps
    // shift by the same 500. press_offset_x() gives this offset to the proof, which takes it off
    // again.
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

namespace {

// The press's options for the job, each event timed and each stroke kept as
// it comes.
ncplot::Options reading_options(const Job &job, bool keep_events, ncplot::CycleTimer &timer,
                                ReadBack &back) {
    ncplot::Options options = press_options(job);
    options.keep_events = keep_events;
    // Holds timer and back by reference, so both must outlive the reading. The timer gets events
    // of all kinds, before the filter that keeps strokes and nibbles alone.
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
    return options;
}

}  // namespace

ReadBack read_back(const Job &job, const std::string &nc, bool keep_events, std::size_t strokes) {
    ncplot::CycleTimer timer(job.machine.dynamics);
    ReadBack back;
    back.made.strokes.reserve(strokes);
    back.reading = ncplot::read_program(nc, reading_options(job, keep_events, timer, back));
    back.time = timer.time();
    return back;
}

// An estimate for reserving room, one line per operation and a quarter more: 100 operations and 20
// in subprograms give 150.
std::size_t program_lines(const Job &job) {
    std::size_t lines = job.operations.size();
    for (const Subprogram &sub : job.subprograms) lines += sub.operations.size();
    return lines + lines / 4;
}

namespace {
constexpr std::size_t piece_size = 64 * 1024;  // the texts handed over at a time
constexpr std::size_t pieces_waiting = 64;      // at most, before the post waits for the reading
}  // namespace

ReadingAlong::ReadingAlong(const Job &job, bool keep_events, std::size_t lines)
    : timer_(job.machine.dynamics) {
    // Room that is never used costs no memory.
    back_.made.strokes.reserve(lines);
    // Built before the thread starts, as reading() uses it. Its handler refers to timer_ and back_
    // inside this object.
    reader_ = std::make_unique<ncplot::ProgramReader>(
        reading_options(job, keep_events, timer_, back_), lines);
#if !defined(_WIN32)
    filling_.reserve(piece_size + 256);
    thread_ = std::thread([this] { reading(); });
#endif
    // Text written before this object existed goes in first and listening begins after it, so the
    // reader gets the program in order.
    if (!nc_output().empty()) add(nc_output());
    listen_to_output([this](std::string_view text) { add(text); });
}

#if defined(_WIN32)
ReadingAlong::~ReadingAlong() { listen_to_output({}); }

void ReadingAlong::add(std::string_view text) { reader_->add(text); }

ReadBack ReadingAlong::finish() {
    listen_to_output({});
    back_.reading = reader_->finish();
    back_.time = timer_.time();
    return std::move(back_);
}
#else
ReadingAlong::~ReadingAlong() {
    listen_to_output({});
    if (!thread_.joinable()) return;
    {
        // Set under the lock so that a waiting side cannot miss it between its test and its sleep.
        // The thread then leaves without reading what is still queued.
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
    }
    ready_.notify_one();
    room_.notify_one();
    thread_.join();
}

void ReadingAlong::add(std::string_view text) {
    filling_.append(text);
    if (filling_.size() >= piece_size) hand_over();
}

void ReadingAlong::hand_over() {
    std::string piece;
    piece.reserve(piece_size + 256);
    piece.swap(filling_);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Holds up the post while 64 pieces wait, about 4 MiB, so a slow reading cannot let the
        // queue grow without end.
        room_.wait(lock, [this] { return queue_.size() < pieces_waiting || abandoned_; });
        queue_.push_back(std::move(piece));
    }
    ready_.notify_one();
}

void ReadingAlong::reading() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return !queue_.empty() || ended_ || abandoned_; });
        // With ended_ set the loop still empties the queue before it leaves; abandoned_ makes it
        // leave at once.
        if (abandoned_ || queue_.empty()) return;
        std::string piece = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while the piece is read, so the post can go on queueing.
        lock.unlock();
        room_.notify_one();
        reader_->add(piece);
        lock.lock();
    }
}

// The order matters: stop listening, hand over the remainder, set ended_, join. After the join
// reader_, timer_ and back_ can be used here without a lock. back_ is moved out, so the result can
// be had once.
ReadBack ReadingAlong::finish() {
    listen_to_output({});
    if (!filling_.empty()) hand_over();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
    back_.reading = reader_->finish();
    back_.time = timer_.time();
    return std::move(back_);
}
#endif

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

// A part brings its separator when something stands before it, and a warning without operation,
// call, point or line is its bare text.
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

// Without a job there are no origins and no sheet offset, so the NC line is the place given.
std::vector<std::string> warning_lines(const ncplot::Reading &reading) {
    std::vector<std::string> out;
    if (!reading.is_program) out.push_back("the program cannot be read back: " + reading.error);
    // The warning's text names the subprogram call itself.
    for (const ncplot::Warning &w : reading.warnings)
        out.push_back("line " + std::to_string(w.line) + ": " + w.text);
    return out;
}

}  // namespace korvante
