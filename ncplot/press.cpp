// What the press does with a block: modes, moves, strokes, nibbled paths,
// cuts, tool changes and clamp cycles, each as events in the order they
// happen, with the checks of each.
#include <algorithm>
#include <cmath>

#include "ncplot/press.h"

namespace ncplot::detail {

// Copies the press's present state into a new event, with start and end both at the head's place.
// The move methods call it before they change x_ and y_, so x0 and y0 keep the start while the
// caller writes the end into x and y.
Event Reader::event(Kind kind, int line) const {
    Event e;
    e.kind = kind;
    e.line = line;
    e.call_line = depth_ > 0 ? call_line_ : 0;
    e.tool = tool_;
    e.x = e.x0 = x_;
    e.y = e.y0 = y_;
    e.angle = angle_;
    e.speed = speed_;
    e.clamps_open = clamps_open_;
    return e;
}

// Gives the event its point on the sheet, checks it, counts it and hands it on. Once halt_ is set
// it returns {0, 0}, which is no real point, so a caller that uses the result must test halt_
// first.
Reader::Point Reader::push(Event e) {
    if (halt_) return {0, 0};
    // Tested before the event is counted: with max_events 3, three events go out and the fourth
    // sets halt_.
    if (events_ >= opt_.max_events) {
        halt_ = true;
        out_.truncated = true;
        warn(c_bounds, e.line,
             "the program runs more than " + int_text(static_cast<long long>(opt_.max_events)) +
                 " events: the reading stops here");
        return {0, 0};
    }
    // The point of the sheet under the head: while the clamps are open the
    // carriage moves without the sheet, so the point stays the one at M10.
    double mx = clamps_open_ ? clamp_x_ : e.x;
    double my = clamps_open_ ? clamp_y_ : e.y;
    // The shift is the sum of the repositionings so far: after one of -400, a head at x 600 stands
    // over sheet x 1000.
    e.sx = mx - shift_x_;
    e.sy = my - shift_y_;
    if (opt_.sheet.known || opt_.clamps.known() || !opt_.turret.empty()) {
        limits_.check(e);
        for (LimitFault &f : limits_.faults())
            warn_at(f.limit == Limit::sheet ? c_sheet : f.limit == Limit::dead_zone ? c_dead_zone : c_turret,
                    e.line, std::move(f.text), f.sx, f.sy);
        // The texts were moved out above, and an uncleared list would report the same faults again
        // at the next event.
        limits_.faults().clear();
    }
    ++events_;
    if (opt_.on_event) opt_.on_event(e);
    if (opt_.keep_events) out_.events.push_back(e);
    return {e.sx, e.sy};
}

// Order matters here. Modes and the T, S, F and Z words come first, so they already hold for the
// block's own move and stroke; then the move, the stroke, the tool change, the clamps, the
// subprogram call and the stop or end.
void Reader::execute(const Block &b, int line) {
    if (b.g & G90) absolute_ = true;
    if (b.g & G91) absolute_ = false;
    if (b.at(L_T)) {
        // -1 means no tool waits. A second T before an M6 replaces the first, which is reported at
        // its own line.
        if (pending_tool_ >= 0)
            warn(c_tool, pending_line_,
                 "T" + int_text(pending_tool_) + " is selected but never loaded: no M6 after it");
        pending_tool_ = static_cast<long>(b.v[L_T]);
        pending_line_ = line;
    }
    // The clamp keeps the rounded value within the range of an int.
    if (b.at(L_S)) speed_ = static_cast<int>(std::lround(std::clamp(b.v[L_S], -1e9, 1e9)));
    if (b.at(L_F)) {
        pitch_ = b.v[L_F] * scale_;
        pitch_set_ = true;
    }
    if (b.at(L_Z)) angle_ = b.v[L_Z];

    // Taken before the M words are applied, so the warning comes at the block that brings both
    // modes together and not at each block after it.
    const bool both_before = punching_ && nibbling_;
    // M20 comes before the words that switch on, so a block with M20 and M25 ends with punching on
    // and nibbling off.
    if (b.m & M20) {
        punching_ = false;
        nibbling_ = 0;
    }
    if (b.m & M25) punching_ = true;
    if (b.m & M22) nibbling_ = 22;
    if (b.m & M24) nibbling_ = 24;
    if (punching_ && nibbling_ && !both_before)
        warn(c_both_modes, line,
             "punching (M25) and nibbling (M" + int_text(nibbling_) + ") are on at once");

    if (b.g & motion_bits) {
        // The last motion word of the block holds (two are a fault, warned).
        for (std::uint32_t bit : {G3, G2, G1, G0})
            if (b.g & bit) {
                motion_ = bit;
                break;
            }
    }
    // With G4 the X word is a time and with G86 a step, so neither counts as a place to move to.
    const bool axis = (b.at(L_X) || b.at(L_Y)) && !(b.g & (G4 | G86));
    bool rapid = false;
    // Kept because the move below overwrites x_ and y_, and the stroke's event needs the start.
    const double from_x = x_, from_y = y_;
    if (b.g & G86) {
        cut(b, line);
    } else if (b.g & G4) {
        Event e = event(Kind::dwell, line);
        e.seconds = b.at(L_X) ? b.v[L_X] : 0;
        // A G2 or G3 in the block runs even without X and Y; the arc then ends on its own start.
        push(e);
    } else if (axis || (b.g & (G2 | G3))) {
        double nx = x_, ny = y_;
        // Without absolute mode the word adds to the present place: X10 at x 25 leads to 35.
        if (b.at(L_X)) nx = absolute_ ? b.v[L_X] * scale_ : x_ + b.v[L_X] * scale_;
        if (b.at(L_Y)) ny = absolute_ ? b.v[L_Y] * scale_ : y_ + b.v[L_Y] * scale_;
        if (motion_ == G0) {
            if (axis) {
                move_rapid(line, nx, ny);
                rapid = true;
            }
        } else {
            path(b, line, nx, ny);
        }
    }
    // A rapid move strikes at its end, and M25 strikes even where the head stands still. While a T
    // waits for its M6 nothing is struck, since such a move only carries the head to the tool
    // change.
    if (punching_ && pending_tool_ < 0 && (rapid || (b.m & M25)))
        stroke(line, x_, y_, false, from_x, from_y);

    if (b.m & M6) tool_change(line);
    if (b.m & M10) {
        if (clamps_open_) {
            warn(c_clamps, line, "M10 with the clamps already open (since line " +
                                     int_text(clamp_line_) + ")");
        } else {
            // This runs after the block's move, so the clamp point is where that move ended.
            clamps_open_ = true;
            clamp_x_ = x_;
            clamp_y_ = y_;
            clamp_line_ = line;
        }
    }
    if (b.m & M11) {
        if (!clamps_open_) {
            warn(c_clamps, line, "M11 without M10: the clamps are not open");
        } else {
            // Made before clamps_open_ is cleared, so the event itself still tells of open clamps.
            Event e = event(Kind::repositioning, line);
            e.x0 = clamp_x_;
            e.y0 = clamp_y_;
            e.dx = x_ - clamp_x_;
            e.dy = y_ - clamp_y_;
            e.open_line = clamp_line_;
            // The flag and the shift must both change before push, which reads them. With M10 at x
            // 1000 and M11 at x 600, dx is -400 and push gives 600 + 400 = 1000: the sheet point
            // under the head is the one from M10.
            clamps_open_ = false;
            shift_x_ += e.dx;
            shift_y_ += e.dy;
            push(e);
        }
    }
    if (b.g & G59) call(b, line);
    if (b.m & M0) push(event(Kind::stop, line));
    if (b.m & M2) {
        // Within a subprogram M2 neither sends an end event nor sets ended_.
        if (depth_ == 0) {
            push(event(Kind::end, line));
            ended_ = true;
        }
    }
}

// Sends a park move while a tool waits, else a rapid, and a nibble in place of either while
// nibbling is on. With punching alone it just moves x_ and y_, and execute then calls stroke with
// the saved start.
void Reader::move_rapid(int line, double nx, double ny) {
    const bool park = pending_tool_ >= 0;
    // A move that ends in a stroke is the stroke's (it carries the start).
    if (punching_ && !park && !nibbling_) {
        x_ = nx;
        y_ = ny;
        return;
    }
    Event e = event(park ? Kind::park_move : Kind::rapid, line);
    if (nibbling_) {
        warn(c_rapid_nibbling, line,
             "a rapid move (G0) with nibbling on (M" + int_text(nibbling_) +
                 "): the press nibbles along it");
        e.kind = Kind::nibble;
        e.motion = 1;
        e.pitch = pitch_;
        e.nibble_code = nibbling_;
    }
    e.x = nx;
    e.y = ny;
    x_ = nx;
    y_ = ny;
    if (e.kind == Kind::nibble && clamps_open_)
        warn(c_clamps, line, "nibbling with the clamps open (M10 at line " +
                                 int_text(clamp_line_) + ")");
    push(e);
}

// Runs G1, G2 or G3 to (nx, ny); execute sends G0 to move_rapid instead. The event and the arc
// checks need the old x_ and y_, so these move on only afterwards.
void Reader::path(const Block &b, int line, double nx, double ny) {
    Event e = event(Kind::nibble, line);
    e.motion = motion_ == G1 ? 1 : motion_ == G2 ? 2 : 3;
    e.x = nx;
    e.y = ny;
    if (e.motion != 1) {
        e.cx = x_ + (b.at(L_I) ? b.v[L_I] * scale_ : 0);
        e.cy = y_ + (b.at(L_J) ? b.v[L_J] * scale_ : 0);
        double r0 = std::hypot(x_ - e.cx, y_ - e.cy);
        double r1 = std::hypot(nx - e.cx, ny - e.cy);
        // In millimetres unit_ is 0.01, so a radius below 0.005 is taken as none, and the two
        // radii may differ by 0.03 before the warning.
        if (r0 < unit_ * 0.5)
            warn(c_path, line, "an arc with no radius: I and J put its centre on its start");
        else if (std::fabs(r0 - r1) > 3 * unit_)
            warn(c_path, line, "the arc's end lies off its circle: radius " + len(r0) +
                                   " at the start, " + len(r1) + " at the end");
    }
    x_ = nx;
    y_ = ny;
    // With nibbling off the event goes out as a rapid, and the checks of pitch, tool, clamps and
    // table below are passed over.
    if (!nibbling_) {
        e.kind = Kind::rapid;
        warn(c_path, line, std::string("G") + int_text(e.motion) +
                               " with nibbling off: the head moves and strikes nothing");
        push(e);
        return;
    }
    e.pitch = pitch_;
    e.nibble_code = nibbling_;
    if (!pitch_set_ || pitch_ <= 0)
        warn(c_path, line, "nibbling without a pitch: no F above 0 before it");
    if (!tool_loaded_)
        warn(c_no_tool, line, "nibbling before any tool is loaded (no M6 before it)");
    if (clamps_open_)
        warn(c_clamps, line,
             "nibbling with the clamps open (M10 at line " + int_text(clamp_line_) + ")");
    if (opt_.table.known) {
        Extent r = path_bounds(e);
        const Extent &t = opt_.table;
        // The small margin keeps rounding from reporting a path that runs exactly along the
        // table's edge.
        const double eps = 1e-6;
        if (r.x0 < t.x0 - eps || r.x1 > t.x1 + eps || r.y0 < t.y0 - eps || r.y1 > t.y1 + eps)
            warn(c_table, line, "the nibbled path leaves the table");
    }
    push(e);
}

// Sends one cut event for the whole row, then a stroke event for each hit. From (100, 50) with
// step 10, direction 90 and count 3 the hits fall at y 60, 70 and 80; the start itself is not
// struck.
void Reader::cut(const Block &b, int line) {
    if (!b.at(L_X) || !b.at(L_C)) return;  // warned when read: nothing to run
    double step = b.v[L_X] * scale_;
    double direction = b.at(L_A) ? b.v[L_A] : 0;
    // The fraction is dropped: C3.7 makes three strokes, and C0.5 becomes 0 and is warned about.
    long count = static_cast<long>(b.v[L_C]);
    if (count < 1) {
        warn(c_path, line, "a cut (G86) with a count C below 1 makes no stroke");
        return;
    }
    double rad = direction * pi / 180.0;
    double ux = std::cos(rad), uy = std::sin(rad);
    double x0 = x_, y0 = y_;
    Event e = event(Kind::cut, line);
    e.step = step;
    e.direction = direction;
    e.count = static_cast<int>(count);
    e.x = x0 + static_cast<double>(count) * step * ux;
    e.y = y0 + static_cast<double>(count) * step * uy;
    push(e);
    // Each place is worked out from the row's start and not from the hit before, so rounding does
    // not add up. The strokes count towards max_events too, so halt_ can end the row early.
    for (long i = 1; i <= count && !halt_; ++i) {
        x_ = x0 + static_cast<double>(i) * step * ux;
        y_ = y0 + static_cast<double>(i) * step * uy;
        stroke(line, x_, y_, true, x0 + static_cast<double>(i - 1) * step * ux,
               y0 + static_cast<double>(i - 1) * step * uy);
    }
    // Puts the head at the row's end even when the loop stopped early.
    x_ = e.x;
    y_ = e.y;
}

// Checks and sends one stroke, then logs it for check_doubled. The caller has already moved x_ and
// y_; from_x and from_y only give the event its start.
void Reader::stroke(int line, double px, double py, bool in_cut, double from_x,
                    double from_y) {
    if (halt_) return;
    Event e = event(Kind::stroke, line);
    e.x = px;
    e.y = py;
    e.x0 = from_x;
    e.y0 = from_y;
    e.in_cut = in_cut;
    if (!tool_loaded_)
        warn(c_no_tool, line, "a stroke before any tool is loaded (no M6 before it)");
    if (clamps_open_)
        warn(c_clamps, line,
             "a stroke with the clamps open (M10 at line " + int_text(clamp_line_) + ")");
    if (opt_.table.known) {
        const Extent &t = opt_.table;
        const double eps = 1e-6;
        if (px < t.x0 - eps || px > t.x1 + eps || py < t.y0 - eps || py > t.y1 + eps)
            warn(c_table, line, "a stroke outside the table at " + pos(px, py));
    }
    const Point on_sheet = push(e);
    // push may just have halted and returned {0, 0}; logged, that would be a stroke at a false
    // place.
    if (halt_) return;
    // The sheet point goes in beside the machine point, because after a repositioning the same
    // machine place is another place on the sheet.
    strokes_.log({on_sheet.x, on_sheet.y, px, py, line, e.call_line, tool_,
                  depth_ > 0 ? inner_sub_ : -1});
}

// The doubled strokes, found once the program is read: each warning where
// its stroke would have put it (after the warnings made before the stroke),
// under the bound of its check.
void Reader::check_doubled() {
    // The merge below walks the warnings once, so it relies on the doubled strokes coming in the
    // order they were logged.
    const std::vector<StrokeIndex::Doubled> doubled = strokes_.check();
    if (doubled.empty()) return;
    std::vector<Warning> merged;
    merged.reserve(out_.warnings.size() + doubled.size());
    std::size_t from = 0;
    for (const StrokeIndex::Doubled &d : doubled) {
        // Past the bound a doubled stroke is only counted as left out, and the warnings around it
        // keep their order.
        if (counts_[c_doubled] >= opt_.max_warnings_per_check) {
            ++left_out_[c_doubled];
            continue;
        }
        ++counts_[c_doubled];
        // A stroke's own warnings are made before it is logged, hence the "or equal": for stroke
        // 5, warnings made with up to 5 strokes logged go first, and those made with 6 follow.
        for (; from < out_.warnings.size() && warned_after_[from] <= d.stroke; ++from)
            merged.push_back(std::move(out_.warnings[from]));
        const StrokeIndex::Logged &s = strokes_[d.stroke];
        const StrokeIndex::Logged &b = strokes_[d.before];
        Warning w;
        w.line = s.line;
        w.call_line = s.call_line;
        w.placed = true;
        w.sx = s.sx;
        w.sy = s.sy;
        w.text = "a doubled stroke: T" + int_text(s.tool) + " strikes " + pos(s.px, s.py) +
                 " where it struck at line " + int_text(b.line);
        if (b.call_line) w.text += " (called at line " + int_text(b.call_line) + ")";
        if (s.sub >= 0) w.text += where(subs_[static_cast<std::size_t>(s.sub)].label, s.call_line);
        merged.push_back(std::move(w));
    }
    for (; from < out_.warnings.size(); ++from) merged.push_back(std::move(out_.warnings[from]));
    // From here on warned_after_ no longer matches the warnings index by index, so this merge
    // cannot be run a second time.
    out_.warnings.swap(merged);
}

void Reader::tool_change(int line) {
    if (pending_tool_ < 0) {
        warn(c_tool, line, "M6 without a T word before it: no tool to load");
        return;
    }
    // The event is made after these changes, so it shows the new tool at angle 0. Setting
    // pending_tool_ back to -1 lets moves strike again.
    tool_ = static_cast<int>(pending_tool_);
    tool_loaded_ = true;
    angle_ = 0;
    pending_tool_ = -1;
    push(event(Kind::tool_change, line));
}

}  // namespace ncplot::detail
