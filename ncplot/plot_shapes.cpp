// The tools' footprints as the backplot draws them: the shape a tool comment
// names, its outline, the band it nibbles, and the numbers of the picture.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include "ncplot/plot_internal.h"

namespace ncplot {
namespace drawing {

// ---- Text ------------------------------------------------------------------

// A number with at most two decimals, trailing zeros dropped; the C++ number
// conversion, so that no locale puts a comma in the picture.
void num(std::string &out, double v) {
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, -1e9, 1e9);
    char text[48];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) {
        out += '0';
        return;
    }
    char *end = r.ptr;
    while (end > text && end[-1] == '0') --end;
    if (end > text && end[-1] == '.') --end;
    std::string_view s(text, static_cast<std::size_t>(end - text));
    if (s == "-0" || s.empty()) s = "0";
    out += s;
}

std::string num(double v) {
    std::string s;
    num(s, v);
    return s;
}

std::string length_number(double mm, Units units) {
    if (units == Units::mm) return num(mm);
    double v = mm / mm_per_inch;
    if (!std::isfinite(v)) v = 0;
    char text[48];
    auto r = std::to_chars(text, text + sizeof text, std::clamp(v, -1e9, 1e9), std::chars_format::fixed, 3);
    char *end = r.ptr;
    while (end > text && end[-1] == '0') --end;
    if (end > text && end[-1] == '.') --end;
    std::string s(text, static_cast<std::size_t>(end - text));
    return s == "-0" || s.empty() ? std::string("0") : s;
}

std::string length_text(double mm, Units units) {
    return length_number(mm, units) + (units == Units::mm ? " mm" : " in");
}

}  // namespace drawing

namespace {

// ---- Tool shapes -------------------------------------------------------------

struct ShapeName {
    const char *name;
    Shape shape;
    int lengths;  // sizes that are lengths, in the program's units
    int angles;   // then sizes that are angles, in degrees
};

// Longer names first, so that "ROUNDED RECTANGLE" is not read as "ROUND".
const ShapeName shape_names[] = {
    {"ROUNDED RECTANGLE", Shape::rounded_rectangle, 3, 0},
    {"RECTANGLE", Shape::rectangle, 2, 0},
    {"TRAPEZOID", Shape::trapezoid, 3, 1},
    {"TRIANGLE", Shape::triangle, 2, 1},
    {"OBROUND", Shape::obround, 2, 0},
    {"SINGLE D", Shape::single_d, 2, 0},
    {"DOUBLE D", Shape::double_d, 2, 0},
    {"SQUARE", Shape::square, 1, 0},
    {"ROUND", Shape::round, 1, 0},
    {"CROSS", Shape::cross, 3, 0},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_with_name(std::string_view s, std::string_view name) {
    if (s.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upper(s[i]) != name[i]) return false;
    return s.size() == name.size() || s[name.size()] == ' ';
}

}  // namespace

ToolShape tool_shape(std::string_view comment, Units units) {
    std::size_t b = comment.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::string_view s = comment.substr(b);
    for (const ShapeName &n : shape_names) {
        if (!starts_with_name(s, n.name)) continue;
        std::string_view rest = s.substr(std::char_traits<char>::length(n.name));
        double v[4] = {};
        int count = 0;
        std::size_t i = 0;
        while (i < rest.size()) {
            char c = rest[i];
            if (c == ' ' || c == 'x' || c == 'X') {
                ++i;
                continue;
            }
            if (count == 4) return {};
            const char *first = rest.data() + i;
            const char *last = rest.data() + rest.size();
            if (*first == '+') ++first;
            double value = 0;
            auto r = std::from_chars(first, last, value);
            if (r.ec != std::errc() || !std::isfinite(value)) return {};
            v[count++] = value;
            i = static_cast<std::size_t>(r.ptr - rest.data());
            if (i < rest.size() && rest[i] != ' ' && rest[i] != 'x' && rest[i] != 'X') return {};
        }
        if (count != n.lengths + n.angles) return {};
        const double scale = units == Units::inch ? mm_per_inch : 1.0;
        for (int k = 0; k < n.lengths; ++k) {
            if (!(v[k] > 0) || v[k] > 1e5) return {};
            v[k] *= scale;
        }
        ToolShape t;
        t.shape = n.shape;
        t.a = v[0];
        t.b = v[1];
        t.c = v[2];
        t.d = v[3];
        // Sizes that cannot be drawn as the shape (a flat outside the
        // circle, a corner radius wider than the sides) make a plain mark.
        if ((t.shape == Shape::single_d || t.shape == Shape::double_d) && t.b > t.a) return {};
        if (t.shape == Shape::cross && (t.c > t.a || t.c > t.b)) return {};
        if (t.shape == Shape::rounded_rectangle && 2 * t.c > std::min(t.a, t.b)) return {};
        if (t.shape == Shape::trapezoid && t.b > t.a) return {};
        return t;
    }
    return {};
}

namespace drawing {

// The outline of a footprint at index angle 0, machine frame (Y up), centred
// on the punch. Curves are broken into short chords.
std::vector<P> outline(const ToolShape &t) {
    std::vector<P> o;
    auto arc = [&o](double cx, double cy, double r, double a0, double a1) {
        const int n = 12;
        for (int i = 0; i <= n; ++i) {
            double a = a0 + (a1 - a0) * i / n;
            o.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    };
    // (points are pushed one by one: g++ 12 warns wrongly at -O2 about an
    // assignment from a list into an empty vector)
    auto put = [&o](std::initializer_list<P> points) {
        for (const P &p : points) o.push_back(p);
    };
    auto rotate = [&o](double degrees) {
        double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
        for (P &p : o) p = {p.x * c - p.y * s, p.x * s + p.y * c};
    };
    switch (t.shape) {
    case Shape::mark: {
        const double h = 3;  // a diamond 6 mm across
        put({{h, 0}, {0, h}, {-h, 0}, {0, -h}});
        break;
    }
    case Shape::round:
        for (int i = 0; i < 48; ++i)
            o.push_back({t.a / 2 * std::cos(2 * pi * i / 48), t.a / 2 * std::sin(2 * pi * i / 48)});
        break;
    case Shape::square: put({{t.a / 2, t.a / 2}, {-t.a / 2, t.a / 2}, {-t.a / 2, -t.a / 2}, {t.a / 2, -t.a / 2}}); break;
    case Shape::rectangle: put({{t.a / 2, t.b / 2}, {-t.a / 2, t.b / 2}, {-t.a / 2, -t.b / 2}, {t.a / 2, -t.b / 2}}); break;
    case Shape::obround: {
        double r = std::min(t.a, t.b) / 2;
        if (t.a >= t.b) {
            double c = t.a / 2 - r;
            arc(c, 0, r, -pi / 2, pi / 2);
            arc(-c, 0, r, pi / 2, 3 * pi / 2);
        } else {
            double c = t.b / 2 - r;
            arc(0, c, r, 0, pi);
            arc(0, -c, r, pi, 2 * pi);
        }
        break;
    }
    case Shape::cross: {
        double a = t.a / 2, b = t.b / 2, w = t.c / 2;
        put({{a, w}, {w, w}, {w, b}, {-w, b}, {-w, w}, {-a, w}, {-a, -w}, {-w, -w}, {-w, -b}, {w, -b}, {w, -w}, {a, -w}});
        break;
    }
    case Shape::triangle:
        put({{t.a / 2, -t.b / 2}, {0, t.b / 2}, {-t.a / 2, -t.b / 2}});
        rotate(t.c);
        break;
    case Shape::trapezoid:
        put({{t.a / 2, -t.c / 2}, {t.b / 2, t.c / 2}, {-t.b / 2, t.c / 2}, {-t.a / 2, -t.c / 2}});
        rotate(t.d);
        break;
    case Shape::single_d: {
        double r = t.a / 2, f = t.b - r;  // the flat at x = f
        double h = std::acos(std::clamp(f / r, -1.0, 1.0));
        arc(0, 0, r, h, 2 * pi - h);
        break;
    }
    case Shape::double_d: {
        double r = t.a / 2, f = t.b / 2;
        double h = std::acos(std::clamp(f / r, -1.0, 1.0));
        arc(0, 0, r, h, pi - h);
        arc(0, 0, r, pi + h, 2 * pi - h);
        break;
    }
    case Shape::rounded_rectangle: {
        double a = t.a / 2 - t.c, b = t.b / 2 - t.c, r = t.c;
        arc(a, b, r, 0, pi / 2);
        arc(-a, b, r, pi / 2, pi);
        arc(-a, -b, r, pi, 3 * pi / 2);
        arc(a, -b, r, 3 * pi / 2, 2 * pi);
        break;
    }
    }
    return o;
}

// The width of the band a tool leaves when it nibbles.
double band_width(const ToolShape &t) {
    switch (t.shape) {
    case Shape::mark: return 2;
    case Shape::round:
    case Shape::square:
    case Shape::single_d:
    case Shape::double_d: return t.shape == Shape::round || t.shape == Shape::square ? t.a : t.b;
    case Shape::cross: return t.c;
    case Shape::trapezoid: return std::min(t.b, t.c);
    default: return std::min(t.a, t.b);
    }
}

double reach(const std::vector<P> &o) {
    double r = 0;
    for (const P &p : o) r = std::max(r, std::hypot(p.x, p.y));
    return r;
}

std::vector<P> turned(const std::vector<P> &o, double degrees, P at) {
    double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    std::vector<P> r;
    r.reserve(o.size());
    for (const P &p : o) r.push_back({at.x + p.x * c - p.y * s, at.y + p.x * s + p.y * c});
    return r;
}

static double cross(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull (Andrew's monotone chain), counter-clockwise.
std::vector<P> hull(std::vector<P> pts) {
    std::sort(pts.begin(), pts.end(), [](P a, P b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (pts.size() < 3) return pts;
    std::vector<P> h(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    return h;
}


const char *tool_colour(std::size_t order) {
    static const char *const palette[] = {
        "#1f5fbf", "#e07b00", "#1a9641", "#7b3fbf", "#8c564b", "#d63c9a",
        "#0f9fb0", "#9a9a00", "#4d4d9f", "#2f7f5f", "#b35900", "#5f8f00",
    };
    return palette[order % (sizeof palette / sizeof palette[0])];
}

}  // namespace drawing
}  // namespace ncplot
