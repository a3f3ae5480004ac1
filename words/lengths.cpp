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

void append_letter_length(const char *letter, double mm) {
    char value[256];
    char word[512];
    std::snprintf(word, sizeof word, "%s%s", letter, gen_nc_d_o_u(mm, value));
    append_nc_text(word);
}
}  // namespace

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
    char word[512];
    std::snprintf(word, sizeof word, "%s%s", letter, format_fixed(number, sizeof number, value, 2));
    remove_zeros(word);
    append_nc_text(word);
}

}  // namespace turretpost
