// The stand-in host's job: the sheet, the machine, the tool library and the
// turret, the subprograms and the ordered operations of the body. Tests build
// it in memory; the job file reader fills the same records.
//
// Lengths are millimetres in sheet coordinates; angles are radians here (the
// job file holds degrees and converts on reading).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ncplot/cycle_time.h"

namespace korvante {

// The lengths of the file that a fault quotes: millimetres or inches.
struct FileLengths {
    double mm = 1.0;           // millimetres in one of the file's lengths
    const char *name = "mm";   // as a fault names it
};
constexpr FileLengths file_mm{1.0, "mm"};
constexpr FileLengths file_inch{25.4, "inch"};

struct Program {
    int number = 100;               // c_program_number
    int line_number_increment = 1;  // c_line_number_inc
    std::string nest = "NEST";      // c_nes_name
    int units = 0;                  // c_mch_units: 0 mm, 1 inch
    int draw_type = 0;              // c_sim_draw_type
};

struct Machine {
    double table_x = 2500.0, table_y = 1250.0;       // c_table_size_x, _y
    double load_x = 1000.0, load_y = 500.0;          // c_load_pos_x, c_load_pos_y
    double max_feedrate = 100.0;                     // c_max_feedrate
    double initial_feedrate = 100.0;                 // c_initial_feedrate
    double tool_change_off_x = 50.0;                 // c_tool_change_off_x
    double tool_change_off_y = 50.0;                 // c_tool_change_off_y
    double zone_adj_left = 0.0, zone_adj_right = 0.0;  // c_zone_adj_left_x, _right_x
    int tool_change_log_capacity = 256;              // capacity of c_tool_changes
    ncplot::Dynamics dynamics;  // speeds, rates and times for the press time of the summary
    // The clamps: each one's x on the sheet's edge y = 0 at loading, and the
    // dead zone about each, along the edge and into the sheet (mm). None:
    // no clamp check.
    std::vector<double> clamps;
    double dead_zone_width = 0, dead_zone_depth = 0;
};

struct Sheet {
    double x = 1000.0, y = 500.0;  // c_sheet_x, c_sheet_y
    double thickness = 1.0;        // c_thickness
};

struct Tool {
    int number = 0;
    int shape = 0;                 // 0 to 15
    double sizes[4] = {0, 0, 0, 0};  // lengths (mm) or angles (degrees, as the tool record holds
                                     // them) by shape; shape 15: sizes[0] is a whole number
    bool laser = false;
    double angle = 0;              // radians: at an auto-index station, the angle an
                                   // operation that gives none of its own takes
};

struct Station {
    int station = 0;
    int tool = 0;
};

// A station of the press's turret, as the machine file describes it.
struct TurretStation {
    int station = 0;
    double max_tool = 0;     // mm across, the largest tool it takes
    bool auto_index = false;
    double angle = 0;        // radians: where a station that does not index holds its tool
};

// The literal NC text of an operation. Few operations have one: the record
// holds it apart, one pointer where there is none (a job of millions of
// hits stays small). Copies copy the text.
class OpText {
public:
    OpText() = default;
    OpText(const OpText &o) : s_(o.s_ ? std::make_unique<std::string>(*o.s_) : nullptr) {}
    OpText(OpText &&) noexcept = default;
    OpText &operator=(const OpText &o) {
        if (this != &o) s_ = o.s_ ? std::make_unique<std::string>(*o.s_) : nullptr;
        return *this;
    }
    OpText &operator=(OpText &&) noexcept = default;
    OpText &operator=(std::string_view t) {
        if (t.empty()) s_.reset();
        else s_ = std::make_unique<std::string>(t);
        return *this;
    }
    std::string_view view() const { return s_ ? std::string_view(*s_) : std::string_view(); }
    const char *c_str() const { return s_ ? s_->c_str() : ""; }
    std::size_t size() const { return s_ ? s_->size() : 0; }
    bool empty() const { return size() == 0; }
    friend bool operator==(const OpText &a, std::string_view b) { return a.view() == b; }
    friend bool operator!=(const OpText &a, std::string_view b) { return a.view() != b; }
    friend std::ostream &operator<<(std::ostream &os, const OpText &t) {
        return os.write(t.view().data(), static_cast<std::streamsize>(t.size()));
    }

private:
    std::unique_ptr<std::string> s_;
};

enum class Op : std::uint8_t {
    tool,             // explicit tool change: station
    hit,              // x, y, tool, angle, index, hit_off
    move,             // x, y
    nibble_line,      // x, y -> ex, ey; tool, pitch, angle, index, ccw, nibble_select
    nibble_circle,    // x, y (start), cx, cy (centre)
    nibble_arc,       // x, y -> ex, ey about cx, cy
    cut,              // x, y -> ex, ey; tool, length, count, hit_select, hit_bit, angle, index
    sub_call,         // number, tool, x, y
    stop,
    trap_door,
    tab_break,
    nc,               // text
    feedrate,         // value
    dwell,            // value
    sheet_move,       // x, y
    reposition,       // x, y, shift, y_offset, move_y
    grid,             // x, y origin; nx, ny; pitch_x, pitch_y; tool, angle, index
    bolt_hole_circle, // cx, cy centre; radius; count; start_angle; tool, angle, index
};

// One operation. The kinds share the record, so that a job of millions of
// operations stays small: values that no kind uses together share their
// place (ex with pitch_x, shift and radius; ey with pitch_y, y_offset and
// start_angle; cx with length and nx; cy with ny; pitch with value; count
// with number). Set only the fields of the operation's kind (the comments at
// Op say which).
struct Operation {
    Op op = Op::hit;
    bool ccw = false;                // arc direction 1 when true
    bool move_y = true;              // repositioning moves in Y (c_done_repos_flag 0)
    bool angle_given = false;        // the job gives the tool angle (0 as well)
    std::int8_t index = 0;           // index flag
    std::int8_t hit_off = 0;         // hit-off flag of a hit
    std::int8_t nibble_select = 1;   // bits 0-1 of the record byte at +21
    std::int8_t hit_select = 0;      // bits 2-4 of the byte at +21
    std::int8_t hit_bit = 0;         // bit 6 of the byte at +22
    int tool = 0;                    // host tool number (station for Op::tool)
    union {
        int count = 0;               // cut count; pattern hit count
        int number;                  // subprogram number of a call
    };
    double x = 0, y = 0;             // start, hit or target point
    union {
        double ex = 0;               // end point
        double pitch_x;              // grid pitches
        double shift;                // repositioning shift dx
        double radius;               // bolt hole circle radius
    };
    union {
        double ey = 0;
        double pitch_y;
        double y_offset;             // repositioning offset dy
        double start_angle;          // bolt hole circle start, radians
    };
    union {
        double cx = 0;               // centre
        double length;               // X length of a cut
        int nx;                      // grid counts
    };
    union {
        double cy = 0;
        int ny;
    };
    double angle = 0;                // tool angle, radians
    union {
        double pitch = 0;            // F length of a nibbled element
        double value;                // feed rate, dwell time
    };
    OpText text;                     // literal NC text
};

// The ordered operations of a job's body or of a subprogram.
using Operations = std::vector<Operation>;


struct Subprogram {
    int number = 0;
    Operations operations;
};

struct Job {
    Program program;
    Machine machine;
    Sheet sheet;
    std::vector<Tool> tools;
    std::vector<Station> stations;
    std::vector<TurretStation> turret;  // empty: the turret is not described
    std::vector<Subprogram> subprograms;
    Operations operations;
    // The job file's lengths: what the faults about the job quote its
    // lengths and positions in (the record itself holds millimetres).
    FileLengths lengths = file_mm;
};

}  // namespace korvante
