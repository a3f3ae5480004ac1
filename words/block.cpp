// Block words: N (writes nothing: blocks carry no sequence numbers), the
// block end CR LF, and the G and M words (the code in decimal, no leading
// zeros: "G0", "M25").
#include <charconv>

#include "plugin/hooks.h"

namespace turretpost {

namespace {
void append_code_word(char letter, int code) {
    char word[16];  // the letter, at most 11 characters of an int, the NUL
    word[0] = letter;
    *std::to_chars(word + 1, word + sizeof word - 1, code).ptr = '\0';
    append_nc_text(word);
}
}  // namespace

void TP_CDECL pp_n(void) {}

void TP_CDECL pp_eob(void) { append_nc_text("\r\n"); }

void TP_CDECL pp_g(int code) { append_code_word('G', code); }

void TP_CDECL pp_m(int code) {
    c_nc_m = code;
    append_code_word('M', code);
}

}  // namespace turretpost
