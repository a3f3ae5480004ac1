/*
 * Compares a job with the press it is meant for and returns what does not fit as a list of faults,
 * each with its path in the job file. press_faults first fills the Checker's two maps, which lead
 * from a tool to its station and on to the turret's data, then checks the stations and the
 * operations of body and subprograms. Those checks are skipped when the job gives no turret. The
 * clamp and sheet size checks need no turret and run on the body alone.
 */
#include "korvante/press_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "korvante/cut_rule.h"

namespace korvante {
namespace {

constexpr double degrees_per_radian = 57.29577951308232;
// Slack for comparing lengths, so that rounding does not put something exactly on an edge or limit
// beyond it.
constexpr double eps = 1e-6;

// The same kinds that op_kinds.h marks as tool work. A new one must be added here too, or the
// default lets its operations through unchecked.
bool uses_tool(Op op) {
    switch (op) {
    case Op::hit:
    case Op::nibble_line:
    case Op::nibble_circle:
    case Op::nibble_arc:
    case Op::cut:
    case Op::sub_call:
    case Op::grid:
    case Op::bolt_hole_circle: return true;
    default: return false;
    }
}

std::string degrees(double radians) { return number_text(radians * degrees_per_radian); }

struct Checker {
    const Job &job;
    std::vector<JobFault> faults;
    // Points into job.turret, so the job must outlive the Checker. If a station is listed twice,
    // the later entry counts.
    std::map<int, const TurretStation *> turret;  // by station
    std::map<int, int> station_of;                // by tool

    // A length or position in the job file's lengths, as the file gives it.
    std::string len(double mm) const {
        return job.lengths.mm == 1.0 ? number_text(mm) : length_text(mm, job.lengths);
    }
    std::string len_named(double mm) const { return len(mm) + " " + job.lengths.name; }

    void operations(const Operations &ops, const std::string &prefix) {
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const Op kind = ops[i].op;
            // A tool change carries its station number in the tool field, so it is looked up in
            // the turret directly.
            if (kind == Op::tool && !turret.count(ops[i].tool))
                faults.push_back({prefix + "operations[" + std::to_string(i) + "].station",
                                  "station " + std::to_string(ops[i].tool) + " is not in the machine's turret"});
            if (!uses_tool(kind)) continue;
            const Operation &op = ops[i];
            auto s = station_of.find(op.tool);
            if (s == station_of.end()) continue;  // the reader says so
            auto t = turret.find(s->second);
            // A station missing from the turret has already been reported under its stations
            // entry, and one that indexes can take any angle.
            if (t == turret.end() || t->second->auto_index) continue;
            const TurretStation &st = *t->second;
            const std::string path = prefix + "operations[" + std::to_string(i) + "]";
            const std::string why = "station " + std::to_string(st.station) +
                                    " does not index: its tool stands at " + degrees(st.angle) + " degrees";
            // At most one fault per operation, index first. Angles are compared modulo 360
            // degrees: at a station standing at 90, 450 passes and 270 is a fault. An angle of 0
            // that was not given passes at any station.
            if (op.index)
                faults.push_back({path + ".index", why});
            else if ((op.angle_given || op.angle != 0) && std::fabs(std::remainder((op.angle - st.angle) * degrees_per_radian, 360.0)) >= 0.002)
                faults.push_back({path + ".angle", degrees(op.angle) + " degrees, but " + why});
        }
    }

    // Shifts add up over the body's repositions. On a sheet 1000 long with width 100, a clamp at
    // 200 grips at 500 after a shift of 300, which is fine; a further 500 puts it at 1000, where
    // its edge at 1050 is off the sheet. Subprograms need no walk, as op_kinds.h lets none hold a
    // reposition.
    void clamp_cycles() {
        const Machine &m = job.machine;
        const double w = m.dead_zone_width;
        if (m.clamps.empty()) return;
        double shift = 0;
        for (std::size_t i = 0; i < job.operations.size(); ++i) {
            if (job.operations[i].op != Op::reposition) continue;
            shift += job.operations[i].shift;
            for (std::size_t c = 0; c < m.clamps.size(); ++c) {
                const double x = m.clamps[c];
                // Judged by the loading position, so a clamp that is not wholly on the sheet then
                // is left out after every shift.
                if (x - w / 2 < -eps || x + w / 2 > job.sheet.x + eps) continue;  // grips nothing at loading
                const double at = x + shift;
                if (at - w / 2 >= -eps && at + w / 2 <= job.sheet.x + eps) continue;
                faults.push_back({"operations[" + std::to_string(i) + "].shift",
                                  "after this clamp cycle clamp " + std::to_string(c + 1) + " (x " + len(x) +
                                      " at loading) would grip at x " + len(at) + ", off the sheet (x 0 to " +
                                      len(job.sheet.x) + ")"});
            }
        }
    }

    // The holes of the body lie off the sheet, but on it with its size the
    // other way round.
    void swapped_size() {
        const double sx = job.sheet.x, sy = job.sheet.y;
        // On a square sheet swapping the sides changes nothing.
        if (std::fabs(sx - sy) < eps) return;
        bool off = false, fits_swapped = true, any = false;
        for (std::size_t i = 0; i < job.operations.size(); ++i) {
            if (!uses_tool(job.operations[i].op)) continue;
            const Operation &op = job.operations[i];
            any = true;
            // One hole past the far edges is enough for off, but all must fit the swapped sheet.
            // With a size of [1000, 2000], a hole at (1500, 500) is off, yet lies on [2000, 1000].
            off = off || op.x > sx + eps || op.y > sy + eps;
            fits_swapped = fits_swapped && op.x >= -eps && op.y >= -eps && op.x <= sy + eps && op.y <= sx + eps;
        }
        if (any && off && fits_swapped)
            faults.push_back({"sheet.size", "holes lie off the sheet of [" + len(sx) + ", " + len(sy) +
                                                "] but on it the other way round: size is [x, y], [" + len(sy) +
                                                ", " + len(sx) + "]?"});
    }
};

}  // namespace

std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    // "12.500" becomes "12.5" and "3.000" becomes "3."; the point stops the stripping, so 100
    // keeps its zeros.
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A small negative such as -0.0001 prints as "-0.000" and is stripped to "-0".
    return s == "-0" ? "0" : s;
}

// Half the tool's greatest extent, which press_faults doubles. For shape 2, sizes 30 and 40 give
// 25. An unknown shape gives 0 and so never counts as too large.
double tool_reach(const Tool &t) {
    const double *s = t.sizes;
    switch (t.shape) {
    case 0: return s[0] / 2;
    case 1: return std::hypot(s[0], s[0]) / 2;
    case 2: return std::hypot(s[0], s[1]) / 2;
    case 3: return std::max(s[0], s[1]) / 2;
    case 4: return std::max(std::hypot(s[0], s[2]), std::hypot(s[2], s[1])) / 2;
    case 5: return std::max(std::hypot(s[0], s[1]), s[1]) / 2;
    case 6: return std::hypot(std::max(s[0], s[1]), s[2]) / 2;
    case 7:
    case 8: return s[0] / 2;
    // Measures to a point s[2] in from the corner both ways, then adds s[2]: sizes 30, 20 and 2
    // give about 17.26, where the sharp corner would be at 18.03.
    case 9: return std::hypot(s[0] / 2 - s[2], s[1] / 2 - s[2]) + s[2];
    default: return 0;
    }
}

std::vector<JobFault> press_faults(const Job &job) {
    Checker c{job, {}, {}, {}};
    // Both maps must be filled before c.operations runs, since it finds each tool's station
    // through them.
    for (const TurretStation &s : job.turret) c.turret[s.station] = &s;
    for (const Station &s : job.stations) c.station_of[s.tool] = s.station;
    if (!job.turret.empty()) {
        for (std::size_t i = 0; i < job.stations.size(); ++i) {
            const Station &s = job.stations[i];
            const std::string path = "stations[" + std::to_string(i) + "]";
            auto t = c.turret.find(s.station);
            if (t == c.turret.end()) {
                c.faults.push_back({path + ".station", "station " + std::to_string(s.station) +
                                                           " is not in the machine's turret"});
                continue;
            }
            auto tool = std::find_if(job.tools.begin(), job.tools.end(), [&](const Tool &k) { return k.number == s.tool; });
            if (tool == job.tools.end() || tool->laser) continue;
            const double across = 2 * tool_reach(*tool);
            // A max_tool of 0 or less sets no limit.
            if (t->second->max_tool > 0 && across > t->second->max_tool + eps)
                c.faults.push_back({path, "tool " + std::to_string(s.tool) + " is " + c.len_named(across) +
                                              " across, larger than station " + std::to_string(s.station) +
                                              " takes (" + c.len_named(t->second->max_tool) + ")"});
        }
        c.operations(job.operations, "");
        for (std::size_t i = 0; i < job.subprograms.size(); ++i)
            c.operations(job.subprograms[i].operations, "subprograms[" + std::to_string(i) + "].");
    }
    c.clamp_cycles();
    c.swapped_size();
    return c.faults;
}

}  // namespace korvante
