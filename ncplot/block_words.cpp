// The words of a block: a line of the NC text read into its letters, codes
// and numbers, with the checks of the words themselves (a word the dialect
// does not know, a number too long, a word that means nothing where it
// stands).
#include "ncplot/block_words.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "ncplot/fixed_text.h"
#include "ncplot/press.h"

namespace ncplot::detail {

// The result serves as index into Block::v and as bit number in Block::has. G and M also give -1,
// but parse takes those two before it asks here.
int letter_of(char c) {
    switch (c) {
    case 'X': return L_X;
    case 'Y': return L_Y;
    case 'I': return L_I;
    case 'J': return L_J;
    case 'F': return L_F;
    case 'S': return L_S;
    case 'Z': return L_Z;
    case 'R': return L_R;
    case 'A': return L_A;
    case 'C': return L_C;
    case 'T': return L_T;
    default: return -1;
    }
}

// Each known code has a bit of its own, so the codes of a block can be OR-ed together and tested
// by mask. G0 is bit 0 and so gives 1; the result 0 is left free to mean an unknown code.
std::uint32_t g_bit(long code) {
    switch (code) {
    case 0: return G0;
    case 1: return G1;
    case 2: return G2;
    case 3: return G3;
    case 4: return G4;
    case 51: return G51;
    case 57: return G57;
    case 58: return G58;
    case 59: return G59;
    case 86: return G86;
    case 90: return G90;
    case 91: return G91;
    default: return 0;
    }
}

// Works like g_bit, but the two sets of bits overlap: M2 and G1 are both 1u << 1. The masks must
// therefore stay in separate fields, Block::g and Block::m.
std::uint32_t m_bit(long code) {
    switch (code) {
    case 0: return M0;
    case 2: return M2;
    case 6: return M6;
    case 10: return M10;
    case 11: return M11;
    case 20: return M20;
    case 22: return M22;
    case 24: return M24;
    case 25: return M25;
    default: return 0;
    }
}

// Moves p past the sign and the numeral even when the number is refused, so that parse can quote
// the whole word and go on behind it. Both "5." and ".5" are numbers; "1.2.3" is read as 1.2 and
// leaves ".3" for the caller.
Number read_number(const char *&p, const char *e) {
    Number n;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char *start = p;
    bool point = false;
    std::size_t digits = 0;
    for (; p < e; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !point) point = true;
        else break;
    }
    n.digits = digits > 0;
    // The sign does not count towards the length, the point does. With digits set and ok still
    // false, the caller can tell a refused number from a missing one.
    if (!n.digits || static_cast<std::size_t>(p - start) > number_chars) return n;
    double v = 0;
    // from_chars takes no leading plus, which is why the sign was read separately above. It must
    // also end exactly at p, or the number is refused.
    auto r = std::from_chars(start, p, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != p || !std::isfinite(v)) return n;
    n.ok = true;
    n.value = negative ? -v : v;
    return n;
}

// The range test lets callers convert the value to an integer without overflow. NaN fails the
// comparison with its floor, and infinity fails the range.
bool whole(double v) { return v == std::floor(v) && v >= INT_MIN && v <= INT_MAX; }

std::string quote(std::string_view s, std::size_t keep) {
    std::string q;
    for (std::size_t i = 0; i < s.size() && i < keep; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        q += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (s.size() > keep) q += "...";
    return q;
}

// Values that are not finite or exceed 1e15 in size become a word, which keeps the text in a
// warning short.
std::string number_text(double v, int decimals) {
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return v < 0 ? "-huge" : "huge";
    return fixed_text(v, decimals);
}

std::string int_text(long long v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The default answers for c_bounds and for numbers outside the enum, so a new check needs its own
// case here.
const char *check_name(int check) {
    switch (check) {
    case c_text: return "faults of the text";
    case c_word: return "unknown or misplaced words";
    case c_doubled: return "doubled strokes";
    case c_rapid_nibbling: return "rapid moves with nibbling on";
    case c_both_modes: return "punching and nibbling on at once";
    case c_no_tool: return "strokes before the first M6";
    case c_tool: return "tool change faults";
    case c_table: return "strokes outside the table";
    case c_sub: return "subprogram faults";
    case c_end: return "program end faults";
    case c_clamps: return "clamp cycle faults";
    case c_path: return "nibbling and cut faults";
    case c_sheet: return "strokes off the sheet";
    case c_dead_zone: return "strokes in the clamps' dead zones";
    case c_turret: return "turret faults";
    default: return "reading bounds";
    }
}

// Reads the line once from left to right into b, then checks how the words go together. With quiet
// set, b is filled just the same, but no warning is given and no comment is kept. The three flags
// limit their kinds of warning to one per block, however many words are at fault.
void Reader::parse(std::string_view s, int line, Block &b, bool quiet) {
    b = Block();
    const char *p = s.data();
    const char *e = p + s.size();
    bool comment = false;
    bool unknown_warned = false, twice_warned = false, number_warned = false;
    while (p < e) {
        char c = *p;
        if (c == ' ' || c == '\t') {
            ++p;
            continue;
        }
        // Comments do not nest: the first ')' closes. In "(A(B)C)" the text "C)" is read as part
        // of the block again. Without any ')' the comment takes the rest of the line.
        if (c == '(') {
            const char *close = static_cast<const char *>(
                std::memchr(p + 1, ')', static_cast<std::size_t>(e - p - 1)));
            const char *tend = close ? close : e;
            comment = true;
            if (!quiet) {
                if (out_.comments.size() < opt_.max_events) {
                    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(tend - p - 1),
                                                          comment_keep);
                    out_.comments.push_back({line, std::string(p + 1, n)});
                }
                if (!close) warn(c_text, line, "the comment does not close: no ')' on its line");
            }
            p = close ? close + 1 : e;
            continue;
        }
        // Set before the word is judged, so a line with nothing but unknown characters has content
        // while words stays false.
        b.content = true;
        if (c < 'A' || c > 'Z') {
            unsigned char u = static_cast<unsigned char>(c);
            // Control characters are counted in a quiet pass too, unlike the warnings.
            if (u < 0x20 || u == 0x7f) ++controls_;
            if (!quiet && !unknown_warned) {
                unknown_warned = true;
                std::string shown = (u >= 0x20 && u < 0x7f) ? std::string(1, c)
                                                            : "byte " + int_text(u);
                warn(c_word, line, "a character the dialect does not know: '" + shown + "'");
            }
            ++p;
            continue;
        }
        const char *w = p++;
        Number n = read_number(p, e);
        std::string_view word(w, static_cast<std::size_t>(p - w));
        if (!n.ok) {
            if (!quiet && !number_warned) {
                number_warned = true;
                warn(c_text, line,
                     n.digits ? "the number of " + quote(word) + " is too long or out of range"
                              : "the word " + std::string(1, c) + " has no number");
            }
            continue;
        }
        auto unknown = [&] {
            if (!quiet && !unknown_warned) {
                unknown_warned = true;
                warn(c_word, line, "a word the dialect does not know: " + quote(word));
            }
        };
        if (c == 'G' || c == 'M') {
            std::uint32_t bit = 0;
            // A fraction or a negative number, as in G1.5, leaves bit at 0 and is reported like an
            // unknown code.
            if (whole(n.value) && n.value >= 0) {
                long code = static_cast<long>(n.value);
                bit = c == 'G' ? g_bit(code) : m_bit(code);
            }
            if (!bit) {
                unknown();
                continue;
            }
            (c == 'G' ? b.g : b.m) |= bit;
            b.words = true;
            continue;
        }
        int letter = letter_of(c);
        if (letter < 0) {
            unknown();
            continue;
        }
        if ((letter == L_T || letter == L_R || letter == L_C) && !whole(n.value)) {
            if (!quiet) warn(c_word, line, "the word " + quote(word) + " needs a whole number");
            continue;
        }
        // Must come before the letter's bit is set below. The later value wins: "X5 X7" warns and
        // leaves 7.
        if (b.at(letter) && !quiet && !twice_warned) {
            twice_warned = true;
            warn(c_word, line, "the word " + std::string(1, c) + " stands twice in the block");
        }
        b.has |= 1u << letter;
        b.v[letter] = n.value;
        b.words = true;
    }
    // An empty line is not comment_only, since it has neither content nor a comment.
    b.comment_only = comment && !b.content;
    // What follows only warns and changes nothing in b, so a quiet pass or a line without content
    // can stop here.
    if (quiet || !b.content) return;

    // Words that mean nothing where they stand.
    auto misplaced = [&](const char *what) { warn(c_word, line, what); };
    if ((b.at(L_I) || b.at(L_J)) && !(b.g & (G2 | G3)))
        misplaced("I or J without G2 or G3: the words mean nothing here");
    if ((b.at(L_A) || b.at(L_C)) && !(b.g & G86))
        misplaced("A or C without G86: the words mean nothing here");
    if (b.at(L_R) && !(b.g & (G57 | G59)))
        misplaced("R without G57 or G59: the word means nothing here");
    if ((b.g & (G57 | G59)) && !b.at(L_R))
        misplaced((b.g & G57) ? "G57 without its label R" : "G59 without the label R of a subprogram");
    if ((b.g & G86) && !(b.at(L_X) && b.at(L_A) && b.at(L_C)))
        misplaced("G86 needs X (the step), A (the direction) and C (the count)");
    if ((b.g & G4) && !b.at(L_X)) misplaced("G4 without X (the dwell in seconds)");
    if ((b.g & (G4 | G86)) && b.at(L_Y)) misplaced("Y in a G4 or G86 block means nothing");
    std::uint32_t mo = b.g & (motion_bits | G4 | G86);
    // mo & (mo - 1) clears the lowest bit set, so anything left means a second motion. G1 with G4
    // is 2 + 16 = 18, and 18 & 17 leaves 16; G1 alone gives 2 & 1 = 0.
    if (mo & (mo - 1)) misplaced("two motions in one block (G0, G1, G2, G3, G4 or G86)");
    if ((b.g & G90) && (b.g & G91)) misplaced("G90 and G91 in one block");
    if ((b.m & M22) && (b.m & M24)) misplaced("M22 and M24 in one block");
    if ((b.m & M20) && (b.m & (M22 | M24 | M25)))
        misplaced("M20 with M22, M24 or M25 in one block");
}

}  // namespace ncplot::detail
