/*
 * Pairs the strokes a job asks for with those the press's reading of the program makes, and words
 * what differs as text or JSON. prove() treats strokes and nibbled ends apart: a walk in running
 * order comes first, then a pairing by place, within the bounds and at last within a wider radius.
 * Pairs are kept as two index arrays, one for either side, with -1 for unpaired. The differences
 * are sorted into the job's order, which proof_lines() and proof_json() count on when they show
 * just the first ones.
 */
#include "korvante/proof.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "ncplot/diff.h"

namespace korvante {
namespace {

// A stroke that is no hole of the job, but lies this near one of its tool's
// holes that no stroke struck, is that hole struck elsewhere (mm).
constexpr double moved_radius = 5.0;
// Index angles the Z word's two decimals make one (degrees).
constexpr double angle_slack = 0.006;
// Beyond the bound: what the sums of the doubles may add.
constexpr double bound_slack = 1e-9;

// The difference is folded onto the circle, so angles on either side of zero are neighbours:
// 359.996 and 0.001 differ by 359.995, which folds to 0.005 and passes. NaN never passes, so
// check_angles() skips strokes that ask for no angle.
bool same_angle(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d) <= angle_slack;
}

std::vector<ncplot::StrokePoint> expected_points(const std::vector<ExpectedStroke> &strokes) {
    std::vector<ncplot::StrokePoint> pts;
    pts.reserve(strokes.size());
    for (const ExpectedStroke &s : strokes) pts.push_back({s.x, s.y, s.tool});
    return pts;
}

std::vector<ncplot::StrokePoint> found_points(const std::vector<PressStroke> &strokes,
                                              double offset_x) {
    std::vector<ncplot::StrokePoint> pts;
    pts.reserve(strokes.size());
    for (const PressStroke &s : strokes) pts.push_back({s.x - offset_x, s.y, s.tool});
    return pts;
}

// The bound holds per axis, so the allowed area is a square. The station is not compared here; the
// points carry it into the pairing.
bool within_bound(const ExpectedStroke &e, const ncplot::StrokePoint &f) {
    const double limit = e.bound + bound_slack;
    return std::fabs(f.x - e.x) <= limit && std::fabs(f.y - e.y) <= limit;
}

// Pairs each expected stroke with a found one of its station within its own
// bound, per axis. The strokes go in classes of like bounds, the tightest
// first, each paired within the reach of its widest bound; a pair beyond
// the stroke's own bound is let go again.
void pair_within_bounds(const std::vector<ExpectedStroke> &expected,
                        const std::vector<ncplot::StrokePoint> &a,
                        const std::vector<ncplot::StrokePoint> &b, std::vector<int> &pa,
                        std::vector<int> &pb) {
    std::map<int, std::vector<int>> classes;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double bound = expected[i].bound;
        // Class c holds bounds up to 0.01 times 2 to the power c. A bound of 0.03 gives log2(3) =
        // 1.58, so class 2 with a widest bound of 0.04. Bounds of 0.01 and less, zero among them,
        // go to class 0 without a logarithm.
        const int c = bound <= 0.01 ? 0 : static_cast<int>(std::ceil(std::log2(bound / 0.01)));
        classes[c].push_back(static_cast<int>(i));
    }
    std::vector<ncplot::StrokePoint> sub;
    for (const auto &entry : classes) {
        const std::vector<int> &members = entry.second;
        // The pairing takes a distance and the bound is a square, so the reach goes to the
        // square's corner: class 2 gives 0.04 times 1.414, about 0.057. A shorter reach would lose
        // strokes that are off by nearly the whole bound on both axes.
        const double radius = 0.01 * std::ldexp(1.0, entry.first) * std::sqrt(2.0) + bound_slack;
        sub.clear();
        for (int i : members) sub.push_back(a[static_cast<std::size_t>(i)]);
        const ncplot::StrokePairs pairs = ncplot::pair_strokes(sub, b, radius, {}, pb);
        for (std::size_t k = 0; k < members.size(); ++k) {
            const int j = pairs.a[k];
            if (j < 0 || pb[static_cast<std::size_t>(j)] >= 0) continue;
            const auto i = static_cast<std::size_t>(members[k]);
            // The radius is round and made for the class's widest bound, so a pair may still break
            // this stroke's own. Leaving pa and pb at -1 frees both strokes for a later class or
            // for the moved pairing.
            if (!within_bound(expected[i], b[static_cast<std::size_t>(j)])) continue;
            pa[i] = j;
            pb[static_cast<std::size_t>(j)] = members[k];
        }
    }
}

// The job operation that wrote an NC line of the press's stroke.
JobPlace place_of_line(std::int32_t line, std::int32_t call_line,
                       const std::vector<Origin> &origins) {
    // NC lines count from 1 and origins from 0. A line outside the list gives a default Origin
    // instead of a read past the end.
    auto origin = [&](std::int32_t l) {
        return l >= 1 && static_cast<std::size_t>(l) <= origins.size()
                   ? origins[static_cast<std::size_t>(l - 1)]
                   : Origin{};
    };
    const Origin own = origin(line);
    // Outside a call the line's own origin is the place, in the main program or within a
    // subprogram. In a call the main operation comes from the calling line and the inner part from
    // the stroke's line.
    if (call_line <= 0)
        return own.sub < 0 ? JobPlace{own.op, -1, -1} : JobPlace{-1, own.sub, own.op};
    return JobPlace{origin(call_line).op, own.sub, own.op};
}

// Either pointer may be null: no e makes an extra item, no f a missing one. With both given,
// place, step and tool come from the job's stroke, so the item sorts where the job wanted the
// hole.
ProofItem item(Difference what, const ExpectedStroke *e, const PressStroke *f, double offset_x,
               const std::vector<Origin> &origins) {
    ProofItem it;
    it.what = what;
    if (e) {
        it.has_expected = true;
        it.place = e->place;
        it.step = e->step;
        it.tool = e->tool;
        it.ex = e->x, it.ey = e->y;
        it.eangle = e->angle;
    }
    if (f) {
        it.has_found = true;
        if (!e) {
            it.place = place_of_line(f->line, f->call_line, origins);
            it.tool = f->tool;
        }
        it.line = f->line;
        it.call_line = f->call_line;
        it.fx = f->x - offset_x, it.fy = f->y;
        it.fangle = f->angle;
    }
    return it;
}

// The same square test as within_bound(), but on the press's raw stroke: the offset is taken off
// here and the station compared as well.
bool lands_within(const ExpectedStroke &e, const PressStroke &f, double offset_x) {
    const double limit = e.bound + bound_slack;
    return e.tool == f.tool && std::fabs(f.x - offset_x - e.x) <= limit &&
           std::fabs(f.y - e.y) <= limit;
}

// The press runs the program in the order of the job: a stroke that lands on
// the next hole of the job, of its station and within its bound, is that
// hole's. Where a stroke is missing or added, the walk looks a few strokes
// ahead on either side to take up the order again. What it leaves goes to
// the pairing by place.
void pair_in_order(const std::vector<ExpectedStroke> &expected,
                   const std::vector<PressStroke> &found, double offset_x, std::vector<int> &pa,
                   std::vector<int> &pb) {
    constexpr std::size_t ahead = 8;
    const std::size_t n = expected.size(), m = found.size();
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (lands_within(expected[i], found[j], offset_x)) {
            pa[i] = static_cast<int>(j);
            pb[j] = static_cast<int>(i);
            ++i, ++j;
            continue;
        }
        // With A B C expected and A C found, B meets C: at d = 1 the found side has run out, C on
        // the expected side fits, and i skips B, which stays at -1. The skip itself pairs nothing;
        // the next turn of the outer loop does. At equal distance an extra stroke is assumed
        // before a missing hole.
        std::size_t d = 1;
        for (; d <= ahead; ++d) {
            if (j + d < m && lands_within(expected[i], found[j + d], offset_x)) {
                j += d;
                break;
            }
            if (i + d < n && lands_within(expected[i + d], found[j], offset_x)) {
                i += d;
                break;
            }
        }
        // Nothing fits within the reach, so one stroke on either side is passed over. A single
        // hole struck elsewhere ends here: both strokes are left to the pairing by place, and the
        // walk goes on in step.
        if (d > ahead) ++i, ++j;
    }
}

// Looks at paired strokes alone; pa indexes found. It runs once on the pairs of the walk and once
// on those of the remainder, so no pair is reported twice.
void check_angles(const std::vector<ExpectedStroke> &expected,
                  const std::vector<PressStroke> &found, const std::vector<int> &pa,
                  double offset_x, const std::vector<Origin> &origins,
                  std::vector<ProofItem> *items) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (pa[i] < 0 || std::isnan(expected[i].angle)) continue;
        const PressStroke &f = found[static_cast<std::size_t>(pa[i])];
        if (!same_angle(expected[i].angle, f.angle))
            items->push_back(item(Difference::turned_stroke, &expected[i], &f, offset_x, origins));
    }
}

// The one-to-one pairing by place of what the walk in order left: within
// each stroke's bound, then as moved within the pairing radius.
void pair_by_place(const std::vector<ExpectedStroke> &expected,
                   const std::vector<PressStroke> &found, double offset_x,
                   const std::vector<Origin> &origins, bool strokes,
                   std::vector<ProofItem> *items) {
    const auto a = expected_points(expected);
    const auto b = found_points(found, offset_x);
    std::vector<int> pa(a.size(), -1), pb(b.size(), -1);
    pair_within_bounds(expected, a, b, pa, pb);
    // Done with the pairs within the bound alone, so a hole struck elsewhere is reported as moved
    // and not also as turned.
    if (strokes) check_angles(expected, found, pa, offset_x, origins, items);
    // pa and pb go in as pairs already made. The loop over b below tests qb alone, so it counts on
    // those pairs standing in the result too; without them, holes struck in place would come out
    // as extra.
    const ncplot::StrokePairs moved = ncplot::pair_strokes(a, b, moved_radius, pa, pb);
    const std::vector<int> &qa = moved.a, &qb = moved.b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (pa[i] >= 0) continue;
        if (qa[i] >= 0)
            items->push_back(item(strokes ? Difference::moved_stroke : Difference::moved_nibble,
                                  &expected[i], &found[static_cast<std::size_t>(qa[i])], offset_x,
                                  origins));
        else
            items->push_back(item(strokes ? Difference::missing_stroke : Difference::missing_nibble,
                                  &expected[i], nullptr, offset_x, origins));
    }
    for (std::size_t j = 0; j < b.size(); ++j)
        if (qb[j] < 0)
            items->push_back(item(strokes ? Difference::extra_stroke : Difference::extra_nibble,
                                  nullptr, &found[j], offset_x, origins));
}

// Pairs one kind (strokes or nibbled ends) and adds its differences.
void prove_kind(const std::vector<ExpectedStroke> &expected, const std::vector<PressStroke> &found,
                double offset_x, const std::vector<Origin> &origins, bool strokes,
                std::vector<ProofItem> *items) {
    std::vector<int> pa(expected.size(), -1), pb(found.size(), -1);
    pair_in_order(expected, found, offset_x, pa, pb);
    if (strokes) check_angles(expected, found, pa, offset_x, origins, items);
    std::vector<ExpectedStroke> rest_expected;
    std::vector<PressStroke> rest_found;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (pa[i] < 0) rest_expected.push_back(expected[i]);
    for (std::size_t j = 0; j < found.size(); ++j)
        if (pb[j] < 0) rest_found.push_back(found[j]);
    pair_by_place(rest_expected, rest_found, offset_x, origins, strokes, items);
}

// ---- Texts ----------------------------------------------------------------------

std::string number(double v) {
    // NaN and infinity show as a question mark. Otherwise three decimals are printed and trailing
    // zeros cut up to the point: 100.000 becomes 100, and -0.0004 goes through -0.000 and -0 to
    // plain 0.
    if (!std::isfinite(v)) return "?";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

const char *what_text(Difference d) {
    switch (d) {
    case Difference::extra_stroke: return "a stroke the job did not ask for";
    case Difference::missing_stroke: return "a hole the program never strikes";
    case Difference::moved_stroke: return "a hole struck elsewhere";
    case Difference::turned_stroke: return "a hole struck at another angle";
    case Difference::extra_nibble: return "a nibbled element the job did not ask for";
    case Difference::missing_nibble: return "a nibbled element the program never makes";
    case Difference::moved_nibble: return "a nibbled element that ends elsewhere";
    }
    return "?";
}

const char *what_key(Difference d) {
    switch (d) {
    case Difference::extra_stroke: return "extra_stroke";
    case Difference::missing_stroke: return "missing_stroke";
    case Difference::moved_stroke: return "moved_stroke";
    case Difference::turned_stroke: return "turned_stroke";
    case Difference::extra_nibble: return "extra_nibble";
    case Difference::missing_nibble: return "missing_nibble";
    case Difference::moved_nibble: return "moved_nibble";
    }
    return "?";
}

std::string place_text(const ProofItem &it) {
    std::string s = job_place_text(it.place);
    if (it.has_expected && it.step > 0) s += ", stroke " + std::to_string(it.step) + " of its G86";
    return s;
}

// The NC lines the printed items name, each with its text: the found
// stroke's line, or the last line of the operation that asks for a hole no
// stroke made (its stroke's block, after any tool change).
class Lines {
public:
    // Looks up the first count items alone, so a long list of differences costs no more than what
    // is shown. last_line_ must be filled before the wanted lines are gathered, since line_of()
    // reads it.
    Lines(const std::vector<ProofItem> &items, std::size_t count, std::string_view program,
          const std::vector<Origin> &origins) {
        std::set<std::int32_t> ops;
        for (std::size_t k = 0; k < count; ++k)
            if (!items[k].has_found && items[k].place.op >= 0) ops.insert(items[k].place.op);
        // Later lines overwrite earlier ones, which leaves an operation's last line. Subprogram
        // lines are passed over, as their op counts within the subprogram.
        for (std::size_t l = 0; l < origins.size() && !ops.empty(); ++l) {
            const Origin &o = origins[l];
            if (o.sub < 0 && ops.count(o.op)) last_line_[o.op] = static_cast<std::int32_t>(l + 1);
        }
        std::set<std::int32_t> wanted;
        for (std::size_t k = 0; k < count; ++k) wanted.insert(line_of(items[k]));
        std::int32_t line = 1;
        std::size_t at = 0;
        for (std::int32_t w : wanted) {
            if (w <= 0) continue;
            while (line < w && at < program.size()) {
                std::size_t nl = program.find('\n', at);
                at = nl == std::string_view::npos ? program.size() : nl + 1;
                ++line;
            }
            // The program has ended and the remaining wanted lines are higher still; text_of()
            // gives an empty text for them.
            if (at >= program.size()) break;
            std::size_t nl = program.find('\n', at);
            std::string_view t =
                program.substr(at, nl == std::string_view::npos ? program.npos : nl - at);
            if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
            text_[w] = std::string(t.substr(0, 80));
        }
    }
    // A found stroke gives the line that made it. A missing one gives the last line of its
    // operation, or 0 when it has no operation or no line comes from it.
    std::int32_t line_of(const ProofItem &it) const {
        if (it.has_found) return it.line;
        if (it.place.op < 0) return 0;
        auto f = last_line_.find(it.place.op);
        return f == last_line_.end() ? 0 : f->second;
    }
    std::string text_of(std::int32_t line) const {
        auto t = text_.find(line);
        return t == text_.end() ? std::string() : t->second;
    }

private:
    std::unordered_map<std::int32_t, std::int32_t> last_line_;
    std::unordered_map<std::int32_t, std::string> text_;
};

std::string point_text(double x, double y) { return "X" + number(x) + " Y" + number(y); }
std::string angle_text(float a) { return std::isnan(a) ? std::string() : " Z" + number(a); }

std::string item_line(const ProofItem &it, const Lines &lines) {
    std::string s = place_text(it) + ": " + what_text(it.what) + ": ";
    if (it.has_expected)
        s += "expected T" + std::to_string(it.tool) + " " + point_text(it.ex, it.ey) +
             angle_text(it.eangle);
    if (it.has_found) {
        s += it.has_expected ? ", found " : "found T" + std::to_string(it.tool) + " ";
        // A turned stroke lies within its bound, so the angle alone tells the difference.
        if (it.what == Difference::turned_stroke)
            s += "Z" + number(it.fangle);
        else
            s += point_text(it.fx, it.fy) +
                 (it.has_expected && !std::isnan(it.eangle) ? angle_text(it.fangle) : "");
    }
    const std::int32_t line = lines.line_of(it);
    if (line > 0) {
        s += it.has_found ? ", line " : "; its line ";
        s += std::to_string(line) + " (" + lines.text_of(line) + ")";
        if (it.call_line > 0) s += " called at line " + std::to_string(it.call_line);
    } else if (!it.has_found && it.place.op >= 0) {
        s += "; no line of the program comes from it";
    }
    return s;
}

std::string counted(long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// With load_x 2500 and table_x 2000 the offset is 500, so a press stroke at x 620 is the job's x
// 120. press_options() places table, sheet and clamps by the same difference, and the two must
// agree.
double press_offset_x(const Job &job) { return job.machine.load_x - job.machine.table_x; }

// Strokes and nibbled ends are paired apart, so a nibbled end cannot stand in for a missing hole.
Proof prove(const JobStrokes &job, const PressStrokes &press, double offset_x,
            const std::vector<Origin> &origins) {
    Proof proof;
    proof.strokes = static_cast<long>(job.strokes.size());
    proof.nibbles = static_cast<long>(job.nibble_ends.size());
    proof.struck = static_cast<long>(press.strokes.size());
    proof.nibbled = static_cast<long>(press.nibble_ends.size());
    prove_kind(job.strokes, press.strokes, offset_x, origins, true, &proof.items);
    prove_kind(job.nibble_ends, press.nibble_ends, offset_x, origins, false, &proof.items);
    std::stable_sort(proof.items.begin(), proof.items.end(),
                     [](const ProofItem &a, const ProofItem &b) {
                         if (runs_before(a.place, b.place)) return true;
                         if (runs_before(b.place, a.place)) return false;
                         if (a.step != b.step) return a.step < b.step;
                         return a.line < b.line;
                     });
    proof.after_text.place = JobPlace{};
    if (!proof.items.empty()) {
        const JobPlace &first = proof.items.front().place;
        // Going backwards, the first text that does not run after the first difference is the
        // nearest one before or at it. This needs the items sorted already and job.texts in
        // running order.
        for (auto t = job.texts.rbegin(); t != job.texts.rend(); ++t)
            if (!runs_before(first, t->place)) {
                proof.after_text = *t;
                break;
            }
    }
    return proof;
}

std::vector<std::string> proof_lines(const Proof &proof, std::string_view program,
                                     const std::vector<Origin> &origins, std::size_t max_items) {
    std::vector<std::string> out;
    if (proof.proven()) {
        std::string s = "proven: " + counted(proof.strokes, "stroke", "strokes");
        if (proof.nibbles > 0)
            s += " and " + counted(proof.nibbles, "nibbled element", "nibbled elements");
        out.push_back(s + " where the job put them");
        return out;
    }
    const std::size_t shown = std::min(max_items, proof.items.size());
    const Lines lines(proof.items, shown, program, origins);
    for (std::size_t k = 0; k < shown; ++k) out.push_back(item_line(proof.items[k], lines));
    if (shown < proof.items.size())
        out.push_back("... and " + counted(static_cast<long>(proof.items.size() - shown),
                                           "more difference", "more differences"));
    if (proof.after_text.place.op >= 0)
        out.push_back("the first difference appears after the nc text of " +
                      job_place_text(proof.after_text.place) + " (\"" + proof.after_text.text +
                      "\")");
    // struck counts strokes alone, so both figures can be equal while differences remain, as with
    // a moved hole or a nibbled element.
    out.push_back("not proven: " +
                  counted(static_cast<long>(proof.items.size()), "difference", "differences") +
                  " between the job and the program (the job asks for " +
                  counted(proof.strokes, "stroke", "strokes") + ", the program makes " +
                  std::to_string(proof.struck) + ")");
    return out;
}

std::string proof_json(const Proof &proof, std::string_view program,
                       const std::vector<Origin> &origins, std::size_t max_items) {
    using nlohmann::json;
    json v;
    v["proven"] = proof.proven();
    v["strokes"] = proof.strokes;
    v["nibbled_elements"] = proof.nibbles;
    v["struck"] = proof.struck;
    v["nibbled"] = proof.nibbled;
    v["difference_count"] = proof.items.size();
    const std::size_t shown = std::min(max_items, proof.items.size());
    const Lines lines(proof.items, shown, program, origins);
    json items = json::array();
    // JSON has no NaN, so an angle the job does not ask for becomes null.
    auto angle = [](float a) { return std::isnan(a) ? json() : json(static_cast<double>(a)); };
    for (std::size_t k = 0; k < shown; ++k) {
        const ProofItem &it = proof.items[k];
        json d;
        d["what"] = what_key(it.what);
        d["operation"] = it.place.op >= 0 ? json(place_text(it)) : json();
        d["tool"] = it.tool;
        if (it.has_expected)
            d["expected"] = {{"x", it.ex}, {"y", it.ey}, {"angle", angle(it.eangle)}};
        if (it.has_found) {
            d["found"] = {{"x", it.fx}, {"y", it.fy}, {"angle", static_cast<double>(it.fangle)}};
            if (it.call_line > 0) d["found"]["call_line"] = it.call_line;
        }
        const std::int32_t line = lines.line_of(it);
        if (line > 0) {
            d["line"] = line;
            d["text"] = lines.text_of(line);
        }
        items.push_back(std::move(d));
    }
    v["differences"] = std::move(items);
    v["after_nc"] = proof.after_text.place.op >= 0
                        ? json{{"operation", job_place_text(proof.after_text.place)},
                               {"text", proof.after_text.text}}
                        : json();
    // The NC text may hold bytes that are not UTF-8, or a character cut at 80 bytes. By default
    // dump() throws on those; here the replacement character takes their place.
    return v.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace korvante
