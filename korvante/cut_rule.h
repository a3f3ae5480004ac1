// A cut's numbers: when its count and step reach its end, how it is planned
// from a count, a step or the tool's footprint, and where the press's strokes
// may land once the words are rounded.
//
// The press strikes a cut's first hit at its start, then C strokes s apart
// along the A word's direction (the G86 block): stroke k lands at
// start + k·s. The job gives the start and the end; D = |end − start|.
// Lengths here are millimetres; u is one unit of the program's length words
// (0.01 mm, or 0.001 inch = 0.0254 mm).
#pragma once

#include <string>

#include "korvante/job.h"

namespace korvante {

// One unit of the program's length words, millimetres: 0.01 in a program in
// millimetres (units 0), 0.0254 in one in inches (units 1).
double program_unit(int units);

// How far stroke k of a cut may land from start + k·s along the cut, by the
// rounding of its words alone: half a unit for the start position, half a
// unit for each of the k steps of the X word, and the A word's two decimals
// of a degree (at most 0.005°) turning k steps. Stroke 0 is the first hit.
double stroke_bound(int k, double step, double unit);

// Whether C strokes of s reach a cut of length D: they do when they end
// within (C + 1)·u/2 of its end, the rounding of C + 1 lengths.
bool cut_reaches_end(int count, double step, double distance, double unit);

// The lengths of the file that a fault quotes: millimetres or inches.
struct FileLengths {
    double mm = 1.0;           // millimetres in one of the file's lengths
    const char *name = "mm";   // as a fault names it
};
constexpr FileLengths file_mm{1.0, "mm"};
constexpr FileLengths file_inch{25.4, "inch"};

// A length or position of the file's lengths as a fault writes it, from
// millimetres: up to four decimals of a millimetre, five of an inch.
std::string length_text(double mm, const FileLengths &lengths);

// The length of a tool's footprint along the direction of a cut (radians,
// sheet frame) with the tool turned by tool_angle (radians): a round tool's
// diameter; a rectangle L × W turned by δ from the cut L·|cos δ| + W·|sin δ|;
// the other shapes the extent of their outline along the cut. 0 for a shape
// without a footprint (10 to 15, a laser tool, sizes that make no outline).
double footprint_along(const Tool &tool, double tool_angle, double direction);

// The overlap of neighbouring strokes of a cut planned from its tool when the
// job names none: a tenth of the footprint, at least 0.5 mm (the press's
// positioning and the words' rounding leave no sliver between strokes), at
// most half the footprint for a tool under 1 mm along the cut.
double default_overlap(double footprint);

// What a cut gives: start and end, and a count, a step, or neither (then the
// tool's footprint less the overlap plans it).
struct CutGiven {
    double x = 0, y = 0, ex = 0, ey = 0;
    int count = 0;                // 0: not given
    double step = 0;              // 0: not given
    const Tool *tool = nullptr;   // the cut's tool, for its footprint
    double tool_angle = 0;        // radians
    double overlap = -1;          // below 0: not given
};

struct CutPlan {
    int count = 0;
    double step = 0;
    std::string fault;  // empty when the cut can be posted
};

// The count and step of a cut: both given, as they stand, refused when they
// do not reach the end; a count alone, s = D/C; a step alone, C = D/s to the
// nearest whole number (at least 2); neither, C = ⌈D/(E − overlap)⌉ (at least
// 2, since a count of 1 writes only the first hit) and s = D/C. A count of 1
// with a step is a single hit and is not checked. A cut of no length is
// refused when it would make strokes.
CutPlan plan_cut(const CutGiven &given, double unit, const FileLengths &lengths);

// The refusal of C strokes of s that do not reach the end (empty when they
// do): where the strokes end, how far that is from the end, and the count or
// the step that would fit.
std::string cut_refusal(double x, double y, double ex, double ey, int count, double step,
                        double unit, const FileLengths &lengths);

}  // namespace korvante
