// The press model: the program text split into blocks at CR LF, each block
// read into its words and run as the control runs it, with the checks of a
// careful operator on every stroke, move and mode switch.
//
// The reading is one pass over the text. Subprograms are stored as byte
// ranges of the text (G57 to G58) and read again whenever a G59 runs them, so
// nothing but the events (when kept), the comments and the log of strokes
// grows with the program.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "ncplot/fixed_text.h"
#include "ncplot/ncplot.h"
#include "ncplot/press_limits.h"

namespace ncplot {
namespace {

constexpr double mm_per_inch = 25.4;
constexpr double pi = 3.14159265358979323846;
constexpr std::size_t comment_keep = 1024;  // characters of a comment that are kept
constexpr std::size_t number_chars = 40;    // a longer number is refused

// ---- Words of a block ------------------------------------------------------

// Letters with a value; G and M codes are kept as bits.
enum Letter { L_X, L_Y, L_I, L_J, L_F, L_S, L_Z, L_R, L_A, L_C, L_T, letter_count };

int letter_of(char c) {
    switch (c) {
    case 'X': return L_X;
    case 'Y': return L_Y;
    case 'I': return L_I;
    case 'J': return L_J;
    case 'F': return L_F;
    case 'S': return L_S;
    case 'Z': return L_Z;
    case 'R': return L_R;
    case 'A': return L_A;
    case 'C': return L_C;
    case 'T': return L_T;
    default: return -1;
    }
}

enum GBit : std::uint32_t {
    G0 = 1u << 0, G1 = 1u << 1, G2 = 1u << 2, G3 = 1u << 3, G4 = 1u << 4, G51 = 1u << 5,
    G57 = 1u << 6, G58 = 1u << 7, G59 = 1u << 8, G86 = 1u << 9, G90 = 1u << 10, G91 = 1u << 11,
};
constexpr std::uint32_t motion_bits = G0 | G1 | G2 | G3;

std::uint32_t g_bit(long code) {
    switch (code) {
    case 0: return G0;
    case 1: return G1;
    case 2: return G2;
    case 3: return G3;
    case 4: return G4;
    case 51: return G51;
    case 57: return G57;
    case 58: return G58;
    case 59: return G59;
    case 86: return G86;
    case 90: return G90;
    case 91: return G91;
    default: return 0;
    }
}

enum MBit : std::uint32_t {
    M0 = 1u << 0, M2 = 1u << 1, M6 = 1u << 2, M10 = 1u << 3, M11 = 1u << 4, M20 = 1u << 5,
    M22 = 1u << 6, M24 = 1u << 7, M25 = 1u << 8,
};

std::uint32_t m_bit(long code) {
    switch (code) {
    case 0: return M0;
    case 2: return M2;
    case 6: return M6;
    case 10: return M10;
    case 11: return M11;
    case 20: return M20;
    case 22: return M22;
    case 24: return M24;
    case 25: return M25;
    default: return 0;
    }
}

struct Block {
    std::uint32_t g = 0;    // G codes present
    std::uint32_t m = 0;    // M codes present
    std::uint32_t has = 0;  // letters present, bit per Letter
    double v[letter_count] = {};
    bool content = false;   // anything but comments and blanks
    bool words = false;     // at least one word of the dialect
    bool comment_only = false;

    bool at(int letter) const { return (has >> letter) & 1u; }
};

struct Number {
    bool digits = false;
    bool ok = false;  // digits, not too long, in range
    double value = 0;
};

// Reads [+-]digits[.digits] from p, leaving p behind it.
Number read_number(const char *&p, const char *e) {
    Number n;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char *start = p;
    bool point = false;
    std::size_t digits = 0;
    for (; p < e; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !point) point = true;
        else break;
    }
    n.digits = digits > 0;
    if (!n.digits || static_cast<std::size_t>(p - start) > number_chars) return n;
    double v = 0;
    auto r = std::from_chars(start, p, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != p || !std::isfinite(v)) return n;
    n.ok = true;
    n.value = negative ? -v : v;
    return n;
}

bool whole(double v) { return v == std::floor(v) && v >= INT_MIN && v <= INT_MAX; }

// ---- Text of warnings --------------------------------------------------------

// A piece of the NC text as a warning quotes it: printable ASCII, cut short.
std::string quote(std::string_view s, std::size_t keep = 24) {
    std::string q;
    for (std::size_t i = 0; i < s.size() && i < keep; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        q += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (s.size() > keep) q += "...";
    return q;
}

std::string number_text(double v, int decimals) {
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return v < 0 ? "-huge" : "huge";
    return fixed_text(v, decimals);
}

std::string int_text(long long v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// ---- Checks ------------------------------------------------------------------

enum Check {
    c_text,        // line ends, comments, numbers
    c_word,        // words the dialect does not know, or that mean nothing where they stand
    c_doubled,     // a stroke where the same tool already struck
    c_rapid_nibbling,
    c_both_modes,
    c_no_tool,     // stroke before the first M6
    c_tool,        // T and M6 faults, tool changes inside subprograms
    c_table,
    c_sub,         // definitions and calls of subprograms
    c_end,         // M2
    c_clamps,
    c_path,        // nibbling and cut faults
    c_bounds,      // the reading's own bounds
    c_sheet,       // footprints wholly off the sheet
    c_dead_zone,   // footprints in a clamp's dead zone, clamps off the sheet
    c_turret,      // stations the turret lacks, tools too large, angles at fixed stations
    check_count
};

const char *check_name(int check) {
    switch (check) {
    case c_text: return "faults of the text";
    case c_word: return "unknown or misplaced words";
    case c_doubled: return "doubled strokes";
    case c_rapid_nibbling: return "rapid moves with nibbling on";
    case c_both_modes: return "punching and nibbling on at once";
    case c_no_tool: return "strokes before the first M6";
    case c_tool: return "tool change faults";
    case c_table: return "strokes outside the table";
    case c_sub: return "subprogram faults";
    case c_end: return "program end faults";
    case c_clamps: return "clamp cycle faults";
    case c_path: return "nibbling and cut faults";
    case c_sheet: return "strokes off the sheet";
    case c_dead_zone: return "strokes in the clamps' dead zones";
    case c_turret: return "turret faults";
    default: return "reading bounds";
    }
}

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

std::uint64_t cell_hash(const CellKey &k) {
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

// The strokes as they come, logged in order, and checked after the reading
// in one pass: a filter of the cells struck so far (two bits of one 64-bit
// word a cell, 32 bits a stroke) tells at once that most strokes have no
// earlier stroke near them, and as each stroke's look at the filter depends
// on no other, the pass runs at the memory's pace, not at its latency. The
// few strokes the filter cannot clear are suspects, settled by the exact
// index over the cells they look at only.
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
    void reserve(std::size_t strokes) { log_.reserve(strokes); }
    void log(const Logged &s) { log_.push_back(s); }
    std::size_t size() const { return log_.size(); }
    const Logged &operator[](std::size_t i) const { return log_[i]; }

    std::vector<Doubled> check() const {
        std::vector<std::size_t> suspects;
        {
            std::size_t words = 1024;
            while (words * 2 < log_.size() && words < (std::size_t(1) << 28)) words *= 2;
            std::vector<std::uint64_t> filter(words, 0);
            const std::size_t mask = words - 1;
            // The word of a stroke some strokes ahead is fetched while this
            // one is looked at.
            constexpr std::size_t ahead = 16;
            auto word_of = [&](const Logged &s) -> const std::uint64_t * {
                return &filter[cell_hash(grid_.own(s.tool, s.sx, s.sy)) & mask];
            };
            for (std::size_t i = 0; i < log_.size(); ++i) {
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
                if (maybe) suspects.push_back(i);
            }
        }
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
};

// ---- The reader --------------------------------------------------------------

struct SubDef {
    long label = 0;
    std::size_t begin = 0, end = 0;  // byte range of its blocks in the text
    int first_line = 0;              // line of the byte at begin
    int def_line = 0;                // the G57's line
    int end_line = 0;                // the G58's line, 0 when it never closes
    bool begun = false;              // begin is known (the line after the G57 was seen)
    bool recursion_warned = false;
    int calls = 0;
};

class Reader {
public:
    Reader(std::string_view text, const Options &options, Reading &out)
        : text_(text), opt_(options), out_(out), limits_(options, out) {
        inch_ = options.units == Units::inch;
        scale_ = inch_ ? mm_per_inch : 1.0;
        unit_ = inch_ ? 0.001 * mm_per_inch : 0.01;
        strokes_.set_tolerance(unit_ * (1 + 1e-6));
        out_.units = options.units;
    }

    void run();

private:
    // Text.
    template <class F> void for_each_line(std::size_t begin, std::size_t end, int first_line,
                                          bool top, F &&f);
    void parse(std::string_view s, int line, Block &b, bool quiet);
    void top_block(std::string_view s, std::size_t offset, int line);
    void definition_block(const Block &b, std::size_t offset, int line);
    void open_definition(const Block &b, int line);
    void close_definition(std::size_t end, int end_line);

    // The press.
    void execute(const Block &b, int line);
    void move_rapid(int line, double nx, double ny);
    void path(const Block &b, int line, double nx, double ny);
    void cut(const Block &b, int line);
    void stroke(int line, double px, double py, bool in_cut, double from_x, double from_y);
    void call(const Block &b, int line);
    void tool_change(int line);
    Event event(Kind kind, int line) const;
    struct Point {
        double x, y;
    };
    Point push(Event e);  // the event's point on the sheet

    // Warnings.
    void warn(int check, int line, std::string text);
    // The same, about the point (sx, sy) of the sheet.
    void warn_at(int check, int line, std::string text, double sx, double sy);
    std::string where() const;  // the subprogram running now, as a warning names it
    std::string where(long label, int call_line) const;
    std::string pos(double x, double y) const;
    std::string len(double mm) const { return number_text(mm / scale_, inch_ ? 4 : 3); }
    std::string sub_name(long label) const { return "R" + int_text(label); }

    std::string_view text_;
    const Options &opt_;
    Reading &out_;
    bool inch_ = false;
    double scale_ = 1, unit_ = 0.01;
    bool halt_ = false;

    // Line ends.
    int bare_lf_ = 0, bare_cr_ = 0;
    std::size_t bare_lf_warning_ = SIZE_MAX, bare_cr_warning_ = SIZE_MAX;
    int last_comment_line_ = 0;    // the line of the last line that is a comment alone
    std::size_t last_comment_ = 0; // its index in out_.comments
    std::size_t controls_ = 0;     // control bytes met in blocks
    bool any_word_ = false;

    // Subprogram definitions.
    std::vector<SubDef> subs_;
    std::unordered_map<long, std::size_t> sub_index_;
    bool defining_ = false;
    SubDef cur_;
    bool def_tool_pending_ = false;

    // The press's state.
    bool absolute_ = true;
    std::uint32_t motion_ = G0;
    double x_ = 0, y_ = 0;
    double angle_ = 0;
    int speed_ = 100;
    double pitch_ = 0;
    bool pitch_set_ = false;
    bool punching_ = false;
    int nibbling_ = 0;  // 0 off, 22 or 24
    int tool_ = 0;
    bool tool_loaded_ = false;
    long pending_tool_ = -1;
    int pending_line_ = 0;
    bool clamps_open_ = false;
    double clamp_x_ = 0, clamp_y_ = 0;
    int clamp_line_ = 0;
    double shift_x_ = 0, shift_y_ = 0;
    bool ended_ = false;
    bool after_end_warned_ = false;

    // Subprogram runs.
    int depth_ = 0;
    long stack_[64];
    int call_line_ = 0;
    int inner_sub_ = -1;  // the innermost run's subprogram (its index in subs_)
    std::size_t sub_blocks_ = 0;

    std::size_t events_ = 0;  // events so far, kept or not
    PressLimits limits_;      // the sheet and the clamps
    StrokeIndex strokes_;
    // For each warning, how many strokes were logged when it was made: a
    // doubled stroke's warning goes after those made before the stroke.
    std::vector<std::size_t> warned_after_;
    void check_doubled();
    int counts_[check_count] = {};
    long long left_out_[check_count] = {};
};

void Reader::warn(int check, int line, std::string text) {
    // Where the press stands: with the clamps open, over the point of M10.
    const double mx = clamps_open_ ? clamp_x_ : x_, my = clamps_open_ ? clamp_y_ : y_;
    warn_at(check, line, std::move(text), mx - shift_x_, my - shift_y_);
}

void Reader::warn_at(int check, int line, std::string text, double sx, double sy) {
    if (counts_[check] >= opt_.max_warnings_per_check) {
        ++left_out_[check];
        return;
    }
    ++counts_[check];
    Warning w;
    w.line = line;
    w.call_line = depth_ > 0 ? call_line_ : 0;
    w.text = std::move(text);
    w.placed = line > 0;
    w.sx = sx;
    w.sy = sy;
    if (depth_ > 0) w.text += where();
    out_.warnings.push_back(std::move(w));
    warned_after_.push_back(strokes_.size());
}

std::string Reader::where() const {
    return depth_ == 0 ? std::string() : where(stack_[depth_ - 1], call_line_);
}

std::string Reader::where(long label, int call_line) const {
    return " (in subprogram " + sub_name(label) + " called at line " + int_text(call_line) + ")";
}

std::string Reader::pos(double x, double y) const {
    int d = inch_ ? 4 : 3;
    return "X" + number_text(x / scale_, d) + " Y" + number_text(y / scale_, d);
}

// Splits [begin, end) of the text into lines at CR LF; a bare LF or CR also
// ends a line, and the top-level reading warns about it.
template <class F>
void Reader::for_each_line(std::size_t begin, std::size_t end, int first_line, bool top, F &&f) {
    const char *base = text_.data();
    const char *p = base + begin;
    const char *e = base + end;
    int line = first_line;
    while (p < e && !halt_) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
        const char *stop = nl ? nl : e;
        const char *content_end = stop;
        if (nl && stop > p && stop[-1] == '\r') content_end = stop - 1;
        else if (nl && top) {
            if (bare_lf_++ == 0) {
                bare_lf_warning_ = out_.warnings.size();
                warn(c_text, line, "the line ends with a bare LF, not CR LF");
                if (bare_lf_warning_ >= out_.warnings.size()) bare_lf_warning_ = SIZE_MAX;
            }
        } else if (!nl && top && !(stop > p && stop[-1] == '\r')) {
            warn(c_text, line, "the last line does not end with CR LF");
        }
        const char *q = p;
        for (;;) {
            const char *cr = static_cast<const char *>(
                std::memchr(q, '\r', static_cast<std::size_t>(content_end - q)));
            const char *seg_end = cr ? cr : content_end;
            f(std::string_view(q, static_cast<std::size_t>(seg_end - q)),
              static_cast<std::size_t>(q - base), line);
            if (line < INT_MAX) ++line;
            if (!cr || halt_) break;
            if (top && bare_cr_++ == 0) {
                bare_cr_warning_ = out_.warnings.size();
                warn(c_text, line - 1, "the line ends with a bare CR, not CR LF");
                if (bare_cr_warning_ >= out_.warnings.size()) bare_cr_warning_ = SIZE_MAX;
            }
            q = cr + 1;
            if (!nl && q == content_end) break;  // the text ends with that CR
        }
        p = nl ? nl + 1 : e;
    }
    if (top) out_.lines = line - first_line;
}

void Reader::parse(std::string_view s, int line, Block &b, bool quiet) {
    b = Block();
    const char *p = s.data();
    const char *e = p + s.size();
    bool comment = false;
    bool unknown_warned = false, twice_warned = false, number_warned = false;
    while (p < e) {
        char c = *p;
        if (c == ' ' || c == '\t') {
            ++p;
            continue;
        }
        if (c == '(') {
            const char *close = static_cast<const char *>(
                std::memchr(p + 1, ')', static_cast<std::size_t>(e - p - 1)));
            const char *tend = close ? close : e;
            comment = true;
            if (!quiet) {
                if (out_.comments.size() < opt_.max_events) {
                    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(tend - p - 1),
                                                          comment_keep);
                    out_.comments.push_back({line, std::string(p + 1, n)});
                }
                if (!close) warn(c_text, line, "the comment does not close: no ')' on its line");
            }
            p = close ? close + 1 : e;
            continue;
        }
        b.content = true;
        if (c < 'A' || c > 'Z') {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f) ++controls_;
            if (!quiet && !unknown_warned) {
                unknown_warned = true;
                std::string shown = (u >= 0x20 && u < 0x7f) ? std::string(1, c)
                                                            : "byte " + int_text(u);
                warn(c_word, line, "a character the dialect does not know: '" + shown + "'");
            }
            ++p;
            continue;
        }
        const char *w = p++;
        Number n = read_number(p, e);
        std::string_view word(w, static_cast<std::size_t>(p - w));
        if (!n.ok) {
            if (!quiet && !number_warned) {
                number_warned = true;
                warn(c_text, line,
                     n.digits ? "the number of " + quote(word) + " is too long or out of range"
                              : "the word " + std::string(1, c) + " has no number");
            }
            continue;
        }
        auto unknown = [&] {
            if (!quiet && !unknown_warned) {
                unknown_warned = true;
                warn(c_word, line, "a word the dialect does not know: " + quote(word));
            }
        };
        if (c == 'G' || c == 'M') {
            std::uint32_t bit = 0;
            if (whole(n.value) && n.value >= 0) {
                long code = static_cast<long>(n.value);
                bit = c == 'G' ? g_bit(code) : m_bit(code);
            }
            if (!bit) {
                unknown();
                continue;
            }
            (c == 'G' ? b.g : b.m) |= bit;
            b.words = true;
            continue;
        }
        int letter = letter_of(c);
        if (letter < 0) {
            unknown();
            continue;
        }
        if ((letter == L_T || letter == L_R || letter == L_C) && !whole(n.value)) {
            if (!quiet) warn(c_word, line, "the word " + quote(word) + " needs a whole number");
            continue;
        }
        if (b.at(letter) && !quiet && !twice_warned) {
            twice_warned = true;
            warn(c_word, line, "the word " + std::string(1, c) + " stands twice in the block");
        }
        b.has |= 1u << letter;
        b.v[letter] = n.value;
        b.words = true;
    }
    b.comment_only = comment && !b.content;
    if (quiet || !b.content) return;

    // Words that mean nothing where they stand.
    auto misplaced = [&](const char *what) { warn(c_word, line, what); };
    if ((b.at(L_I) || b.at(L_J)) && !(b.g & (G2 | G3)))
        misplaced("I or J without G2 or G3: the words mean nothing here");
    if ((b.at(L_A) || b.at(L_C)) && !(b.g & G86))
        misplaced("A or C without G86: the words mean nothing here");
    if (b.at(L_R) && !(b.g & (G57 | G59)))
        misplaced("R without G57 or G59: the word means nothing here");
    if ((b.g & (G57 | G59)) && !b.at(L_R))
        misplaced((b.g & G57) ? "G57 without its label R" : "G59 without the label R of a subprogram");
    if ((b.g & G86) && !(b.at(L_X) && b.at(L_A) && b.at(L_C)))
        misplaced("G86 needs X (the step), A (the direction) and C (the count)");
    if ((b.g & G4) && !b.at(L_X)) misplaced("G4 without X (the dwell in seconds)");
    if ((b.g & (G4 | G86)) && b.at(L_Y)) misplaced("Y in a G4 or G86 block means nothing");
    std::uint32_t mo = b.g & (motion_bits | G4 | G86);
    if (mo & (mo - 1)) misplaced("two motions in one block (G0, G1, G2, G3, G4 or G86)");
    if ((b.g & G90) && (b.g & G91)) misplaced("G90 and G91 in one block");
    if ((b.m & M22) && (b.m & M24)) misplaced("M22 and M24 in one block");
    if ((b.m & M20) && (b.m & (M22 | M24 | M25)))
        misplaced("M20 with M22, M24 or M25 in one block");
}

void Reader::run() {
    if (text_.size() > static_cast<std::size_t>(INT_MAX)) {
        out_.is_program = false;
        out_.error = "the text is too large to be an NC program (2 GB or more)";
        return;
    }
    if (text_.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        out_.is_program = false;
        out_.error = "the text is empty";
        return;
    }
    if (std::memchr(text_.data(), '\0', text_.size())) {
        out_.is_program = false;
        out_.error = "binary data (NUL bytes), not an NC program";
        return;
    }

    // Room for about one event a line and a quarter more (a cut's strokes and
    // a subprogram's run make several events of one line), within the bound:
    // a list that outgrows its room is copied into one of twice the size.
    std::size_t lines = 1;
    for (const char *p = text_.data(), *e = p + text_.size();
         (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(e - p))));
         ++p)
        ++lines;
    if (opt_.keep_events) out_.events.reserve(std::min(lines + lines / 4, opt_.max_events));
    strokes_.reserve(std::min(lines, opt_.max_events));

    for_each_line(0, text_.size(), 1, true,
                  [&](std::string_view s, std::size_t offset, int line) {
                      top_block(s, offset, line);
                  });
    int last = std::max(1, out_.lines);

    if (bare_lf_ > 1 && bare_lf_warning_ != SIZE_MAX)
        out_.warnings[bare_lf_warning_].text +=
            " (" + int_text(bare_lf_ - 1) + " more lines end so)";
    if (bare_cr_ > 1 && bare_cr_warning_ != SIZE_MAX)
        out_.warnings[bare_cr_warning_].text +=
            " (" + int_text(bare_cr_ - 1) + " more lines end so)";

    if (!any_word_ || controls_ * 100 > text_.size()) {
        out_.is_program = false;
        out_.error = any_word_ ? "binary data (control bytes), not an NC program"
                               : "nothing in the text reads as an NC block";
        out_.events.clear();
        out_.warnings.clear();
        out_.comments.clear();
        out_.tools.clear();
        out_.subprograms.clear();
        return;
    }

    if (!halt_) {
        if (defining_) {
            warn(c_sub, cur_.def_line,
                 "subprogram " + sub_name(cur_.label) + " never closes: no G58 after its G57");
            close_definition(text_.size(), 0);
        }
        if (pending_tool_ >= 0)
            warn(c_tool, pending_line_,
                 "T" + int_text(pending_tool_) + " is selected but never loaded: no M6 after it");
        if (clamps_open_)
            warn(c_clamps, clamp_line_, "the program ends with the clamps open: M10 without M11");
        if (!ended_) warn(c_end, last, "the program does not end with M2");
    }
    check_doubled();
    for (int k = 0; k < check_count; ++k)
        if (left_out_[k] > 0) {
            Warning w;
            w.text = int_text(left_out_[k]) + " more warnings of " + check_name(k) + " not listed";
            out_.warnings.push_back(std::move(w));
        }
    for (const SubDef &d : subs_)
        out_.subprograms.push_back({d.label, d.def_line, d.end_line, d.calls});
    out_.ended = ended_;
}

void Reader::top_block(std::string_view s, std::size_t offset, int line) {
    if (defining_ && !cur_.begun) {
        cur_.begun = true;
        cur_.begin = offset;
        cur_.first_line = line;
    }
    Block b;
    parse(s, line, b, false);
    if (b.comment_only) {
        last_comment_line_ = line;
        last_comment_ = out_.comments.size() - 1;
    }
    if (!b.content) return;
    ++out_.blocks;
    if (b.words) any_word_ = true;
    if (b.at(L_T) && out_.tools.size() < opt_.max_events) {
        ToolNote note;
        note.tool = static_cast<int>(b.v[L_T]);
        note.line = line;
        if (last_comment_line_ == line - 1 && last_comment_ < out_.comments.size())
            note.comment = out_.comments[last_comment_].text;
        out_.tools.push_back(std::move(note));
    }
    if (defining_) {
        definition_block(b, offset, line);
        return;
    }
    if (b.g & G57) {
        open_definition(b, line);
        return;
    }
    if (b.g & G58) {
        warn(c_sub, line, "G58 without a G57 before it: no subprogram is open");
        return;
    }
    if (ended_) {
        if (!after_end_warned_) {
            after_end_warned_ = true;
            warn(c_end, line, "a block after M2: the press has ended the program");
        }
        return;
    }
    execute(b, line);
}

void Reader::open_definition(const Block &b, int line) {
    cur_ = SubDef();
    cur_.label = b.at(L_R) ? static_cast<long>(b.v[L_R]) : LONG_MIN;
    cur_.def_line = line;
    defining_ = true;
    def_tool_pending_ = false;
}

void Reader::close_definition(std::size_t end, int end_line) {
    defining_ = false;
    if (!cur_.begun) {
        cur_.begin = end;
        cur_.first_line = end_line;
    }
    cur_.end = end;
    cur_.end_line = end_line;
    if (cur_.label == LONG_MIN) return;  // no label: nothing can call it
    auto found = sub_index_.find(cur_.label);
    if (found != sub_index_.end()) {
        warn(c_sub, cur_.def_line,
             "subprogram " + sub_name(cur_.label) + " is defined again (first at line " +
                 int_text(subs_[found->second].def_line) + "); this definition replaces it");
        subs_[found->second] = cur_;
    } else {
        sub_index_.emplace(cur_.label, subs_.size());
        subs_.push_back(cur_);
    }
}

void Reader::definition_block(const Block &b, std::size_t offset, int line) {
    const std::string name = cur_.label == LONG_MIN ? "without label" : sub_name(cur_.label);
    if (b.g & G57) {
        warn(c_sub, line,
             "a subprogram opens inside subprogram " + name + " (opened at line " +
                 int_text(cur_.def_line) + "), which has no G58 before it");
        close_definition(offset, 0);
        open_definition(b, line);
        return;
    }
    if (b.g & G58) {
        close_definition(offset, line);
        return;
    }
    if (b.at(L_T)) {
        warn(c_tool, line,
             "a tool change inside subprogram " + name +
                 ": its park move runs in incremental positions from wherever it is called");
        def_tool_pending_ = true;
    } else if (def_tool_pending_ && (b.at(L_X) || b.at(L_Y)) && !(b.g & (G4 | G86)) &&
               !(b.m & M6)) {
        warn(c_tool, line, "a park move inside subprogram " + name +
                               ": it lands relative to the point of the call");
    }
    if (b.m & M6) {
        if (!def_tool_pending_ && !b.at(L_T))
            warn(c_tool, line, "M6 inside subprogram " + name);
        def_tool_pending_ = false;
    }
    if (b.m & M2) warn(c_end, line, "M2 inside subprogram " + name);
    if ((b.g & G59) && b.at(L_R) && static_cast<long>(b.v[L_R]) == cur_.label) {
        warn(c_sub, line, "subprogram " + name + " calls itself");
        cur_.recursion_warned = true;
    }
}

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

Reader::Point Reader::push(Event e) {
    if (halt_) return {0, 0};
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
    e.sx = mx - shift_x_;
    e.sy = my - shift_y_;
    if (opt_.sheet.known || opt_.clamps.known() || !opt_.turret.empty()) {
        limits_.check(e);
        for (LimitFault &f : limits_.faults())
            warn_at(f.limit == Limit::sheet ? c_sheet : f.limit == Limit::dead_zone ? c_dead_zone : c_turret,
                    e.line, std::move(f.text), f.sx, f.sy);
        limits_.faults().clear();
    }
    ++events_;
    if (opt_.on_event) opt_.on_event(e);
    if (opt_.keep_events) out_.events.push_back(e);
    return {e.sx, e.sy};
}

void Reader::execute(const Block &b, int line) {
    if (b.g & G90) absolute_ = true;
    if (b.g & G91) absolute_ = false;
    if (b.at(L_T)) {
        if (pending_tool_ >= 0)
            warn(c_tool, pending_line_,
                 "T" + int_text(pending_tool_) + " is selected but never loaded: no M6 after it");
        pending_tool_ = static_cast<long>(b.v[L_T]);
        pending_line_ = line;
    }
    if (b.at(L_S)) speed_ = static_cast<int>(std::lround(std::clamp(b.v[L_S], -1e9, 1e9)));
    if (b.at(L_F)) {
        pitch_ = b.v[L_F] * scale_;
        pitch_set_ = true;
    }
    if (b.at(L_Z)) angle_ = b.v[L_Z];

    const bool both_before = punching_ && nibbling_;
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
    const bool axis = (b.at(L_X) || b.at(L_Y)) && !(b.g & (G4 | G86));
    bool rapid = false;
    const double from_x = x_, from_y = y_;
    if (b.g & G86) {
        cut(b, line);
    } else if (b.g & G4) {
        Event e = event(Kind::dwell, line);
        e.seconds = b.at(L_X) ? b.v[L_X] : 0;
        push(e);
    } else if (axis || (b.g & (G2 | G3))) {
        double nx = x_, ny = y_;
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
    if (punching_ && pending_tool_ < 0 && (rapid || (b.m & M25)))
        stroke(line, x_, y_, false, from_x, from_y);

    if (b.m & M6) tool_change(line);
    if (b.m & M10) {
        if (clamps_open_) {
            warn(c_clamps, line, "M10 with the clamps already open (since line " +
                                     int_text(clamp_line_) + ")");
        } else {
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
            Event e = event(Kind::repositioning, line);
            e.x0 = clamp_x_;
            e.y0 = clamp_y_;
            e.dx = x_ - clamp_x_;
            e.dy = y_ - clamp_y_;
            e.open_line = clamp_line_;
            clamps_open_ = false;
            shift_x_ += e.dx;
            shift_y_ += e.dy;
            push(e);
        }
    }
    if (b.g & G59) call(b, line);
    if (b.m & M0) push(event(Kind::stop, line));
    if (b.m & M2) {
        if (depth_ == 0) {
            push(event(Kind::end, line));
            ended_ = true;
        }
    }
}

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
        if (r0 < unit_ * 0.5)
            warn(c_path, line, "an arc with no radius: I and J put its centre on its start");
        else if (std::fabs(r0 - r1) > 3 * unit_)
            warn(c_path, line, "the arc's end lies off its circle: radius " + len(r0) +
                                   " at the start, " + len(r1) + " at the end");
    }
    x_ = nx;
    y_ = ny;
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
        const double eps = 1e-6;
        if (r.x0 < t.x0 - eps || r.x1 > t.x1 + eps || r.y0 < t.y0 - eps || r.y1 > t.y1 + eps)
            warn(c_table, line, "the nibbled path leaves the table");
    }
    push(e);
}

void Reader::cut(const Block &b, int line) {
    if (!b.at(L_X) || !b.at(L_C)) return;  // warned when read: nothing to run
    double step = b.v[L_X] * scale_;
    double direction = b.at(L_A) ? b.v[L_A] : 0;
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
    for (long i = 1; i <= count && !halt_; ++i) {
        x_ = x0 + static_cast<double>(i) * step * ux;
        y_ = y0 + static_cast<double>(i) * step * uy;
        stroke(line, x_, y_, true, x0 + static_cast<double>(i - 1) * step * ux,
               y0 + static_cast<double>(i - 1) * step * uy);
    }
    x_ = e.x;
    y_ = e.y;
}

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
    if (halt_) return;
    strokes_.log({on_sheet.x, on_sheet.y, px, py, line, e.call_line, tool_,
                  depth_ > 0 ? inner_sub_ : -1});
}

// The doubled strokes, found once the program is read: each warning where
// its stroke would have put it (after the warnings made before the stroke),
// under the bound of its check.
void Reader::check_doubled() {
    const std::vector<StrokeIndex::Doubled> doubled = strokes_.check();
    if (doubled.empty()) return;
    std::vector<Warning> merged;
    merged.reserve(out_.warnings.size() + doubled.size());
    std::size_t from = 0;
    for (const StrokeIndex::Doubled &d : doubled) {
        if (counts_[c_doubled] >= opt_.max_warnings_per_check) {
            ++left_out_[c_doubled];
            continue;
        }
        ++counts_[c_doubled];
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
    out_.warnings.swap(merged);
}

void Reader::tool_change(int line) {
    if (pending_tool_ < 0) {
        warn(c_tool, line, "M6 without a T word before it: no tool to load");
        return;
    }
    tool_ = static_cast<int>(pending_tool_);
    tool_loaded_ = true;
    angle_ = 0;
    pending_tool_ = -1;
    push(event(Kind::tool_change, line));
}

void Reader::call(const Block &b, int line) {
    if (!b.at(L_R)) return;  // warned when read
    long label = static_cast<long>(b.v[L_R]);
    auto found = sub_index_.find(label);
    if (found == sub_index_.end()) {
        warn(c_sub, line, "G59 calls " + sub_name(label) + ", which no G57 before it defines");
        return;
    }
    SubDef &def = subs_[found->second];
    for (int i = 0; i < depth_; ++i)
        if (stack_[i] == label) {
            if (!def.recursion_warned) {
                def.recursion_warned = true;
                warn(c_sub, line,
                     "the call of " + sub_name(label) + " runs inside " + sub_name(label) +
                         " itself (a subprogram calling itself): the call is not run");
            }
            return;
        }
    if (depth_ >= opt_.max_call_depth || depth_ >= 64) {
        warn(c_sub, line, "subprogram calls nest deeper than " +
                              int_text(std::min(opt_.max_call_depth, 64)) +
                              ": the call is not run");
        return;
    }
    ++def.calls;
    const std::size_t begin = def.begin, end = def.end;
    const int first = def.first_line;
    int saved_call_line = call_line_, saved_sub = inner_sub_;
    stack_[depth_++] = label;
    call_line_ = line;
    inner_sub_ = static_cast<int>(found->second);
    for_each_line(begin, end, first, false, [&](std::string_view s, std::size_t, int ln) {
        if (halt_ || ended_) return;
        Block inner;
        parse(s, ln, inner, true);
        if (!inner.content) return;
        if (++sub_blocks_ > opt_.max_sub_blocks) {
            halt_ = true;
            out_.truncated = true;
            warn(c_bounds, ln,
                 "subprogram calls run more than " +
                     int_text(static_cast<long long>(opt_.max_sub_blocks)) +
                     " blocks: the reading stops here");
            return;
        }
        execute(inner, ln);
    });
    --depth_;
    call_line_ = saved_call_line;
    inner_sub_ = saved_sub;
}

}  // namespace

Reading read_program(std::string_view text, const Options &options) {
    Reading reading;
    Reader reader(text, options, reading);
    reader.run();
    return reading;
}

// ---- Geometry ------------------------------------------------------------------

namespace {

// The signed sweep of an arc event in radians (counter-clockwise positive).
double sweep(const Event &e) {
    double a0 = std::atan2(e.y0 - e.cy, e.x0 - e.cx);
    double a1 = std::atan2(e.y - e.cy, e.x - e.cx);
    bool full = std::fabs(e.x - e.x0) < 1e-6 && std::fabs(e.y - e.y0) < 1e-6;
    if (e.motion == 3) {
        double s = a1 - a0;
        while (s <= 0) s += 2 * pi;
        if (full) s = 2 * pi;
        return s;
    }
    double s = a0 - a1;
    while (s <= 0) s += 2 * pi;
    if (full) s = 2 * pi;
    return -s;
}

void take(Extent &r, double x, double y) {
    if (!r.known) {
        r.x0 = r.x1 = x;
        r.y0 = r.y1 = y;
        r.known = true;
        return;
    }
    r.x0 = std::min(r.x0, x);
    r.x1 = std::max(r.x1, x);
    r.y0 = std::min(r.y0, y);
    r.y1 = std::max(r.y1, y);
}

bool is_arc(const Event &e) { return (e.kind == Kind::nibble || e.kind == Kind::rapid) && (e.motion == 2 || e.motion == 3); }

}  // namespace

double path_length(const Event &e) {
    if (is_arc(e)) {
        double r = std::hypot(e.x0 - e.cx, e.y0 - e.cy);
        return r * std::fabs(sweep(e));
    }
    return std::hypot(e.x - e.x0, e.y - e.y0);
}

Extent path_bounds(const Event &e) {
    Extent r;
    take(r, e.x0, e.y0);
    take(r, e.x, e.y);
    if (is_arc(e)) {
        double radius = std::hypot(e.x0 - e.cx, e.y0 - e.cy);
        double a0 = std::atan2(e.y0 - e.cy, e.x0 - e.cx);
        double s = sweep(e);
        // Every axis direction (0, 90, 180, 270 degrees) that the sweep passes.
        for (int k = -8; k <= 8; ++k) {
            double a = k * pi / 2;
            double d = s > 0 ? a - a0 : a0 - a;
            if (d > 1e-12 && d < std::fabs(s) - 1e-12)
                take(r, e.cx + radius * std::cos(a), e.cy + radius * std::sin(a));
        }
    }
    return r;
}

}  // namespace ncplot
