// Two programs compared as the press runs them (see diff.h).
//
// Strokes are paired in passes, each pass taking the closest pairs first:
//   1. same tool, same point of the sheet (within the tolerance), same block
//      text: the partner a reader would pick when one tool strikes one point
//      twice in one program and once in the other;
//   2. same tool, same point;
//   3. same point, another tool: the stroke changed its tool;
//   4. same tool within the pairing radius: the stroke moved.
// What is left is only in one program. Paths and cuts go through passes 2
// and 4 by their start point. Tool changes, clamp cycles, stops and dwells
// are aligned as sequences (the longest run in common), and what stands
// between two common items is paired in order as changed.
#include "ncplot/diff.h"
#include "ncplot/sha256.h"

#include "ncplot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

namespace ncplot {
namespace {

constexpr double mm_per_inch = 25.4;
constexpr double pi = 3.14159265358979323846;

// ---- Text of the programs ----------------------------------------------------

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string_view line_text(const std::vector<std::string_view> &lines, int line) {
    if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return {};
    std::string_view s = lines[static_cast<std::size_t>(line) - 1];
    return s.substr(0, std::min<std::size_t>(s.size(), 80));
}

// ---- Numbers -----------------------------------------------------------------

std::string trimmed(double v, int decimals) {
    if (!std::isfinite(v)) return "?";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

struct Printer {
    Units units;
    std::string len(double mm) const {
        return units == Units::inch ? trimmed(mm / mm_per_inch, 4) : trimmed(mm, 3);
    }
    std::string signed_len(double mm) const {
        std::string s = len(mm);
        return (s[0] == '-' || s == "0") ? s : "+" + s;
    }
    std::string point(double x, double y) const { return "X" + len(x) + " Y" + len(y); }
};

bool same_angle(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)) < 0.01; }

// ---- Points of the sheet -----------------------------------------------------

// The sheet's shift at an event: its machine end less its sheet point.
double shift_x(const Event &e) { return e.x - e.sx; }
double shift_y(const Event &e) { return e.y - e.sy; }

struct Pt {
    double x = 0, y = 0;
};

Pt sheet_end(const Event &e) { return {e.sx, e.sy}; }
Pt sheet_start(const Event &e) { return {e.x0 - shift_x(e), e.y0 - shift_y(e)}; }
Pt sheet_centre(const Event &e) { return {e.cx - shift_x(e), e.cy - shift_y(e)}; }

double dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---- Pairing by place --------------------------------------------------------

struct Geo {
    int event = 0;  // index into the reading's events
    int tool = 0;
    Pt at;          // the point that pairs it: a stroke's point, a path's or cut's start
};

struct CellKey {
    std::int64_t x, y;
    int tool;
    bool operator==(const CellKey &o) const { return x == o.x && y == o.y && tool == o.tool; }
};

struct CellHash {
    std::size_t operator()(const CellKey &k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.tool)) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<std::size_t>(h);
    }
};

std::int64_t cell_of(double v, double cell) {
    double c = std::floor(v / cell);
    c = std::clamp(c, -4e15, 4e15);
    return static_cast<std::int64_t>(c);
}

struct Candidate {
    double d;
    int ia, ib;
};

// Pairs the unpaired items of a with those of b within radius, closest pairs
// first (ties in program order). same_tool: only items of one tool pair;
// otherwise only items of different tools. ok decides the rest.
template <class Ok>
void pair_up(const std::vector<Geo> &a, const std::vector<Geo> &b, double radius, bool same_tool,
             Ok ok, std::vector<int> &pa, std::vector<int> &pb) {
    const double cell = std::max(radius, 1e-3);
    const int any = same_tool ? 0 : 1;
    std::unordered_map<CellKey, std::vector<int>, CellHash> grid;
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (pb[j] >= 0) continue;
        CellKey k{cell_of(b[j].at.x, cell), cell_of(b[j].at.y, cell), any ? 0 : b[j].tool};
        grid[k].push_back(static_cast<int>(j));
    }
    // The closest few partners of each item are enough to pair it, and keep a
    // dense sheet (strokes a millimetre apart, a wide radius) in bounded memory.
    constexpr std::size_t keep = 8;
    std::vector<Candidate> found, mine;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (pa[i] >= 0) continue;
        const Geo &g = a[i];
        mine.clear();
        const std::int64_t cx = cell_of(g.at.x, cell), cy = cell_of(g.at.y, cell);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                auto it = grid.find(CellKey{cx + dx, cy + dy, any ? 0 : g.tool});
                if (it == grid.end()) continue;
                for (int j : it->second) {
                    const Geo &h = b[static_cast<std::size_t>(j)];
                    if (!same_tool && h.tool == g.tool) continue;
                    double d = dist(g.at, h.at);
                    if (d > radius || !ok(static_cast<int>(i), j)) continue;
                    mine.push_back({d, static_cast<int>(i), j});
                }
            }
        if (mine.size() > keep) {
            std::nth_element(mine.begin(), mine.begin() + keep, mine.end(),
                             [](const Candidate &x, const Candidate &y) {
                                 return x.d != y.d ? x.d < y.d : x.ib < y.ib;
                             });
            mine.resize(keep);
        }
        found.insert(found.end(), mine.begin(), mine.end());
    }
    std::sort(found.begin(), found.end(), [](const Candidate &x, const Candidate &y) {
        if (x.d != y.d) return x.d < y.d;
        if (x.ia != y.ia) return x.ia < y.ia;
        return x.ib < y.ib;
    });
    for (const Candidate &c : found) {
        if (pa[static_cast<std::size_t>(c.ia)] >= 0 || pb[static_cast<std::size_t>(c.ib)] >= 0)
            continue;
        pa[static_cast<std::size_t>(c.ia)] = c.ib;
        pb[static_cast<std::size_t>(c.ib)] = c.ia;
    }
}

// ---- Sequences ---------------------------------------------------------------

// Aligns a and b by their longest common subsequence under same(i, j); gives
// the pairs in order (-1 for an item of one side only), with the items that
// stand between two common ones paired in order when pairable(i, j).
template <class Same, class Pairable>
std::vector<std::pair<int, int>> align(int n, int m, Same same, Pairable pairable) {
    std::vector<std::pair<int, int>> common;
    if (static_cast<long long>(n + 1) * (m + 1) <= 4000000) {
        std::vector<int> t(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(m + 1), 0);
        auto at = [&](int i, int j) -> int & {
            return t[static_cast<std::size_t>(i) * static_cast<std::size_t>(m + 1) +
                     static_cast<std::size_t>(j)];
        };
        for (int i = n - 1; i >= 0; --i)
            for (int j = m - 1; j >= 0; --j)
                at(i, j) = same(i, j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        int i = 0, j = 0;
        while (i < n && j < m) {
            if (same(i, j) && at(i, j) == at(i + 1, j + 1) + 1) {
                common.push_back({i, j});
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    } else {
        // Too long to align: in order, as far as the items agree.
        for (int i = 0; i < std::min(n, m) && same(i, i); ++i) common.push_back({i, i});
    }
    common.push_back({n, m});
    std::vector<std::pair<int, int>> out;
    int i = 0, j = 0;
    for (const auto &c : common) {
        while (i < c.first || j < c.second) {
            if (i < c.first && j < c.second && pairable(i, j)) {
                out.push_back({i++, j++});
            } else if (i < c.first && (j >= c.second || c.first - i >= c.second - j)) {
                out.push_back({i++, -1});
            } else {
                out.push_back({-1, j++});
            }
        }
        if (c.first < n) out.push_back({i++, j++});
    }
    return out;
}

// ---- The comparison ----------------------------------------------------------

struct Side {
    const Reading *reading;
    std::vector<std::string_view> lines;
    std::vector<Geo> strokes, paths, cuts;
    std::vector<int> tool_changes, parks, clamps, halts;  // event indices; parks: -1 none
};

Side collect(std::string_view text, const Reading &r) {
    Side s;
    s.reading = &r;
    s.lines = split_lines(text);
    int park = -1;
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        const Event &e = r.events[i];
        const int ix = static_cast<int>(i);
        switch (e.kind) {
        case Kind::stroke:
            if (!e.in_cut) s.strokes.push_back({ix, e.tool, sheet_end(e)});
            break;
        case Kind::nibble: s.paths.push_back({ix, e.tool, sheet_start(e)}); break;
        case Kind::cut: s.cuts.push_back({ix, e.tool, sheet_start(e)}); break;
        case Kind::park_move: park = ix; break;
        case Kind::tool_change:
            s.tool_changes.push_back(ix);
            s.parks.push_back(park);
            park = -1;
            break;
        case Kind::repositioning: s.clamps.push_back(ix); break;
        case Kind::stop:
        case Kind::dwell: s.halts.push_back(ix); break;
        default: break;
        }
    }
    return s;
}

struct Comparer {
    const Side &A, &B;
    double tol, radius;
    Printer p;
    std::vector<DiffItem> items;

    const Event &ea(int i) const { return A.reading->events[static_cast<std::size_t>(i)]; }
    const Event &eb(int i) const { return B.reading->events[static_cast<std::size_t>(i)]; }

    void add(DiffWhat what, DiffChange change, int ia, int ib, std::string detail = {}) {
        DiffItem item;
        item.what = what;
        item.change = change;
        if (ia >= 0) {
            item.has_a = true;
            item.a = ea(ia);
            item.index_a = ia;
        }
        if (ib >= 0) {
            item.has_b = true;
            item.b = eb(ib);
            item.index_b = ib;
        }
        item.detail = std::move(detail);
        items.push_back(std::move(item));
    }

    std::string moved_by(Pt a, Pt b) const {
        return "moved by X" + p.signed_len(b.x - a.x) + " Y" + p.signed_len(b.y - a.y);
    }

    void strokes() {
        const auto &sa = A.strokes, &sb = B.strokes;
        std::vector<int> pa(sa.size(), -1), pb(sb.size(), -1);
        auto text_a = [&](int i) { return line_text(A.lines, ea(sa[static_cast<std::size_t>(i)].event).line); };
        auto text_b = [&](int j) { return line_text(B.lines, eb(sb[static_cast<std::size_t>(j)].event).line); };
        pair_up(sa, sb, tol, true, [&](int i, int j) { return text_a(i) == text_b(j); }, pa, pb);
        pair_up(sa, sb, tol, true, [](int, int) { return true; }, pa, pb);
        for (std::size_t i = 0; i < sa.size(); ++i) {
            if (pa[i] < 0) continue;
            const Event &a = ea(sa[i].event), &b = eb(sb[static_cast<std::size_t>(pa[i])].event);
            if (!same_angle(a.angle, b.angle))
                add(DiffWhat::stroke, DiffChange::changed, sa[i].event,
                    sb[static_cast<std::size_t>(pa[i])].event,
                    "index angle Z" + trimmed(a.angle, 3) + " → Z" + trimmed(b.angle, 3));
        }
        // The same point with another tool.
        std::vector<int> qa(sa.size(), -1), qb(sb.size(), -1);
        for (std::size_t i = 0; i < sa.size(); ++i) qa[i] = pa[i];
        for (std::size_t j = 0; j < sb.size(); ++j) qb[j] = pb[j];
        pair_up(sa, sb, tol, false, [](int, int) { return true; }, qa, qb);
        for (std::size_t i = 0; i < sa.size(); ++i) {
            if (pa[i] >= 0 || qa[i] < 0) continue;
            const Event &a = ea(sa[i].event), &b = eb(sb[static_cast<std::size_t>(qa[i])].event);
            std::string detail = "tool T" + std::to_string(a.tool) + " → T" + std::to_string(b.tool);
            if (!same_angle(a.angle, b.angle))
                detail += ", index angle Z" + trimmed(a.angle, 3) + " → Z" + trimmed(b.angle, 3);
            add(DiffWhat::stroke, DiffChange::changed, sa[i].event,
                sb[static_cast<std::size_t>(qa[i])].event, std::move(detail));
        }
        // Moved: the same tool nearby.
        pair_up(sa, sb, radius, true, [](int, int) { return true; }, qa, qb);
        for (std::size_t i = 0; i < sa.size(); ++i) {
            if (pa[i] >= 0 || qa[i] < 0) continue;
            const std::size_t j = static_cast<std::size_t>(qa[i]);
            if (ea(sa[i].event).tool != eb(sb[j].event).tool) continue;  // taken above
            std::string detail = moved_by(sa[i].at, sb[j].at);
            const Event &a = ea(sa[i].event), &b = eb(sb[j].event);
            if (!same_angle(a.angle, b.angle))
                detail += ", index angle Z" + trimmed(a.angle, 3) + " → Z" + trimmed(b.angle, 3);
            add(DiffWhat::stroke, DiffChange::moved, sa[i].event, sb[j].event, std::move(detail));
        }
        for (std::size_t i = 0; i < sa.size(); ++i)
            if (qa[i] < 0) add(DiffWhat::stroke, DiffChange::only_a, sa[i].event, -1);
        for (std::size_t j = 0; j < sb.size(); ++j)
            if (qb[j] < 0) add(DiffWhat::stroke, DiffChange::only_b, -1, sb[j].event);
    }

    // What differs between two paths of one tool; empty when nothing does.
    std::string path_change(const Event &a, const Event &b) const {
        std::string d;
        auto more = [&](const std::string &s) { d += (d.empty() ? "" : ", ") + s; };
        const char *motion[] = {"?", "G1", "G2", "G3"};
        if (a.motion != b.motion)
            more(std::string(motion[std::clamp(int{a.motion}, 0, 3)]) + " → " +
                 motion[std::clamp(int{b.motion}, 0, 3)]);
        Pt s0 = sheet_start(a), s1 = sheet_start(b);
        if (dist(s0, s1) > tol) more("start " + moved_by(s0, s1));
        Pt e0 = sheet_end(a), e1 = sheet_end(b);
        if (dist(e0, e1) > tol) more("end " + moved_by(e0, e1));
        if ((a.motion == 2 || a.motion == 3) && a.motion == b.motion &&
            dist(sheet_centre(a), sheet_centre(b)) > tol)
            more("centre " + moved_by(sheet_centre(a), sheet_centre(b)));
        if (std::fabs(a.pitch - b.pitch) > tol)
            more("pitch F" + p.len(a.pitch) + " → F" + p.len(b.pitch));
        if (a.nibble_code != b.nibble_code)
            more("M" + std::to_string(a.nibble_code) + " → M" + std::to_string(b.nibble_code));
        if (!same_angle(a.angle, b.angle))
            more("index angle Z" + trimmed(a.angle, 3) + " → Z" + trimmed(b.angle, 3));
        return d;
    }

    std::string cut_change(const Event &a, const Event &b) const {
        std::string d;
        auto more = [&](const std::string &s) { d += (d.empty() ? "" : ", ") + s; };
        Pt s0 = sheet_start(a), s1 = sheet_start(b);
        if (dist(s0, s1) > tol) more("start " + moved_by(s0, s1));
        if (std::fabs(a.step - b.step) > tol) more("step X" + p.len(a.step) + " → X" + p.len(b.step));
        if (!same_angle(a.direction, b.direction))
            more("direction A" + trimmed(a.direction, 2) + " → A" + trimmed(b.direction, 2));
        if (a.count != b.count)
            more("count C" + std::to_string(a.count) + " → C" + std::to_string(b.count));
        if (!same_angle(a.angle, b.angle))
            more("index angle Z" + trimmed(a.angle, 3) + " → Z" + trimmed(b.angle, 3));
        return d;
    }

    template <class Change>
    void shapes(DiffWhat what, const std::vector<Geo> &ga, const std::vector<Geo> &gb,
                Change change) {
        std::vector<int> pa(ga.size(), -1), pb(gb.size(), -1);
        auto ev_a = [&](int i) -> const Event & { return ea(ga[static_cast<std::size_t>(i)].event); };
        auto ev_b = [&](int j) -> const Event & { return eb(gb[static_cast<std::size_t>(j)].event); };
        pair_up(ga, gb, tol, true, [&](int i, int j) { return change(ev_a(i), ev_b(j)).empty(); },
                pa, pb);
        pair_up(ga, gb, radius, true, [](int, int) { return true; }, pa, pb);
        for (std::size_t i = 0; i < ga.size(); ++i) {
            if (pa[i] < 0) {
                add(what, DiffChange::only_a, ga[i].event, -1);
                continue;
            }
            const std::size_t j = static_cast<std::size_t>(pa[i]);
            std::string d = change(ev_a(static_cast<int>(i)), ev_b(static_cast<int>(j)));
            if (d.empty()) continue;
            const bool moved = dist(ga[i].at, gb[j].at) > tol;
            add(what, moved ? DiffChange::moved : DiffChange::changed, ga[i].event, gb[j].event,
                std::move(d));
        }
        for (std::size_t j = 0; j < gb.size(); ++j)
            if (pb[j] < 0) add(what, DiffChange::only_b, -1, gb[j].event);
    }

    void tool_changes() {
        const auto &ta = A.tool_changes, &tb = B.tool_changes;
        auto park_point = [&](const Side &s, int k, bool first) -> const Event * {
            int i = s.parks[static_cast<std::size_t>(k)];
            if (i < 0) return nullptr;
            return first ? &ea(i) : &eb(i);
        };
        auto park_change = [&](int i, int j) {
            const Event *pa = park_point(A, i, true), *pb = park_point(B, j, false);
            if (!pa && !pb) return std::string();
            if (!pa || !pb) return std::string(pa ? "park move only in A" : "park move only in B");
            // A park move follows the last stroke before it: a stroke that moved
            // a little moves it as much, and the stroke says so already.
            if (dist(sheet_end(*pa), sheet_end(*pb)) <= radius) return std::string();
            return "park move to " + p.point(pa->x, pa->y) + " → " + p.point(pb->x, pb->y);
        };
        auto same = [&](int i, int j) {
            return ea(ta[static_cast<std::size_t>(i)]).tool == eb(tb[static_cast<std::size_t>(j)]).tool &&
                   park_change(i, j).empty();
        };
        auto pairs = align(static_cast<int>(ta.size()), static_cast<int>(tb.size()), same,
                           [](int, int) { return true; });
        for (auto [i, j] : pairs) {
            if (i < 0) {
                add(DiffWhat::tool_change, DiffChange::only_b, -1, tb[static_cast<std::size_t>(j)]);
            } else if (j < 0) {
                add(DiffWhat::tool_change, DiffChange::only_a, ta[static_cast<std::size_t>(i)], -1);
            } else if (!same(i, j)) {
                const Event &a = ea(ta[static_cast<std::size_t>(i)]), &b = eb(tb[static_cast<std::size_t>(j)]);
                std::string d;
                if (a.tool != b.tool) d = "T" + std::to_string(a.tool) + " → T" + std::to_string(b.tool);
                std::string park = park_change(i, j);
                if (!park.empty()) d += (d.empty() ? "" : ", ") + park;
                add(DiffWhat::tool_change, DiffChange::changed, ta[static_cast<std::size_t>(i)],
                    tb[static_cast<std::size_t>(j)], std::move(d));
            }
        }
    }

    void clamp_cycles() {
        const auto &ca = A.clamps, &cb = B.clamps;
        auto change = [&](int i, int j) {
            const Event &a = ea(ca[static_cast<std::size_t>(i)]), &b = eb(cb[static_cast<std::size_t>(j)]);
            std::string d;
            if (std::fabs(a.dx - b.dx) > tol || std::fabs(a.dy - b.dy) > tol)
                d = "shift " + p.point(a.dx, a.dy) + " → " + p.point(b.dx, b.dy);
            if (std::hypot(a.x0 - b.x0, a.y0 - b.y0) > tol)
                d += (d.empty() ? "" : ", ") + std::string("clamps open at ") + p.point(a.x0, a.y0) +
                     " → " + p.point(b.x0, b.y0);
            return d;
        };
        auto pairs = align(static_cast<int>(ca.size()), static_cast<int>(cb.size()),
                           [&](int i, int j) { return change(i, j).empty(); },
                           [](int, int) { return true; });
        for (auto [i, j] : pairs) {
            if (i < 0) add(DiffWhat::clamp_cycle, DiffChange::only_b, -1, cb[static_cast<std::size_t>(j)]);
            else if (j < 0) add(DiffWhat::clamp_cycle, DiffChange::only_a, ca[static_cast<std::size_t>(i)], -1);
            else if (std::string d = change(i, j); !d.empty())
                add(DiffWhat::clamp_cycle, DiffChange::changed, ca[static_cast<std::size_t>(i)],
                    cb[static_cast<std::size_t>(j)], std::move(d));
        }
    }

    void halts() {
        const auto &ha = A.halts, &hb = B.halts;
        auto a_of = [&](int i) -> const Event & { return ea(ha[static_cast<std::size_t>(i)]); };
        auto b_of = [&](int j) -> const Event & { return eb(hb[static_cast<std::size_t>(j)]); };
        auto same = [&](int i, int j) {
            const Event &a = a_of(i), &b = b_of(j);
            return a.kind == b.kind && (a.kind != Kind::dwell || std::fabs(a.seconds - b.seconds) < 1e-6);
        };
        auto pairs = align(static_cast<int>(ha.size()), static_cast<int>(hb.size()), same,
                           [&](int i, int j) { return a_of(i).kind == b_of(j).kind; });
        for (auto [i, j] : pairs) {
            if (i >= 0 && j >= 0 && same(i, j)) continue;
            const Event &e = i >= 0 ? a_of(i) : b_of(j);
            const DiffWhat what = e.kind == Kind::dwell ? DiffWhat::dwell : DiffWhat::stop;
            if (i < 0) add(what, DiffChange::only_b, -1, hb[static_cast<std::size_t>(j)]);
            else if (j < 0) add(what, DiffChange::only_a, ha[static_cast<std::size_t>(i)], -1);
            else
                add(what, DiffChange::changed, ha[static_cast<std::size_t>(i)], hb[static_cast<std::size_t>(j)],
                    "G4 X" + trimmed(a_of(i).seconds, 3) + " s → X" + trimmed(b_of(j).seconds, 3) + " s");
        }
    }
};

// ---- Printing ----------------------------------------------------------------

const char *what_name(DiffWhat w, bool plural) {
    switch (w) {
    case DiffWhat::stroke: return plural ? "strokes" : "stroke";
    case DiffWhat::nibble: return plural ? "nibbled paths" : "nibbled path";
    case DiffWhat::cut: return plural ? "cuts" : "cut";
    case DiffWhat::tool_change: return plural ? "tool changes" : "tool change";
    case DiffWhat::clamp_cycle: return plural ? "clamp cycles" : "clamp cycle";
    case DiffWhat::stop: return plural ? "stops" : "stop";
    case DiffWhat::dwell: return plural ? "dwells" : "dwell";
    }
    return "?";
}

const char *what_key(DiffWhat w) {
    switch (w) {
    case DiffWhat::stroke: return "stroke";
    case DiffWhat::nibble: return "nibble";
    case DiffWhat::cut: return "cut";
    case DiffWhat::tool_change: return "tool_change";
    case DiffWhat::clamp_cycle: return "clamp_cycle";
    case DiffWhat::stop: return "stop";
    case DiffWhat::dwell: return "dwell";
    }
    return "?";
}

const char *change_name(DiffChange c) {
    switch (c) {
    case DiffChange::only_a: return "only in A";
    case DiffChange::only_b: return "only in B";
    case DiffChange::moved: return "moved";
    case DiffChange::changed: return "changed";
    }
    return "?";
}

const char *change_key(DiffChange c) {
    switch (c) {
    case DiffChange::only_a: return "only_a";
    case DiffChange::only_b: return "only_b";
    case DiffChange::moved: return "moved";
    case DiffChange::changed: return "changed";
    }
    return "?";
}

// Where an event stands: "T1 X-1100 Y100 Z90" for strokes and paths.
std::string place(const Printer &p, DiffWhat what, const Event &e) {
    switch (what) {
    case DiffWhat::stroke: {
        std::string s = "T" + std::to_string(e.tool) + " " + p.point(e.x, e.y);
        if (!same_angle(e.angle, 0)) s += " Z" + trimmed(e.angle, 3);
        return s;
    }
    case DiffWhat::nibble:
        return "T" + std::to_string(e.tool) + " G" + std::to_string(e.motion) + " " +
               p.point(e.x0, e.y0) + " to " + p.point(e.x, e.y);
    case DiffWhat::cut:
        return "T" + std::to_string(e.tool) + " " + p.point(e.x0, e.y0) + " X" + p.len(e.step) +
               " A" + trimmed(e.direction, 2) + " C" + std::to_string(e.count);
    case DiffWhat::tool_change: return "T" + std::to_string(e.tool);
    case DiffWhat::clamp_cycle: return "shift " + p.point(e.dx, e.dy);
    case DiffWhat::stop: return "M0";
    case DiffWhat::dwell: return "G4 X" + trimmed(e.seconds, 3) + " s";
    }
    return {};
}

std::string where(const std::vector<std::string_view> &lines, const char *side, const Event &e) {
    std::string s = std::string(side) + " line " + std::to_string(e.line);
    if (e.call_line > 0) s += " (called at line " + std::to_string(e.call_line) + ")";
    s += ": " + std::string(line_text(lines, e.line));
    return s;
}

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string xml_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += c; break;  // the lines of the list under the picture
        default:
            out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        }
    }
    return out;
}

std::string counts_line(const Diff &d) {
    struct Count {
        DiffWhat what;
        DiffChange change;
        int n;
    };
    std::vector<Count> counts;
    for (const DiffItem &it : d.items) {
        auto f = std::find_if(counts.begin(), counts.end(), [&](const Count &c) {
            return c.what == it.what && c.change == it.change;
        });
        if (f == counts.end()) counts.push_back({it.what, it.change, 1});
        else ++f->n;
    }
    std::string s;
    for (const Count &c : counts)
        s += (s.empty() ? "" : ", ") + std::to_string(c.n) + " " + what_name(c.what, c.n != 1) +
             " " + change_name(c.change);
    return s;
}

}  // namespace

Diff diff_readings(std::string_view text_a, const Reading &a, std::string_view text_b,
                   const Reading &b, const DiffOptions &options) {
    Diff diff;
    diff.units = options.units;
    diff.tolerance = options.tolerance > 0 ? options.tolerance
                                           : (options.units == Units::inch ? 0.001 * mm_per_inch : 0.01);
    diff.pair = std::max(options.pair, diff.tolerance);
    Side sa = collect(text_a, a), sb = collect(text_b, b);
    diff.strokes_a = static_cast<long>(sa.strokes.size());
    diff.strokes_b = static_cast<long>(sb.strokes.size());
    // A hair over the tolerance: positions that differ by exactly one unit
    // arrive here as sums of doubles.
    Comparer c{sa, sb, diff.tolerance * (1 + 1e-9) + 1e-9, diff.pair, Printer{options.units}, {}};
    c.strokes();
    c.shapes(DiffWhat::nibble, sa.paths, sb.paths,
             [&](const Event &x, const Event &y) { return c.path_change(x, y); });
    c.shapes(DiffWhat::cut, sa.cuts, sb.cuts,
             [&](const Event &x, const Event &y) { return c.cut_change(x, y); });
    c.tool_changes();
    c.clamp_cycles();
    c.halts();
    diff.items = std::move(c.items);
    // In the order of the programs, kind by kind.
    std::stable_sort(diff.items.begin(), diff.items.end(), [](const DiffItem &x, const DiffItem &y) {
        if (x.what != y.what) return x.what < y.what;
        const int lx = x.has_a ? x.a.line : x.b.line, ly = y.has_a ? y.a.line : y.b.line;
        const int cx = x.has_a ? x.a.call_line : x.b.call_line;
        const int cy = y.has_a ? y.a.call_line : y.b.call_line;
        const int kx = cx > 0 ? cx : lx, ky = cy > 0 ? cy : ly;
        return kx < ky;
    });
    return diff;
}

std::string diff_text(const Diff &diff, std::string_view text_a, std::string_view text_b,
                      std::string_view name_a, std::string_view name_b, std::size_t max_items) {
    const Printer p{diff.units};
    std::string s = "A: " + std::string(name_a) + ", B: " + std::string(name_b) + ": ";
    if (diff.same()) {
        s += "same on the press (" + std::to_string(diff.strokes_a) + " strokes in A, " +
             std::to_string(diff.strokes_b) + " in B)\n";
        return s;
    }
    s += std::to_string(diff.items.size()) +
         (diff.items.size() == 1 ? " difference" : " differences") + " on the press\n";
    const auto la = split_lines(text_a), lb = split_lines(text_b);
    std::size_t shown = 0;
    for (const DiffItem &it : diff.items) {
        if (max_items > 0 && shown == max_items) {
            s += "  ... and " + std::to_string(diff.items.size() - shown) + " more\n";
            break;
        }
        ++shown;
        s += "  " + std::string(what_name(it.what, false)) + " " + change_name(it.change) + ": ";
        const Event &e = it.has_a ? it.a : it.b;
        const bool in_sequence = it.what == DiffWhat::tool_change ||
                                 it.what == DiffWhat::clamp_cycle || it.what == DiffWhat::dwell;
        if (it.change == DiffChange::changed && in_sequence && !it.detail.empty()) {
            s += it.detail;
        } else {
            s += place(p, it.what, e);
            if (it.has_a && it.has_b && it.change == DiffChange::moved) {
                if (it.what == DiffWhat::stroke) {
                    s += " → " + p.point(it.b.x, it.b.y);
                    // After a clamp cycle the machine's position is not the sheet's.
                    if (std::hypot(it.a.x - it.a.sx, it.a.y - it.a.sy) > 1e-9 ||
                        std::hypot(it.b.x - it.b.sx, it.b.y - it.b.sy) > 1e-9)
                        s += ", on the sheet " + p.point(it.a.sx, it.a.sy) + " → " +
                             p.point(it.b.sx, it.b.sy);
                } else {
                    s += " → " + place(p, it.what, it.b);
                }
            }
            if (!it.detail.empty()) s += " (" + it.detail + ")";
        }
        if (it.has_a) s += "; " + where(la, "A", it.a);
        if (it.has_b) s += "; " + where(lb, "B", it.b);
        s += "\n";
    }
    s += "  in all: " + counts_line(diff) + "\n";
    return s;
}

std::string diff_json(const Diff &diff, std::string_view text_a, std::string_view text_b,
                      std::string_view name_a, std::string_view name_b) {
    const auto la = split_lines(text_a), lb = split_lines(text_b);
    auto num = [](double v) { return trimmed(v, 4); };
    auto event_json = [&](const Event &e, const std::vector<std::string_view> &lines) {
        std::string s = "{\"line\":" + std::to_string(e.line);
        if (e.call_line > 0) s += ",\"call_line\":" + std::to_string(e.call_line);
        s += ",\"block\":" + json_string(line_text(lines, e.line)) +
             ",\"tool\":" + std::to_string(e.tool) + ",\"x\":" + num(e.x) + ",\"y\":" + num(e.y) +
             ",\"sheet_x\":" + num(e.sx) + ",\"sheet_y\":" + num(e.sy) +
             ",\"angle\":" + num(e.angle) + "}";
        return s;
    };
    std::string s = "{\"a\":" + json_string(name_a) + ",\"b\":" + json_string(name_b) +
                    ",\"same\":" + (diff.same() ? "true" : "false") +
                    ",\"tolerance_mm\":" + num(diff.tolerance) + ",\"pair_mm\":" + num(diff.pair) +
                    ",\"strokes_a\":" + std::to_string(diff.strokes_a) +
                    ",\"strokes_b\":" + std::to_string(diff.strokes_b) + ",\"items\":[";
    bool first = true;
    for (const DiffItem &it : diff.items) {
        s += first ? "" : ",";
        first = false;
        s += "{\"what\":\"" + std::string(what_key(it.what)) + "\",\"change\":\"" +
             change_key(it.change) + "\"";
        if (!it.detail.empty()) s += ",\"detail\":" + json_string(it.detail);
        if (it.has_a) s += ",\"in_a\":" + event_json(it.a, la);
        if (it.has_b) s += ",\"in_b\":" + event_json(it.b, lb);
        s += "}";
    }
    s += "]}\n";
    return s;
}

// ---- The picture ---------------------------------------------------------------

namespace {

const char *colour_a = "#d62728";   // only in the first program
const char *colour_b = "#1f77b4";   // only in the second
const char *colour_ch = "#ff7f0e";  // changed in place
const char *colour_same = "#b0b0b0";

struct Bounds {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void take(Pt p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    bool empty() const { return x0 > x1; }
};

std::string n(double v) { return trimmed(v, 3); }

// Each tool's footprint as its comment line names it (the backplot's
// reading of the comment, plot.h); tools without one get a plain mark.
std::unordered_map<int, ToolShape> footprints(const Reading &r) {
    std::unordered_map<int, ToolShape> out;
    for (const ToolNote &t : r.tools) {
        ToolShape shape = tool_shape(t.comment, r.units);
        auto it = out.find(t.tool);
        if (it == out.end() || it->second.shape == Shape::mark) out[t.tool] = shape;
    }
    return out;
}

// A stroke at its point of the sheet, drawn as its tool's footprint turned to
// its index angle (round, square, rectangle, obround and rounded rectangle;
// any other shape, or none, as a circle of the mark's size). Y is negated, so
// an angle counter-clockwise on the machine turns the footprint by -angle.
std::string footprint(const Event &e, const ToolShape &shape, double mark, double scale) {
    const std::string cx = n(e.sx), cy = n(-e.sy);
    auto rect = [&](double w, double h, double radius) {
        std::string t = "<rect x=\"" + n(e.sx - w / 2) + "\" y=\"" + n(-e.sy - h / 2) +
                        "\" width=\"" + n(w) + "\" height=\"" + n(h) + "\"";
        if (radius > 0) t += " rx=\"" + n(radius) + "\"";
        if (!same_angle(e.angle, 0))
            t += " transform=\"rotate(" + n(-e.angle) + " " + cx + " " + cy + ")\"";
        return t + " fill-opacity=\"0.6\"/>";
    };
    switch (shape.shape) {
    case Shape::round:
        return "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"" + n(shape.a / 2) +
               "\" fill-opacity=\"0.6\"/>";
    case Shape::square: return rect(shape.a, shape.a, 0);
    case Shape::rectangle: return rect(shape.a, shape.b, 0);
    case Shape::obround: return rect(shape.a, shape.b, shape.b / 2);
    case Shape::rounded_rectangle: return rect(shape.a, shape.b, shape.c);
    default:
        return "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"" + n(mark * scale) +
               "\" fill-opacity=\"0.6\"/>";
    }
}

// Points of a path on the sheet, arcs as short chords; y negated for SVG.
std::string path_points(const Event &e) {
    const Pt s = sheet_start(e), t = sheet_end(e);
    std::string d = "M" + n(s.x) + " " + n(-s.y);
    if (e.motion == 2 || e.motion == 3) {
        const Pt c = sheet_centre(e);
        const double r = std::hypot(s.x - c.x, s.y - c.y);
        double a0 = std::atan2(s.y - c.y, s.x - c.x), a1 = std::atan2(t.y - c.y, t.x - c.x);
        double sweep = a1 - a0;
        if (e.motion == 3) {
            while (sweep <= 1e-9) sweep += 2 * pi;
        } else {
            while (sweep >= -1e-9) sweep -= 2 * pi;
        }
        const int steps = std::clamp(static_cast<int>(std::fabs(sweep) / (pi / 36)) + 1, 2, 144);
        for (int k = 1; k <= steps; ++k) {
            const double a = a0 + sweep * k / steps;
            d += " L" + n(c.x + r * std::cos(a)) + " " + n(-(c.y + r * std::sin(a)));
        }
    } else {
        d += " L" + n(t.x) + " " + n(-t.y);
    }
    return d;
}

}  // namespace

std::string diff_svg(const Diff &diff, const Reading &a, const Reading &b, bool for_page) {
    Bounds bounds;
    for (const Reading *r : {&a, &b})
        for (const Event &e : r->events) {
            if (e.kind == Kind::stroke) bounds.take(sheet_end(e));
            if (e.kind == Kind::nibble || e.kind == Kind::cut) {
                bounds.take(sheet_start(e));
                bounds.take(sheet_end(e));
            }
        }
    if (bounds.empty()) bounds = Bounds{0, 0, 100, 100};
    const double span = std::max({bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, 10.0});
    const double mark = std::clamp(span / 250.0, 0.5, 6.0);
    const double margin = mark * 6;
    std::string s;
    if (!for_page) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + n(bounds.x0 - margin) + " " +
         n(-bounds.y1 - margin) + " " + n(bounds.x1 - bounds.x0 + 2 * margin) + " " +
         n(bounds.y1 - bounds.y0 + 2 * margin) + "\" width=\"1000\" height=\"" +
         n(1000 * (bounds.y1 - bounds.y0 + 2 * margin) / (bounds.x1 - bounds.x0 + 2 * margin)) +
         "\">\n";
    s += "<title>What the press does differently: red only in A, blue only in B, orange "
         "changed, grey the same</title>\n";
    s += "<rect x=\"" + n(bounds.x0 - margin) + "\" y=\"" + n(-bounds.y1 - margin) +
         "\" width=\"" + n(bounds.x1 - bounds.x0 + 2 * margin) + "\" height=\"" +
         n(bounds.y1 - bounds.y0 + 2 * margin) + "\" fill=\"white\"/>\n";
    // What both do, faint: everything of B that no item names.
    std::vector<bool> named(b.events.size(), false);
    for (const DiffItem &it : diff.items)
        if (it.index_b >= 0 && static_cast<std::size_t>(it.index_b) < named.size())
            named[static_cast<std::size_t>(it.index_b)] = true;
    const auto shapes_a = footprints(a), shapes_b = footprints(b);
    auto shape_of = [](const std::unordered_map<int, ToolShape> &m, int tool) {
        auto it = m.find(tool);
        return it == m.end() ? ToolShape{} : it->second;
    };
    s += "<g id=\"same\" fill=\"" + std::string(colour_same) + "\" stroke=\"" + colour_same +
         "\" stroke-width=\"" + n(mark / 3) + "\" fill-opacity=\"0.5\">\n";
    for (std::size_t i = 0; i < b.events.size(); ++i) {
        const Event &e = b.events[i];
        if (named[i]) continue;
        if (e.kind == Kind::stroke && !e.in_cut)
            s += footprint(e, shape_of(shapes_b, e.tool), mark, 1.0) + "\n";
        else if (e.kind == Kind::nibble)
            s += "<path fill=\"none\" d=\"" + path_points(e) + "\"/>\n";
        else if (e.kind == Kind::cut)
            s += "<path fill=\"none\" d=\"M" + n(sheet_start(e).x) + " " + n(-sheet_start(e).y) +
                 " L" + n(e.sx) + " " + n(-e.sy) + "\"/>\n";
    }
    s += "</g>\n";
    auto draw = [&](const Event &e, bool in_a, DiffWhat what, const char *colour, double scale) {
        std::string t = "<g fill=\"" + std::string(colour) + "\" stroke=\"" + colour +
                        "\" stroke-width=\"" + n(mark / 2) + "\"><title>line " +
                        std::to_string(e.line) + "</title>";
        if (what == DiffWhat::stroke) {
            t += footprint(e, shape_of(in_a ? shapes_a : shapes_b, e.tool), mark, scale);
            // A ring that finds the stroke at a glance on a whole sheet.
            t += "<circle class=\"ring\" cx=\"" + n(e.sx) + "\" cy=\"" + n(-e.sy) + "\" r=\"" +
                 n(mark * 4) + "\" fill=\"none\"/>";
        }
        else if (what == DiffWhat::nibble)
            t += "<path fill=\"none\" d=\"" + path_points(e) + "\"/>";
        else if (what == DiffWhat::cut)
            t += "<path fill=\"none\" d=\"M" + n(sheet_start(e).x) + " " + n(-sheet_start(e).y) +
                 " L" + n(e.sx) + " " + n(-e.sy) + "\"/>";
        else
            t += "<rect x=\"" + n(e.sx - mark) + "\" y=\"" + n(-e.sy - mark) + "\" width=\"" +
                 n(2 * mark) + "\" height=\"" + n(2 * mark) + "\" fill=\"none\"/>";
        return t + "</g>\n";
    };
    s += "<g id=\"differences\">\n";
    for (const DiffItem &it : diff.items) {
        if (it.change == DiffChange::only_a) s += draw(it.a, true, it.what, colour_a, 1.6);
        else if (it.change == DiffChange::only_b) s += draw(it.b, false, it.what, colour_b, 1.6);
        else if (it.change == DiffChange::moved) {
            s += draw(it.a, true, it.what, colour_a, 1.6);
            s += draw(it.b, false, it.what, colour_b, 1.6);
            s += "<path stroke=\"" + std::string(colour_ch) + "\" stroke-width=\"" + n(mark / 2) +
                 "\" d=\"M" + n(it.a.sx) + " " + n(-it.a.sy) + " L" + n(it.b.sx) + " " +
                 n(-it.b.sy) + "\"/>\n";
        } else {
            s += draw(it.has_b ? it.b : it.a, !it.has_b, it.what, colour_ch, 2.0);
        }
    }
    s += "</g>\n</svg>\n";
    return s;
}

std::string diff_html(const Diff &diff, std::string_view text_a, const Reading &a,
                      std::string_view text_b, const Reading &b, std::string_view name_a,
                      std::string_view name_b) {
    // The page's one style, allowed by its digest; no script at all.
    static const char *const style = "body{font-family:sans-serif;margin:1em}"
                                     "svg{border:1px solid #ccc;max-width:100%;height:auto}"
                                     "pre{font-size:90%;white-space:pre-wrap}"
                                     ".a{color:#d62728}.b{color:#1f77b4}.c{color:#ff7f0e}";
    std::string s = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                    content_security_policy({}, {style}) + "\"><title>" +
                    xml_escape(std::string(name_a) + " against " + std::string(name_b)) + "</title>\n<style>" +
                    style + "</style></head><body>\n";
    s += "<h1>" + xml_escape(name_a) + " (<span class=\"a\">A, red</span>) against " +
         xml_escape(name_b) + " (<span class=\"b\">B, blue</span>)</h1>\n";
    s += "<p>Orange: changed in place; grey: the same on the press.</p>\n";
    s += diff_svg(diff, a, b, true);
    s += "<pre>" + xml_escape(diff_text(diff, text_a, text_b, name_a, name_b)) + "</pre>\n";
    s += "</body></html>\n";
    return s;
}

std::string press_difference(std::string_view text_a, std::string_view text_b, Units units,
                             std::size_t max_items) {
    Options options;
    options.units = units;
    const Reading a = read_program(text_a, options), b = read_program(text_b, options);
    if (!a.is_program || !b.is_program)
        return std::string("not comparable on the press: ") +
               (!a.is_program ? "A is no program (" + a.error + ")"
                              : "B is no program (" + b.error + ")") +
               "\n";
    DiffOptions d;
    d.units = units;
    const Diff diff = diff_readings(text_a, a, text_b, b, d);
    if (diff.same()) return {};
    return diff_text(diff, text_a, text_b, "expected", "written", max_items);
}

}  // namespace ncplot
