// The grammar of the host's message texts that carry a number (message 837,
// the station that is no turret station). The message table can be edited
// and translated, so such a text is never a printf format: the host fills the
// number into the first integer conversion only and writes every other
// character as it stands. Both sides read the grammar here: the plug-in when
// it fills a text, the stand-in host when it checks a message file.
//
// An integer conversion is '%', up to four flags from '-', '+', ' ' and '0',
// a width of at most three digits, then 'd' or 'i': "%d", "%i", "%3d",
// "%-5i", "%+05d". "%%" is a percent sign. Nothing else is a conversion: no
// precision ("%.3d"), no '#', no length modifier ("%ld"), no width taken
// from the arguments ("%*d"), no width of four digits ("%1234d").
#pragma once

#include <cstddef>
#include <cstring>

namespace host_text {

constexpr std::size_t flags_max = 4;
constexpr std::size_t width_digits_max = 3;
// Room for the format of one conversion, "%<flags><width>d" and its NUL.
constexpr std::size_t conversion_format_size = 1 + flags_max + width_digits_max + 2;

// The integer conversion that starts at text[0] ('%'): its length, and its
// flags and width as a format of our own, "%<flags><width>d", in format
// (conversion_format_size bytes). 0 when text holds no integer conversion
// there (format then holds nothing to use).
inline std::size_t integer_conversion(const char *text, char (&format)[conversion_format_size]) {
    std::size_t i = 1, n = 0;
    format[n++] = '%';
    for (std::size_t f = 0; f < flags_max && text[i] && std::strchr("-+ 0", text[i]); ++f)
        format[n++] = text[i++];
    for (std::size_t d = 0; d < width_digits_max && text[i] >= '0' && text[i] <= '9'; ++d)
        format[n++] = text[i++];
    if (text[i] != 'd' && text[i] != 'i') return 0;
    format[n++] = 'd';
    format[n] = '\0';
    return i + 1;
}

// True when the host fills the text as its author meant: every '%' starts
// either "%%" or an integer conversion, and there is at most one integer
// conversion. Any other '%' (a precision, "%s", a second "%d", a '%' at the
// end) would be written as text, so a message file may not hold one.
inline bool is_number_message(const char *text) {
    int conversions = 0;
    for (const char *p = text; *p;) {
        if (p[0] != '%') {
            ++p;
        } else if (p[1] == '%') {
            p += 2;
        } else {
            char format[conversion_format_size];
            std::size_t len = integer_conversion(p, format);
            if (len == 0 || ++conversions > 1) return false;
            p += len;
        }
    }
    return true;
}

}  // namespace host_text
