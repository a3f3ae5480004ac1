/*
 * Builds the text of a job file by appending to one string: a fixed header, four small
 * subprograms, then runs of operations until the wanted number is reached. For each run, generate
 * draws a kind by its share, a tool or subprogram where there is a choice, and a length from one
 * Random. The positions come from Lattice objects, one for each tool or subprogram that the body
 * uses, which remember how far they have got from run to run. Every draw moves the one generator
 * on, so adding, dropping or reordering a draw changes all that follows for the same seed.
 */
#include "bench/jobgen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace jobgen {
namespace {

// The sheet and the part of it that the nest uses.
constexpr double sheet_x = 2400, sheet_y = 1200;
// Kept free at each edge, so the lattices spread over 2360 x 1160 mm.
constexpr double margin = 20;
constexpr double use_x = sheet_x - 2 * margin, use_y = sheet_y - 2 * margin;

// A small generator of its own, so that a seed gives the same job everywhere.
struct Random {
    // The whole state. The sums and products are meant to wrap modulo 2^64, which unsigned
    // arithmetic defines, so the type must stay unsigned and 64 bits wide.
    std::uint64_t s;
    std::uint64_t next() {
        s += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // From 0 to n - 1; n must be positive.
    long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
    // The top 53 bits over 2^53: each value is exact in a double and stays below 1, as the choice
    // of a kind by shares expects.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

// Points in rows over the used part of the sheet, row after row, back and
// forth as a press travels; each index once. Past its capacity it starts over
// (a job that large has doubled strokes).
struct Lattice {
    double x0 = 0, y0 = 0, px = 1, py = 1;
    long cols = 1, rows = 1, next = 0;

    // n points of cells at least min_w x min_h, spread over the sheet in
    // columns and rows that fill it.
    Lattice(double expected, double min_w, double min_h, double shift) {
        // Room for twice the share: runs fall to tools unevenly.
        const double n = std::max(1.0, 2 * expected);
        // Keeps a cell at least min_w wide however many points are asked for; the height has no
        // such limit and may shrink to 0.05. Cuts, which run along X, rely on this.
        const long most_cols = std::max(1L, static_cast<long>(use_x / min_w));
        cols = static_cast<long>(std::ceil(std::sqrt(n * use_x * min_h / (use_y * min_w))));
        cols = std::max(1L, std::min(cols, most_cols));
        rows = std::max(1L, static_cast<long>(std::ceil(n / static_cast<double>(cols))));
        // No two points of a tool closer than 0.05 mm: past that the rows
        // start over.
        px = std::max(0.05, use_x / static_cast<double>(cols));
        py = std::max(0.05, use_y / static_cast<double>(rows));
        // When py was raised to 0.05 the rows counted above no longer fit, so they are cut to
        // those that stay on the used part.
        rows = std::max(1L, std::min(rows, static_cast<long>(use_y / py)));
        // Lattices built with the same sizes would coincide; the shift, a part of a minimal cell
        // or of a smaller real one, sets them apart.
        x0 = margin + shift * std::min(px, min_w);
        y0 = margin + shift * std::min(py, min_h);
    }
    // With 4 columns, index 5 is row 1, column 1, and as odd rows run backwards it becomes column
    // 2.
    void take(double *x, double *y) {
        const long k = next++ % (cols * rows);
        const long row = k / cols;
        long col = k % cols;
        if (row % 2) col = cols - 1 - col;
        *x = x0 + col * px;
        *y = y0 + row * py;
    }
};

// A number as a nesting program writes it: to the micrometre, no trailing
// zeros.
void put(std::string &out, double v) {
    char text[64];
    v = std::round(v * 1000.0) / 1000.0;
    if (v == 0) v = 0;  // no "-0"
    auto res = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
    char *end = res.ptr;
    while (end[-1] == '0') --end;
    // The point stops the loop above, so 20 goes from "20.000" to "20." and then "20", and 100
    // keeps its own zeros.
    if (end[-1] == '.') --end;
    out.append(text, end);
}

void put_int(std::string &out, long v) {
    char text[32];
    auto res = std::to_chars(text, text + sizeof text, v);
    out.append(text, res.ptr);
}

void put_pair(std::string &out, double x, double y) {
    out += '[';
    put(out, x);
    out += ", ";
    put(out, y);
    out += ']';
}

// Ends inside the quotes of "units": generate adds mm or inch, and header_rest begins with the
// closing quote.
const char *const header_mm = R"({
  "comment": "A generated nest: runs of single hits of four tools, nibbled lines, arcs and circles, G86 cuts and subprogram calls.",
  "program": {"number": 100, "nest": "GENERATED", "units": ")";

// generate relies on these tool numbers: 1 to 4 for single hits, 5 for nibbling, 6 for cuts, 7 to
// 10 for the subprograms. The list of subprograms is left open for it to fill.
const char *const header_rest = R"("},
  "machine": {"table": [2500, 1250], "load_position": [1000, 500], "max_feedrate": 100,
              "initial_feedrate": 100, "tool_change_offset": [50, 50]},
  "sheet": {"size": [2400, 1200], "thickness": 1.5},
  "tools": [
    {"number": 1, "shape": 0, "sizes": [5]},
    {"number": 2, "shape": 0, "sizes": [8]},
    {"number": 3, "shape": 1, "sizes": [10]},
    {"number": 4, "shape": 3, "sizes": [20, 6]},
    {"number": 5, "shape": 0, "sizes": [3]},
    {"number": 6, "shape": 2, "sizes": [30, 5]},
    {"number": 7, "shape": 0, "sizes": [4]},
    {"number": 8, "shape": 0, "sizes": [4.5]},
    {"number": 9, "shape": 0, "sizes": [6]},
    {"number": 10, "shape": 1, "sizes": [3]}
  ],
  "stations": [
    {"station": 1, "tool": 1}, {"station": 2, "tool": 2}, {"station": 3, "tool": 3},
    {"station": 4, "tool": 4}, {"station": 5, "tool": 5}, {"station": 6, "tool": 6},
    {"station": 7, "tool": 7}, {"station": 8, "tool": 8}, {"station": 9, "tool": 9},
    {"station": 10, "tool": 10}
  ],
  "subprograms": [
)";

// Four subprograms, one a tool: the holes of a small bracket.
constexpr int sub_count = 4;
constexpr double sub_w = 6, sub_h = 4;

}  // namespace

std::string generate(const Mix &mix) {
    Random rnd{mix.seed * 0x2545F4914F6CDD1Dull + 1};
    const double n = static_cast<double>(std::max(1L, mix.operations));
    // Makes the weights into shares, so 86, 6, 4, 4 and 0.86, 0.06, 0.04, 0.04 mean the same mix.
    const double total = std::max(1e-9, mix.hits + mix.nibbles + mix.cuts + mix.calls);
    const double share[4] = {mix.hits / total, mix.nibbles / total, mix.cuts / total,
                             mix.calls / total};

    // A cut of up to 6 strokes of 20 mm (0.8 inch in an inch program).
    const double cut_step = mix.inch ? 20.32 : 20.0;
    // A tool gets about a quarter of the hits, but each lattice is sized for half of them and
    // doubles that itself, which leaves room for an uneven draw. All four have the same size, so
    // only the shift separates them.
    Lattice hit_points[4] = {
        Lattice(n * share[0] / 2, 1, 1, 0.0), Lattice(n * share[0] / 2, 1, 1, 0.25),
        Lattice(n * share[0] / 2, 1, 1, 0.5), Lattice(n * share[0] / 2, 1, 1, 0.75)};
    Lattice nibble_cells(n * share[1], 1, 1, 0.5);
    // The longest cut is 6 strokes, 120 mm in a metric program; the cell of 130 leaves 10 mm
    // before the next cut in the row.
    Lattice cut_cells(n * share[2], 6 * cut_step + 10, 0.5, 0.0);
    Lattice call_points[sub_count] = {
        Lattice(n * share[3], sub_w + 1, sub_h + 1, 0.0),
        Lattice(n * share[3], sub_w + 1, sub_h + 1, 0.3),
        Lattice(n * share[3], sub_w + 1, sub_h + 1, 0.6),
        Lattice(n * share[3], sub_w + 1, sub_h + 1, 0.9)};

    std::string out;
    // An estimate that saves regrowing the string; longer text is still taken.
    out.reserve(static_cast<std::size_t>(n * 56) + 4096);
    out += header_mm;
    out += mix.inch ? "inch" : "mm";
    out += header_rest;
    for (int s = 0; s < sub_count; ++s) {
        out += "    {\"number\": ";
        put_int(out, 101 + s);
        out += ", \"operations\": [\n";
        const double pts[4][2] = {{0, 0}, {sub_w, 0}, {sub_w, sub_h}, {0, sub_h}};
        for (int k = 0; k < 4; ++k) {
            out += "      {\"op\": \"hit\", \"x\": ";
            put(out, pts[k][0]);
            out += ", \"y\": ";
            put(out, pts[k][1]);
            out += ", \"tool\": ";
            put_int(out, 7 + s);
            out += k < 3 ? "},\n" : "}\n";
        }
        out += s + 1 < sub_count ? "    ]},\n" : "    ]}\n";
    }
    out += "  ],\n  \"operations\": [\n";

    // Runs grow with the nest (a large nest has longer runs of one tool), about
    // 200 of them whatever its size.
    const long hit_run = std::max(4L, mix.operations / 100);
    const long other_run = hit_run;
    long written = 0;
    bool first = true;
    // Writes the comma before each operation but the first, so none is left after the last. It
    // must be called once for each operation, as it also counts them for the loop.
    auto begin_op = [&]() {
        out += first ? "    " : ",\n    ";
        first = false;
        ++written;
    };
    while (written < mix.operations) {
        // The kind of the next run, by the shares.
        double pick = rnd.unit();
        int kind = 0;
        while (kind < 3 && pick >= share[kind]) pick -= share[kind++];
        // Rounding in the subtractions can end on a kind of share 0, which must not appear; draw
        // again.
        if (share[kind] <= 0) continue;
        const long left = mix.operations - written;
        switch (kind) {
        case 0: {  // single hits of one tool; the square one indexed
            const int tool = 1 + static_cast<int>(rnd.below(4));
            const long run = std::min(left, 1 + rnd.below(hit_run));
            const int angle = tool == 3 ? static_cast<int>(rnd.below(3)) * 45 : 0;
            for (long k = 0; k < run; ++k) {
                double x, y;
                hit_points[tool - 1].take(&x, &y);
                begin_op();
                out += "{\"op\": \"hit\", \"x\": ";
                put(out, x);
                out += ", \"y\": ";
                put(out, y);
                out += ", \"tool\": ";
                put_int(out, tool);
                if (tool == 3) {
                    out += ", \"angle\": ";
                    // About one hit in ten leaves the angle of its run for 90.
                    put_int(out, rnd.below(10) == 0 ? 90 : angle);
                    out += ", \"index\": true";
                }
                out += '}';
            }
            break;
        }
        case 1: {  // nibbling at a lower speed
            const long run = std::min(left, 3 + rnd.below(other_run));
            begin_op();
            out += "{\"op\": \"feedrate\", \"value\": 80}";
            // The run counts its two feedrate operations, so a run of 5 has 3 elements. With fewer
            // than 3 operations left one element is still written, and the body ends up to 2
            // operations over the wanted number.
            for (long k = 0; k + 2 < run || (k == 0 && run < 3); ++k) {
                double x, y;
                nibble_cells.take(&x, &y);
                // The elements span at most 2r from x and y, 0.6 of the smaller pitch, and so stay
                // in their cell unless the 0.2 takes effect. At 1000 operations the cells are
                // 147.5 x 145 mm and r is 43.5.
                const double r = std::max(0.2, std::min(nibble_cells.px, nibble_cells.py) * 0.3);
                const double pitch = mix.inch ? 0.762 : 0.8;
                begin_op();
                switch (rnd.below(3)) {
                case 0:
                    out += "{\"op\": \"nibble_line\", \"start\": ";
                    put_pair(out, x, y);
                    out += ", \"end\": ";
                    put_pair(out, x + 2 * r, y + r);
                    break;
                case 1:
                    out += "{\"op\": \"nibble_circle\", \"start\": ";
                    put_pair(out, x, y + r);
                    out += ", \"centre\": ";
                    put_pair(out, x + r, y + r);
                    out += ", \"ccw\": true";
                    break;
                default:
                    // A quarter circle of radius r, counter-clockwise from the right of the centre
                    // to the top.
                    out += "{\"op\": \"nibble_arc\", \"start\": ";
                    put_pair(out, x + 2 * r, y + r);
                    out += ", \"end\": ";
                    put_pair(out, x + r, y + 2 * r);
                    out += ", \"centre\": ";
                    put_pair(out, x + r, y + r);
                    out += ", \"ccw\": true";
                    break;
                }
                out += ", \"tool\": 5, \"pitch\": ";
                put(out, pitch);
                out += '}';
            }
            // Back to the header's initial feedrate, so that the runs after this one are not
            // slowed.
            begin_op();
            out += "{\"op\": \"feedrate\", \"value\": 100}";
            break;
        }
        case 2: {  // G86 cuts along X
            const long run = std::min(left, 1 + rnd.below(other_run));
            for (long k = 0; k < run; ++k) {
                double x, y;
                cut_cells.take(&x, &y);
                const long count = 2 + rnd.below(5);
                begin_op();
                out += "{\"op\": \"cut\", \"start\": ";
                put_pair(out, x, y);
                out += ", \"end\": ";
                // The end is a whole number of strokes from the start: 4 strokes of 20 mm end at x
                // + 80.
                put_pair(out, x + count * cut_step, y);
                out += ", \"tool\": 6, \"length\": ";
                put(out, cut_step);
                out += ", \"count\": ";
                put_int(out, count);
                out += '}';
            }
            break;
        }
        default: {  // calls of one subprogram
            const int sub = static_cast<int>(rnd.below(sub_count));
            const long run = std::min(left, 1 + rnd.below(other_run));
            for (long k = 0; k < run; ++k) {
                double x, y;
                call_points[sub].take(&x, &y);
                begin_op();
                out += "{\"op\": \"sub_call\", \"number\": ";
                put_int(out, 101 + sub);
                out += ", \"tool\": ";
                // The same tool that the subprogram's own hits name, 7 for 101 up to 10 for 104.
                put_int(out, 7 + sub);
                out += ", \"x\": ";
                put(out, x);
                out += ", \"y\": ";
                put(out, y);
                out += '}';
            }
            break;
        }
        }
    }
    out += "\n  ]\n}\n";
    return out;
}

}  // namespace jobgen
