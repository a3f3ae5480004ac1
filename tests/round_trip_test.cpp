// The round trip: every program the host writes, read back as the press runs
// it. The machine positions each stroke must land at are worked out here from
// the job alone: the load offset, the repositioning offsets and the
// subprogram's origin at its call point, written out in this file. Every hit
// of the job must come out as exactly one stroke, within the rounding of its
// words, at its index angle, and the press must strike nothing else.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korvante/cut_rule.h"
#include "korvante/expected_strokes.h"
#include "korvante/job_file.h"
#include "korvante/proof.h"
#include "korvante/read_back.h"
#include "ncplot/ncplot.h"
#include "tests/host_fixture.h"

namespace {

using korvante::Job;
using korvante::Op;
using korvante::Operation;

constexpr double pi = 3.14159265358979323846;
// Radians in one degree. Operation angles are in radians, so dividing by this gives degrees, while
// multiplying turns a literal such as 45.0 into radians.
constexpr double deg = pi / 180.0;

struct Expected {
    int tool;                   // the station
    double x, y;                // machine position, mm
    double tol;                 // how far the words' rounding may take it
    bool indexed;
    double angle;               // degrees
    std::string what;           // where in the job it comes from
    int speed = -1;             // S the press runs at, percent (-1: not known here)
};

// Strokes and nibbled paths are kept apart because they are matched against different events; a
// nibbled path is represented by its end point alone.
struct Expectation {
    std::vector<Expected> strokes;
    std::vector<Expected> nibble_ends;
};

// The job's positions as the press must reach them.
class PressFrame {
public:
    // The load offset is the machine X of sheet X 0: a load position of 1000 on a 2500 table gives
    // -1500. The unit is the last printed digit in mm, 0.001 inch (0.0254) or 0.01 mm, so half of
    // it is the largest error of one rounded word.
    PressFrame(const Job &job)
        : load_offset_(job.machine.load_x - job.machine.table_x),
          unit_(job.program.units == 1 ? 0.0254 : 0.01) {
        for (const korvante::Station &s : job.stations) station_of_[s.tool] = s.station;
    }
    double unit() const { return unit_; }
    // A tool without a station yields 0 instead of adding an entry to the map.
    int station(int tool) const {
        auto it = station_of_.find(tool);
        return it == station_of_.end() ? 0 : it->second;
    }
    // Sheet point to machine position: the shifts of the clamp cycles so far
    // come off X, the Y offset of the first cycle goes onto Y.
    double mx(double x) const { return x - shift_x_ + load_offset_; }
    double my(double y) const { return y + offset_y_; }
    // Shifts add up, while the Y offset replaces the one before: cycles of 500 and 30, then 300
    // and 45, leave X 800 lower and Y 45 higher.
    void clamp_cycle(double shift, double y_offset) {
        shift_x_ += shift;
        offset_y_ = y_offset;
    }

    // A commanded position: an axis whose word is left out keeps the
    // tolerance of where the press already stood on it.
    double position_tol(double x, double y, double own) {
        // Example: a cut ends with tolerance 0.06 and the next hit has the same Y. Its Y word may
        // be left out, so Y keeps 0.06 while X drops back to 0.005. A NaN position fails the
        // comparison, which gives both axes their own tolerance.
        double tx = std::fabs(x - px_) < 1e-6 ? std::max(own, carry_x_) : own;
        double ty = std::fabs(y - py_) < 1e-6 ? std::max(own, carry_y_) : own;
        px_ = x, py_ = y, carry_x_ = tx, carry_y_ = ty;
        return std::max(tx, ty);
    }
    // Sets the position and its tolerance outright, without inheriting from the position before,
    // for operations that end elsewhere than at their last written words.
    void stand_at(double x, double y, double tol) {
        px_ = x, py_ = y, carry_x_ = tol, carry_y_ = tol;
    }
    // NaN compares false with every number, so the next position inherits no tolerance on either
    // axis.
    void forget_position() { px_ = py_ = std::nan(""); }

    // The speed of the body's last feed rate: a subprogram that sets none
    // runs at it, and a clamp cycle restores it after its own.
    int speed() const { return speed_; }
    void feedrate(double value, double max_feedrate) {
        speed_ = max_feedrate == 0 ? 100 : static_cast<int>(std::lround(value / max_feedrate * 100));
    }

private:
    std::map<int, int> station_of_;
    double load_offset_, unit_;
    double shift_x_ = 0, offset_y_ = 0;
    double px_ = std::nan(""), py_ = std::nan("");
    double carry_x_ = 0, carry_y_ = 0;
    int speed_ = -1;
};

double degrees_of(const Operation &op) { return op.angle / deg; }

void expect_hit(PressFrame &f, Expectation *e, const Operation &op, double x, double y,
                double ox, double oy, double own, const std::string &what) {
    double tol = f.position_tol(ox + x, oy + y, own);
    if (op.hit_off) return;
    e->strokes.push_back(Expected{f.station(op.tool), f.mx(ox + x), f.my(oy + y), tol,
                                  op.index != 0, degrees_of(op), what, f.speed()});
}

// One operation at origin (ox, oy): the body has origin 0, a subprogram the
// point of its call; `own` is the tolerance of a position written there.
void expect_operation(PressFrame &f, Expectation *e, const Operation &op, double ox, double oy,
                      double own, double max_feedrate, const std::string &what) {
    const double u = f.unit();
    switch (op.op) {
    case Op::hit: expect_hit(f, e, op, op.x, op.y, ox, oy, own, what); break;
    case Op::grid:
        for (int j = 0; j < op.ny; ++j)
            for (int i = 0; i < op.nx; ++i)
                expect_hit(f, e, op, op.x + i * op.pitch_x, op.y + j * op.pitch_y, ox, oy, own,
                           what);
        break;
    case Op::bolt_hole_circle:
        for (int k = 0; k < op.count; ++k) {
            double a = op.start_angle + 2.0 * pi * k / op.count;
            expect_hit(f, e, op, op.cx + op.radius * std::cos(a), op.cy + op.radius * std::sin(a),
                       ox, oy, own, what);
        }
        break;
    case Op::nibble_line:
    case Op::nibble_arc:
    case Op::nibble_circle: {
        f.position_tol(ox + op.x, oy + op.y, own);
        double ex = op.op == Op::nibble_circle ? op.x : op.ex;
        double ey = op.op == Op::nibble_circle ? op.y : op.ey;
        double tol = f.position_tol(ox + ex, oy + ey, own);
        e->nibble_ends.push_back(Expected{f.station(op.tool), f.mx(ox + ex), f.my(oy + ey), tol,
                                          false, 0, what});
        break;
    }
    case Op::cut: {
        double tol = f.position_tol(ox + op.x, oy + op.y, own);
        const int st = f.station(op.tool);
        if (!op.hit_bit)
            e->strokes.push_back(Expected{st, f.mx(ox + op.x), f.my(oy + op.y), tol,
                                          op.index != 0, degrees_of(op), what, f.speed()});
        if (op.count <= 1) break;
        // Stroke k lands at start + k steps along the cut, within the
        // rounding of its words (stroke_bound) beyond that of its start.
        const double distance = std::hypot(op.ex - op.x, op.ey - op.y);
        const double ux = (op.ex - op.x) / distance, uy = (op.ey - op.y) / distance;
        const double extra = tol - u / 2;
        for (int k = 1; k <= op.count; ++k) {
            const double step_tol = extra + korvante::stroke_bound(k, op.length, u);
            e->strokes.push_back(Expected{st, f.mx(ox + op.x + k * op.length * ux),
                                          f.my(oy + op.y + k * op.length * uy), step_tol,
                                          op.index != 0, degrees_of(op),
                                          what + " step " + std::to_string(k), f.speed()});
        }
        // The press stands where the strokes end, the host at the end point.
        f.stand_at(ox + op.ex, oy + op.ey,
                   extra + korvante::stroke_bound(op.count, op.length, u) +
                       std::fabs(op.count * op.length - distance));
        break;
    }
    case Op::move:
    case Op::sheet_move: f.position_tol(ox + op.x, oy + op.y, own); break;
    case Op::reposition:
        f.clamp_cycle(op.shift, op.y_offset);
        f.stand_at(op.x, op.y, u / 2);
        break;
    case Op::tool: f.forget_position(); break;
    case Op::feedrate: f.feedrate(op.value, max_feedrate); break;
    default: break;
    }
}

Expectation expect_job(const Job &job) {
    PressFrame f(job);
    Expectation e;
    std::map<int, const korvante::Subprogram *> subs;
    std::map<int, std::size_t> sub_index;
    for (std::size_t i = 0; i < job.subprograms.size(); ++i) {
        subs[job.subprograms[i].number] = &job.subprograms[i];
        sub_index[job.subprograms[i].number] = i;
    }
    for (std::size_t i = 0; i < job.operations.size(); ++i) {
        const Operation &op = job.operations[i];
        const std::string what = "operations[" + std::to_string(i) + "]";
        if (op.op != Op::sub_call) {
            expect_operation(f, &e, op, 0, 0, f.unit() / 2, job.machine.max_feedrate, what);
            continue;
        }
        // The call point is written in full; inside, each position is the
        // call point plus its offset, each rounded once.
        f.position_tol(op.x, op.y, f.unit() / 2);
        const korvante::Subprogram &sub = *subs.at(op.number);
        for (std::size_t k = 0; k < sub.operations.size(); ++k)
            expect_operation(f, &e, sub.operations[k], op.x, op.y, f.unit(),
                             job.machine.max_feedrate, what + " > subprograms[" + std::to_string(sub_index[op.number]) +
                                 "].operations[" + std::to_string(k) + "]");
    }
    return e;
}

// Shortest way round the circle, so that 359.998 and 0.001 differ by 0.003 and not by nearly 360.
double angle_gap(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Pairs each expected stroke with one stroke of the press; reports every one
// missing and every stroke left over.
void match(const std::vector<Expected> &expected, const std::vector<const ncplot::Event *> &found,
           bool check_angle, const std::string &nc, const char *kind) {
    std::vector<bool> used(found.size(), false);
    for (const Expected &x : expected) {
        std::size_t best = found.size();
        double best_d = 1e300;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (used[i] || found[i]->tool != x.tool) continue;
            // Each axis word is rounded on its own: the tolerance holds per axis.
            double d = std::max(std::fabs(found[i]->x - x.x), std::fabs(found[i]->y - x.y));
            if (d < best_d) best = i, best_d = d;
        }
        if (best == found.size() || best_d > x.tol + 1e-9) {
            ADD_FAILURE() << kind << " of " << x.what << " (tool " << x.tool << ") expected at "
                          << x.x << ", " << x.y << " within " << x.tol << "; nearest "
                          << (best == found.size() ? std::string("none")
                                                   : std::to_string(best_d) + " away, line " +
                                                         std::to_string(found[best]->line))
                          << "\n" << nc;
            return;
        }
        used[best] = true;
        if (x.speed >= 0) {
            EXPECT_EQ(found[best]->speed, x.speed)
                << x.what << " at line " << found[best]->line << ": the press runs at S"
                << found[best]->speed << "\n" << nc;
        }
        if (check_angle && x.indexed) {
            EXPECT_LE(angle_gap(found[best]->angle, x.angle), 0.006)
                << x.what << " at line " << found[best]->line << ": angle " << found[best]->angle
                << ", the job asks " << x.angle;
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!used[i])
            ADD_FAILURE() << "the press makes a " << kind << " the job never asked for, line "
                          << found[i]->line << " at " << found[i]->x << ", " << found[i]->y
                          << "\n" << nc;
    }
}

ncplot::Reading press_reading(const Job &job, const std::string &nc) {
    ncplot::Options o;
    o.units = job.program.units == 1 ? ncplot::Units::inch : ncplot::Units::mm;
    const double load_offset = job.machine.load_x - job.machine.table_x;
    o.table.x0 = load_offset;
    o.table.x1 = job.machine.load_x;
    o.table.y0 = 0;
    o.table.y1 = job.machine.table_y;
    o.table.known = true;
    // The sheet as loaded, the clamps where they stand at loading (machine
    // X = sheet x + the load offset) and the turret, degrees.
    o.sheet = {load_offset, 0, load_offset + job.sheet.x, job.sheet.y, true};
    for (double x : job.machine.clamps) o.clamps.at.push_back(x + load_offset);
    o.clamps.width = job.machine.dead_zone_width;
    o.clamps.depth = job.machine.dead_zone_depth;
    for (const korvante::TurretStation &t : job.turret)
        o.turret.push_back({t.station, t.max_tool, t.auto_index, t.angle / deg});
    return ncplot::read_program(nc, o);
}

// Posts the job and checks the press's reading against the job.
void check_round_trip(const Job &job, const std::string &name) {
    SCOPED_TRACE(name);
    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::install_job(job);
    ASSERT_EQ(korvante::post(), 0) << korvante::failure() << korvante::stop_reason();
    const std::string nc = korvante::nc_output();
    ncplot::Reading r = press_reading(job, nc);
    ASSERT_TRUE(r.is_program) << r.error;
    for (const ncplot::Warning &w : r.warnings)
        ADD_FAILURE() << "line " << w.line << ": " << w.text << "\n" << nc;

    Expectation e = expect_job(job);
    std::vector<const ncplot::Event *> strokes, nibbles;
    for (const ncplot::Event &ev : r.events) {
        if (ev.kind == ncplot::Kind::stroke) strokes.push_back(&ev);
        if (ev.kind == ncplot::Kind::nibble) nibbles.push_back(&ev);
    }
    match(e.strokes, strokes, true, nc, "stroke");
    match(e.nibble_ends, nibbles, false, nc, "nibbled path");

    // korvante's own proof finds the same: every stroke where the job put it,
    // from strokes and bounds that agree with the ones worked out here. (Its
    // bounds hold on the sheet: they add the rounding of each clamp cycle's
    // words, which moves the sheet itself, one unit a cycle.)
    const korvante::JobStrokes asked = korvante::expected_strokes(job);
    const korvante::ReadBack back = korvante::read_back(job, nc);
    const korvante::Proof proof =
        korvante::prove(asked, back.made, korvante::press_offset_x(job), korvante::line_origins());
    for (const std::string &line : korvante::proof_lines(proof, nc, korvante::line_origins()))
        EXPECT_TRUE(proof.proven()) << line;
    ASSERT_EQ(asked.strokes.size(), e.strokes.size());
    ASSERT_EQ(asked.nibble_ends.size(), e.nibble_ends.size());
    auto agree = [](const korvante::ExpectedStroke &k, const Expected &t) {
        EXPECT_EQ(k.tool, t.tool) << t.what;
        EXPECT_GE(k.bound, t.tol - 1e-6) << t.what;
        EXPECT_LE(k.bound, t.tol + 2 * 0.0254 + 1e-6) << t.what;
        if (t.indexed) {
            EXPECT_NEAR(k.angle, t.angle, 1e-4) << t.what;
        }
    };
    for (std::size_t k = 0; k < e.strokes.size(); ++k) agree(asked.strokes[k], e.strokes[k]);
    for (std::size_t k = 0; k < e.nibble_ends.size(); ++k)
        agree(asked.nibble_ends[k], e.nibble_ends[k]);
}

// ---- Random jobs ------------------------------------------------------------------

// A small generator of its own, so that the jobs are the same everywhere.
class Dice {
public:
    // Adding 1 lets seed 0 work: a state of zero would stay zero through every shift and
    // exclusive-or.
    explicit Dice(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        // The shift counts and their order define the sequence; changing them changes the job
        // behind every seed.
        s_ ^= s_ << 13, s_ ^= s_ >> 7, s_ ^= s_ << 17;
        return s_;
    }
    // Gives 0 to n - 1, so n must be positive.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // The top 53 bits fill a double exactly, giving a fraction from 0 up to but not including 1.
    double real(double lo, double hi) { return lo + (hi - lo) * (next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return real(0, 1) < p; }

private:
    std::uint64_t s_;
};

// Round 1 punches and nibbles, square 2 indexes, rectangle 3 cuts, round 4
// and obround 5 belong to the subprograms.
Job press_frame(int units, double load_x) {
    Job job;
    job.program.units = units;
    job.program.nest = "RANDOM";
    job.machine.table_x = 2500, job.machine.table_y = 1250;
    job.machine.load_x = load_x, job.machine.load_y = 500;
    job.machine.max_feedrate = 100, job.machine.initial_feedrate = 100;
    job.sheet.x = 2000, job.sheet.y = 1000, job.sheet.thickness = 2;
    const int shapes[] = {0, 1, 2, 0, 3};
    for (int t = 1; t <= 5; ++t) {
        korvante::Tool tool;
        tool.number = t;
        tool.shape = shapes[t - 1];
        tool.sizes[0] = 10, tool.sizes[1] = 5;
        job.tools.push_back(tool);
        job.stations.push_back(korvante::Station{t + 10, t});
        // The square and the obround index; the round tools and the
        // rectangle of the cuts stand at 0.
        job.turret.push_back({t + 10, 20, t == 2 || t == 5, 0});
    }
    // Two clamps, clear of the sheet's end after the clamp cycles (at most
    // 600 mm in all); random_job keeps the strokes out of their dead zones.
    job.machine.clamps = {300, 1300};
    job.machine.dead_zone_width = 80, job.machine.dead_zone_depth = 40;
    return job;
}

Job random_frame(Dice &d) {
    const int units = d.chance(0.4) ? 1 : 0;
    return press_frame(units, 1000 + d.below(3) * 100);
}

// Struck sheet points, so that no two strokes of one tool come near.
class Sheet {
public:
    // Only strokes of the same tool are compared. The 0.5 mm gap is far above the rounding
    // tolerances, which keeps neighbouring sheet points distinguishable.
    bool free(int tool, double x, double y) const {
        for (const auto &p : taken_)
            if (p.tool == tool && std::hypot(p.x - x, p.y - y) < 0.5) return false;
        return true;
    }
    void take(int tool, double x, double y) { taken_.push_back({tool, x, y}); }

private:
    struct P {
        int tool;
        double x, y;
    };
    std::vector<P> taken_;
};

// Sheet points of an operation's strokes (hits, grids, circles, cuts).
std::vector<std::pair<double, double>> stroke_points(const Operation &op) {
    std::vector<std::pair<double, double>> pts;
    // The positions must follow the same formulas as expect_operation, or the spacing check would
    // guard the wrong points. Hits with hit_off and cut starts with hit_bit are included, so they
    // reserve a place without striking.
    switch (op.op) {
    case Op::hit: pts.push_back({op.x, op.y}); break;
    case Op::grid:
        for (int j = 0; j < op.ny; ++j)
            for (int i = 0; i < op.nx; ++i) pts.push_back({op.x + i * op.pitch_x, op.y + j * op.pitch_y});
        break;
    case Op::bolt_hole_circle:
        for (int k = 0; k < op.count; ++k) {
            double a = op.start_angle + 2.0 * pi * k / op.count;
            pts.push_back({op.cx + op.radius * std::cos(a), op.cy + op.radius * std::sin(a)});
        }
        break;
    case Op::cut: {
        double a = std::atan2(op.ey - op.y, op.ex - op.x);
        // A count of 1 gives the start point alone; a count of 4 gives five points.
        for (int k = 0; k <= (op.count > 1 ? op.count : 0); ++k)
            pts.push_back({op.x + k * op.length * std::cos(a), op.y + k * op.length * std::sin(a)});
        break;
    }
    default: break;
    }
    return pts;
}

// All or nothing: every point is tested before the first is taken, so a rejected operation leaves
// no trace. Points of one operation are not compared with each other; the generators have to space
// them.
bool place(Sheet &sheet, int tool, const std::vector<std::pair<double, double>> &pts, double ox,
           double oy, double x_min) {
    for (const auto &p : pts)
        if (p.first + ox < x_min || p.first + ox > 1995 || p.second + oy < 5 ||
            p.second + oy > 995 || !sheet.free(tool, p.first + ox, p.second + oy))
            return false;
    for (const auto &p : pts) sheet.take(tool, p.first + ox, p.second + oy);
    return true;
}

Operation with_tool(Op kind, int tool) {
    Operation op;
    op.op = kind;
    op.tool = tool;
    return op;
}

// A length the words print exactly: whole hundredths of a mm, or thousandths
// of an inch.
double printable_length(Dice &d, int units, double lo, double hi) {
    // In inches, 20 mm is 787.4 thousandths, which becomes 787 and so 19.9898 mm.
    if (units == 1) return std::round(d.real(lo, hi) / 0.0254) * 0.0254;
    return std::round(d.real(lo, hi) * 100) / 100;
}

// A cut as a shop types it: any direction, up to 400 mm long, its end to
// 0.01 mm, given by its count and step (steps of any length, also in inch
// programs), by its count alone, or by its tool; now and then a count of 1.
// The job's numbers must pass the reader's rule, and the host is handed the
// count and step that the reader plans.
Operation random_cut(Dice &d, const Job &job, Operation op, double x_lo, double x_hi, double y_lo,
                     double y_hi) {
    op.x = std::round(d.real(x_lo, x_hi) * 100) / 100;
    op.y = std::round(d.real(y_lo, y_hi) * 100) / 100;
    const int how = d.below(7);
    if (how == 0) {
        op.length = printable_length(d, job.program.units, 10, 50);
        op.count = 1;
        op.ex = op.x + op.length, op.ey = op.y;
        return op;
    }
    korvante::CutGiven g;
    const double a = d.real(0, 2 * pi);
    double distance = 0;
    if (how <= 2) {  // count and step
        g.count = 2 + d.below(8);
        g.step = d.real(5, 400.0 / g.count);
        distance = g.count * g.step;
    } else if (how <= 4) {  // by the tool
        distance = d.real(3, 400);
    } else {  // count alone
        g.count = 2 + d.below(8);
        distance = d.real(5 * g.count, 400);
    }
    op.ex = std::round((op.x + distance * std::cos(a)) * 100) / 100;
    op.ey = std::round((op.y + distance * std::sin(a)) * 100) / 100;
    g.x = op.x, g.y = op.y, g.ex = op.ex, g.ey = op.ey;
    auto tool = std::find_if(job.tools.begin(), job.tools.end(),
                             [&](const korvante::Tool &t) { return t.number == op.tool; });
    g.tool = tool == job.tools.end() ? nullptr : &*tool;
    g.tool_angle = op.angle;
    const korvante::CutPlan plan =
        korvante::plan_cut(g, korvante::program_unit(job.program.units), korvante::file_mm);
    EXPECT_EQ(plan.fault, "") << "a cut from " << op.x << ", " << op.y << " to " << op.ex << ", "
                              << op.ey << " is refused";
    op.count = plan.count, op.length = plan.step;
    return op;
}

Operation random_punch(Dice &d, const Job &job, double x_lo, double x_hi) {
    const int kind = d.below(10);
    const int tool = d.chance(0.5) ? 1 : 2;
    Operation op = with_tool(Op::hit, tool);
    if (tool == 2) {
        op.index = 1;
        op.angle = d.below(8) * 45.0 * deg + (d.chance(0.2) ? 12.5 * deg : 0.0);
    }
    op.x = d.real(x_lo, x_hi), op.y = d.real(5, 995);
    if (kind == 0) {
        op.op = Op::grid;
        op.nx = 1 + d.below(4), op.ny = 1 + d.below(3);
        op.pitch_x = d.real(12, 40), op.pitch_y = d.real(12, 40);
    } else if (kind == 1) {
        op.op = Op::bolt_hole_circle;
        op.cx = op.x, op.cy = op.y, op.radius = d.real(15, 60);
        op.count = 3 + d.below(6);
        op.start_angle = d.real(0, 2 * pi);
    } else if (kind == 2) {
        op = random_cut(d, job, with_tool(Op::cut, 3), x_lo, x_hi, 5, 995);
        op.hit_bit = d.chance(0.15) ? 1 : 0;
    } else if (kind == 3) {
        op.hit_off = 1;  // a positioning move with punching switched off
    }
    return op;
}

Operation random_nibble(Dice &d, double x_lo, double x_hi, bool from_last, double lx, double ly) {
    const int kind = d.below(3);
    Operation op = with_tool(kind == 0 ? Op::nibble_line : kind == 1 ? Op::nibble_circle
                                                                     : Op::nibble_arc,
                             1);
    op.pitch = 0.5 + d.below(20) * 0.1;
    op.nibble_select = d.chance(0.7) ? 1 : 0;
    double r = d.real(10, 60), a0 = d.real(0, 2 * pi);
    if (kind == 0) {
        op.x = from_last ? lx : d.real(x_lo, x_hi);
        op.y = from_last ? ly : d.real(5, 995);
        // Clamping keeps the end on the reachable part of the sheet, which may shorten the line or
        // change its slope.
        op.ex = std::clamp(op.x + d.real(-60, 60), x_lo, x_hi);
        op.ey = std::clamp(op.y + d.real(-60, 60), 5.0, 995.0);
        return op;
    }
    // The whole circle stays on the sheet, its start where the last hit was
    // when there is room.
    op.cx = d.real(x_lo + r, x_hi - r), op.cy = d.real(5 + r, 995 - r);
    // Centre one radius to the right and start angle pi put the start on the last point: lx 100
    // and r 20 give centre 120 and start 100.
    if (from_last && lx - r > x_lo && lx + 2 * r < x_hi && ly - r > 5 && ly + r < 995)
        op.cx = lx + r, op.cy = ly, a0 = pi;
    op.x = op.cx + r * std::cos(a0), op.y = op.cy + r * std::sin(a0);
    op.ccw = d.chance(0.5);
    // The end lies 0.3 to 5.5 radians past the start. In either direction of travel the arc keeps
    // a clear sweep and never closes into a full circle.
    double a1 = a0 + d.real(0.3, 5.5);
    op.ex = op.cx + r * std::cos(a1), op.ey = op.cy + r * std::sin(a1);
    return op;
}

korvante::Subprogram random_subprogram(Dice &d, const Job &job, int number, int tool) {
    korvante::Subprogram sub;
    sub.number = number;
    const int n = 1 + d.below(5);
    double x = 0, y = 0;
    for (int k = 0; k < n; ++k) {
        Operation op = with_tool(Op::hit, tool);
        if (k > 0) x += d.real(5, 30), y += d.chance(0.5) ? 0 : d.real(-20, 20);
        op.x = x, op.y = y;
        if (tool == 5) {
            op.index = 1;
            op.angle = d.chance(0.5) ? 90 * deg : 0;
        }
        sub.operations.push_back(op);
    }
    if (d.chance(0.3)) {
        Operation g = with_tool(Op::grid, tool);
        g.x = x + 10, g.y = y, g.nx = 1 + d.below(9), g.ny = 1, g.pitch_x = 10.004;
        sub.operations.push_back(g);
    }
    if (tool == 4 && d.chance(0.3)) {
        Operation line = with_tool(Op::nibble_line, tool);
        line.x = 0, line.y = -30, line.ex = 40, line.ey = -30, line.pitch = 1;
        sub.operations.push_back(line);
    }
    // A cut last, clear of the subprogram's other strokes.
    for (int tries = 0; tries < 5 && d.chance(0.5); ++tries) {
        Operation cut = with_tool(Op::cut, tool);
        if (tool == 5) cut.index = 1, cut.angle = d.chance(0.5) ? 90 * deg : 0;
        cut = random_cut(d, job, cut, -100, 100, -100, 100);
        Sheet taken;
        for (const Operation &op : sub.operations)
            for (auto p : stroke_points(op)) taken.take(tool, p.first, p.second);
        const auto pts = stroke_points(cut);
        if (std::all_of(pts.begin(), pts.end(),
                        [&](const auto &p) { return taken.free(tool, p.first, p.second); })) {
            sub.operations.push_back(cut);
            break;
        }
    }
    return sub;
}

// The points an operation strikes or nibbles through, roughly (a path by its
// ends and centre), on the sheet.
std::vector<std::pair<double, double>> reach_points(const Job &job, const Operation &op) {
    std::vector<std::pair<double, double>> pts = stroke_points(op);
    if (op.op == Op::nibble_line || op.op == Op::nibble_arc || op.op == Op::nibble_circle) {
        // A line every 5 % of its length; an arc by the whole of its circle.
        const double r = std::hypot(op.x - op.cx, op.y - op.cy);
        for (int k = 0; k <= 72; ++k) {
            if (op.op == Op::nibble_line && k <= 20)
                pts.push_back({op.x + (op.ex - op.x) * k / 20.0, op.y + (op.ey - op.y) * k / 20.0});
            if (op.op != Op::nibble_line)
                pts.push_back({op.cx + r * std::cos(k * 5 * deg), op.cy + r * std::sin(k * 5 * deg)});
        }
    }
    if (op.op == Op::sub_call)
        for (const korvante::Subprogram &sub : job.subprograms)
            if (sub.number == op.number)
                for (const Operation &inner : sub.operations)
                    for (auto p : reach_points(job, inner)) pts.push_back({op.x + p.first, op.y + p.second});
    return pts;
}

// Leaves out the operations that come within 10 mm of a clamp's dead zone:
// the zones stay in the machine's frame, so on the sheet they move on by
// each clamp cycle's shift (a Y offset only moves the sheet away from them).
void keep_out_of_dead_zones(Job &job) {
    korvante::Operations kept;
    double shift = 0;
    const double w = job.machine.dead_zone_width, depth = job.machine.dead_zone_depth;
    for (const Operation &op : job.operations) {
        if (op.op == Op::reposition) shift += op.shift;
        bool near = false;
        for (auto p : reach_points(job, op))
            for (double c : job.machine.clamps)
                near = near || (std::fabs(p.first - (c + shift)) < w / 2 + 10 && p.second < depth + 10);
        if (!near) kept.push_back(op);
    }
    job.operations.swap(kept);
}

Job random_job(std::uint64_t seed) {
    Dice d(seed);
    Job job = random_frame(d);
    job.subprograms = {random_subprogram(d, job, 101, 4), random_subprogram(d, job, 102, 5)};
    Sheet sheet;
    double shift = 0, y_offset = d.chance(0.3) ? d.real(0, 40) : 0.0;
    int cycles = 0;
    double lx = 0, ly = 0;
    bool nibbled = false;
    const int n = 15 + d.below(30);
    for (int i = 0; i < n; ++i) {
        const double x_lo = shift + 5, x_hi = 1995;
        const int what = d.below(20);
        if (what < 9) {
            Operation op = random_punch(d, job, x_lo, x_hi);
            if (!place(sheet, op.tool, stroke_points(op), 0, 0, x_lo)) continue;
            job.operations.push_back(op);
            lx = op.x, ly = op.y, nibbled = false;
            // A nibbled element that starts where the hit struck.
            if (op.op == Op::hit && op.tool == 1 && d.chance(0.3)) {
                Operation nib = random_nibble(d, x_lo, x_hi, true, lx, ly);
                job.operations.push_back(nib);
                nibbled = true;
            }
        } else if (what < 13) {
            Operation nib = random_nibble(d, x_lo, x_hi, nibbled && d.chance(0.5), lx, ly);
            job.operations.push_back(nib);
            lx = nib.op == Op::nibble_circle ? nib.x : nib.ex;
            ly = nib.op == Op::nibble_circle ? nib.y : nib.ey;
            nibbled = true;
        } else if (what < 18) {
            const korvante::Subprogram &sub = job.subprograms[d.below(2)];
            const int tool = sub.operations[0].tool;
            Operation call = with_tool(Op::sub_call, tool);
            call.number = sub.number;
            call.x = d.real(x_lo, 1800), call.y = d.real(30, 900);
            std::vector<std::pair<double, double>> pts;
            for (const Operation &op : sub.operations)
                for (auto p : stroke_points(op)) pts.push_back(p);
            if (!place(sheet, tool, pts, call.x, call.y, x_lo)) continue;
            job.operations.push_back(call);
            nibbled = false;
        } else if (what == 18 && cycles < 2 && shift < 400) {
            Operation rep = with_tool(Op::reposition, 0);
            rep.shift = std::round(d.real(50, 200));
            rep.y_offset = y_offset;
            rep.move_y = true;
            rep.x = d.real(shift + rep.shift + 10, 1900), rep.y = d.real(100, 900);
            shift += rep.shift;
            ++cycles;
            job.operations.push_back(rep);
            nibbled = false;
        } else {
            Operation ev = with_tool(d.chance(0.5) ? Op::feedrate : Op::dwell, 0);
            ev.value = ev.op == Op::feedrate ? 50 + d.below(50) : 1.5;
            job.operations.push_back(ev);
        }
    }
    keep_out_of_dead_zones(job);
    return job;
}

}  // namespace

TEST(RoundTrip, RandomJobsStrikeEveryHitOnceWhereTheJobSays) {
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        check_round_trip(random_job(seed), "seed " + std::to_string(seed));
        // Needed because check_round_trip reports failures without ending this loop.
        if (::testing::Test::HasFailure()) break;  // one job's listing is enough to read
    }
}

// The same jobs with one hit moved into the first clamp's dead zone, at the
// edge of the sheet where the clamp grips it after the clamp cycles so far:
// the press's reading finds it every time, at the hit's line.
TEST(RoundTrip, AHitMovedIntoADeadZoneIsCaughtEveryTime) {
    int moved = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        Job job = random_job(seed);
        double shift = 0;
        std::size_t hit = job.operations.size();
        for (std::size_t i = 0; i < job.operations.size() && hit == job.operations.size(); ++i) {
            const Operation op = job.operations[i];
            if (op.op == Op::reposition) shift += op.shift;
            if (op.op == Op::hit && !op.hit_off) hit = i;
        }
        if (hit == job.operations.size()) continue;
        korvante::Operations ops;
        for (std::size_t i = 0; i < job.operations.size(); ++i) {
            Operation op = job.operations[i];
            if (i == hit) op.x = job.machine.clamps[0] + shift, op.y = 0;
            ops.push_back(op);
        }
        job.operations.swap(ops);
        SCOPED_TRACE("seed " + std::to_string(seed));
        korvante::reset();
        korvante::set_message_stream(nullptr);
        korvante::install_job(job);
        ASSERT_EQ(korvante::post(), 0) << korvante::failure() << korvante::stop_reason();
        const std::string nc = korvante::nc_output();
        const ncplot::Reading r = press_reading(job, nc);
        int found = 0;
        for (const ncplot::Warning &w : r.warnings) {
            EXPECT_NE(w.text.find("in the dead zone of clamp 1 at "), std::string::npos) << w.text;
            const korvante::Origin origin = korvante::line_origins()[static_cast<std::size_t>(w.line) - 1];
            EXPECT_EQ(korvante::origin_path(origin), "operations[" + std::to_string(hit) + "]");
            ++found;
        }
        EXPECT_EQ(found, 1) << nc;
        ++moved;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(moved, 250);
}

TEST(RoundTrip, ExampleJobs) {
    for (const char *name : {"brackets", "inch_panel", "long_sheet"}) {
        const std::string path = std::string(TURRETPOST_SOURCE_DIR) + "/examples/" + name + ".json";
        // Binary mode passes the file's bytes on without newline translation.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Job job;
        std::string why;
        // A job that cannot be read ends the test here, leaving the examples after it unchecked; a
        // mismatch found by match does not.
        ASSERT_EQ(korvante::parse_job_text(text.str(), path, &job, &why), korvante::ReadStatus::ok)
            << why;
        check_round_trip(job, name);
    }
}

namespace {

Operation hit(int tool, double x, double y, bool index = false, double degrees = 0) {
    Operation op = with_tool(Op::hit, tool);
    op.x = x, op.y = y, op.index = index ? 1 : 0, op.angle = degrees * deg;
    return op;
}

Operation call(int number, int tool, double x, double y) {
    Operation op = with_tool(Op::sub_call, tool);
    op.number = number, op.x = x, op.y = y;
    return op;
}

Operation clamp_cycle(double x, double y, double shift, double y_offset) {
    Operation op = with_tool(Op::reposition, 0);
    op.x = x, op.y = y, op.shift = shift, op.y_offset = y_offset, op.move_y = true;
    return op;
}

Operation feedrate(double value) {
    Operation op = with_tool(Op::feedrate, 0);
    op.value = value;
    return op;
}

korvante::Subprogram two_hits(int number, int tool) {
    return korvante::Subprogram{number, {hit(tool, 0, 0), hit(tool, 20, 0)}};
}

}  // namespace

// What the host keeps between operations, each where a slip would go by
// unseen in a random job: the modes before a call's move, the index angle a
// hit that does not index leaves, the speed across a call and a clamp cycle,
// and the point under the punch after a cycle with a Y offset.
TEST(RoundTrip, HostKeepsItsStateAcrossOperations) {
    // With the call's own station, so that no tool change switches it off.
    Operation line = with_tool(Op::nibble_line, 4);
    line.x = 100, line.y = 100, line.ex = 160, line.ey = 100, line.pitch = 1;
    const struct {
        const char *what;
        std::vector<Operation> operations;
    } cases[] = {
        // Nibbling is switched off (M20) before the call's positioning move,
        // or the move nibbles a line across the sheet.
        {"a nibbled element, then a call", {line, call(101, 4, 300, 300)}},
        // The hit that does not index leaves the tool at 45 degrees: the
        // next indexed hit at 0 writes Z0.
        {"Z45, a hit that does not index, Z0",
         {hit(2, 100, 100, true, 45), hit(2, 150, 100), hit(2, 200, 100, true, 0)}},
        // A subprogram sets no speed: after the call the body's S60 holds,
        // and the clamp cycle restores it after its own.
        {"a speed, a call that sets none, a clamp cycle",
         {feedrate(60), hit(1, 100, 100), call(102, 5, 300, 300), clamp_cycle(900, 500, 100, 0),
          hit(1, 700, 400)}},
        // After the cycle at (800, 400) the sheet point under the punch is
        // (800, 400); a wrong sign of either offset puts it at (400, 460),
        // and the hit there would be written without its X and Y words.
        {"a clamp cycle with a Y offset, then a hit at the point a wrong sign would give",
         {hit(1, 100, 100), clamp_cycle(800, 400, 200, 30), hit(1, 400, 460)}},
    };
    for (const auto &c : cases) {
        for (int units : {0, 1}) {
            Job job = press_frame(units, 1000);
            job.subprograms = {two_hits(101, 4), two_hits(102, 5)};
            for (const Operation &op : c.operations) job.operations.push_back(op);
            check_round_trip(job, std::string(c.what) + (units ? ", inch" : ", mm"));
        }
    }
}

// An inch program read back in inches is the press's same run as the job's
// program in millimetres: the same press time to the rounding of its words,
// and the same stroke found off the table.
TEST(RoundTrip, InchProgramReadsBackInInches) {
    Operation line = with_tool(Op::nibble_line, 1);
    line.x = 100, line.y = 100, line.ex = 400, line.ey = 300, line.pitch = 1.5;
    Operation cut = with_tool(Op::cut, 3);
    cut.x = 500, cut.y = 500, cut.ex = 500 + 6 * 25.4, cut.ey = 500, cut.count = 6,
    cut.length = 25.4;
    double seconds[2] = {0, 0};
    for (int units : {0, 1}) {
        Job job = press_frame(units, 1000);
        job.subprograms = {two_hits(101, 4)};
        for (const Operation &op :
             {feedrate(80), hit(1, 50, 50), line, cut, hit(2, 900, 800, true, 90),
              call(101, 4, 1200, 600), clamp_cycle(1500, 500, 300, 20), hit(1, 1700, 900)})
            job.operations.push_back(op);
        const std::string name = units ? "inch" : "mm";
        check_round_trip(job, name);
        const ncplot::Reading r = press_reading(job, posted_program(job));
        seconds[units] = ncplot::cycle_time(r).total();

        // A hit beyond the table's 1250 mm in Y (and the sheet's 1000), found
        // off the table and off the sheet in either unit, at the same
        // machine position.
        job.operations.push_back(hit(1, 1700, 1240));
        const ncplot::Reading off = press_reading(job, posted_program(job));
        std::vector<std::string> texts;
        for (const ncplot::Warning &w : off.warnings) texts.push_back(w.text);
        const std::string at = units ? "X-3.937 Y49.606" : "X-100 Y1260";
        EXPECT_EQ(texts, (std::vector<std::string>{"a stroke outside the table at " + at,
                                                   "a stroke wholly off the sheet at " + at}))
            << name;
    }
    EXPECT_GT(seconds[0], 10.0);
    EXPECT_NEAR(seconds[1], seconds[0], 0.01);
}
