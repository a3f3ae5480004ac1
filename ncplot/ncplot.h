// The press's reading of an NC program: a reader of the machine's dialect and
// a model of the press that runs it block by block, as the control does. It
// shares nothing with the writers of the plug-in: it knows the dialect only
// from the program text, so that what it finds is what the press would do.
//
// Every position it reports is in machine coordinates and millimetres,
// whatever the program's units (the NC text carries no units word: the caller
// says which).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ncplot {

enum class Units { mm, inch };

// A rectangle in machine coordinates, millimetres.
struct Extent {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool known = false;
};

struct Options {
    Units units = Units::mm;
    Extent table;  // the table as the axis words map it; unknown: no table check
    Extent sheet;  // the sheet's outline at the start, when the caller knows it (for pictures)
};

enum class Kind {
    stroke,         // one stroke of the punch (a hit, or one of a G86 cut's strokes)
    rapid,          // a positioning move that strikes nothing
    nibble,         // a nibbled path: G1 line, G2/G3 arc or circle
    cut,            // a G86 cut as a whole: its strokes follow as Kind::stroke
    tool_change,    // T.. loaded by M6
    park_move,      // the move between a T word and its M6
    repositioning,  // M10 ... M11: the clamps take the sheet again
    stop,           // M0
    dwell,          // G4
    end,            // M2
};

struct Event {
    Kind kind = Kind::stroke;
    int line = 0;       // 1-based line of the block in the NC text
    int call_line = 0;  // inside a subprogram run: the line of its G59; 0 in the main program
    int tool = 0;       // the T number the press holds (0 before the first M6)
    double x = 0, y = 0;    // machine position where it ends (a stroke's point, a path's end)
    double x0 = 0, y0 = 0;  // where it starts (paths, cuts, moves)
    double sx = 0, sy = 0;  // the same end point on the sheet: machine position less every
                            // clamp shift so far (a point of the sheet, in the frame of the
                            // machine at the start of the program)
    double angle = 0;       // the index angle the tool stands at, degrees
    bool in_cut = false;    // a stroke of a G86 cut (the first stroke of a cut is a hit)
    // Nibbled paths.
    int motion = 0;         // 1 line, 2 clockwise arc, 3 counter-clockwise arc
    double cx = 0, cy = 0;  // centre of an arc, machine position
    double pitch = 0;       // F, mm
    int nibble_code = 0;    // 22 or 24
    // Cuts.
    double step = 0;        // X of the G86, mm
    double direction = 0;   // A, degrees
    int count = 0;          // C
    // Repositioning: the sheet's shift (the carriage's move between M10 and M11).
    double dx = 0, dy = 0;
    // Dwell.
    double seconds = 0;
};

struct Warning {
    int line = 0;  // 1-based NC line; 0 for the program as a whole
    std::string text;
};

struct Comment {
    int line = 0;
    std::string text;  // between the parentheses
};

// A tool as the program describes it: the comment line before its T word.
struct ToolNote {
    int tool = 0;
    int line = 0;          // the T word's line
    std::string comment;   // the comment just before it, empty when none
};

struct Reading {
    bool is_program = true;  // false: the text is no program at all (see error)
    std::string error;
    std::vector<Comment> comments;
    std::vector<ToolNote> tools;
    std::vector<Event> events;
    std::vector<Warning> warnings;
};

Reading read_program(std::string_view text, const Options &options = {});

// What the command's --summary prints: strokes per tool, tool changes,
// nibbled length, cuts, repositionings, stops, extents and warnings.
std::string summary_text(const Reading &reading);
std::string summary_json(const Reading &reading);

}  // namespace ncplot
