// A cut's numbers: the rule that its count and step reach its end, its plan
// from a count, a step or its tool, and the footprints of the tool shapes.
#include "korvante/cut_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace korvante {

namespace {
constexpr double pi = 3.14159265358979323846;
// The A word has two decimals of a degree: it turns a step by at most this.
constexpr double a_word_rounding = 0.005 * pi / 180.0;
// A planned count stays below this, so that it fits the C word.
constexpr double max_planned_count = 1e6;

struct P {
    double x, y;
};

// The extent along (ux, uy) of the points.
double extent(const std::vector<P> &points, double ux, double uy) {
    double lo = 1e300, hi = -1e300;
    for (const P &p : points) {
        const double d = p.x * ux + p.y * uy;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return points.empty() ? 0 : hi - lo;
}

std::vector<P> turned(std::vector<P> points, double degrees) {
    const double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    for (P &p : points) p = {p.x * c - p.y * s, p.x * s + p.y * c};
    return points;
}

// The extent along (ux, uy) of a disc of radius r cut by flats, the corners
// of the flats given: the disc's own extent on a side where its edge point
// lies inside every flat, else the farthest corner (the shape is convex).
double flattened_disc(double r, const std::vector<P> &corners, double ux, double uy,
                      bool (*inside)(P, double), double flat) {
    double side[2];
    for (int k = 0; k < 2; ++k) {
        const double sx = k ? -ux : ux, sy = k ? -uy : uy;
        if (inside(P{r * sx, r * sy}, flat)) {
            side[k] = r;
        } else {
            double best = -1e300;
            for (const P &p : corners) best = std::max(best, p.x * sx + p.y * sy);
            side[k] = best;
        }
    }
    return side[0] + side[1];
}

std::string trimmed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}
}  // namespace

double program_unit(int units) { return units == 1 ? 0.0254 : 0.01; }

double stroke_bound(int k, double step, double unit) {
    return k * unit / 2 + k * std::fabs(step) * a_word_rounding + unit / 2;
}

bool cut_reaches_end(int count, double step, double distance, double unit) {
    return std::fabs(count * step - distance) <= (count + 1.0) * unit / 2 * (1 + 1e-9);
}

std::string length_text(double mm, const FileLengths &lengths) {
    return trimmed(mm / lengths.mm, lengths.mm == 1.0 ? 4 : 5);
}

double footprint_along(const Tool &tool, double tool_angle, double direction) {
    if (tool.laser) return 0;
    const double *v = tool.sizes;
    const double phi = direction - tool_angle;
    const double ux = std::cos(phi), uy = std::sin(phi);
    const double a = v[0], b = v[1], c = v[2], d = v[3];
    const auto lengths_positive = [&](int n) {
        for (int k = 0; k < n; ++k)
            if (!(v[k] > 0)) return false;
        return true;
    };
    switch (tool.shape) {
    case 0: return lengths_positive(1) ? a : 0;                                   // round
    case 1: return lengths_positive(1) ? a * (std::fabs(ux) + std::fabs(uy)) : 0;  // square
    case 2: return lengths_positive(2) ? a * std::fabs(ux) + b * std::fabs(uy) : 0;
    case 3: {  // obround: a segment along its long side widened by the round ends
        if (!lengths_positive(2)) return 0;
        const double r = std::min(a, b) / 2;
        return a >= b ? (a - 2 * r) * std::fabs(ux) + 2 * r : (b - 2 * r) * std::fabs(uy) + 2 * r;
    }
    case 4: {  // cross: arms a and b long, c wide
        if (!lengths_positive(3) || c > a || c > b) return 0;
        const double x = a / 2, y = b / 2, w = c / 2;
        return extent({{x, w}, {w, w}, {w, y}, {-w, y}, {-w, w}, {-x, w}, {-x, -w}, {-w, -w},
                       {-w, -y}, {w, -y}, {w, -w}, {x, -w}},
                      ux, uy);
    }
    case 5:  // triangle: base a, height b, turned by c degrees
        if (!lengths_positive(2)) return 0;
        return extent(turned({{a / 2, -b / 2}, {0, b / 2}, {-a / 2, -b / 2}}, c), ux, uy);
    case 6:  // trapezoid: sides a and b, height c, turned by d degrees
        if (!lengths_positive(3) || b > a) return 0;
        return extent(turned({{a / 2, -c / 2}, {b / 2, c / 2}, {-b / 2, c / 2}, {-a / 2, -c / 2}}, d),
                      ux, uy);
    case 7: {  // single D: diameter a, its flat at b from the far edge
        if (!lengths_positive(2) || b > a) return 0;
        const double r = a / 2, f = b - r;
        const double h = std::sqrt(std::max(0.0, r * r - f * f));
        return flattened_disc(r, {{f, h}, {f, -h}}, ux, uy,
                              [](P p, double flat) { return p.x <= flat + 1e-12; }, f);
    }
    case 8: {  // double D: diameter a, flats b apart
        if (!lengths_positive(2) || b > a) return 0;
        const double r = a / 2, f = b / 2;
        const double h = std::sqrt(std::max(0.0, r * r - f * f));
        return flattened_disc(r, {{f, h}, {f, -h}, {-f, h}, {-f, -h}}, ux, uy,
                              [](P p, double flat) { return std::fabs(p.x) <= flat + 1e-12; }, f);
    }
    case 9: {  // rounded rectangle: a × b with corners of radius c
        if (!lengths_positive(3) || 2 * c > std::min(a, b)) return 0;
        return (a - 2 * c) * std::fabs(ux) + (b - 2 * c) * std::fabs(uy) + 2 * c;
    }
    default: return 0;  // 10 to 15: no outline
    }
}

double default_overlap(double footprint) {
    return std::min(std::max(0.5, 0.1 * footprint), 0.5 * footprint);
}

std::string cut_refusal(double x, double y, double ex, double ey, int count, double step,
                        double unit, const FileLengths &lengths) {
    const double distance = std::hypot(ex - x, ey - y);
    if (count <= 1 || cut_reaches_end(count, step, distance, unit)) return {};
    const double ux = distance > 0 ? (ex - x) / distance : 1.0;
    const double uy = distance > 0 ? (ey - y) / distance : 0.0;
    const double reach = count * step;
    const auto L = [&](double mm) { return length_text(mm, lengths); };
    std::string s = "the cut's " + std::to_string(count) + " strokes of " + L(step) + " " +
                    lengths.name + " end at (" + L(x + reach * ux) + ", " + L(y + reach * uy) +
                    "), " + L(std::fabs(reach - distance)) + " " + lengths.name +
                    (reach > distance ? " past" : " short of") + " its end (" + L(ex) + ", " +
                    L(ey) + "), " + L(distance) + " " + lengths.name + " from its start: ";
    // The count that fits this step, and the step that fits this count.
    const double n = std::round(distance / step);
    const bool count_fits = n >= 2 && n < max_planned_count &&
                            cut_reaches_end(static_cast<int>(n), step, distance, unit);
    if (count_fits) s += "a count of " + std::to_string(static_cast<long>(n)) + " or ";
    s += "a step of " + L(distance / count) + " " + lengths.name + " would fit";
    return s;
}

CutPlan plan_cut(const CutGiven &g, double unit, const FileLengths &lengths) {
    CutPlan plan;
    const double distance = std::hypot(g.ex - g.x, g.ey - g.y);
    const bool strokes = g.count == 0 || g.count > 1;
    if (strokes && !(distance > 0)) {
        plan.fault = "start and end are the same point: a cut needs a length";
        return plan;
    }
    if (g.count > 0 && g.step > 0) {
        plan.count = g.count;
        plan.step = g.step;
        plan.fault = cut_refusal(g.x, g.y, g.ex, g.ey, g.count, g.step, unit, lengths);
        return plan;
    }
    if (g.count > 0) {
        plan.count = g.count;
        plan.step = distance / g.count;
        return plan;
    }
    double n = 0;
    if (g.step > 0) {
        n = std::round(distance / g.step);
        if (n < 2) {
            plan.fault = "a step of " + length_text(g.step, lengths) + " " + lengths.name +
                         " makes fewer than 2 strokes of the cut's " +
                         length_text(distance, lengths) + " " + lengths.name +
                         ": give a shorter step or a count";
            return plan;
        }
    } else {
        const double along = std::atan2(g.ey - g.y, g.ex - g.x);
        const double e = g.tool ? footprint_along(*g.tool, g.tool_angle, along) : 0;
        if (!(e > 0)) {
            plan.fault = "the tool's shape has no footprint to plan the cut from: give a count "
                         "or a step";
            return plan;
        }
        const double overlap = g.overlap >= 0 ? g.overlap : default_overlap(e);
        if (!(overlap < e)) {
            plan.fault = "an overlap of " + length_text(overlap, lengths) + " " + lengths.name +
                         " is not less than the tool's footprint along the cut (" +
                         length_text(e, lengths) + " " + lengths.name + ")";
            return plan;
        }
        // A hair of slack, so that a length of whole strokes takes no extra one.
        n = std::max(2.0, std::ceil(distance / (e - overlap) * (1 - 1e-12)));
    }
    if (!(n < max_planned_count)) {
        plan.fault = "the cut of " + length_text(distance, lengths) + " " + lengths.name +
                     " would take " + trimmed(n, 0) + " strokes, more than the press takes";
        return plan;
    }
    plan.count = static_cast<int>(n);
    plan.step = g.step > 0 ? g.step : distance / plan.count;
    if (g.step > 0)
        plan.fault = cut_refusal(g.x, g.y, g.ex, g.ey, plan.count, plan.step, unit, lengths);
    return plan;
}

}  // namespace korvante
