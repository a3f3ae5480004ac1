// The search for doubled strokes over the log of strokes (stroke_index.h).
#include "ncplot/stroke_index.h"

#include <algorithm>
#include <unordered_map>

namespace ncplot::detail {
namespace {

// The exact index: strokes chained by cell in an open-addressed table of
// cells. A slot holds a fingerprint of its cell's hash and the cell's last
// stroke; the cell itself is the head stroke's, so a slot stays 8 bytes.
class ExactIndex {
public:
    explicit ExactIndex(const CellGrid &grid, std::size_t expected) : grid_(grid) {
        std::size_t size = 1024;
        while (size < expected * 2 && size < (std::size_t(1) << 26)) size *= 2;
        slots_.assign(size, Slot{0, -1});
        nodes_.reserve(expected);
    }

    // The earlier stroke of the tool within the tolerance of (x, y): the
    // last one of the first cell that has one, or -1.
    int find(int tool, double x, double y) const {
        const double t2 = grid_.tol * grid_.tol;
        int found = -1;
        grid_.near(tool, x, y, [&](const CellKey &k) {
            for (int i = slots_[slot_of(k)].head; i >= 0; i = nodes_[i].next) {
                const Node &n = nodes_[i];
                const double dx = n.x - x, dy = n.y - y;
                if (dx * dx + dy * dy <= t2) {
                    found = n.stroke;
                    return false;
                }
            }
            return true;
        });
        return found;
    }

    void insert(int tool, double x, double y, int stroke) {
        if ((cells_ + 1) * 2 > slots_.size()) grow();
        const CellKey k = grid_.own(tool, x, y);
        const std::size_t s = slot_of(k);
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back({x, y, tool, stroke, slots_[s].head});
        if (slots_[s].head < 0) {
            ++cells_;
            slots_[s].print = static_cast<std::uint32_t>(cell_hash(k) >> 32);
        }
        slots_[s].head = index;
    }

private:
    struct Node {
        double x, y;
        int tool;
        int stroke;  // its place in the log of strokes
        int next;    // the next stroke of the same cell
    };
    struct Slot {
        std::uint32_t print;
        int head;  // -1: an empty slot
    };

    std::size_t slot_of(const CellKey &k) const {
        const std::size_t mask = slots_.size() - 1;
        const std::uint64_t h = cell_hash(k);
        const std::uint32_t print = static_cast<std::uint32_t>(h >> 32);
        std::size_t s = static_cast<std::size_t>(h) & mask;
        while (slots_[s].head >= 0) {
            if (slots_[s].print == print) {
                const Node &n = nodes_[slots_[s].head];
                if (n.tool == k.tool && grid_.cell(n.x) == k.cx && grid_.cell(n.y) == k.cy) break;
            }
            s = (s + 1) & mask;
        }
        return s;
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, Slot{0, -1});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot &k : old) {
            if (k.head < 0) continue;
            const Node &n = nodes_[k.head];
            std::size_t s = static_cast<std::size_t>(cell_hash(grid_.own(n.tool, n.x, n.y))) & mask;
            while (slots_[s].head >= 0) s = (s + 1) & mask;
            slots_[s] = k;
        }
    }

    const CellGrid &grid_;
    std::vector<Node> nodes_;
    std::vector<Slot> slots_;
    std::size_t cells_ = 0;
};

}  // namespace

void StrokeIndex::sift() {
    if (filter_.empty()) {
        std::size_t words = 1024;
        const std::size_t strokes = std::max(expected_, log_.size());
        while (words * 2 < strokes && words < (std::size_t(1) << 28)) words *= 2;
        filter_.assign(words, 0);
    }
    std::vector<std::uint64_t> &filter = filter_;
    const std::size_t mask = filter.size() - 1;
    // The word of a stroke some strokes ahead is fetched while this one is
    // looked at.
    constexpr std::size_t ahead = 16;
    auto word_of = [&](const Logged &s) -> const std::uint64_t * {
        return &filter[cell_hash(grid_.own(s.tool, s.sx, s.sy)) & mask];
    };
    for (std::size_t i = sifted_; i < log_.size(); ++i) {
        if (i + ahead < log_.size() && checked(log_[i + ahead]))
            __builtin_prefetch(word_of(log_[i + ahead]), 1);
        const Logged &s = log_[i];
        if (!checked(s)) continue;
        bool maybe = false;
        grid_.near(s.tool, s.sx, s.sy, [&](const CellKey &k) {
            const std::uint64_t h = cell_hash(k);
            maybe = (filter[h & mask] & bits(h)) == bits(h);
            return !maybe;
        });
        const std::uint64_t h = cell_hash(grid_.own(s.tool, s.sx, s.sy));
        filter[h & mask] |= bits(h);
        if (maybe) suspects_.push_back(i);
    }
    sifted_ = log_.size();
}

std::vector<StrokeIndex::Doubled> StrokeIndex::check() {
    sift();
    std::vector<std::uint64_t>().swap(filter_);
    const std::vector<std::size_t> suspects = std::move(suspects_);
    std::vector<Doubled> out;
    if (suspects.empty()) return out;
    // The cells the suspects look at; only strokes in them can be found.
    std::unordered_map<std::uint64_t, std::vector<CellKey>> wanted;
    for (std::size_t i : suspects) {
        const Logged &s = log_[i];
        grid_.near(s.tool, s.sx, s.sy, [&](const CellKey &k) {
            std::vector<CellKey> &bucket = wanted[cell_hash(k)];
            if (std::find(bucket.begin(), bucket.end(), k) == bucket.end()) bucket.push_back(k);
            return true;
        });
    }
    // A small bit set of the wanted cells' hashes answers most strokes
    // without the map.
    std::vector<std::uint64_t> hint(std::size_t(1) << 10, 0);
    for (const auto &bucket : wanted) hint[(bucket.first >> 6) & 1023] |= 1ull << (bucket.first & 63);
    auto is_wanted = [&](const CellKey &k) {
        const std::uint64_t h = cell_hash(k);
        if (!(hint[(h >> 6) & 1023] & (1ull << (h & 63)))) return false;
        auto it = wanted.find(h);
        return it != wanted.end() &&
               std::find(it->second.begin(), it->second.end(), k) != it->second.end();
    };
    ExactIndex exact(grid_, suspects.size() * 4);
    std::size_t next = 0;
    for (std::size_t i = 0; i < log_.size() && next < suspects.size(); ++i) {
        const Logged &s = log_[i];
        if (suspects[next] == i) {
            const int at = exact.find(s.tool, s.sx, s.sy);
            if (at >= 0) out.push_back({i, static_cast<std::size_t>(at)});
            ++next;
        }
        if (checked(s) && is_wanted(grid_.own(s.tool, s.sx, s.sy)))
            exact.insert(s.tool, s.sx, s.sy, static_cast<int>(i));
    }
    return out;
}

}  // namespace ncplot::detail
