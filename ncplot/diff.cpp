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
//
// The text of a difference is diff_text.cpp's, its picture diff_picture.cpp's.
#include "ncplot/diff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ncplot/constants.h"
#include "ncplot/diff_parts.h"

namespace ncplot {

using namespace diff_detail;

namespace {

// ---- Pairing by place --------------------------------------------------------
//
// One to one, closest pairs first: of all the pairs within the radius, the
// closest is taken, then the closest of what is left, and so on; pairs at
// one distance in the order of the first program, then of the second. Each
// item of the first program gathers the few closest items of the second
// from a grid (rings of cells around it, as far as the radius), and all the
// pairs gathered are taken in that order; an item whose gathered partners
// are all taken by closer pairs gathers the next few, so the result is the
// same as if every pair within the radius had been sorted.

struct Geo {
    int event = 0;  // index into the reading's events
    int tool = 0;
    Pt at;          // the point that pairs it: a stroke's point, a path's or cut's start
};

// ia and ib are positions in the two lists being paired, not event indices.
struct Candidate {
    double d;
    int ia, ib;
};

bool before(const Candidate &x, const Candidate &y) {
    if (x.d != y.d) return x.d < y.d;
    if (x.ia != y.ia) return x.ia < y.ia;
    return x.ib < y.ib;
}

// The items of the second program not yet paired, by grid cell: the cells
// in an open-addressed table, each cell's items a range of one array.
class CellTable {
public:
    CellTable(const std::vector<Geo> &b, const std::vector<int> &pb, double radius, bool by_tool)
        : by_tool_(by_tool) {
        std::vector<int> free;
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (pb[j] >= 0) continue;
            free.push_back(static_cast<int>(j));
            if (!std::isfinite(b[j].at.x) || !std::isfinite(b[j].at.y)) continue;
            x0 = std::min(x0, b[j].at.x);
            x1 = std::max(x1, b[j].at.x);
            y0 = std::min(y0, b[j].at.y);
            y1 = std::max(y1, b[j].at.y);
        }
        // Cells of about four items where the items are spread evenly, no
        // larger than the radius (a look at the 3 x 3 cells around a point
        // then reaches every item within it) and no smaller than a 16th of
        // it (so that a look reaches the radius within 35 x 35 cells).
        const double top = std::max(radius, 1e-6) * (1 + 1e-9);
        double cell = top;
        if (!free.empty() && x1 >= x0) {
            const double area = std::max(x1 - x0, 1e-3) * std::max(y1 - y0, 1e-3);
            cell = std::clamp(2 * std::sqrt(area / static_cast<double>(free.size())), top / 16, top);
        }
        cell_ = cell;
        std::vector<std::pair<Key, int>> keyed;
        keyed.reserve(free.size());
        for (int j : free) keyed.push_back({key(b[static_cast<std::size_t>(j)]), j});
        std::sort(keyed.begin(), keyed.end(), [](const auto &p, const auto &q) {
            if (p.first.x != q.first.x) return p.first.x < q.first.x;
            if (p.first.y != q.first.y) return p.first.y < q.first.y;
            if (p.first.tool != q.first.tool) return p.first.tool < q.first.tool;
            return p.second < q.second;
        });
        std::size_t size = 16;
        while (size < keyed.size() * 2) size *= 2;
        slots_.assign(size, -1);
        items_.reserve(keyed.size());
        for (std::size_t k = 0; k < keyed.size(); ++k) {
            if (k == 0 || !(keyed[k].first == keyed[k - 1].first)) {
                cells_.push_back({keyed[k].first, static_cast<int>(k), static_cast<int>(k)});
                std::size_t s = slot(keyed[k].first);
                slots_[s] = static_cast<int>(cells_.size()) - 1;
            }
            ++cells_.back().end;
            items_.push_back(keyed[k].second);
        }
    }

    double cell() const { return cell_; }

    // Calls f(j) for each item in the cells at ring r (Chebyshev distance r
    // in cells) around the cell of g.
    template <class F> void ring(const Geo &g, std::int64_t r, F &&f) const {
        const Key c = key(g);
        auto visit = [&](std::int64_t x, std::int64_t y) {
            const int at = slots_[slot(Key{x, y, c.tool})];
            if (at < 0) return;
            const Cell &cell = cells_[static_cast<std::size_t>(at)];
            for (int k = cell.begin; k < cell.end; ++k) f(items_[static_cast<std::size_t>(k)]);
        };
        if (r == 0) {
            visit(c.x, c.y);
            return;
        }
        for (std::int64_t d = -r; d <= r; ++d) {
            visit(c.x + d, c.y - r);
            visit(c.x + d, c.y + r);
        }
        for (std::int64_t d = -r + 1; d <= r - 1; ++d) {
            visit(c.x - r, c.y + d);
            visit(c.x + r, c.y + d);
        }
    }

private:
    struct Key {
        std::int64_t x, y;
        int tool;
        bool operator==(const Key &o) const { return x == o.x && y == o.y && tool == o.tool; }
    };
    struct Cell {
        Key key;
        int begin, end;  // its items in items_
    };

    std::int64_t cell_of(double v) const {
        if (!std::isfinite(v)) return 0;
        return static_cast<std::int64_t>(std::clamp(std::floor(v / cell_), -4e15, 4e15));
    }
    Key key(const Geo &g) const { return Key{cell_of(g.at.x), cell_of(g.at.y), by_tool_ ? g.tool : 0}; }
    static std::uint64_t hash(const Key &k) {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.tool)) * 0x165667B19E3779F9ull;
        h ^= h >> 31;
        return h;
    }
    // The slot of k: its cell's, or the empty one where it would go.
    std::size_t slot(const Key &k) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = static_cast<std::size_t>(hash(k)) & mask;
        while (slots_[s] >= 0 && !(cells_[static_cast<std::size_t>(slots_[s])].key == k))
            s = (s + 1) & mask;
        return s;
    }

    bool by_tool_;
    double cell_ = 1;
    std::vector<Cell> cells_;
    std::vector<int> items_;
    std::vector<int> slots_;
};

// Pairs the unpaired items of a with those of b within radius (see above).
// same_tool: only items of one tool pair; otherwise only items of different
// tools. ok decides the rest.
template <class Ok>
void pair_up(const std::vector<Geo> &a, const std::vector<Geo> &b, double radius, bool same_tool,
             Ok ok, std::vector<int> &pa, std::vector<int> &pb) {
    if (a.empty() || b.empty() || !(radius >= 0)) return;
    radius = std::min(radius, 1e12);
    const CellTable table(b, pb, radius, same_tool);
    const double cell = table.cell();
    // Every item beyond ring r lies at least r cells away: beyond these
    // rings, beyond the radius.
    const std::int64_t rings = static_cast<std::int64_t>(std::floor(radius / cell)) + 1;
    constexpr std::size_t keep = 4;
    // The closest few partners of a, after the pair last (none: from the
    // start), into out; true when there may be more beyond them.
    std::vector<Candidate> mine;
    auto gather = [&](int i, const Candidate *last, std::vector<Candidate> &out) {
        const Geo &g = a[static_cast<std::size_t>(i)];
        mine.clear();
        bool more = false;
        for (std::int64_t r = 0; r <= rings; ++r) {
            table.ring(g, r, [&](int j) {
                if (pb[static_cast<std::size_t>(j)] >= 0) return;
                const Geo &h = b[static_cast<std::size_t>(j)];
                if (!same_tool && h.tool == g.tool) return;
                const Candidate c{dist(g.at, h.at), i, j};
                if (!(c.d <= radius) || (last && !before(*last, c))) return;
                if (mine.size() == keep && !before(c, mine.back())) {
                    more = true;
                    return;
                }
                if (!ok(i, j)) return;
                auto at = std::upper_bound(mine.begin(), mine.end(), c, before);
                mine.insert(at, c);
                if (mine.size() > keep) {
                    mine.pop_back();
                    more = true;
                }
            });
            // Every item beyond ring r lies at least r cells away.
            if (mine.size() == keep && mine.back().d < static_cast<double>(r) * cell) {
                more = more || r < rings;
                break;
            }
        }
        out.insert(out.end(), mine.begin(), mine.end());
        return more;
    };
    std::vector<Candidate> found;
    std::vector<std::uint8_t> left(a.size(), 0);  // gathered pairs of each item not yet looked at
    std::vector<std::uint8_t> more(a.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (pa[i] >= 0) continue;
        const std::size_t before_size = found.size();
        more[i] = gather(static_cast<int>(i), nullptr, found);
        left[i] = static_cast<std::uint8_t>(found.size() - before_size);
    }
    std::sort(found.begin(), found.end(), before);
    // Pairs gathered again, after their item's first few were all taken.
    auto later = [](const Candidate &x, const Candidate &y) { return before(y, x); };
    std::vector<Candidate> again;
    std::vector<Candidate> fresh;
    std::size_t next = 0;
    while (next < found.size() || !again.empty()) {
        Candidate c;
        if (!again.empty() && (next == found.size() || before(again.front(), found[next]))) {
            std::pop_heap(again.begin(), again.end(), later);
            c = again.back();
            again.pop_back();
        } else {
            c = found[next++];
        }
        const std::size_t ia = static_cast<std::size_t>(c.ia), ib = static_cast<std::size_t>(c.ib);
        if (pa[ia] >= 0) continue;
        if (pb[ib] < 0) {
            pa[ia] = c.ib;
            pb[ib] = c.ia;
            continue;
        }
        if (--left[ia] > 0 || !more[ia]) continue;
        fresh.clear();
        more[ia] = gather(c.ia, &c, fresh);
        left[ia] = static_cast<std::uint8_t>(fresh.size());
        for (const Candidate &f : fresh) {
            again.push_back(f);
            std::push_heap(again.begin(), again.end(), later);
        }
    }
}

// ---- Sequences ---------------------------------------------------------------

// Aligns a and b by their longest common subsequence under same(i, j); gives
// the pairs in order (-1 for an item of one side only), with the items that
// stand between two common ones paired in order when pairable(i, j).
template <class Same, class Pairable>
std::vector<std::pair<int, int>> align(int n, int m, Same same, Pairable pairable) {
    std::vector<std::pair<int, int>> common;
    // The table takes (n + 1) * (m + 1) integers; 1999 items on each side just reach the limit of
    // 4 million.
    if (static_cast<long long>(n + 1) * (m + 1) <= 4000000) {
        // The additional row and column stay 0: they stand for an exhausted side and let the loops
        // below read i + 1 and j + 1 without a test.
        std::vector<int> t(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(m + 1), 0);
        auto at = [&](int i, int j) -> int & {
            return t[static_cast<std::size_t>(i) * static_cast<std::size_t>(m + 1) +
                     static_cast<std::size_t>(j)];
        };
        // Filled from the end, so at(i, j) is the longest run in common of what follows i and j.
        // The walk afterwards can then go forward and deliver the pairs in program order.
        for (int i = n - 1; i >= 0; --i)
            for (int j = m - 1; j >= 0; --j)
                at(i, j) = same(i, j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        int i = 0, j = 0;
        while (i < n && j < m) {
            // Takes a pair only if it belongs to a longest run. Otherwise the walk drops the item
            // whose loss keeps the longer rest, and on a tie the one of a.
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
    // An end mark behind both lists, so the loop below also works off the items after the last
    // common pair.
    common.push_back({n, m});
    std::vector<std::pair<int, int>> out;
    int i = 0, j = 0;
    for (const auto &c : common) {
        // Empties the gap before the next common pair. With 3 items of a against 1 of b, all
        // pairable, it gives one pair and then two items of a alone.
        while (i < c.first || j < c.second) {
            if (i < c.first && j < c.second && pairable(i, j)) {
                out.push_back({i++, j++});
            } else if (i < c.first && (j >= c.second || c.first - i >= c.second - j)) {
                out.push_back({i++, -1});
            } else {
                out.push_back({-1, j++});
            }
        }
        // The end mark has first equal to n and is not a pair, so it is not put out.
        if (c.first < n) out.push_back({i++, j++});
    }
    return out;
}

// ---- The comparison ----------------------------------------------------------

struct Side {
    // Neither the reading nor the text behind the lines is owned; both must live as long as the
    // Side.
    const Reading *reading;
    std::vector<std::string_view> lines;
    std::vector<Geo> strokes, paths, cuts;
    // parks runs parallel to tool_changes: entry k is the park move that led to change k.
    std::vector<int> tool_changes, parks, clamps, halts;  // event indices; parks: -1 none
};

Side collect(std::string_view text, const Reading &r) {
    Side s;
    s.reading = &r;
    s.lines = split_lines(text);
    // Holds the latest park move until a tool change claims it.
    int park = -1;
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        const Event &e = r.events[i];
        const int ix = static_cast<int>(i);
        switch (e.kind) {
        case Kind::stroke:
            // The strokes of a cut are left out because the cut itself is compared; otherwise one
            // changed cut would be reported again for each of its strokes.
            if (!e.in_cut) s.strokes.push_back({ix, e.tool, sheet_end(e)});
            break;
        case Kind::nibble: s.paths.push_back({ix, e.tool, sheet_start(e)}); break;
        case Kind::cut: s.cuts.push_back({ix, e.tool, sheet_start(e)}); break;
        case Kind::park_move: park = ix; break;
        case Kind::tool_change:
            s.tool_changes.push_back(ix);
            s.parks.push_back(park);
            // Reset, so that a following change without a park move of its own does not inherit
            // this one.
            park = -1;
            break;
        case Kind::repositioning: s.clamps.push_back(ix); break;
        // Stops and dwells share one list, so their order among each other is compared too.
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

    // ia and ib are event indices, with -1 for a side that has no such event. The events are
    // stored in the item as well, so the text and JSON writers need no reading.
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

    // Read from A to B: from X100 to X102.5 on the same Y gives "moved by X+2.5 Y0".
    std::string moved_by(Pt a, Pt b) const {
        return "moved by X" + p.signed_len(b.x - a.x) + " Y" + p.signed_len(b.y - a.y);
    }

    void strokes() {
        const auto &sa = A.strokes, &sb = B.strokes;
        // pa and pb hold positions in the other side's list, -1 while unpaired. After the two
        // pair_up calls below they stand for strokes with the same tool at the same point.
        std::vector<int> pa(sa.size(), -1), pb(sb.size(), -1);
        auto text_a = [&](int i) { return line_text(A.lines, ea(sa[static_cast<std::size_t>(i)].event).line); };
        auto text_b = [&](int j) { return line_text(B.lines, eb(sb[static_cast<std::size_t>(j)].event).line); };
        // Equal block text is asked for first, so that when one tool strikes a point twice, the
        // stroke from the matching block gets the partner.
        pair_up(sa, sb, tol, true, [&](int i, int j) { return text_a(i) == text_b(j); }, pa, pb);
        pair_up(sa, sb, tol, true, [](int, int) { return true; }, pa, pb);
        // Tool and point agree for these pairs, so the index angle is all that is left to compare
        // here.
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
        // The later passes work on copies. A stroke with pa below 0 and qa set was therefore
        // paired by one of them, and the first result stays readable.
        for (std::size_t i = 0; i < sa.size(); ++i) qa[i] = pa[i];
        for (std::size_t j = 0; j < sb.size(); ++j) qb[j] = pb[j];
        pair_up(sa, sb, tol, false, [](int, int) { return true; }, qa, qb);
        for (std::size_t i = 0; i < sa.size(); ++i) {
            // Skips the pairs of the first two passes and the strokes still without a partner.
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
        // qa now holds the pairs of the tool pass and of this one, and the loop has to tell them
        // apart.
        for (std::size_t i = 0; i < sa.size(); ++i) {
            if (pa[i] >= 0 || qa[i] < 0) continue;
            const std::size_t j = static_cast<std::size_t>(qa[i]);
            // The tool pass pairs different tools and the radius pass equal ones, so unequal tools
            // mean the pair was reported already.
            if (ea(sa[i].event).tool != eb(sb[j].event).tool) continue;  // taken above
            std::string detail = moved_by(sa[i].at, sb[j].at);
            const Event &a = ea(sa[i].event), &b = eb(sb[j].event);
            if (!same_angle(a.angle, b.angle))
                detail += ", index angle Z" + trimmed(a.angle, 3) + " → Z" + trimmed(b.angle, 3);
            add(DiffWhat::stroke, DiffChange::moved, sa[i].event, sb[j].event, std::move(detail));
        }
        // What no pass could pair exists in one program only; qa and qb include the results of all
        // passes.
        for (std::size_t i = 0; i < sa.size(); ++i)
            if (qa[i] < 0) add(DiffWhat::stroke, DiffChange::only_a, sa[i].event, -1);
        for (std::size_t j = 0; j < sb.size(); ++j)
            if (qb[j] < 0) add(DiffWhat::stroke, DiffChange::only_b, -1, sb[j].event);
    }

    // What differs between two paths of one tool; empty when nothing does.
    std::string path_change(const Event &a, const Event &b) const {
        // Collects the differences separated by commas. shapes() also uses the empty result as its
        // test for equal paths.
        std::string d;
        auto more = [&](const std::string &s) { d += (d.empty() ? "" : ", ") + s; };
        // Indexed by the motion number; the clamp below turns a value outside the table into its
        // nearest entry.
        const char *motion[] = {"?", "G1", "G2", "G3"};
        if (a.motion != b.motion)
            more(std::string(motion[std::clamp(int{a.motion}, 0, 3)]) + " → " +
                 motion[std::clamp(int{b.motion}, 0, 3)]);
        Pt s0 = sheet_start(a), s1 = sheet_start(b);
        if (dist(s0, s1) > tol) more("start " + moved_by(s0, s1));
        Pt e0 = sheet_end(a), e1 = sheet_end(b);
        if (dist(e0, e1) > tol) more("end " + moved_by(e0, e1));
        // A centre means something for arcs alone, and between arcs of opposite direction the
        // change of motion is already named.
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

    // The counterpart of path_change for cuts: start, step, direction, count and index angle are
    // compared, and no text means equal. The end point is not compared on its own.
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
        // The same pairing for paths and cuts; change tells in words how two of them differ.
        std::vector<int> pa(ga.size(), -1), pb(gb.size(), -1);
        auto ev_a = [&](int i) -> const Event & { return ea(ga[static_cast<std::size_t>(i)].event); };
        auto ev_b = [&](int j) -> const Event & { return eb(gb[static_cast<std::size_t>(j)].event); };
        // First only shapes without any difference pair, so that of two paths starting at one
        // point each finds its equal before the wider pass can mix them up.
        pair_up(ga, gb, tol, true, [&](int i, int j) { return change(ev_a(i), ev_b(j)).empty(); },
                pa, pb);
        // The rest pairs by start point and tool within the radius, however different the shapes
        // are; the loop below names the differences.
        pair_up(ga, gb, radius, true, [](int, int) { return true; }, pa, pb);
        for (std::size_t i = 0; i < ga.size(); ++i) {
            if (pa[i] < 0) {
                add(what, DiffChange::only_a, ga[i].event, -1);
                continue;
            }
            const std::size_t j = static_cast<std::size_t>(pa[i]);
            std::string d = change(ev_a(static_cast<int>(i)), ev_b(static_cast<int>(j)));
            if (d.empty()) continue;
            // The start decides the word: a path that starts in the same place but ends 2 mm
            // further is "changed", one whose start left the tolerance is "moved".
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
            // A park move starts where the last stroke before it struck, and an
            // axis its block does not write stays there: an axis changed as
            // much as the start did is the stroke's change, which the stroke
            // says already. On the machine: the head parks at a place of the
            // press, not of the sheet.
            auto moved = [&](double end_a, double end_b, double start_a, double start_b) {
                const double d = end_b - end_a;
                return std::fabs(d) > tol && std::fabs(d - (start_b - start_a)) > tol;
            };
            if (!moved(pa->x, pb->x, pa->x0, pb->x0) && !moved(pa->y, pb->y, pa->y0, pb->y0))
                return std::string();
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
        // Compares the shift and the point where the clamps open; both are machine values, not
        // sheet points. An empty text means the cycles are equal.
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
        // The emptiness of change() serves as the test for equality, so the alignment and the
        // report cannot disagree.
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
        // Two stops are equal by kind alone; dwells must also agree in their seconds to within a
        // millionth.
        auto same = [&](int i, int j) {
            const Event &a = a_of(i), &b = b_of(j);
            return a.kind == b.kind && (a.kind != Kind::dwell || std::fabs(a.seconds - b.seconds) < 1e-6);
        };
        // Only equal kinds may pair in a gap, so a stop replaced by a dwell is reported as one
        // item missing on each side.
        auto pairs = align(static_cast<int>(ha.size()), static_cast<int>(hb.size()), same,
                           [&](int i, int j) { return a_of(i).kind == b_of(j).kind; });
        for (auto [i, j] : pairs) {
            if (i >= 0 && j >= 0 && same(i, j)) continue;
            // Either side can name the kind, because paired halts have the same one.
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

}  // namespace

StrokePairs pair_strokes(const std::vector<StrokePoint> &a, const std::vector<StrokePoint> &b,
                         double radius, const std::vector<int> &already_a,
                         const std::vector<int> &already_b) {
    std::vector<Geo> ga, gb;
    ga.reserve(a.size());
    gb.reserve(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ga.push_back({static_cast<int>(i), a[i].tool, {a[i].x, a[i].y}});
    for (std::size_t j = 0; j < b.size(); ++j) gb.push_back({static_cast<int>(j), b[j].tool, {b[j].x, b[j].y}});
    StrokePairs pairs;
    pairs.a = already_a.size() == a.size() ? already_a : std::vector<int>(a.size(), -1);
    pairs.b = already_b.size() == b.size() ? already_b : std::vector<int>(b.size(), -1);
    pair_up(ga, gb, std::max(radius, 0.0), true, [](int, int) { return true; }, pairs.a, pairs.b);
    return pairs;
}

Diff diff_readings(std::string_view text_a, const Reading &a, std::string_view text_b,
                   const Reading &b, const DiffOptions &options) {
    Diff diff;
    diff.units = options.units;
    diff.sheet = options.sheet;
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

std::string press_difference(std::string_view text_a, std::string_view text_b, Units units,
                             std::size_t max_items) {
    Options options;
    // Both texts are read and compared in the same unit; tolerance and pairing radius stay at the
    // defaults of DiffOptions.
    options.units = units;
    const Reading a = read_program(text_a, options), b = read_program(text_b, options);
    // Gives a message rather than an empty text, because empty means "no difference" to the
    // caller. If both sides fail, A's error is the one shown.
    if (!a.is_program || !b.is_program)
        return std::string("not comparable on the press: ") +
               (!a.is_program ? "A is no program (" + a.error + ")"
                              : "B is no program (" + b.error + ")") +
               "\n";
    DiffOptions d;
    d.units = units;
    const Diff diff = diff_readings(text_a, a, text_b, b, d);
    if (diff.same()) return {};
    // A is the expected program and B the written one; the names head the report, while its items
    // still say A and B.
    return diff_text(diff, text_a, text_b, "expected", "written", max_items);
}

}  // namespace ncplot
