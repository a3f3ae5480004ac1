// The X and Y position words: sheet coordinates turned into the machine's
// by the repositioning offsets and (absolute X only) the load offset,
// absolute or incremental as c_nc_absolute says; an axis that has not moved
// is left out unless both words are due.
#include <cstring>

#include "plugin/hooks.h"

namespace turretpost {

namespace {
// The axis letter, and behind it the host's length text, made in place in
// the word (the host's text takes up to 256 characters, NUL included). A
// value that the host gives no text for leaves the mark of a lost number.
void append_axis_word(char letter, double mm) {
    char word[1 + 256];
    word[0] = letter;
    word[1] = '\0';
    const char *value = gen_nc_d_o_u(mm, word + 1);
    if (value != word + 1) {  // a host that answers with a text of its own
        std::size_t n = value ? strnlen(value, 255) : 0;
        std::memmove(word + 1, value, n);
        word[1 + n] = '\0';
    }
    if (word[1] == '\0') {
        append_lost_number(word);
        return;
    }
    append_nc_text(word);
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
                                          : x - (c_repos_x + c_nc_x);
        append_axis_word('X', value);
        c_nc_x = x;
    }
    if (f == 1 || !y_unchanged) {
        double value = c_nc_absolute != 0 ? y + c_repos_y : (c_repos_y - c_nc_y) + y;
        append_axis_word('Y', value);
        c_nc_y = y;
    }
    c_just_done_tool_change = 0;
}

}  // namespace turretpost
