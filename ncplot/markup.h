// Text put into the backplot's SVG and HTML, escaped for the markup.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ncplot/utf8.h"

namespace ncplot {

// Appends s to out as markup text: the markup characters escaped (the
// apostrophe too when apostrophe is set), control characters and bytes that
// are no UTF-8 replaced, so that any comment of a program makes a well-formed
// document.
inline void escape_markup(std::string &out, std::string_view s, bool apostrophe) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '&': out += "&amp;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'':
            if (!apostrophe) break;
            out += "&#39;";
            continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += c == '\t' ? ' ' : '?';
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // A UTF-8 sequence is kept whole when it is one; any other byte is
        // a character of an 8-bit code page and shown as '?'.
        const std::size_t len = utf8_sequence(s, i);
        if (len > 0) {
            out.append(s.substr(i, len));
            i += len - 1;
        } else {
            out += '?';
        }
    }
}

}  // namespace ncplot
