// The words of a block as the reader takes them from the NC text: letters
// with a value, G and M codes as bits, the numbers and the pieces of text a
// warning quotes. The reader's own; nothing outside ncplot/ includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ncplot::detail {

constexpr std::size_t comment_keep = 1024;  // characters of a comment that are kept
constexpr std::size_t number_chars = 40;    // a longer number is refused

// Letters with a value; G and M codes are kept as bits.
enum Letter { L_X, L_Y, L_I, L_J, L_F, L_S, L_Z, L_R, L_A, L_C, L_T, letter_count };

int letter_of(char c);

enum GBit : std::uint32_t {
    G0 = 1u << 0, G1 = 1u << 1, G2 = 1u << 2, G3 = 1u << 3, G4 = 1u << 4, G51 = 1u << 5,
    G57 = 1u << 6, G58 = 1u << 7, G59 = 1u << 8, G86 = 1u << 9, G90 = 1u << 10, G91 = 1u << 11,
};
constexpr std::uint32_t motion_bits = G0 | G1 | G2 | G3;

std::uint32_t g_bit(long code);

enum MBit : std::uint32_t {
    M0 = 1u << 0, M2 = 1u << 1, M6 = 1u << 2, M10 = 1u << 3, M11 = 1u << 4, M20 = 1u << 5,
    M22 = 1u << 6, M24 = 1u << 7, M25 = 1u << 8,
};

std::uint32_t m_bit(long code);

struct Block {
    std::uint32_t g = 0;    // G codes present
    std::uint32_t m = 0;    // M codes present
    std::uint32_t has = 0;  // letters present, bit per Letter
    double v[letter_count] = {};
    bool content = false;   // anything but comments and blanks
    bool words = false;     // at least one word of the dialect
    bool comment_only = false;

    bool at(int letter) const { return (has >> letter) & 1u; }
};

struct Number {
    bool digits = false;
    bool ok = false;  // digits, not too long, in range
    double value = 0;
};

// Reads [+-]digits[.digits] from p, leaving p behind it.
Number read_number(const char *&p, const char *e);

bool whole(double v);

// ---- Text of warnings --------------------------------------------------------

// A piece of the NC text as a warning quotes it: printable ASCII, cut short.
std::string quote(std::string_view s, std::size_t keep = 24);
std::string number_text(double v, int decimals);
std::string int_text(long long v);

// ---- Checks ------------------------------------------------------------------

enum Check {
    c_text,        // line ends, comments, numbers
    c_word,        // words the dialect does not know, or that mean nothing where they stand
    c_doubled,     // a stroke where the same tool already struck
    c_rapid_nibbling,
    c_both_modes,
    c_no_tool,     // stroke before the first M6
    c_tool,        // T and M6 faults, tool changes inside subprograms
    c_table,
    c_sub,         // definitions and calls of subprograms
    c_end,         // M2
    c_clamps,
    c_path,        // nibbling and cut faults
    c_bounds,      // the reading's own bounds
    c_sheet,       // footprints wholly off the sheet
    c_dead_zone,   // footprints in a clamp's dead zone, clamps off the sheet
    c_turret,      // stations the turret lacks, tools too large, angles at fixed stations
    check_count
};

const char *check_name(int check);

}  // namespace ncplot::detail
