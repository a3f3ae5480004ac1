// Where each tool struck: the log of strokes and the search for a doubled
// stroke (an earlier stroke of the same tool within the tolerance). The
// reader's own; nothing outside ncplot/ includes it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ncplot::detail {

// ---- Where each tool struck: grid cells on the sheet --------------------------
//
// A stroke is doubled when an earlier stroke of the same tool lies within the
// tolerance. The cells are a grid of 16 tolerances; a stroke looks at the
// cells its tolerance box touches (mostly one).

struct CellKey {
    int tool;
    std::int64_t cx, cy;
    bool operator==(const CellKey &o) const { return tool == o.tool && cx == o.cx && cy == o.cy; }
};

inline std::uint64_t cell_hash(const CellKey &k) {
    std::uint64_t h = static_cast<std::uint64_t>(k.cx) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.cy) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.tool)) * 0x165667B19E3779F9ull;
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

struct CellGrid {
    double tol = 0.01, per_cell = 1 / 0.16;
    void set_tolerance(double t) {
        tol = t;
        per_cell = 1 / (t * 16);  // a query mostly looks at one cell
    }
    std::int64_t cell(double v) const { return static_cast<std::int64_t>(std::floor(v * per_cell)); }
    CellKey own(int tool, double x, double y) const { return CellKey{tool, cell(x), cell(y)}; }
    // The cells within the tolerance of (x, y), in the order they are looked at.
    template <class F> void near(int tool, double x, double y, F &&f) const {
        const std::int64_t ax = cell(x - tol), bx = cell(x + tol);
        const std::int64_t ay = cell(y - tol), by = cell(y + tol);
        for (std::int64_t cx = ax; cx <= bx; ++cx)
            for (std::int64_t cy = ay; cy <= by; ++cy)
                if (!f(CellKey{tool, cx, cy})) return;
    }
};

// The strokes as they come, logged in order, and checked in one pass: a
// filter of the cells struck so far (two bits of one 64-bit word a cell, 32
// bits a stroke) tells at once that most strokes have no earlier stroke near
// them, and as each stroke's look at the filter depends on no other, the pass
// runs at the memory's pace, not at its latency. The few strokes the filter
// cannot clear are suspects, settled after the reading by the exact index
// over the cells they look at only. The filter's pass may run as the strokes
// come (sift(), a text read in pieces) or at the end (check()): the filter
// only ever clears strokes that have no earlier stroke near them, so its size
// changes the suspects, never the strokes found doubled.
class StrokeIndex {
public:
    struct Logged {
        double sx, sy;  // on the sheet: what the check compares
        double px, py;  // machine position, for the warning
        int line, call_line;
        int tool;
        int sub;        // the subprogram running it (an index of the reader's), -1: none
    };
    // A stroke found doubled: its place in the log and the earlier one's.
    struct Doubled {
        std::size_t stroke, before;
    };

    void set_tolerance(double tol) { grid_.set_tolerance(tol); }
    void reserve(std::size_t strokes) {
        log_.reserve(strokes);
        expected_ = strokes;
    }
    void log(const Logged &s) { log_.push_back(s); }
    std::size_t size() const { return log_.size(); }
    const Logged &operator[](std::size_t i) const { return log_[i]; }

    // The filter's pass over the strokes logged since the last one.
    void sift();
    // The doubled strokes, in the order of the log (the rest of the filter's
    // pass first); once, after the last stroke.
    std::vector<Doubled> check();

private:
    // Points beyond any sheet are no holes to compare.
    static bool checked(const Logged &s) {
        return std::isfinite(s.sx) && std::isfinite(s.sy) && std::fabs(s.sx) <= 1e12 &&
               std::fabs(s.sy) <= 1e12;
    }
    static std::uint64_t bits(std::uint64_t h) {
        return (1ull << ((h >> 40) & 63)) | (1ull << ((h >> 52) & 63));
    }

    CellGrid grid_;
    std::vector<Logged> log_;
    std::size_t expected_ = 0;            // strokes room was made for
    std::vector<std::uint64_t> filter_;   // sized at the first pass
    std::size_t sifted_ = 0;              // strokes the filter has seen
    std::vector<std::size_t> suspects_;   // strokes it could not clear
};

}  // namespace ncplot::detail
