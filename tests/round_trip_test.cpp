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
constexpr double deg = pi / 180.0;

struct Expected {
    int tool;                   // the station
    double x, y;                // machine position, mm
    double tol;                 // how far the words' rounding may take it
    bool indexed;
    double angle;               // degrees
    std::string what;           // where in the job it comes from
};

struct Expectation {
    std::vector<Expected> strokes;
    std::vector<Expected> nibble_ends;
};

// The job's positions as the press must reach them.
class PressFrame {
public:
    PressFrame(const Job &job)
        : load_offset_(job.machine.load_x - job.machine.table_x),
          unit_(job.program.units == 1 ? 0.0254 : 0.01) {
        for (const korvante::Station &s : job.stations) station_of_[s.tool] = s.station;
    }
    double unit() const { return unit_; }
    int station(int tool) const {
        auto it = station_of_.find(tool);
        return it == station_of_.end() ? 0 : it->second;
    }
    // Sheet point to machine position: the shifts of the clamp cycles so far
    // come off X, the Y offset of the first cycle goes onto Y.
    double mx(double x) const { return x - shift_x_ + load_offset_; }
    double my(double y) const { return y + offset_y_; }
    void clamp_cycle(double shift, double y_offset) {
        shift_x_ += shift;
        offset_y_ = y_offset;
    }

    // A commanded position: an axis whose word is left out keeps the
    // tolerance of where the press already stood on it.
    double position_tol(double x, double y, double own) {
        double tx = std::fabs(x - px_) < 1e-6 ? std::max(own, carry_x_) : own;
        double ty = std::fabs(y - py_) < 1e-6 ? std::max(own, carry_y_) : own;
        px_ = x, py_ = y, carry_x_ = tx, carry_y_ = ty;
        return std::max(tx, ty);
    }
    void stand_at(double x, double y, double tol) {
        px_ = x, py_ = y, carry_x_ = tol, carry_y_ = tol;
    }
    void forget_position() { px_ = py_ = std::nan(""); }

private:
    std::map<int, int> station_of_;
    double load_offset_, unit_;
    double shift_x_ = 0, offset_y_ = 0;
    double px_ = std::nan(""), py_ = std::nan("");
    double carry_x_ = 0, carry_y_ = 0;
};

double degrees_of(const Operation &op) { return op.angle / deg; }

void expect_hit(PressFrame &f, Expectation *e, const Operation &op, double x, double y,
                double ox, double oy, double own, const std::string &what) {
    double tol = f.position_tol(ox + x, oy + y, own);
    if (op.hit_off) return;
    e->strokes.push_back(Expected{f.station(op.tool), f.mx(ox + x), f.my(oy + y), tol,
                                  op.index != 0, degrees_of(op), what});
}

// One operation at origin (ox, oy): the body has origin 0, a subprogram the
// point of its call; `own` is the tolerance of a position written there.
void expect_operation(PressFrame &f, Expectation *e, const Operation &op, double ox, double oy,
                      double own, const std::string &what) {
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
                                          op.index != 0, degrees_of(op), what});
        if (op.count <= 1) break;
        const double a = std::atan2(op.ey - op.y, op.ex - op.x);
        double step_tol = 0;
        for (int k = 1; k <= op.count; ++k) {
            // Each step carries the rounding of the X word and of the A word
            // (two decimals of a degree).
            step_tol = tol + k * (u / 2 + op.length * 0.005 * deg);
            e->strokes.push_back(Expected{st, f.mx(ox + op.x + k * op.length * std::cos(a)),
                                          f.my(oy + op.y + k * op.length * std::sin(a)), step_tol,
                                          op.index != 0, degrees_of(op),
                                          what + " step " + std::to_string(k)});
        }
        f.stand_at(ox + op.ex, oy + op.ey, step_tol);
        break;
    }
    case Op::move:
    case Op::sheet_move: f.position_tol(ox + op.x, oy + op.y, own); break;
    case Op::reposition:
        f.clamp_cycle(op.shift, op.y_offset);
        f.stand_at(op.x, op.y, u / 2);
        break;
    case Op::tool: f.forget_position(); break;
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
            expect_operation(f, &e, op, 0, 0, f.unit() / 2, what);
            continue;
        }
        // The call point is written in full; inside, each position is the
        // call point plus its offset, each rounded once.
        f.position_tol(op.x, op.y, f.unit() / 2);
        const korvante::Subprogram &sub = *subs.at(op.number);
        for (std::size_t k = 0; k < sub.operations.size(); ++k)
            expect_operation(f, &e, sub.operations[k], op.x, op.y, f.unit(),
                             what + " > subprograms[" + std::to_string(sub_index[op.number]) +
                                 "].operations[" + std::to_string(k) + "]");
    }
    return e;
}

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
    explicit Dice(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        s_ ^= s_ << 13, s_ ^= s_ >> 7, s_ ^= s_ << 17;
        return s_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    double real(double lo, double hi) { return lo + (hi - lo) * (next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return real(0, 1) < p; }

private:
    std::uint64_t s_;
};

// Round 1 punches and nibbles, square 2 indexes, rectangle 3 cuts, round 4
// and obround 5 belong to the subprograms.
Job random_frame(Dice &d) {
    Job job;
    job.program.units = d.chance(0.4) ? 1 : 0;
    job.program.nest = "RANDOM";
    job.machine.table_x = 2500, job.machine.table_y = 1250;
    job.machine.load_x = 1000 + d.below(3) * 100, job.machine.load_y = 500;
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

// Struck sheet points, so that no two strokes of one tool come near.
class Sheet {
public:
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
        for (int k = 0; k <= (op.count > 1 ? op.count : 0); ++k)
            pts.push_back({op.x + k * op.length * std::cos(a), op.y + k * op.length * std::sin(a)});
        break;
    }
    default: break;
    }
    return pts;
}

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
    if (units == 1) return std::round(d.real(lo, hi) / 0.0254) * 0.0254;
    return std::round(d.real(lo, hi) * 100) / 100;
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
        op = with_tool(Op::cut, 3);
        op.x = d.real(x_lo, x_hi), op.y = d.real(5, 995);
        op.length = printable_length(d, job.program.units, 10, 50);
        op.count = 1 + d.below(6);
        double a = d.below(360) * deg;
        op.ex = op.x + op.count * op.length * std::cos(a);
        op.ey = op.y + op.count * op.length * std::sin(a);
        if (op.count == 1) op.ex = op.x + op.length, op.ey = op.y;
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
        op.ex = std::clamp(op.x + d.real(-60, 60), x_lo, x_hi);
        op.ey = std::clamp(op.y + d.real(-60, 60), 5.0, 995.0);
        return op;
    }
    // The whole circle stays on the sheet, its start where the last hit was
    // when there is room.
    op.cx = d.real(x_lo + r, x_hi - r), op.cy = d.real(5 + r, 995 - r);
    if (from_last && lx - r > x_lo && lx + 2 * r < x_hi && ly - r > 5 && ly + r < 995)
        op.cx = lx + r, op.cy = ly, a0 = pi;
    op.x = op.cx + r * std::cos(a0), op.y = op.cy + r * std::sin(a0);
    op.ccw = d.chance(0.5);
    double a1 = a0 + d.real(0.3, 5.5);
    op.ex = op.cx + r * std::cos(a1), op.ey = op.cy + r * std::sin(a1);
    return op;
}

korvante::Subprogram random_subprogram(Dice &d, int number, int tool) {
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
    job.subprograms = {random_subprogram(d, 101, 4), random_subprogram(d, 102, 5)};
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
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Job job;
        std::string why;
        ASSERT_EQ(korvante::parse_job_text(text.str(), path, &job, &why), korvante::ReadStatus::ok)
            << why;
        check_round_trip(job, name);
    }
}
