// Text put into the JSON that ncplot writes (the summary, the diff), as a
// JSON string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ncplot/utf8.h"

namespace ncplot {

// s as a JSON string, quotes included: the quote and the backslash escaped,
// control characters as \u00XX; a UTF-8 sequence is kept whole, any other
// byte above ASCII is taken as a character of an 8-bit code page (\u00XX),
// so that the text is valid JSON whatever the NC text holds.
inline std::string json_string(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            continue;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        if (const std::size_t len = c >= 0x80 ? utf8_sequence(s, i) : 0; len > 0) {
            out.append(s.substr(i, len));
            i += len - 1;
            continue;
        }
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "\"";
}

}  // namespace ncplot
