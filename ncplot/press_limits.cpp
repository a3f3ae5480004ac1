/*
 * Turns the press's events into LimitFault entries by testing tool footprints against clamp zones,
 * the sheet and the turret's stations. Clamp tests use an event's machine position x, y, while
 * sheet tests use its place on the sheet sx, sy. Cheap box tests run before the exact footprint
 * tests. Events must come in program order: a tool change picks the station that later strikes are
 * held to, a cut event starts the tally for its strokes, and clamp cycles add up the sheet's
 * shift.
 */
#include "ncplot/press_limits.h"

#include <algorithm>
#include <cmath>

#include "ncplot/constants.h"
#include "ncplot/fixed_text.h"

namespace ncplot {
namespace {

constexpr double eps = 1e-6;
// Below the sheet's edge "from outside the sheet": far beyond any table.
constexpr double outside = -1e9;
// A nibbled path is checked stroke by stroke, at most this many (a longer
// path by as many points spread along it).
constexpr long max_path_strokes = 4000;

// Strict comparisons: boxes that only share an edge do not meet.
bool meets(const Extent &a, const Extent &b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

Extent around(Point at, double r) { return {at.x - r, at.y - r, at.x + r, at.y + r, true}; }

}  // namespace

// The zone is centred on the clamp in X and runs from far below up to the clamp's depth in Y. A
// clamp at 500, 100 wide and 60 deep, covers X 450 to 550 and all Y from -1e9 to 60.
Extent dead_zone(const Clamps &c, std::size_t i) {
    return {c.at[i] - c.width / 2, outside, c.at[i] + c.width / 2, c.depth, true};
}

// Both arguments are kept by reference, so they must outlive this object.
PressLimits::PressLimits(const Options &options, const Reading &reading)
    : opt_(options), reading_(reading) {
    scale_ = options.units == Units::inch ? mm_per_inch : 1.0;
    decimals_ = options.units == Units::inch ? 4 : 3;
    if (options.clamps.known())
        for (std::size_t i = 0; i < options.clamps.at.size(); ++i) {
            zones_.push_back(dead_zone(options.clamps, i));
            const Extent &z = zones_.back();
            // One entry per zone keeps grips_ in step with zones_. With no known sheet it is
            // false, as it is for a jaw partly beyond either end.
            grips_.push_back(options.sheet.known && z.x0 >= options.sheet.x0 - eps &&
                             z.x1 <= options.sheet.x1 + eps);
        }
}

// Lengths are held in mm and divided only for messages: 25.4 in an inch program prints as 1 inch.
std::string PressLimits::len(double v) const { return fixed_text(v / scale_, decimals_); }

std::string PressLimits::pos(double x, double y) const { return "X" + len(x) + " Y" + len(y); }

// The newest commented note for the tool wins, and its shape is then kept, so a later comment for
// the same tool changes nothing. A tool without a comment keeps the default shape. last_shape_ may
// point into the map because an unordered_map does not move its elements when it grows.
const ToolShape &PressLimits::shape_of(int tool) {
    if (last_shape_ && tool == last_tool_) return *last_shape_;
    last_tool_ = tool;
    auto it = shapes_.find(tool);
    if (it != shapes_.end()) return *(last_shape_ = &it->second);
    ToolShape shape;
    for (auto n = reading_.tools.rbegin(); n != reading_.tools.rend(); ++n)
        if (n->tool == tool && !n->comment.empty()) {
            shape = tool_shape(n->comment, opt_.units);
            break;
        }
    return *(last_shape_ = &shapes_.emplace(tool, shape).first->second);
}

// The square around the footprint rules out distant clamps before the exact test. eps only widens
// this first pass; it does not decide the result.
int PressLimits::clamp_reached(const ToolShape &shape, double angle, Point at) const {
    const Extent reach = around(at, footprint_reach(shape) + eps);
    for (std::size_t i = 0; i < zones_.size(); ++i) {
        if (!meets(reach, zones_[i])) continue;
        if (reaches_into(footprint_at(shape, angle, at), zones_[i])) return static_cast<int>(i);
    }
    return -1;
}

// Callers make sure the sheet is known. A zero reach skips the shortcut and is left to the exact
// test.
bool PressLimits::on_sheet(const ToolShape &shape, double angle, Point at) const {
    const Extent &s = opt_.sheet;
    const double r = footprint_reach(shape);
    if (r > 0 && at.x - r > s.x0 && at.x + r < s.x1 && at.y - r > s.y0 && at.y + r < s.y1)
        return true;  // all it can reach is on the sheet
    return reaches_into(footprint_at(shape, angle, at), s);
}

void PressLimits::check(const Event &e) {
    if (!opt_.turret.empty() && (e.kind == Kind::stroke || e.kind == Kind::nibble)) index(e);
    switch (e.kind) {
    case Kind::tool_change: tool_change(e); break;
    case Kind::stroke:
        if (!e.clamps_open) stroke(e);  // with the clamps open the reader warns already
        break;
    case Kind::nibble:
        if (!e.clamps_open) nibble(e);
        break;
    case Kind::cut:
        cut_ = e;
        cut_strokes_left_ = e.count;
        cut_on_sheet_ = false;
        cut_zone_warned_ = false;
        break;
    case Kind::repositioning: clamp_cycle(e); break;
    default: break;
    }
}

// A cut gets at most one clamp fault, and its strokes are not judged singly against the sheet: one
// stroke on the sheet clears the whole cut. Strokes beyond the cut's count are treated as single
// ones.
void PressLimits::stroke(const Event &e) {
    const ToolShape &shape = shape_of(e.tool);
    const bool in_cut = e.in_cut && cut_strokes_left_ > 0;
    if (!zones_.empty() && !(in_cut && cut_zone_warned_)) {
        const int clamp = clamp_reached(shape, e.angle, {e.x, e.y});
        if (clamp >= 0) {
            fault(Limit::dead_zone, std::string(in_cut ? "a stroke of the cut" : "a stroke") +
                                        " in the dead zone of clamp " + std::to_string(clamp + 1) +
                                        " at " + pos(e.x, e.y),
                  e.sx, e.sy);
            if (in_cut) cut_zone_warned_ = true;
        }
    }
    if (opt_.sheet.known) {
        const bool on = on_sheet(shape, e.angle, {e.sx, e.sy});
        if (in_cut) cut_on_sheet_ = cut_on_sheet_ || on;
        else if (!on) fault(Limit::sheet, "a stroke wholly off the sheet at " + pos(e.x, e.y), e.sx, e.sy);
    }
    // The decrement stands before the sheet test so that the count runs down even with no known
    // sheet. The cut's start is carried onto the sheet by the offset between its end's machine and
    // sheet positions.
    if (in_cut && --cut_strokes_left_ == 0 && opt_.sheet.known && !cut_on_sheet_)
        fault(Limit::sheet,
              "the cut lies wholly off the sheet: from " + pos(cut_.x0, cut_.y0) + " to " + pos(cut_.x, cut_.y),
              cut_.x0 - (cut_.x - cut_.sx), cut_.y0 - (cut_.y - cut_.sy));
}

void PressLimits::nibble(const Event &e) {
    const ToolShape &shape = shape_of(e.tool);
    const double length = path_length(e);
    long n = 1;
    const double pitch = e.pitch > 0 ? e.pitch : 1;
    // n counts intervals, so n + 1 points are tested: length 100 at pitch 3 gives 34 intervals.
    // Capping while still a double keeps a huge quotient from overflowing the cast.
    if (length > pitch) n = static_cast<long>(std::min(std::ceil(length / pitch), double(max_path_strokes)));
    // Within a bound of the whole reading: past it, each path by a few points.
    n = std::min(n, std::max(16L, path_points_left_));
    // This may go below zero; the floor of 16 above still leaves later paths some points.
    path_points_left_ -= n;
    // The strokes' points along the path, from its start to its end.
    const bool arc = e.motion == 2 || e.motion == 3;
    double a0 = 0, sweep = 0, r0 = 0, r1 = 0;
    if (arc) {
        a0 = std::atan2(e.y0 - e.cy, e.x0 - e.cx);
        const double a1 = std::atan2(e.y - e.cy, e.x - e.cx);
        r0 = std::hypot(e.x0 - e.cx, e.y0 - e.cy);
        r1 = std::hypot(e.x - e.cx, e.y - e.cy);
        // The sweep is first measured as a positive angle in the direction of travel, then negated
        // for motion 2. From 0 to 90 degrees, motion 3 gives 90, while motion 2 gives -90 + 360 =
        // 270, so -270.
        sweep = e.motion == 3 ? a1 - a0 : a0 - a1;
        while (sweep <= 1e-12) sweep += 2 * pi;  // an arc ending at its start is a full circle
        if (e.motion == 2) sweep = -sweep;
    }
    auto at = [&](long k) {
        const double t = static_cast<double>(k) / static_cast<double>(n);
        if (!arc) return Point{e.x0 + (e.x - e.x0) * t, e.y0 + (e.y - e.y0) * t};
        // The radius runs from r0 to r1, so the path ends at the programmed point even when start
        // and end lie at unequal distances from the centre.
        const double a = a0 + sweep * t, r = r0 + (r1 - r0) * t;
        return Point{e.cx + r * std::cos(a), e.cy + r * std::sin(a)};
    };
    // The sheet moves with the carriage: its offset holds along the path.
    const double dx = e.sx - e.x, dy = e.sy - e.y;
    const Extent bounds = path_bounds(e);
    const double reach = footprint_reach(shape) + eps;
    // The box around the path, widened by the tool's reach. If it meets no zone, the walk along
    // the points is skipped.
    const Extent swept{bounds.x0 - reach, bounds.y0 - reach, bounds.x1 + reach, bounds.y1 + reach, true};
    if (std::any_of(zones_.begin(), zones_.end(), [&](const Extent &z) { return meets(swept, z); }))
        for (long k = 0; k <= n; ++k) {
            const Point p = at(k);
            const int clamp = clamp_reached(shape, e.angle, p);
            if (clamp < 0) continue;
            fault(Limit::dead_zone, "the nibbled path reaches the dead zone of clamp " +
                                        std::to_string(clamp + 1) + " at " + pos(p.x, p.y),
                  p.x + dx, p.y + dy);
            // One fault per path, at the first point found in the order of travel.
            break;
        }
    if (opt_.sheet.known) {
        // A path whose reach misses the sheet lies off it at every stroke.
        const Extent on_sheet_swept{swept.x0 + dx, swept.y0 + dy, swept.x1 + dx, swept.y1 + dy, true};
        const bool may_reach = meets(on_sheet_swept, opt_.sheet);
        for (long k = 0; may_reach && k <= n; ++k) {
            const Point p = at(k);
            // One point on the sheet settles the path. Returning here works because this is the
            // last check; one added below would be skipped.
            if (on_sheet(shape, e.angle, {p.x + dx, p.y + dy})) return;
        }
        fault(Limit::sheet,
              "the nibbled path lies wholly off the sheet: from " + pos(e.x0, e.y0) + " to " + pos(e.x, e.y),
              e.x0 + dx, e.y0 + dy);
    }
}

void PressLimits::tool_change(const Event &e) {
    index_warned_ = false;
    station_ = nullptr;
    if (opt_.turret.empty()) return;
    // Without a break, the last station listed with this number is the one used.
    for (const Station &s : opt_.turret)
        if (s.number == e.tool) station_ = &s;
    const std::string t = "T" + std::to_string(e.tool);
    if (!station_) {
        fault(Limit::turret, t + " loads station " + std::to_string(e.tool) + ", which the turret does not have",
              e.sx, e.sy);
        return;
    }
    const double across = 2 * footprint_reach(shape_of(e.tool));
    // A max_tool of zero or less leaves the size unchecked.
    if (station_->max_tool > 0 && across > station_->max_tool + eps)
        fault(Limit::turret, "the tool of " + t + " is " + len(across) + " across, larger than its station takes (" +
                                 len(station_->max_tool) + ")",
              e.sx, e.sy);
}

// At a station that does not index the tool stands at the station's angle.
void PressLimits::index(const Event &e) {
    // A missing station was already reported at the tool change, and index_warned_ limits this
    // fault to one per tool change.
    if (!station_ || station_->auto_index || index_warned_) return;
    // remainder folds the difference into -180 to 180, so 359.999 against 0 gives -0.001 and
    // passes, while 180 degrees apart still counts as a mismatch.
    const double d = std::remainder(e.angle - station_->angle, 360.0);
    if (std::fabs(d) < 0.002) return;
    index_warned_ = true;
    fault(Limit::turret, "T" + std::to_string(e.tool) + " strikes at Z" + fixed_text(e.angle, 3) + ", but station " +
                             std::to_string(station_->number) + " does not index: its tool stands at " +
                             fixed_text(station_->angle, 3) + " degrees",
          e.sx, e.sy);
}

void PressLimits::clamp_cycle(const Event &e) {
    // The carriage's move between M10 and M11 is the sheet's shift; the
    // clamps, fixed to the carriage, now grip the sheet that much further on.
    shift_x_ += e.dx;
    // The shift above is added up even when there is no sheet to check.
    if (!opt_.sheet.known) return;
    for (std::size_t i = 0; i < zones_.size(); ++i) {
        // A clamp that did not grip wholly on the sheet at loading is never reported here.
        if (!grips_[i]) continue;
        // The zones stay in machine X, so the total shift is taken off to get the sheet as loaded.
        // A jaw at 450 to 550 after a shift of 500 spans -50 to 50, which is off a sheet spanning
        // 0 to 2500. Being a running total, it reports a clamp again after later cycles while it
        // is still off.
        const double x0 = zones_[i].x0 - shift_x_, x1 = zones_[i].x1 - shift_x_;
        if (x0 >= opt_.sheet.x0 - eps && x1 <= opt_.sheet.x1 + eps) continue;
        fault(Limit::dead_zone,
              "after this clamp cycle clamp " + std::to_string(i + 1) +
                  " grips off the sheet's end: its jaw spans X" + len(x0) + " to " + len(x1) +
                  " of the sheet as loaded, which spans X" + len(opt_.sheet.x0) + " to " +
                  len(opt_.sheet.x1),
              e.sx, e.sy);
    }
}

}  // namespace ncplot
