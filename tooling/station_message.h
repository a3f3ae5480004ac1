// The text of the message about a station that is no turret station. The
// host's message table can be edited and translated, so its text is never a
// printf format here: the station number goes into the first integer
// conversion only (the grammar of host/message_text.h), "%%" gives "%", and
// every other character, any other % sequence included, is written as it
// stands.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/message_text.h"

namespace turretpost {

// Writes text into out (size bytes, NUL included) with the station number in
// its first integer conversion. A text that does not fit is cut. Returns out.
inline char *fill_station_message(char *out, std::size_t size, const char *text, int station) {
    if (size == 0) return out;
    std::size_t used = 0;
    auto put = [&](const char *s, std::size_t len) {
        std::size_t room = size - 1 - used;
        if (len > room) len = room;
        std::memcpy(out + used, s, len);
        used += len;
    };
    bool filled = false;
    for (const char *p = text ? text : ""; *p;) {
        if (p[0] == '%' && p[1] == '%') {
            put("%", 1);
            p += 2;
            continue;
        }
        if (p[0] == '%' && !filled) {
            char format[host_text::conversion_format_size];
            std::size_t len = host_text::integer_conversion(p, format);
            if (len) {
                char number[1024];
                int n = std::snprintf(number, sizeof number, format, station);
                if (n > 0) put(number, std::strlen(number));
                filled = true;
                p += len;
                continue;
            }
        }
        put(p, 1);
        ++p;
    }
    out[used] = '\0';
    return out;
}

}  // namespace turretpost
