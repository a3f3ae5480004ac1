// Tool shapes from their comments, and the footprints they leave.
#include "ncplot/footprint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>

#include "ncplot/constants.h"

namespace ncplot {
namespace {


// One row of the table tool_shape searches. Names must be in capitals, since the comparison raises
// the comment's letters but not the table's. A comment must give exactly lengths + angles numbers,
// lengths first, because the scaling to millimetres runs over the leading ones; the sum may not
// exceed the four sizes of a ToolShape.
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

// Handles a to z by hand, so the locale has no say in how a name is matched.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The name must end at a space or at the end of the comment: "round 10" matches ROUND, "ROUND10"
// does not.
bool starts_with_name(std::string_view s, std::string_view name) {
    if (s.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upper(s[i]) != name[i]) return false;
    return s.size() == name.size() || s[name.size()] == ' ';
}

// Positive when b lies left of the line from o through a, negative on its right, 0 on it. For o
// (0, 0), a (1, 0) and b (0, 1) it is 1. The clipping, the inside test and the hull all build on
// this sign.
double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Turns counter-clockwise about the origin. The cosine and sine are passed in so that one pair
// serves a whole outline.
Point turn(Point p, double c, double s) { return {p.x * c - p.y * s, p.x * s + p.y * c}; }

// The shoelace sum, positive for counter-clockwise corners. The index wraps round to close the
// polygon, so the first point must not be repeated at the end for that.
double signed_area(const std::vector<Point> &p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point &u = p[i], &v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// A rectangle w along X by h along Y about (cx, cy), counter-clockwise.
std::vector<Point> box(double w, double h, double cx = 0, double cy = 0) {
    return {{cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}, {cx - w / 2, cy + h / 2}, {cx - w / 2, cy - h / 2}};
}

// Brings the corners into counter-clockwise order. clip keeps what is left of an edge, so a
// clockwise polygon would cut away its own inside.
Piece polygon_piece(std::vector<Point> p) {
    if (signed_area(p) < 0) std::reverse(p.begin(), p.end());
    Piece piece;
    piece.polygon = std::move(p);
    return piece;
}

// Without cut the piece is a full circle; with it, the piece is what the circle and the polygon
// have in common, not the two joined.
Piece circle_piece(double cx, double cy, double r, std::vector<Point> cut = {}) {
    Piece piece = cut.empty() ? Piece{} : polygon_piece(std::move(cut));
    piece.round = true;
    piece.centre = {cx, cy};
    piece.radius = r;
    return piece;
}

// The part of the convex polygon q on the left of the line a -> b.
std::vector<Point> clip(const std::vector<Point> &q, Point a, Point b) {
    // Walks the edges of q, keeps corners on or left of the line and adds the crossing where an
    // edge changes sides. The order of the corners is kept, so the result can be clipped again by
    // the next line.
    std::vector<Point> out;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const Point &p = q[i], &n = q[(i + 1) % q.size()];
        const double sp = cross(a, b, p), sn = cross(a, b, n);
        if (sp >= 0) out.push_back(p);
        if ((sp >= 0) != (sn >= 0)) {
            // The signs differ here, so the divisor is not 0. With sp = 2 and sn = -2, t is 0.5,
            // the middle of the edge.
            const double t = sp / (sp - sn);
            out.push_back({p.x + (n.x - p.x) * t, p.y + (n.y - p.y) * t});
        }
    }
    return out;
}

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    // A segment of no length is treated as the point a, which avoids dividing by 0. The clamp
    // keeps the nearest point on the segment: for a (0, 0), b (2, 0) and p (5, 3), t is 2.5,
    // becomes 1, and the distance is taken from b.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Needs q counter-clockwise; a point on an edge counts as inside.
bool inside_convex(const std::vector<Point> &q, Point p) {
    for (std::size_t i = 0; i < q.size(); ++i)
        if (cross(q[i], q[(i + 1) % q.size()], p) < 0) return false;
    return true;
}

}  // namespace

ToolShape tool_shape(std::string_view comment, Units units) {
    std::size_t b = comment.find_first_not_of(' ');
    // An empty result is a default ToolShape, which is a mark. Each refusal below returns the
    // same, so callers get no separate error.
    if (b == std::string_view::npos) return {};
    std::string_view s = comment.substr(b);
    for (const ShapeName &n : shape_names) {
        // The first name that fits decides: if its sizes are then refused the result is a mark,
        // and no later name is tried.
        if (!starts_with_name(s, n.name)) continue;
        std::string_view rest = s.substr(std::char_traits<char>::length(n.name));
        double v[4] = {};
        int count = 0;
        std::size_t i = 0;
        while (i < rest.size()) {
            char c = rest[i];
            // Spaces and x in either case separate the sizes, so "30 x 8" and "30x8" read the
            // same.
            if (c == ' ' || c == 'x' || c == 'X') {
                ++i;
                continue;
            }
            if (count == 4) return {};
            const char *first = rest.data() + i;
            const char *last = rest.data() + rest.size();
            // from_chars does not accept a leading plus, so it is stepped over.
            if (*first == '+') ++first;
            double value = 0;
            auto r = std::from_chars(first, last, value);
            // from_chars also reads "inf" and "nan", hence the second test.
            if (r.ec != std::errc() || !std::isfinite(value)) return {};
            v[count++] = value;
            i = static_cast<std::size_t>(r.ptr - rest.data());
            // A number must be followed by a separator or the end, so "30mm" is refused and not
            // read as 30.
            if (i < rest.size() && rest[i] != ' ' && rest[i] != 'x' && rest[i] != 'X') return {};
        }
        if (count != n.lengths + n.angles) return {};
        const double scale = units == Units::inch ? mm_per_inch : 1.0;
        for (int k = 0; k < n.lengths; ++k) {
            // Written as a negation so that it would refuse NaN too. The upper limit applies to
            // the number as written, before inches are scaled; angles are neither limited nor
            // scaled.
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
        // Ensures that a is the longer side, which footprint_reach relies on when it measures to
        // the corners of a.
        if (t.shape == Shape::trapezoid && t.b > t.a) return {};
        return t;
    }
    return {};
}

std::vector<Point> footprint_outline(const ToolShape &t) {
    std::vector<Point> o;
    // Adds 13 points, both ends included. Successive arcs are joined by the straight line between
    // their ends, which is how the flats and sides below come about without points of their own.
    auto arc = [&o](double cx, double cy, double r, double a0, double a1) {
        const int n = 12;
        for (int i = 0; i <= n; ++i) {
            double a = a0 + (a1 - a0) * i / n;
            o.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    };
    // (points are pushed one by one: g++ 12 warns wrongly at -O2 about an
    // assignment from a list into an empty vector)
    auto put = [&o](std::initializer_list<Point> points) {
        for (const Point &p : points) o.push_back(p);
    };
    // Turns the points gathered so far, so it has to follow put. It applies the tool's own angle;
    // the index angle is left to turned.
    auto rotate = [&o](double degrees) {
        double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
        for (Point &p : o) p = turn(p, c, s);
    };
    switch (t.shape) {
    case Shape::mark: {
        const double h = 3;  // a diamond 6 mm across
        put({{h, 0}, {0, h}, {-h, 0}, {0, -h}});
        break;
    }
    case Shape::round:
        // The last point stops one step short of the first, leaving the outline open for the
        // drawer to close.
        for (int i = 0; i < 48; ++i)
            o.push_back({t.a / 2 * std::cos(2 * pi * i / 48), t.a / 2 * std::sin(2 * pi * i / 48)});
        break;
    case Shape::square: put({{t.a / 2, t.a / 2}, {-t.a / 2, t.a / 2}, {-t.a / 2, -t.a / 2}, {t.a / 2, -t.a / 2}}); break;
    case Shape::rectangle: put({{t.a / 2, t.b / 2}, {-t.a / 2, t.b / 2}, {-t.a / 2, -t.b / 2}, {t.a / 2, -t.b / 2}}); break;
    case Shape::obround: {
        // The ends are half circles on the shorter size. 30 x 8 gives r = 4 and centres at x = -11
        // and 11.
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
        // Centred on half the height, not on the centre of gravity: the base lies at -b/2 and the
        // tip at b/2.
        put({{t.a / 2, -t.b / 2}, {0, t.b / 2}, {-t.a / 2, -t.b / 2}});
        rotate(t.c);
        break;
    case Shape::trapezoid:
        put({{t.a / 2, -t.c / 2}, {t.b / 2, t.c / 2}, {-t.b / 2, t.c / 2}, {-t.a / 2, -t.c / 2}});
        rotate(t.d);
        break;
    case Shape::single_d: {
        // For diameter 20 and 15 across the flat, r = 10 and f = 5, so h is 60 degrees. The arc
        // runs from 60 to 300 degrees, and the closing line at x = 5 is the flat. The clamp keeps
        // rounding from taking acos out of its range.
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
        // The corner circles' centres: 40 x 20 with radius 5 puts them at 15 and 5 from the axes.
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

// The turn is about the origin and comes before the move; the other way round the outline would
// swing away from at.
std::vector<Point> turned(const std::vector<Point> &o, double degrees, Point at) {
    double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    std::vector<Point> r;
    r.reserve(o.size());
    for (const Point &p : o) {
        const Point q = turn(p, c, s);
        r.push_back({at.x + q.x, at.y + q.y});
    }
    return r;
}

// Andrew's monotone chain.
std::vector<Point> convex_hull(std::vector<Point> pts) {
    // The chain needs points ordered by X, then Y. Fewer than three come back sorted, without a
    // hull being built.
    std::sort(pts.begin(), pts.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (pts.size() < 3) return pts;
    std::vector<Point> h(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    // Goes back along the upper side. t keeps the loop from removing points of the finished lower
    // side, and points in line with their neighbours are dropped on both.
    for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    // The walk ends on the point it began with, so that repeat is cut off.
    h.resize(k - 1);
    return h;
}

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

// Distances are taken from the punch's centre, which the index angle does not change, so one value
// holds for any turn of the tool.
double footprint_reach(const ToolShape &t) {
    switch (t.shape) {
    case Shape::mark: return 0;
    case Shape::round:
    case Shape::single_d:
    case Shape::double_d: return t.a / 2;
    case Shape::square: return std::hypot(t.a, t.a) / 2;
    case Shape::rectangle: return std::hypot(t.a, t.b) / 2;
    case Shape::obround: return std::max(t.a, t.b) / 2;
    // The farthest corners are at the ends of the two bars, so the larger of the two distances
    // counts.
    case Shape::cross: return std::max(std::hypot(t.a, t.c), std::hypot(t.c, t.b)) / 2;
    case Shape::triangle: return std::max(std::hypot(t.a, t.b) / 2, t.b / 2);
    case Shape::trapezoid: return std::hypot(t.a, t.c) / 2;
    // The farthest point lies on a corner arc: the distance to its centre plus the radius. 40 x 20
    // with radius 5 gives about 15.81 + 5 = 20.81.
    case Shape::rounded_rectangle: return std::hypot(t.a / 2 - t.c, t.b / 2 - t.c) + t.c;
    }
    return 0;
}

Footprint footprint_at(const ToolShape &t, double degrees, Point at) {
    Footprint f;
    f.at = at;
    // Pieces are built about the origin at index angle 0, then turned and moved together at the
    // end. They may overlap, since they are tested one by one.
    std::vector<Piece> &p = f.pieces;
    switch (t.shape) {
    case Shape::mark: f.point = true; return f;
    case Shape::round: p.push_back(circle_piece(0, 0, t.a / 2)); break;
    case Shape::square: p.push_back(polygon_piece(box(t.a, t.a))); break;
    case Shape::rectangle: p.push_back(polygon_piece(box(t.a, t.b))); break;
    case Shape::obround: {
        const double r = std::min(t.a, t.b) / 2;
        const bool along_x = t.a >= t.b;
        const double c = std::max(t.a, t.b) / 2 - r;
        // The box spans the two circle centres: 30 x 8 gives a box of 22 x 8 between circles of
        // radius 4.
        p.push_back(polygon_piece(along_x ? box(2 * c, t.b) : box(t.a, 2 * c)));
        p.push_back(circle_piece(along_x ? c : 0, along_x ? 0 : c, r));
        p.push_back(circle_piece(along_x ? -c : 0, along_x ? 0 : -c, r));
        break;
    }
    case Shape::cross:
        p.push_back(polygon_piece(box(t.a, t.c)));
        p.push_back(polygon_piece(box(t.c, t.b)));
        break;
    case Shape::triangle:
    case Shape::trapezoid: {
        // The outline already carries the tool's own angle, so the turn below adds the index angle
        // alone.
        std::vector<Point> o = footprint_outline(t);  // straight sides only: exact
        p.push_back(polygon_piece(std::move(o)));
        break;
    }
    case Shape::single_d: {
        const double r = t.a / 2, flat = t.b - r;
        // Puts the other three sides outside the circle, so that the flat is the one edge that
        // cuts it.
        const double far = r + 1;
        p.push_back(circle_piece(0, 0, r, {{flat, -far}, {flat, far}, {-far, far}, {-far, -far}}));
        break;
    }
    case Shape::double_d: {
        const double r = t.a / 2, flat = t.b / 2;
        p.push_back(circle_piece(0, 0, r, box(2 * flat, 2 * r + 2)));
        break;
    }
    case Shape::rounded_rectangle: {
        const double a = t.a / 2 - t.c, b = t.b / 2 - t.c;
        // Two crossed boxes leave out the corners, which the four circles fill. With the largest
        // radius allowed a box may have no width; its area is then 0 and reaches_into passes over
        // it.
        p.push_back(polygon_piece(box(t.a, t.b - 2 * t.c)));
        p.push_back(polygon_piece(box(t.a - 2 * t.c, t.b)));
        for (double sx : {-1.0, 1.0})
            for (double sy : {-1.0, 1.0}) p.push_back(circle_piece(sx * a, sy * b, t.c));
        break;
    }
    }
    const double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    for (Piece &piece : p) {
        for (Point &q : piece.polygon) {
            const Point r = turn(q, c, s);
            q = {at.x + r.x, at.y + r.y};
        }
        const Point r = turn(piece.centre, c, s);
        piece.centre = {at.x + r.x, at.y + r.y};
    }
    return f;
}

bool reaches_into(const Footprint &f, const Extent &rectangle) {
    const double eps = 1e-6;
    // Shrinking the rectangle on all sides makes a footprint that just touches its edge miss it. A
    // rectangle with nothing left after this cannot be reached into.
    const double x0 = rectangle.x0 + eps, x1 = rectangle.x1 - eps;
    const double y0 = rectangle.y0 + eps, y1 = rectangle.y1 - eps;
    if (!(x0 < x1 && y0 < y1)) return false;
    if (f.point) return f.at.x > x0 && f.at.x < x1 && f.at.y > y0 && f.at.y < y1;
    const std::vector<Point> r = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const Piece &piece : f.pieces) {
        // Starts from the whole rectangle and cuts it down to its overlap with the piece's
        // polygon. A plain circle has no polygon, so the rectangle stays whole.
        std::vector<Point> q = r;
        for (std::size_t i = 0; i < piece.polygon.size() && q.size() >= 3; ++i)
            q = clip(q, piece.polygon[i], piece.polygon[(i + 1) % piece.polygon.size()]);
        // Drops overlaps without real area, such as a shared edge or a box of no width.
        if (q.size() < 3 || signed_area(q) <= 1e-12) continue;
        // Without a circle the overlap itself is the answer. With one, the circle must also meet
        // it: either the centre lies in the overlap, or one of its edges passes nearer to the
        // centre than the radius.
        if (!piece.round || inside_convex(q, piece.centre)) return true;
        for (std::size_t i = 0; i < q.size(); ++i)
            if (distance_to_segment(piece.centre, q[i], q[(i + 1) % q.size()]) < piece.radius - eps) return true;
    }
    return false;
}

}  // namespace ncplot
