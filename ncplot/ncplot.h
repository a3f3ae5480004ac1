// The press's reading of an NC program: a reader of the machine's dialect and
// a model of the press that runs it block by block, as the control does. It
// shares nothing with the writers of the plug-in: it knows the dialect only
// from the program text, so that what it finds is what the press would do.
//
// Every position it reports is in machine coordinates and millimetres,
// whatever the program's units (the NC text carries no units word: the caller
// says which).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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


enum class Kind : std::uint8_t {
    stroke,         // one stroke of the punch (a hit, or one of a G86 cut's strokes)
    rapid,          // a move that strikes nothing (a G0; a G1, G2 or G3 with nibbling off)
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
    // Small fields first, then the doubles: an event takes 152 bytes, and a
    // program of a million blocks holds about as many events.
    Kind kind = Kind::stroke;
    bool in_cut = false;    // a stroke of a G86 cut (the first stroke of a cut is a hit)
    std::int16_t motion = 0;       // nibbled paths: 1 line, 2 clockwise arc, 3 counter-clockwise
    std::int16_t nibble_code = 0;  // 22 or 24 (a rapid move with nibbling on is a nibbled line too)
    bool clamps_open = false;      // between an M10 and its M11: the carriage moves without the sheet
    int line = 0;       // 1-based line of the block in the NC text
    int call_line = 0;  // inside a subprogram run: the line of its G59; 0 in the main program
    int tool = 0;       // the T number the press holds (0 before the first M6)
    int count = 0;      // cuts: C
    int open_line = 0;  // repositioning: the line of its M10 (the event's line is its M11)
    int speed = 100;    // S the press runs at, percent
    double x = 0, y = 0;    // machine position where it ends (a stroke's point, a path's end)
    double x0 = 0, y0 = 0;  // where it starts (paths, cuts, moves; a stroke: where the move
                            // that ends in it began)
    double sx = 0, sy = 0;  // the same end point on the sheet: machine position less every
                            // clamp shift so far (a point of the sheet, in the frame of the
                            // machine at the start of the program)
    double angle = 0;       // the index angle the tool stands at, degrees
    // Nibbled paths.
    double cx = 0, cy = 0;  // centre of an arc, machine position
    double pitch = 0;       // F, mm
    // Cuts.
    double step = 0;        // X of the G86, mm
    double direction = 0;   // A, degrees
    // Repositioning: the sheet's shift (the carriage's move between M10 and M11).
    double dx = 0, dy = 0;
    // Dwell.
    double seconds = 0;
};

// The clamps that hold the sheet by its edge at Y 0. They sit on the
// carriage, so in the program's machine coordinates their dead zones never
// move: clamp i's from X at[i] - width / 2 to at[i] + width / 2, and from
// outside the sheet up to Y depth. No tool may strike there.
struct Clamps {
    std::vector<double> at;  // machine X of each clamp's middle, mm
    double width = 0;        // of a dead zone along the edge, mm
    double depth = 0;        // of a dead zone into the sheet, mm
    bool known() const { return !at.empty() && width > 0; }
};

// A station of the turret, as the T word names it.
struct Station {
    int number = 0;
    double max_tool = 0;      // mm across, the largest tool it takes; 0: not said
    bool auto_index = false;  // it turns its tool to any angle (Z)
    double angle = 0;         // degrees, the fixed angle of a station that does not index
};

struct Options {
    Units units = Units::mm;
    Extent table;  // the table as the axis words map it; unknown: no table check
    // The sheet's outline at the start: a stroke, nibbled path or cut whose
    // footprint lies wholly off it is warned about (partly off is a notch).
    // Unknown: no sheet check.
    Extent sheet;
    Clamps clamps;  // none: no dead-zone check
    // The turret's stations: a T word of a station it lacks, a tool larger
    // than its station, a Z at a station that does not index are warned
    // about. Empty: no turret check.
    std::vector<Station> turret;
    // Bounds that keep any text, however large or malformed, in bounded time
    // and memory. Reaching one stops the reading with a warning
    // (Reading::truncated).
    std::size_t max_events = 4000000;     // events (and comments, tool notes) kept
    std::size_t max_sub_blocks = 40000000;  // blocks run inside subprogram calls, in all
    int max_call_depth = 8;               // G59 inside a called subprogram, nested
    int max_warnings_per_check = 100;     // further warnings of one kind are counted only
    // Each event as it happens, in order (for a reading that keeps none).
    std::function<void(const Event &)> on_event;
    bool keep_events = true;  // false: Reading::events stays empty; the bound still counts them
};

struct Warning {
    int line = 0;       // 1-based NC line; 0 for the program as a whole
    int call_line = 0;  // found while a subprogram ran: the line of its G59 (innermost)
    std::string text;   // without the line: "line N: " is the printer's
    // The point of the sheet it concerns (the machine frame at the start, as
    // Event::sx and sy): where the press stood, or the stroke at fault.
    // placed is false for a warning about the program as a whole.
    bool placed = false;
    double sx = 0, sy = 0;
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

// A subprogram as the text defines it (G57 R.. to G58).
struct Subprogram {
    long label = 0;      // the R of its G57
    int line = 0;        // the G57's line
    int end_line = 0;    // the G58's line; 0 when it never closes
    int calls = 0;       // G59 calls that ran it
};

struct Reading {
    bool is_program = true;  // false: the text is no program at all (see error)
    std::string error;
    Units units = Units::mm;
    int lines = 0;           // lines of the text
    int blocks = 0;          // blocks with words (comments and blank lines are none)
    bool ended = false;      // M2 was reached
    bool truncated = false;  // a bound of Options stopped the reading (a warning says where)
    std::vector<Comment> comments;
    std::vector<ToolNote> tools;
    std::vector<Subprogram> subprograms;
    std::vector<Event> events;
    std::vector<Warning> warnings;
};

Reading read_program(std::string_view text, const Options &options = {});

namespace detail {
class Reader;
}

// The same reading of a text that comes in pieces as it is written: add()
// takes the text's bytes in order, cut anywhere (a line may be cut in two),
// and finish() gives what read_program() gives of the whole text. Complete
// lines are read as they come; only the line not yet ended and the blocks of
// the subprograms defined so far (their calls run them again) are kept.
// Events go to Options::on_event as the lines are read; a text that is
// refused as a whole at the end (NUL bytes, 2 GB or more) has then handed on
// the events of its lines before the fault. lines: room made for a text of
// about that many lines.
class ProgramReader {
public:
    explicit ProgramReader(const Options &options, std::size_t lines = 0);
    ~ProgramReader();
    ProgramReader(const ProgramReader &) = delete;
    ProgramReader &operator=(const ProgramReader &) = delete;
    void add(std::string_view piece);
    Reading finish();  // once; add() after it is ignored

private:
    Options options_;
    Reading reading_;
    std::unique_ptr<detail::Reader> reader_;
};

// Geometry of an event's path (a nibbled line or arc, a cut, a move): its
// length in mm and the rectangle it covers, arcs by their true extremes.
// An arc whose end equals its start is a full circle.
double path_length(const Event &event);
Extent path_bounds(const Event &event);

// What the command's --summary prints: strokes per tool, tool changes,
// nibbled length, cuts, repositionings, stops, extents and warnings.
std::string summary_text(const Reading &reading);
std::string summary_json(const Reading &reading);

}  // namespace ncplot
