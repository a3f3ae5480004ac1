// The UTF-8 sequences of a text that ncplot writes into markup or JSON.
#pragma once

#include <cstddef>
#include <string_view>

namespace ncplot {

// The length of the UTF-8 sequence that starts at s[i], 0 when the bytes
// there are none (a byte of an 8-bit code page, a sequence cut short).
inline std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xC2 && c <= 0xDF                 ? 2
                                                                     : 0;
    if (len == 0 || i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return len;
}

}  // namespace ncplot
