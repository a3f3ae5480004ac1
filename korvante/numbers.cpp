// The host's number services: trimming of number texts, angle texts, the
// host's round (halves away from zero) and its floating remainder.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "korvante/internal.h"
#include "words/fixed_text.h"

using korvante::detail::Call;

void remove_zeros(char *text) {
    Call call("remove_zeros", static_cast<const char *>(text));
    // One pass: the first point and the end.
    char *point = nullptr, *end = text;
    for (; *end; ++end)
        if (*end == '.' && !point) point = end;
    if (!point) return;
    while (end > point + 1 && end[-1] == '0') --end;
    if (end == point + 1) --end;  // nothing after the point: the point goes too
    *end = '\0';
    // A value that rounds to zero carries no sign: "-0" (also behind a
    // letter, as in "A-0") becomes "0".
    std::size_t len = static_cast<std::size_t>(end - text);
    if (len >= 2 && text[len - 1] == '0' && text[len - 2] == '-' &&
        (len == 2 || !std::isdigit(static_cast<unsigned char>(text[len - 3])))) {
        text[len - 2] = '0';
        text[len - 1] = '\0';
    }
}

char *gen_nc_angle_str(double degrees, char *text) {
    Call call("gen_nc_angle_str", degrees, text);
    if (korvante::detail::run().service_answers.angle)
        return call.result(korvante::detail::run().service_answers.angle(degrees, text));
    turretpost::format_fixed(text, 256, degrees, 2);
    remove_zeros(text);
    return call.result(text);
}

int host_round(double value) {
    Call call("host_round", value);
    int r;
    if (std::isnan(value)) r = 0;
    else if (value >= static_cast<double>(INT_MAX)) r = INT_MAX;
    else if (value <= static_cast<double>(INT_MIN)) r = INT_MIN;
    else r = static_cast<int>(std::lround(value));
    return call.result(r);
}

double cad_fmod(double a, double b) {
    Call call("cad_fmod", a, b);
    return call.result(std::fmod(a, b));
}
