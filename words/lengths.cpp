// Length texts in machine units (inches with three decimals on an inch
// machine, else millimetres with two), the arc centre words I and J, and
// the letter words: a length in machine units, or a plain two-decimal value.
#include <cstring>

#include "plugin/hooks.h"
#include "words/fixed_text.h"
#include "words/length_units.h"

namespace turretpost {

namespace {
constexpr std::size_t length_text_size = 256;  // the caller's buffer, as the host hands it

// A letter and its number as one word. A word longer than its work buffer
// is never cut, and a number that the host gave no text for is not left
// out: the letter goes with the mark of a lost number, and the end of the
// block stops the program there.
constexpr std::size_t word_size = 512;

void append_letter_word(const char *letter, const char *number, bool trim) {
    char word[word_size];
    const std::size_t l = std::strlen(letter);
    const std::size_t n = number ? std::strlen(number) : 0;
    if (n == 0 || l + n >= word_size) {
        append_lost_number(letter);
        return;
    }
    std::memcpy(word, letter, l);
    std::memcpy(word + l, number, n);
    word[l + n] = '\0';
    if (trim) remove_zeros(word);
    append_nc_text(word);
}

// The number is made in place behind the letter when the host's text (up to
// 256 characters, NUL included) has room there, as it has behind a short
// letter.
void append_letter_length(const char *letter, double mm) {
    char word[word_size];
    const std::size_t l = std::strlen(letter);
    if (l + length_text_size > word_size) {
        char value[length_text_size];
        append_letter_word(letter, gen_nc_d_o_u(mm, value), false);
        return;
    }
    std::memcpy(word, letter, l);
    word[l] = '\0';
    const char *value = gen_nc_d_o_u(mm, word + l);
    if (value != word + l || word[l] == '\0') {
        append_letter_word(letter, value, false);
        return;
    }
    append_nc_text(word);
}
}  // namespace

// A length that does not fit the caller's 256 characters (1e300 mm needs
// about 305), or that is no number, gives an empty text: the word that takes
// it gets the mark of a lost number, and the block with it never goes out.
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
    char word[word_size];
    const std::size_t l = std::strlen(letter);
    if (l + length_text_size > word_size) {
        char number[length_text_size];
        append_letter_word(letter, format_fixed(number, sizeof number, value, 2), true);
        return;
    }
    std::memcpy(word, letter, l);
    if (*format_fixed(word + l, length_text_size, value, 2) == '\0') {
        append_lost_number(letter);
        return;
    }
    remove_zeros(word);
    append_nc_text(word);
}

}  // namespace turretpost
