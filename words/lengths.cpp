// Length texts in machine units (inches with three decimals on an inch
// machine, else millimetres with two), the arc centre words I and J, and
// the letter words: a length in machine units, or a plain two-decimal value.
#include <cstdio>

#include "plugin/hooks.h"
#include "words/fixed_text.h"
#include "words/length_units.h"

namespace turretpost {

namespace {
constexpr std::size_t length_text_size = 256;  // the caller's buffer, as the host hands it

// A letter and its number as one word. A word longer than its work buffer
// is never cut: the letter goes alone, without digits, and the end of the
// block stops the program there.
void append_letter_word(const char *letter, const char *number, bool trim) {
    char word[512];
    int n = std::snprintf(word, sizeof word, "%s%s", letter, number ? number : "");
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof word) {
        append_nc_text(letter);
        return;
    }
    if (trim) remove_zeros(word);
    append_nc_text(word);
}

void append_letter_length(const char *letter, double mm) {
    char value[256];
    append_letter_word(letter, gen_nc_d_o_u(mm, value), false);
}
}  // namespace

// A length that does not fit the caller's 256 characters (1e300 mm needs
// about 305), or that is no number, gives an empty text: the word that takes
// it keeps its letter alone, and the block with it never goes out.
char *TP_CDECL pp_d_o_u(double mm, char *text) {
    format_fixed(text, length_text_size, to_machine_units(mm, c_mch_units),
                 length_decimals(c_mch_units));
    remove_zeros(text);
    return text;
}

void TP_CDECL pp_i_j(double i, double j) {
    append_letter_length("I", i);
    append_letter_length("J", j);
}

void TP_CDECL pp_let(int mode, const char *letter, double value) {
    if (mode == 0) {
        append_letter_length(letter, value);
        return;
    }
    char number[256];
    append_letter_word(letter, format_fixed(number, sizeof number, value, 2), true);
}

}  // namespace turretpost
