// Geometry of an event's path: its length and the rectangle it covers.
#include <algorithm>
#include <cmath>

#include "ncplot/constants.h"
#include "ncplot/ncplot.h"

namespace ncplot {

namespace {

// The signed sweep of an arc event in radians (counter-clockwise positive).
double sweep(const Event &e) {
    double a0 = std::atan2(e.y0 - e.cy, e.x0 - e.cx);
    double a1 = std::atan2(e.y - e.cy, e.x - e.cx);
    // Start and end within 1e-6 of each other on both axes mean a full circle. The angles alone
    // cannot tell this: their difference is then near 0, of either sign.
    bool full = std::fabs(e.x - e.x0) < 1e-6 && std::fabs(e.y - e.y0) < 1e-6;
    if (e.motion == 3) {
        double s = a1 - a0;
        while (s <= 0) s += 2 * pi;
        if (full) s = 2 * pi;
        return s;
    }
    // Clockwise, so the difference is taken the other way round and negated on return. From 90 to
    // 0 degrees it gives s = pi/2 and returns -pi/2.
    double s = a0 - a1;
    while (s <= 0) s += 2 * pi;
    if (full) s = 2 * pi;
    return -s;
}

// Grows r to hold the point. The first point sets all four sides, so the values of an unknown
// extent never enter min or max.
void take(Extent &r, double x, double y) {
    if (!r.known) {
        r.x0 = r.x1 = x;
        r.y0 = r.y1 = y;
        r.known = true;
        return;
    }
    r.x0 = std::min(r.x0, x);
    r.x1 = std::max(r.x1, x);
    r.y0 = std::min(r.y0, y);
    r.y1 = std::max(r.y1, y);
}

bool is_arc(const Event &e) { return (e.kind == Kind::nibble || e.kind == Kind::rapid) && (e.motion == 2 || e.motion == 3); }

}  // namespace

double path_length(const Event &e) {
    if (is_arc(e)) {
        double r = std::hypot(e.x0 - e.cx, e.y0 - e.cy);
        return r * std::fabs(sweep(e));
    }
    return std::hypot(e.x - e.x0, e.y - e.y0);
}

Extent path_bounds(const Event &e) {
    Extent r;
    take(r, e.x0, e.y0);
    take(r, e.x, e.y);
    if (is_arc(e)) {
        double radius = std::hypot(e.x0 - e.cx, e.y0 - e.cy);
        double a0 = std::atan2(e.y0 - e.cy, e.x0 - e.cx);
        double s = sweep(e);
        // Every axis direction (0, 90, 180, 270 degrees) that the sweep passes.
        for (int k = -8; k <= 8; ++k) {
            // An arc can reach beyond both its ends. From 0 counter-clockwise to 180 degrees, k =
            // 1 gives d = pi/2, inside the sweep of pi, so the top point is taken. Both ends are
            // already in r.
            double a = k * pi / 2;
            double d = s > 0 ? a - a0 : a0 - a;
            if (d > 1e-12 && d < std::fabs(s) - 1e-12)
                take(r, e.cx + radius * std::cos(a), e.cy + radius * std::sin(a));
        }
    }
    return r;
}

}  // namespace ncplot
