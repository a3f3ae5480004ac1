// Numbers as the program's words hold them: positions inside a subprogram
// put on the word grid before they are handed to the plug-in, and the blocks that the plug-in
// held back because one of its words lost its number.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

#include "korvante/internal.h"
#include "words/fixed_text.h"

namespace korvante::detail {

// The length in the program's units is written with its decimals, exactly as
// a word shows it, and read back: the result is the number of the word.
double on_word_grid(double mm) {
    const bool inch = c_mch_units == 1;
    const double units = inch ? mm / 25.4 : mm;
    char text[64];
    turretpost::format_fixed(text, sizeof text, units, inch ? 3 : 2);
    double v = 0;
    const std::size_t n = std::strlen(text);
    if (n == 0 || std::from_chars(text, text + n, v).ec != std::errc()) return mm;
    return inch ? v * 25.4 : v;
}

// The grid is that of korvante's own length texts: where another host's
// texts are scripted, positions go as the job gives them.
double position_to_hand(double mm) {
    return c_nc_in_sub != 0 && !run().service_answers.length ? on_word_grid(mm) : mm;
}

std::string lost_number_reason(const char *what_became_of_it) {
    const std::string_view waiting(c_nc_buff, strnlen(c_nc_buff, TP_NC_BUFF_CAPACITY));
    const std::size_t mark = waiting.find(TP_LOST_NUMBER);
    if (mark == std::string_view::npos) return std::string();
    const std::size_t begin = waiting.rfind('\n', mark);
    const std::size_t from = begin == std::string_view::npos ? 0 : begin + 1;
    std::size_t to = waiting.find('\n', mark);
    if (to == std::string_view::npos) to = waiting.size();
    std::string block(waiting.substr(from, to - from));
    if (!block.empty() && block.back() == '\r') block.pop_back();
    std::replace(block.begin(), block.end(), TP_LOST_NUMBER, '?');
    std::size_t letters = mark;
    while (letters > from && std::isalpha(static_cast<unsigned char>(waiting[letters - 1])))
        --letters;
    const std::string where = origin_path(run().current);
    return "the block \"" + block + "\" " + what_became_of_it + ": its word " +
           std::string(waiting.substr(letters, mark - letters)) +
           " lost its number (the host gave no text for it), at " +
           (where.empty() ? std::string("the program's own blocks") : "job " + where);
}

void explain_held_block() {
    const std::string why = lost_number_reason("was held back");
    if (!why.empty()) host_stop(why);
}

}  // namespace korvante::detail
