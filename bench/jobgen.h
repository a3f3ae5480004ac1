// A generator of realistic job files: a nest of the given size on a sheet
// of 2400 x 1200 mm, with single hits of several tools (some indexed),
// nibbled lines, arcs and circles, G86 cuts and subprogram calls, in runs of
// one kind and tool as a nesting program orders them. The same settings
// always give the same bytes.
//
// Every tool's strokes land on points of their own, well over two units
// apart, and every cut ends where its strokes end, so that the job posts and
// the press reads back its program without a doubled stroke as long as the
// sheet has room (about 10^6 hits of one tool).
#pragma once

#include <cstdint>
#include <string>

namespace jobgen {

struct Mix {
    long operations = 1000;  // operations of the body, about (a run is never split)
    // Shares of the body's operations; they need not add up to 1.
    double hits = 0.86;
    double nibbles = 0.06;
    double cuts = 0.04;
    double calls = 0.04;
    std::uint64_t seed = 1;
    bool inch = false;  // program.units "inch" (the file stays in millimetres)
};

// The whole job file as text (JSON, one operation per line).
std::string generate(const Mix &mix);

}  // namespace jobgen
