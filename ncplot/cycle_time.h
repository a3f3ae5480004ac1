// How long the press runs a program: an estimate from the press model's
// events and the machine's dynamics.
//
// Each positioning move runs a trapezoidal speed profile on each axis (the
// axis accelerates, runs at its top speed if the move is long enough, and
// brakes); both axes move at once and the slower one sets the time. The S
// word scales the top speeds (percent, at most 100). A stroke follows its
// move (the times add); an index rotation runs during the move (the longer
// of the two counts). A nibbled path is timed by its strokes: its length
// over the pitch, rounded up, at the nibbling rate. A tool change is its park
// move plus the change itself; a clamp cycle is the clamps' own time plus the
// carriage's moves between M10 and M11. G4 dwells count with their seconds;
// an M0 stop waits for the operator and counts nothing (the stops are
// counted).
#pragma once

#include <string>
#include <string_view>

#include "ncplot/ncplot.h"

namespace ncplot {

// The machine's dynamics. The defaults are round figures for a mid-size
// turret punch press.
struct Dynamics {
    double x_speed = 80;         // m/min, top speed of the X axis
    double y_speed = 60;         // m/min
    double x_acceleration = 10;  // m/s², also the braking
    double y_acceleration = 10;  // m/s²
    double punch_rate = 400;     // strokes per minute, punching at one point
    double nibble_rate = 800;    // strokes per minute while nibbling
    double tool_change = 3;      // s, the turret's change, besides the park move
    double index_speed = 60;     // rpm of an auto-index station
    double clamp_cycle = 5;      // s, the clamps opening and closing, besides the moves
};

// Sets one figure by its name (the names of the fields above). false when the
// name is unknown or the value is not a finite number above 0 (tool_change and
// clamp_cycle may be 0); the message says why.
bool set_dynamic(Dynamics &dynamics, std::string_view name, double value, std::string *why);

// The machine file: one "name = value" per line, '#' starts a comment, blank
// lines are ignored; names as above; figures not named keep their defaults.
// false with the line and the reason in why on the first fault.
bool read_dynamics(std::string_view text, Dynamics &dynamics, std::string *why);

// The figures as one line: "X 80 m/min 10 m/s^2, Y 60 m/min 10 m/s^2, ...".
std::string dynamics_text(const Dynamics &dynamics);

struct CycleTime {
    // Seconds, by what the press is doing.
    double positioning = 0;   // moves to strokes and paths, rapid moves, a cut's steps
    double strokes = 0;       // the punch's strokes (hits and a cut's strokes)
    double nibbling = 0;      // nibbled paths
    double tool_changes = 0;  // park moves and changes
    double index = 0;         // index rotations beyond the move they run with
    double clamp_cycles = 0;  // M10 ... M11
    double dwells = 0;        // G4
    // What was counted.
    long strokes_count = 0;
    long nibble_strokes = 0;
    int tool_change_count = 0;
    int clamp_cycle_count = 0;
    int stops = 0;            // M0: the operator's time is not in the estimate

    double total() const {
        return positioning + strokes + nibbling + tool_changes + index + clamp_cycles + dwells;
    }
};

// Seconds of a positioning move by dx, dy (mm) at speed percent of the top
// speeds.
double move_time(double dx, double dy, const Dynamics &dynamics, int speed = 100);

// Seconds of an index rotation from one angle to another (degrees), the
// shorter way round.
double index_time(double from, double to, const Dynamics &dynamics);

// The estimate as the events come (Options::on_event), for a reading that
// keeps no events.
class CycleTimer {
public:
    explicit CycleTimer(const Dynamics &dynamics = {});
    void add(const Event &event);
    CycleTime time() const;

private:
    Dynamics d_;
    CycleTime t_;
    double angle_ = 0;
    double clamp_moves_ = 0;  // the carriage's moves since the clamps opened
};

CycleTime cycle_time(const Reading &reading, const Dynamics &dynamics = {});

// "12:34.5" (minutes and seconds) or "45.2 s".
std::string duration_text(double seconds);

// The estimate with its breakdown, several lines ending in a newline:
//   estimated time 3:12.4 (X 80 m/min ...)
//     positioning 1:02.3, strokes ..., ...
std::string cycle_time_text(const CycleTime &time, const Dynamics &dynamics);

// The estimate in one line, without a newline, as korvante's summary
// carries it: "estimated press time 1:21.0 (positioning 12.9 s, ..., dwells
// 2.0 s)", and with the dynamics it was worked out with: "(...; X 80 ...)".
std::string cycle_time_line(const CycleTime &time);
std::string cycle_time_line(const CycleTime &time, const Dynamics &dynamics);

// The estimate as a JSON object (no newline): seconds by kind, and the figures.
std::string cycle_time_json(const CycleTime &time, const Dynamics &dynamics);

}  // namespace ncplot
