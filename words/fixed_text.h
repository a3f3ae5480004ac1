// Number texts that never depend on the process: a fixed number of decimals,
// a decimal point whatever locale the host has set, ties rounded the same
// way on every platform (exactly as "%1.Nlf" in the C locale).
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>

namespace turretpost {

// Writes value with the given decimals into text (NUL-terminated) and returns
// text. A number that does not fit whole, and a value that is no number
// (NaN, an infinity), leave an empty text: never a cut number, never "nan".
inline char *format_fixed(char *text, std::size_t size, double value, int decimals) {
    if (size == 0) return text;
    if (!std::isfinite(value)) {
        text[0] = '\0';
        return text;
    }
    auto res = std::to_chars(text, text + size - 1, value, std::chars_format::fixed, decimals);
    *(res.ec == std::errc() ? res.ptr : text) = '\0';
    return text;
}

}  // namespace turretpost
