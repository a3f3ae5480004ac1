// Numbers as the reader's warnings and the summary write them.
#pragma once

#include <algorithm>
#include <charconv>
#include <string>

namespace ncplot {

// v with the given decimals, trailing zeros and a bare point cut, "-0" as
// "0"; the C++ conversion, so that no locale puts a comma in. Empty when v
// does not fit in 64 characters.
inline std::string fixed_text(double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return std::string();
    char *end = r.ptr;
    char *point = std::find(buf, end, '.');
    if (point != end) {
        while (end > point + 1 && end[-1] == '0') --end;
        if (end == point + 1) end = point;
    }
    std::string s(buf, end);
    if (s == "-0") s = "0";
    return s;
}

}  // namespace ncplot
