// The X and Y position words: sheet coordinates turned into the machine's
// by the repositioning offsets and (absolute X only) the load offset,
// absolute or incremental as c_nc_absolute says; an axis that has not moved
// is left out unless both words are due.
#include <charconv>
#include <cmath>
#include <cstring>

#include "plugin/hooks.h"
#include "words/fixed_text.h"
#include "words/length_units.h"

namespace turretpost {

namespace {
// The axis letter, and behind it the host's length text, made in place in
// the word (the host's text takes up to 256 characters, NUL included).
void append_axis_word(char letter, double mm) {
    char word[1 + 256];
    word[0] = letter;
    const char *value = gen_nc_d_o_u(mm, word + 1);
    if (value != word + 1) {  // a host that answers with a text of its own
        std::size_t n = value ? strnlen(value, 255) : 0;
        std::memmove(word + 1, value, n);
        word[1 + n] = '\0';
    }
    append_nc_text(word);
}

// The value a length word stands for, in machine units: the length rounded to
// the word's decimals as the length text is written. NaN when it has no text.
double as_written(double mm) {
    char text[256];
    format_fixed(text, sizeof text, to_machine_units(mm, c_mch_units), length_decimals(c_mch_units));
    double v = 0;
    std::size_t n = std::strlen(text);
    auto res = std::from_chars(text, text + n, v);
    return n == 0 || res.ec != std::errc() ? std::nan("") : v;
}

// An increment as the difference of the two positions as written, so that the
// press, adding the increments up, stands where each position rounds to: the
// rounding errors never add up along a subprogram. Falls back to the plain
// difference when a position has no text.
double increment(double to_mm, double from_mm) {
    double d = as_written(to_mm) - as_written(from_mm);
    if (std::isnan(d)) return to_mm - from_mm;
    return inch_machine(c_mch_units) ? d * mm_per_inch : d;
}
}  // namespace

void TP_CDECL pp_x_y(int force, double x, double y) {
    int f = force;
    bool x_unchanged = within_tolerance(x - c_nc_x);
    bool y_unchanged = within_tolerance(y - c_nc_y);
    if (f == 0 && x_unchanged && y_unchanged) f = 1;
    if (c_just_done_tool_change != 0) f = 1;
    double load_offset = c_load_pos_x - c_table_size_x;
    if (f == 1 || !x_unchanged) {
        double value = c_nc_absolute != 0 ? (x - c_repos_x) + load_offset
                                          : increment(x - c_repos_x, c_nc_x);
        append_axis_word('X', value);
        c_nc_x = x;
    }
    if (f == 1 || !y_unchanged) {
        double value = c_nc_absolute != 0 ? y + c_repos_y : increment(y + c_repos_y, c_nc_y);
        append_axis_word('Y', value);
        c_nc_y = y;
    }
    c_just_done_tool_change = 0;
}

}  // namespace turretpost
