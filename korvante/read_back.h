// The press's reading of a program the host wrote: the NC reader runs it as
// the press does, with the job's units, the table's extent, the sheet, the
// clamps and the turret, and its warnings say where the press would do what
// the job never asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#if !defined(_WIN32)
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

#include "korvante/job.h"
#include "korvante/korvante.h"
#include "ncplot/cycle_time.h"
#include "ncplot/ncplot.h"

namespace korvante {

// Units, the table as the axis words map it (machine X from the load
// position less the table's size up to the load position, Y from 0 to the
// table's size), the sheet's outline at the start, the clamps' dead zones
// (a clamp at x on the sheet at loading stands at machine X x + load_x -
// table_x) and the turret's stations, in millimetres.
ncplot::Options press_options(const Job &job);

// A stroke (or a nibbled element's end) as the press makes it: its T number,
// its NC line (and inside a subprogram run, the line of the call), its point
// of the sheet (the machine position less the clamp cycles' shifts, mm) and
// the index angle the tool stands at, degrees.
struct PressStroke {
    std::int32_t tool = 0;
    std::int32_t line = 0, call_line = 0;
    float angle = 0;
    double x = 0, y = 0;
};

struct PressStrokes {
    std::vector<PressStroke> strokes;      // every stroke, a G86 cut's included
    std::vector<PressStroke> nibble_ends;  // nibbled paths, by their end points
};

// The reading with the press time of the job's machine and the press's
// strokes. The events are kept only when asked (a picture needs them); the
// time and the strokes are made as they come.
struct ReadBack {
    ncplot::Reading reading;
    ncplot::CycleTime time;
    PressStrokes made;
};
// strokes: room made for that many strokes.
ReadBack read_back(const Job &job, const std::string &nc, bool keep_events = false,
                   std::size_t strokes = 0);

// About how many lines the job's program has: one an operation, and a
// quarter more (for room made ahead, never used room costs no memory).
std::size_t program_lines(const Job &job);

// The same reading of the program as the host hands it on, from the moment
// it is made to finish(): each text that flush_nc_buffer adds to the program
// is read while the plug-in posts, on a thread of its own (in a build
// without threads, on the posting thread as it comes), so that when the post
// ends only the last texts remain. The program is not copied: the texts
// handed on wait in pieces of about 64 KiB until the reading takes them.
// A post that stops is let go of by the destructor, without reading the
// rest. lines: room made for a program of about that many lines.
class ReadingAlong {
public:
    ReadingAlong(const Job &job, bool keep_events, std::size_t lines);
    ~ReadingAlong();
    ReadingAlong(const ReadingAlong &) = delete;
    ReadingAlong &operator=(const ReadingAlong &) = delete;
    // The program is complete: the rest is read; once.
    ReadBack finish();

private:
    void add(std::string_view text);  // the posting thread's

    ReadBack back_;
    ncplot::CycleTimer timer_;
    std::unique_ptr<ncplot::ProgramReader> reader_;
#if !defined(_WIN32)
    void hand_over();
    void reading();  // the reading thread's
    std::string filling_;  // texts not yet handed over
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::string> queue_;  // handed over, not yet read
    bool ended_ = false, abandoned_ = false;
    std::thread thread_;
#endif
};

// A warning about the program as the user can act on it: the job operation
// that wrote the block (and the call that ran it, for a subprogram's), where
// on the sheet, and the NC line. Other checks of the program add theirs to
// the same list.
struct PressWarning {
    std::string operation;  // "operations[16]", "subprograms[0].operations[2]"; empty: none
    std::string call;       // the call that ran a subprogram's operation: "operations[5]"
    bool placed = false;    // x and y are known
    double x = 0, y = 0;    // the point on the sheet, in the job's sheet coordinates (mm)
    int line = 0;           // the NC line; 0 for the program as a whole
    std::string text;       // what is wrong
};

// The reading's warnings, each with the operation of the line that wrote
// its block (origins: one per NC line, as korvante::line_origins()).
std::vector<PressWarning> press_warnings(const Job &job, const ncplot::Reading &reading,
                                         const std::vector<Origin> &origins);

// One line per warning:
//   "operations[16] at x 500 y 1000, line 101: a stroke outside the table at X-2050 Y1000"
//   "subprograms[0].operations[2] called by operations[5] at x 160 y 100, line 12: ..."
std::vector<std::string> warning_lines(const std::vector<PressWarning> &warnings);

// The same from the reading alone: "line N: text".
std::vector<std::string> warning_lines(const ncplot::Reading &reading);

}  // namespace korvante
