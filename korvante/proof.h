// The program proven against its job: the press's strokes, as its reading of
// the program makes them, paired one to one with the strokes the job asks for
// (korvante/expected_strokes.h), by station, within each stroke's rounding
// bound, and at the index angle. What stays unpaired, or pairs elsewhere or
// at another angle, is a difference: the program does not do what the job
// asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvante/expected_strokes.h"
#include "korvante/korvante.h"
#include "korvante/read_back.h"

namespace korvante {

enum class Difference : std::uint8_t {
    extra_stroke,      // a stroke the job did not ask for
    missing_stroke,    // a hole the program never strikes
    moved_stroke,      // a hole struck elsewhere
    turned_stroke,     // a hole struck at another angle
    extra_nibble,      // a nibbled element the job did not ask for
    missing_nibble,    // a nibbled element the program never makes
    moved_nibble,      // a nibbled element that ends elsewhere
};

struct ProofItem {
    Difference what = Difference::extra_stroke;
    JobPlace place;  // the job's operation (an extra one: the operation that wrote its line)
    std::int32_t step = 0;   // a cut's stroke (0 its first hit)
    std::int32_t tool = 0;   // the station
    bool has_expected = false, has_found = false;
    std::int32_t line = 0;   // the found stroke's NC line (inside a subprogram run: its line there)
    std::int32_t call_line = 0;
    double ex = 0, ey = 0, fx = 0, fy = 0;  // points of the sheet, job coordinates, mm
    float eangle = 0, fangle = 0;           // degrees; eangle NaN: the job asks none
};

struct Proof {
    long strokes = 0, nibbles = 0;  // what the job asks for
    long struck = 0, nibbled = 0;   // what the press does
    std::vector<ProofItem> items;   // the differences, in the order the job runs
    // The literal NC text last run before the first difference, or at it
    // (none: op -1).
    JobText after_text;
    bool proven() const { return items.empty(); }
};

// The sheet point of the press's reading (machine frame at the start) to the
// job's sheet coordinates: the load position's offset of the table.
double press_offset_x(const Job &job);

// Pairs the press's strokes with the job's. origins: the job operation that
// wrote each NC line (line_origins()); offset_x: press_offset_x of the job.
Proof prove(const JobStrokes &job, const PressStrokes &press, double offset_x,
            const std::vector<Origin> &origins);

// The verdict as lines for the summary: "proven: 53 strokes where the job put
// them", or one line per difference (the first max_items), the literal text
// after which the first appears, and the count. program: the NC text, for the
// lines it names.
std::vector<std::string> proof_lines(const Proof &proof, std::string_view program,
                                     const std::vector<Origin> &origins,
                                     std::size_t max_items = 20);

// The verdict as a JSON object (the first max_items differences).
std::string proof_json(const Proof &proof, std::string_view program,
                       const std::vector<Origin> &origins, std::size_t max_items = 1000);

}  // namespace korvante
