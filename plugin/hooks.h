// The plug-in's 44 hooks, in the order of the hook table, and the routines
// that they share. Each hook is stored in the host slot of the same name.
#pragma once

#include <cstddef>

#include "host/host.h"
#include "host/records.h"

namespace turretpost {

// ---- Hooks (plugin/hook_table.cpp stores them) -------------------------------
void TP_CDECL pp_la_parms(void *record);
char *TP_CDECL pp_d_o_u(double mm, char *text);
void TP_CDECL pp_n(void);
void TP_CDECL pp_eob(void);
void TP_CDECL pp_g(int code);
void TP_CDECL pp_m(int code);
void TP_CDECL pp_x_y(int force, double x, double y);
int TP_CDECL pp_tool(int station);
void TP_CDECL pp_index(int force, int unused, int index_flag, double degrees);
void TP_CDECL pp_i_j(double i, double j);
void TP_CDECL pp_let(int mode, const char *letter, double value);
void TP_CDECL pp_feedrate(double feedrate);
int TP_CDECL pp_hit_on(int code);
int TP_CDECL pp_ni_on(int code);
void TP_CDECL pp_ni_off(void);
void TP_CDECL pp_hit_off(void);
void TP_CDECL pp_laser_enable(void);
void TP_CDECL pp_laser_disable(void);
void TP_CDECL pp_laser_on(void);
void TP_CDECL pp_laser_off(void);
void TP_CDECL pp_movement(double x, double y);
int TP_CDECL pp_hit(double x, double y, int tool, int index_flag, double tool_angle, int unused,
                    int hit_off_flag);
int TP_CDECL pp_cut(double x1, double y1, double x2, double y2, const void *path_record,
                    double tool_angle);
int TP_CDECL pp_nibble_l(double sx, double sy, double ex, double ey, const void *path_record,
                         double tool_angle);
int TP_CDECL pp_nibble_c(double sx, double sy, double cx, double cy, const void *path_record,
                         double tool_angle);
int TP_CDECL pp_nibble_a(double sx, double sy, double ex, double ey, double cx, double cy,
                         const void *path_record, double tool_angle);
int TP_CDECL pp_grid(void);
int TP_CDECL pp_bolt_hole_circle(void);
int TP_CDECL pp_laser_line(void);
int TP_CDECL pp_laser_arc(void);
int TP_CDECL pp_laser_tech_table(void);
int TP_CDECL pp_sheet_stop(void);
int TP_CDECL pp_sheet_trap_door(void);
int TP_CDECL pp_sheet_tab_break(void);
int TP_CDECL pp_sheet_nc(const void *sheet_record);
int TP_CDECL pp_sheet_feedrate(const void *sheet_record);
int TP_CDECL pp_sheet_dwell(const void *sheet_record);
int TP_CDECL pp_sheet_move(double x, double y);
int TP_CDECL pp_sheet_reposition(const void *sheet_record);
int TP_CDECL pp_main_questions(void);
int TP_CDECL pp_main(void);
int TP_CDECL pp_sub_call(int tool, double x, double y, int unused1, int unused2, int unused3,
                         int sub_number);
int TP_CDECL pp_sub_begin(int sub_number);
int TP_CDECL pp_sub_end(void);

// ---- Shared routines ---------------------------------------------------------
// Appends a text at the end of c_nc_buff, with no separator. A text that does
// not fit whole is refused and nothing is written: returns 0 when appended,
// 1 when refused (a cut number would be a wrong position on the press).
int append_nc_text(const char *text);

// The flush of the block pattern. Everything waiting in c_nc_buff is looked
// at first: a buffer without its terminating NUL, or an address letter with
// no digits (a number that did not fit its text, see pp_d_o_u), is never
// handed on; the flush is then not made and the result is a stop. Otherwise
// flush_nc_buffer, read as the block pattern reads it: true when the host
// reports a stop (1 or more).
bool flush_stops();
// The end of the block pattern: gen_nc_eob, then the flush; true on a stop.
bool end_block_stops();
// What flush_stops looks at: true when the waiting text may go out.
bool waiting_text_whole();
// The end of a block whose text is the operator's own, handed on as it
// stands (pp_sheet_nc): gen_nc_eob and the flush, with only the terminating
// NUL looked at. Whatever waited before that text is to be looked at by the
// caller first, with waiting_text_whole.
bool end_literal_block_stops();

// True when every address letter (A to Z) of text outside comments is
// followed by a number with at least one digit: "G0X10", "X-.5" and
// "(ROUND )" pass, "G0XY10", "G4X\r\n" and "X-" do not. A comment runs from
// "(" to ")" or to the end of its line.
bool every_letter_has_digits(const char *text);

// True when text is a whole number as the host writes lengths and angles:
// an optional sign, digits with at most one decimal point, one digit at
// least, nothing else. An empty text (a number that did not fit) is not.
bool is_number_text(const char *text);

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
