// Number texts that never depend on the process: a fixed number of decimals,
// a decimal point whatever locale the host has set, ties rounded the same
// way on every platform (exactly as "%1.Nlf" in the C locale).
#pragma once

#include <charconv>
#include <cstddef>

namespace turretpost {

// Writes value with the given decimals into text (NUL-terminated) and returns
// text. A text that does not fit leaves an empty text.
inline char *format_fixed(char *text, std::size_t size, double value, int decimals) {
    if (size == 0) return text;
    auto res = std::to_chars(text, text + size - 1, value, std::chars_format::fixed, decimals);
    *(res.ec == std::errc() ? res.ptr : text) = '\0';
    return text;
}

}  // namespace turretpost
