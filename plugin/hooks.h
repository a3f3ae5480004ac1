// The plug-in's 44 hooks, the index of where each one lives, and the
// routines that they share.
#pragma once

#include <cstddef>
#include <type_traits>

#include "host/host.h"
#include "host/records.h"

namespace turretpost {

// ---- Hooks, by folder ------------------------------------------------------
// The index of the plug-in's hooks: one line each, in the folder that defines
// it. Each is stored in the host slot of the same name (plugin/hook_table.cpp,
// in the order of host/host_names.h) and has that slot's type, parameters
// and result (host/host.h); a definition of another type is no hook.
#define TP_HOOK(name) std::remove_pointer_t<decltype(::name)> name

// words/: the words of a block
TP_HOOK(pp_n);                 // opens a block (no N word)
TP_HOOK(pp_eob);               // ends a block: CR LF
TP_HOOK(pp_g);                 // G word
TP_HOOK(pp_m);                 // M word, the code kept in c_nc_m
TP_HOOK(pp_x_y);               // X and Y words, absolute or incremental
TP_HOOK(pp_index);             // Z word: the index angle
TP_HOOK(pp_d_o_u);             // a length as text, in the machine's units
TP_HOOK(pp_i_j);               // I and J words: an arc's centre
TP_HOOK(pp_let);               // a letter and its length
TP_HOOK(pp_feedrate);          // S word: the speed step

// program/: the program and its subprograms
TP_HOOK(pp_main_questions);    // asks nothing before the program
TP_HOOK(pp_main);              // the whole program: head, body, subprograms, end
TP_HOOK(pp_sub_call);          // a subprogram call
TP_HOOK(pp_sub_begin);         // the head of a subprogram
TP_HOOK(pp_sub_end);           // the end of a subprogram

// tooling/: the tool change
TP_HOOK(pp_tool);              // a tool change to a turret station

// punching/: hits, nibbling, cuts, the modes and the host's patterns
TP_HOOK(pp_movement);          // a rapid move, the modes off
TP_HOOK(pp_hit);               // a single hit
TP_HOOK(pp_cut);               // a cut: the first hit, then G86
TP_HOOK(pp_nibble_l);          // nibbling along a line
TP_HOOK(pp_nibble_c);          // nibbling around a circle
TP_HOOK(pp_nibble_a);          // nibbling along an arc
TP_HOOK(pp_hit_on);            // punching on
TP_HOOK(pp_ni_on);             // nibbling on
TP_HOOK(pp_ni_off);            // nibbling off
TP_HOOK(pp_hit_off);           // punching off
TP_HOOK(pp_grid);              // a grid: left to the host (-1)
TP_HOOK(pp_bolt_hole_circle);  // a bolt hole circle: left to the host (-2)

// laser/: the laser's switches, work and parameters (this press has none)
TP_HOOK(pp_laser_enable);      // laser mode on: punching and nibbling end
TP_HOOK(pp_laser_disable);     // laser mode off: nibbling ends
TP_HOOK(pp_laser_on);          // the beam on: nothing
TP_HOOK(pp_laser_off);         // the beam off: nothing
TP_HOOK(pp_laser_line);        // a laser line: nothing
TP_HOOK(pp_laser_arc);         // a laser arc: nothing
TP_HOOK(pp_laser_tech_table);  // the laser's technology table: nothing
TP_HOOK(pp_la_parms);          // the laser parameters reset

// sheet/: what happens to the sheet
TP_HOOK(pp_sheet_stop);        // a programmed stop
TP_HOOK(pp_sheet_trap_door);   // the trap door: nothing on this press
TP_HOOK(pp_sheet_tab_break);   // a tab break: nothing on this press
TP_HOOK(pp_sheet_nc);          // a literal block of the operator's
TP_HOOK(pp_sheet_feedrate);    // a speed block
TP_HOOK(pp_sheet_dwell);       // a dwell
TP_HOOK(pp_sheet_move);        // a move of the sheet
TP_HOOK(pp_sheet_reposition);  // a repositioning cycle of the clamps

#undef TP_HOOK

// ---- Saying stop ----------------------------------------------------------------
// Inside the plug-in a stop is said one way: a routine that can end the
// program returns bool, true for a stop, and is [[nodiscard]] wherever its
// caller must pass the stop on. A hook hands it to the host once, as the
// host reads a hook's result: 1 for a stop, 0 to go on.
constexpr int hook_result(bool stops) { return stops ? 1 : 0; }

// ---- Shared routines ---------------------------------------------------------
// Appends a text at the end of c_nc_buff, with no separator. A text that does
// not fit whole is refused and nothing is written: true when refused, a stop
// (a cut number would be a wrong position on the press). The word hooks,
// which cannot stop, leave it to the flush: the host refuses to hand on a
// buffer filled that far.
bool append_nc_text(const char *text);

// The flush of the block pattern. Everything waiting in c_nc_buff is looked
// at first: a buffer without its terminating NUL, or one that holds the mark
// of a lost number (TP_LOST_NUMBER, see append_lost_number), is never handed
// on; the flush is then not made and the result is a stop. The host's own
// texts are not judged. Otherwise
// flush_nc_buffer, read as the block pattern reads it: true when the host
// reports a stop (1 or more).
[[nodiscard]] bool flush_stops();
// The end of the block pattern: gen_nc_eob, then the flush; true on a stop.
[[nodiscard]] bool end_block_stops();
// What flush_stops looks at: true when the waiting text may go out.
bool waiting_text_whole();
// One of the plug-in's words whose number the host could not give (an empty
// or null text): the letter, and the mark of the lost number in place of
// the digits, so that the block with it is held back at its flush. Where the
// two do not fit (a letter of 511 characters or more, a nearly full buffer),
// the mark alone.
void append_lost_number(const char *letter);
// The end of a block whose text is the operator's own, handed on as it
// stands (pp_sheet_nc): gen_nc_eob and the flush, with only the terminating
// NUL looked at. Whatever waited before that text is to be looked at by the
// caller first, with waiting_text_whole.
[[nodiscard]] bool end_literal_block_stops();

// Outside text (a nest name, a message of the host's table) made safe for the
// inside of an NC comment: control characters (CR and LF among them) become
// spaces and parentheses become brackets, so that the text can neither close
// the comment nor end the block. Cut to fit out; returns out.
char *comment_text(char *out, std::size_t size, const char *text);

// snprintf of a whole comment "(...)" into out; a text cut to fit still
// ends with its closing parenthesis. Returns true when nothing was cut: a
// comment that carries numbers is refused when it was cut (a cut number).
bool format_comment(char *out, std::size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// A comment that carries numbers: "(" + text + the tail formatted from
// tail_format (its numbers, and the closing parenthesis). The numbers are
// never cut: the text is shortened to leave them room. False, with an empty
// out, when even the tail alone does not fit.
bool format_numbers_comment(char *out, std::size_t size, const char *text,
                            const char *tail_format, ...) __attribute__((format(printf, 4, 5)));

// Degrees per radian: every tool angle handed to gen_nc_index.
constexpr double degrees_per_radian = 57.29577951308232;

// Two values count as equal when their difference lies strictly inside
// (-1e-06, 1e-06).
constexpr double tolerance = 1e-06;
inline bool within_tolerance(double d) { return -tolerance < d && d < tolerance; }

}  // namespace turretpost
