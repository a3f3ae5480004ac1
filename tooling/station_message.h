// The text of the message about a station that is no turret station. The
// host's message table can be edited and translated, so its text is never a
// printf format here: the station number goes into the first integer
// conversion only ("%d" or "%i", with flags and width such as "%3d" or
// "%-d"), "%%" gives "%", and every other character, any other % sequence
// included, is written as it stands.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace turretpost {

namespace station_message_detail {

// The integer conversion that starts at text[0] ('%'): its length, and its
// flags and width as a format of our own, "%<flags><width>d". 0 when text
// holds no integer conversion there.
inline std::size_t integer_conversion(const char *text, char *format, std::size_t format_size) {
    const std::size_t flags_max = 4, width_digits_max = 3;
    std::size_t i = 1, n = 0;
    format[n++] = '%';
    for (std::size_t f = 0; f < flags_max && text[i] && std::strchr("-+ 0", text[i]); ++f)
        format[n++] = text[i++];
    for (std::size_t d = 0; d < width_digits_max && text[i] >= '0' && text[i] <= '9'; ++d)
        format[n++] = text[i++];
    if (text[i] != 'd' && text[i] != 'i') return 0;
    if (n + 2 > format_size) return 0;
    format[n++] = 'd';
    format[n] = '\0';
    return i + 1;
}

}  // namespace station_message_detail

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
            char format[16];
            std::size_t len = station_message_detail::integer_conversion(p, format, sizeof format);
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
