#include "korvante/expected_strokes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "korvante/cut_rule.h"

namespace korvante {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double radians_per_degree = pi / 180.0;
// Two positions the axis words take for one: the X or Y word is left out.
constexpr double same_position = 1e-6;

// The press's head as the job moves it, in sheet coordinates: where it was
// last sent and how far the words' rounding may have taken it on each axis.
// An axis whose word is left out keeps where the press already stood.
class Head {
public:
    explicit Head(double unit) : unit_(unit) {}
    double unit() const { return unit_; }

    // A position written at (x, y) whose own words round by own; gives the
    // bound of the point reached.
    double go(double x, double y, double own) {
        bx_ = std::fabs(x - x_) < same_position ? std::max(own, bx_) : own;
        by_ = std::fabs(y - y_) < same_position ? std::max(own, by_) : own;
        x_ = x, y_ = y;
        return std::max(bx_, by_);
    }
    void stand(double x, double y, double bound) { x_ = x, y_ = y, bx_ = by_ = bound; }
    void forget() { x_ = y_ = std::numeric_limits<double>::quiet_NaN(); }

private:
    double unit_;
    double x_ = std::numeric_limits<double>::quiet_NaN();
    double y_ = std::numeric_limits<double>::quiet_NaN();
    double bx_ = 0, by_ = 0;
};

class Reader {
public:
    explicit Reader(const Job &job) : head_(job.program.units == 1 ? 0.0254 : 0.01) {
        for (const Station &s : job.stations) {
            if (s.tool >= 0 && s.tool < 65536) {
                if (static_cast<std::size_t>(s.tool) >= station_by_tool_.size())
                    station_by_tool_.resize(static_cast<std::size_t>(s.tool) + 1, 0);
                station_by_tool_[static_cast<std::size_t>(s.tool)] = s.station;
            } else {
                station_of_[s.tool] = s.station;
            }
        }
    }

    // One operation at the origin (ox, oy): 0 for the body, the call point
    // inside a subprogram; own: the rounding of a position written there.
    void operation(const Operation &op, const JobPlace &place, double ox, double oy, double own) {
        switch (op.op) {
        case Op::hit: hit(op, place, ox + op.x, oy + op.y, own); break;
        case Op::grid:
            for (int j = 0; j < op.ny; ++j)
                for (int i = 0; i < op.nx; ++i)
                    hit(op, place, ox + op.x + i * op.pitch_x, oy + op.y + j * op.pitch_y, own);
            break;
        case Op::bolt_hole_circle:
            for (int k = 0; k < op.count; ++k) {
                const double a = op.start_angle + 2.0 * pi * k / op.count;
                hit(op, place, ox + op.cx + op.radius * std::cos(a),
                    oy + op.cy + op.radius * std::sin(a), own);
            }
            break;
        case Op::cut: cut(op, place, ox, oy, own); break;
        case Op::nibble_line:
        case Op::nibble_arc:
        case Op::nibble_circle: {
            head_.go(ox + op.x, oy + op.y, own);
            // A circle ends where it starts.
            const bool circle = op.op == Op::nibble_circle;
            const double ex = ox + (circle ? op.x : op.ex), ey = oy + (circle ? op.y : op.ey);
            const double bound = head_.go(ex, ey, own);
            out_.nibble_ends.push_back(stroke(op, place, 0, ex, ey, bound, false));
            break;
        }
        case Op::move:
        case Op::sheet_move: head_.go(ox + op.x, oy + op.y, own); break;
        case Op::reposition:
            head_.stand(op.x, op.y, head_.unit() / 2);
            // The sheet moves as far as the carriage went between M10 and
            // M11: from the X (and Y) word at the clamps' opening to the one
            // at their closing, each rounded by half a unit.
            sheet_slack_ += head_.unit();
            break;
        case Op::tool: head_.forget(); break;
        case Op::nc: out_.texts.push_back(JobText{place, std::string(op.text.view())}); break;
        default: break;
        }
    }

    void call(const Operation &call, std::int32_t op_index, const Job &job,
              const std::unordered_map<int, std::int32_t> &subs) {
        // The call point is written in full; inside, each position is an
        // increment from the last one written, each rounded once.
        head_.go(call.x, call.y, head_.unit() / 2);
        auto it = subs.find(call.number);
        if (it == subs.end()) return;
        const Operations &ops = job.subprograms[static_cast<std::size_t>(it->second)].operations;
        for (std::size_t k = 0; k < ops.size(); ++k)
            operation(ops[k], JobPlace{op_index, it->second, static_cast<std::int32_t>(k)},
                      call.x, call.y, head_.unit());
    }

    void reserve(std::size_t strokes) { out_.strokes.reserve(strokes); }
    JobStrokes take() { return std::move(out_); }

private:
    std::int32_t station(int tool) const {
        if (tool >= 0 && static_cast<std::size_t>(tool) < station_by_tool_.size())
            return station_by_tool_[static_cast<std::size_t>(tool)];
        auto it = station_of_.find(tool);
        return it == station_of_.end() ? 0 : it->second;
    }

    ExpectedStroke stroke(const Operation &op, const JobPlace &place, int step, double x, double y,
                          double bound, bool with_angle) const {
        ExpectedStroke s;
        s.place = place;
        s.tool = station(op.tool);
        s.step = step;
        s.x = x, s.y = y;
        s.bound = static_cast<float>(bound + sheet_slack_);
        s.angle = with_angle && op.index != 0
                      ? static_cast<float>(op.angle / radians_per_degree)
                      : std::numeric_limits<float>::quiet_NaN();
        return s;
    }

    void hit(const Operation &op, const JobPlace &place, double x, double y, double own) {
        const double bound = head_.go(x, y, own);
        // A hit with punching switched off is a positioning move.
        if (!op.hit_off) out_.strokes.push_back(stroke(op, place, 0, x, y, bound, true));
    }

    void cut(const Operation &op, const JobPlace &place, double ox, double oy, double own) {
        const double x = ox + op.x, y = oy + op.y;
        const double start = head_.go(x, y, own);
        // The host's hit of a cut with its hit bit set is a move, not a stroke.
        if (!op.hit_bit) out_.strokes.push_back(stroke(op, place, 0, x, y, start, true));
        if (op.count <= 1) return;
        const double a = std::atan2(op.ey - op.y, op.ex - op.x);
        const double c = std::cos(a), s = std::sin(a);
        double bound = start;
        for (int k = 1; k <= op.count; ++k) {
            // The start's own rounding (half a unit) is in start already.
            bound = start - head_.unit() / 2 + stroke_bound(k, op.length, head_.unit());
            out_.strokes.push_back(stroke(op, place, k, x + k * op.length * c,
                                          y + k * op.length * s, bound, true));
        }
        // The G86 leaves the head at its last stroke, which the job's end
        // names within that stroke's bound and the rounding the cut's rule
        // lets its count and step differ from its length by.
        head_.stand(ox + op.ex, oy + op.ey,
                    bound + std::fabs(op.count * op.length -
                                      std::hypot(op.ex - op.x, op.ey - op.y)));
    }

    Head head_;
    double sheet_slack_ = 0;  // what the clamp cycles' rounding moved the sheet by, at most
    std::vector<std::int32_t> station_by_tool_;  // the usual tool numbers, by number
    std::unordered_map<int, std::int32_t> station_of_;
    JobStrokes out_;
};

}  // namespace


std::string job_place_text(const JobPlace &place) {
    if (place.op < 0) return "the program's frame";
    const std::string body = "operations[" + std::to_string(place.op) + "]";
    if (place.sub < 0) return body;
    return "subprograms[" + std::to_string(place.sub) + "].operations[" +
           std::to_string(place.sub_op) + "] called by " + body;
}

bool runs_before(const JobPlace &a, const JobPlace &b) {
    if (a.op != b.op) return a.op < b.op;
    return a.sub_op < b.sub_op;
}

JobStrokes expected_strokes(const Job &job) {
    Reader reader(job);
    // Most operations of a long job are single hits.
    reader.reserve(job.operations.size());
    std::unordered_map<int, std::int32_t> subs;
    for (std::size_t i = 0; i < job.subprograms.size(); ++i)
        subs.emplace(job.subprograms[i].number, static_cast<std::int32_t>(i));
    const double own = (job.program.units == 1 ? 0.0254 : 0.01) / 2;
    for (std::size_t i = 0; i < job.operations.size(); ++i) {
        const Operation &op = job.operations[i];
        const auto index = static_cast<std::int32_t>(i);
        if (op.op == Op::sub_call)
            reader.call(op, index, job, subs);
        else
            reader.operation(op, JobPlace{index, -1, -1}, 0, 0, own);
    }
    return reader.take();
}

#if defined(_WIN32)
StrokesAhead::StrokesAhead(const Job &job) : job_(job) {}
StrokesAhead::~StrokesAhead() = default;
JobStrokes StrokesAhead::take() { return expected_strokes(job_); }
#else
StrokesAhead::StrokesAhead(const Job &job)
    : job_(job), thread_([this] { strokes_ = expected_strokes(job_); }) {}
StrokesAhead::~StrokesAhead() {
    if (thread_.joinable()) thread_.join();
}
JobStrokes StrokesAhead::take() {
    if (thread_.joinable()) thread_.join();
    return std::move(strokes_);
}
#endif

}  // namespace korvante
