// The press time of a program, walked event by event over the press model's
// reading (see cycle_time.h for what counts how).
#include "ncplot/cycle_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace ncplot {
namespace {

// Ties the name of a figure, as text, to its member of Dynamics. zero_allowed is false for the
// figures that the time formulas divide by; a zero there would give infinite times.
struct Figure {
    const char *name;
    double Dynamics::*field;
    bool zero_allowed;
};

// set_dynamic, its list of known names and the JSON all walk this table in this order.
// dynamics_text does not: a figure added here has to be added there by hand.
constexpr Figure figures[] = {
    {"x_speed", &Dynamics::x_speed, false},
    {"y_speed", &Dynamics::y_speed, false},
    {"x_acceleration", &Dynamics::x_acceleration, false},
    {"y_acceleration", &Dynamics::y_acceleration, false},
    {"punch_rate", &Dynamics::punch_rate, false},
    {"nibble_rate", &Dynamics::nibble_rate, false},
    {"tool_change", &Dynamics::tool_change, true},
    {"index_speed", &Dynamics::index_speed, false},
    {"clamp_cycle", &Dynamics::clamp_cycle, true},
};

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A figure with no trailing zeros: 80, 7.5, 0.25.
std::string plain(double v) {
    // Three decimals are the limit: 0.0004 comes out as "0".
    std::string s = fixed(v, 3);
    std::size_t point = s.find('.');
    // Zeros are stripped only when there is a point, and the point stops the loop, so "80.000"
    // ends as "80" and not as "8".
    if (point != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// '\r' goes too, so text with CRLF line ends reads the same.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Per axis: accelerate, run at the top speed v if the distance allows, brake.
double axis_time(double distance, double speed_mm_s, double acceleration_mm_s2) {
    distance = std::fabs(distance);
    if (!(distance > 0)) return 0;
    const double v = speed_mm_s, a = acceleration_mm_s2;
    // Speeding up and braking together take v * v / a of distance. With v = 1000 mm/s and a =
    // 10000 mm/s^2 that is 100 mm: a move of 200 mm takes 0.2 + 0.1 = 0.3 s, while one of 25 mm
    // never reaches v and takes 2 * sqrt(0.0025) = 0.1 s. At exactly 100 mm both formulas give 0.2
    // s.
    if (distance >= v * v / a) return distance / v + v / a;
    return 2.0 * std::sqrt(distance / a);
}

}  // namespace

// Writes the field only when the value passes; otherwise dynamics stays as it was and *why, which
// must not be null, says what is wrong.
bool set_dynamic(Dynamics &dynamics, std::string_view name, double value, std::string *why) {
    for (const Figure &f : figures) {
        if (name != f.name) continue;
        if (!std::isfinite(value) || value < 0 || (value == 0 && !f.zero_allowed) ||
            value > 1e6) {
            *why = std::string(f.name) + " must be a number " +
                   (f.zero_allowed ? "of 0 or more" : "above 0") + ", not " + plain(value);
            return false;
        }
        dynamics.*f.field = value;
        return true;
    }
    std::string names;
    for (const Figure &f : figures) names += std::string(names.empty() ? "" : ", ") + f.name;
    *why = "unknown figure '" + std::string(name) + "' (known: " + names + ")";
    return false;
}

// Works on a copy and hands it over at the end, so a fault in a late line leaves the caller's
// figures untouched. Figures the text does not name keep their values, a name given twice takes
// the last one, and empty text succeeds without a change.
bool read_dynamics(std::string_view text, Dynamics &dynamics, std::string *why) {
    Dynamics d = dynamics;
    int line = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number in a message is that
        // of the line in the text.
        ++line;
        std::size_t nl = text.find('\n');
        std::string_view row = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // The comment is cut off before the row is split, so it may hold a '=' of its own.
        std::size_t hash = row.find('#');
        if (hash != std::string_view::npos) row = row.substr(0, hash);
        row = trim(row);
        if (row.empty()) continue;
        const std::string where = "line " + std::to_string(line) + ": ";
        std::size_t eq = row.find('=');
        if (eq == std::string_view::npos) {
            *why = where + "'name = value' expected";
            return false;
        }
        std::string_view name = trim(row.substr(0, eq));
        std::string_view value = trim(row.substr(eq + 1));
        double v = 0;
        auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        // The number must fill the whole value: "7,5" and "12 s" are refused. from_chars does read
        // "inf" and "nan"; set_dynamic turns those away.
        if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size()) {
            *why = where + "'" + std::string(value) + "' is not a number";
            return false;
        }
        std::string reason;
        if (!set_dynamic(d, name, v, &reason)) {
            *why = where + reason;
            return false;
        }
    }
    dynamics = d;
    return true;
}

// The units named here are those that move_time and index_time convert from; change them together.
std::string dynamics_text(const Dynamics &d) {
    return "X " + plain(d.x_speed) + " m/min " + plain(d.x_acceleration) + " m/s^2, Y " +
           plain(d.y_speed) + " m/min " + plain(d.y_acceleration) + " m/s^2, punching " +
           plain(d.punch_rate) + "/min, nibbling " + plain(d.nibble_rate) +
           "/min, tool change " + plain(d.tool_change) + " s, index " + plain(d.index_speed) +
           " rpm, clamp cycle " + plain(d.clamp_cycle) + " s";
}

// The axes run at the same time, so the slower one decides. speed is a percentage of the top speed
// and leaves the acceleration alone: 60 m/min is 1000 mm/s, and 500 mm/s at 50. The clamp to
// 1..100 keeps a speed of 0 from dividing by zero.
double move_time(double dx, double dy, const Dynamics &d, int speed) {
    const double share = std::clamp(speed, 1, 100) / 100.0;
    const double tx = axis_time(dx, d.x_speed * 1000.0 / 60.0 * share, d.x_acceleration * 1000.0);
    const double ty = axis_time(dy, d.y_speed * 1000.0 / 60.0 * share, d.y_acceleration * 1000.0);
    return std::max(tx, ty);
}

double index_time(double from, double to, const Dynamics &d) {
    // The turret turns the shorter way: from 350 to 10 degrees the difference is 340, so the turn
    // is 20.
    double turn = std::fmod(std::fabs(to - from), 360.0);
    if (turn > 180.0) turn = 360.0 - turn;
    if (!(turn > 0)) return 0;
    return turn / (d.index_speed * 6.0);  // rpm: 360 degrees a turn, 60 s a minute
}

CycleTimer::CycleTimer(const Dynamics &dynamics) : d_(dynamics) {}

// Events must come in program order, because angle_ and clamp_moves_ carry over from one event to
// the next.
void CycleTimer::add(const Event &e) {
    const Dynamics &d = d_;
    CycleTime &t = t_;
    switch (e.kind) {
    case Kind::rapid:
    case Kind::stroke: {
        const double move = move_time(e.x - e.x0, e.y - e.y0, d, e.speed);
        const double turn = index_time(angle_, e.angle, d);
        angle_ = e.angle;
        // The carriage's moves between M10 and M11 are the clamp cycle's,
        // once its M11 comes.
        if (e.kind == Kind::rapid && e.clamps_open) clamp_moves_ += move;
        else t.positioning += move;
        // The tool turns while the carriage moves, so only the part of the turn that outlasts the
        // move costs time. A move of 0.3 s with a turn of 0.5 s adds 0.3 to the move's share and
        // 0.2 to index.
        t.index += std::max(0.0, turn - move);
        if (e.kind == Kind::stroke) {
            t.strokes += 60.0 / d.punch_rate;
            ++t.strokes_count;
        }
        break;
    }
    case Kind::nibble: {
        // No move runs alongside this turn, so it counts in full.
        t.index += index_time(angle_, e.angle, d);
        angle_ = e.angle;
        const double length = path_length(e);
        long n = 0;
        // The small slack keeps rounding from adding a stroke: a quotient of 4.0000000001 gives 4,
        // not 5. A path without a pitch counts as one stroke.
        if (length > 0) n = e.pitch > 0 ? static_cast<long>(std::ceil(length / e.pitch - 1e-9)) : 1;
        // With the slack, a path far shorter than its pitch could round to 0; any path with a
        // length gets at least one stroke.
        n = std::max(n, length > 0 ? 1L : 0L);
        t.nibble_strokes += n;
        t.nibbling += static_cast<double>(n) * (60.0 / d.nibble_rate);
        break;
    }
    case Kind::park_move:
        // The way to the change position counts as tool change time, not as positioning.
        t.tool_changes += move_time(e.x - e.x0, e.y - e.y0, d, e.speed);
        break;
    case Kind::tool_change:
        t.tool_changes += d.tool_change;
        ++t.tool_change_count;
        // Takes over the new angle without charging a turn, so the next stroke's turn is measured
        // from here.
        angle_ = e.angle;
        break;
    case Kind::repositioning:
        t.clamp_cycles += d.clamp_cycle + clamp_moves_;
        // Emptied once charged, or the next cycle and time() would count the same moves again.
        clamp_moves_ = 0;
        ++t.clamp_cycle_count;
        break;
    case Kind::dwell:
        if (e.seconds > 0 && std::isfinite(e.seconds)) t.dwells += e.seconds;
        break;
    case Kind::stop:
        ++t.stops;
        break;
    case Kind::cut:  // its strokes follow, each with its step
    case Kind::end:
        break;
    }
}

// Adds the open moves to a copy, so it can be asked between events and asked again without
// counting them twice.
CycleTime CycleTimer::time() const {
    // Clamps that never close again: their moves are plain positioning.
    CycleTime t = t_;
    t.positioning += clamp_moves_;
    return t;
}

CycleTime cycle_time(const Reading &reading, const Dynamics &d) {
    CycleTimer timer(d);
    for (const Event &e : reading.events) timer.add(e);
    return timer.time();
}

std::string duration_text(double seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds)) seconds = 0;
    // Rounded before the form is chosen: 59.96 s becomes 600 tenths and prints as "1:00.0", never
    // as "60.0 s".
    const double tenths = std::round(seconds * 10.0);
    if (tenths < 600) return fixed(tenths / 10.0, 1) + " s";
    const long whole_tenths = static_cast<long>(tenths);
    const long minutes = whole_tenths / 600;
    const double rest = static_cast<double>(whole_tenths % 600) / 10.0;
    char buf[64];
    // The seconds are padded to four characters: 65 s gives "1:05.0".
    std::snprintf(buf, sizeof buf, "%ld:%04.1f", minutes, rest);
    return buf;
}

std::string cycle_time_text(const CycleTime &t, const Dynamics &d) {
    std::string s = "estimated press time " + duration_text(t.total()) + ": positioning " +
                    duration_text(t.positioning) + ", strokes " + duration_text(t.strokes) +
                    " (" + std::to_string(t.strokes_count) + "), nibbling " +
                    duration_text(t.nibbling) + " (" + std::to_string(t.nibble_strokes) +
                    " strokes), tool changes " + duration_text(t.tool_changes) + " (" +
                    std::to_string(t.tool_change_count) + "), index rotations " +
                    duration_text(t.index) + ", clamp cycles " + duration_text(t.clamp_cycles) +
                    " (" + std::to_string(t.clamp_cycle_count) + "), dwells " +
                    duration_text(t.dwells) + "\n";
    if (t.stops > 0)
        s += "  " + std::to_string(t.stops) + (t.stops == 1 ? " stop" : " stops") +
             " (M0) not timed: the press waits for the operator\n";
    s += "  dynamics: " + dynamics_text(d) + "\n";
    return s;
}

std::string cycle_time_line(const CycleTime &t) {
    std::string s = "estimated press time " + duration_text(t.total()) + " (positioning " +
                    duration_text(t.positioning) + ", strokes " + duration_text(t.strokes) +
                    ", nibbling " + duration_text(t.nibbling) + ", tool changes " +
                    duration_text(t.tool_changes) + ", index rotations " + duration_text(t.index) +
                    ", clamp cycles " + duration_text(t.clamp_cycles) + ", dwells " +
                    duration_text(t.dwells);
    if (t.stops > 0)
        s += "; " + std::to_string(t.stops) + (t.stops == 1 ? " stop" : " stops") +
             " not timed";
    return s + ")";
}

std::string cycle_time_line(const CycleTime &t, const Dynamics &d) {
    std::string s = cycle_time_line(t);
    // Takes off the closing bracket that the shorter form ends with, so the dynamics fit inside
    // it; that form must go on ending in ")".
    s.pop_back();
    return s + "; " + dynamics_text(d) + ")";
}

std::string cycle_time_json(const CycleTime &t, const Dynamics &d) {
    // Each figure is rounded on its own, so the parts may differ from total_s in the last decimal.
    auto sec = [](double v) { return fixed(v, 3); };
    std::string s = "{\"total_s\":" + sec(t.total()) + ",\"positioning_s\":" + sec(t.positioning) +
                    ",\"strokes_s\":" + sec(t.strokes) + ",\"nibbling_s\":" + sec(t.nibbling) +
                    ",\"tool_changes_s\":" + sec(t.tool_changes) +
                    ",\"index_rotations_s\":" + sec(t.index) +
                    ",\"clamp_cycles_s\":" + sec(t.clamp_cycles) + ",\"dwells_s\":" + sec(t.dwells) +
                    ",\"strokes\":" + std::to_string(t.strokes_count) +
                    ",\"nibble_strokes\":" + std::to_string(t.nibble_strokes) +
                    ",\"tool_changes\":" + std::to_string(t.tool_change_count) +
                    ",\"clamp_cycles\":" + std::to_string(t.clamp_cycle_count) +
                    ",\"stops_not_timed\":" + std::to_string(t.stops) + ",\"dynamics\":{";
    bool first = true;
    for (const Figure &f : figures) {
        // The names come from the table and need no escaping.
        s += std::string(first ? "" : ",") + "\"" + f.name + "\":" + plain(d.*f.field);
        first = false;
    }
    s += "}}";
    return s;
}

}  // namespace ncplot
