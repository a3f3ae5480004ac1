// What the tests of the NC reader share: a program from its blocks, and the
// warnings of a reading as "line N: text" lines.
#pragma once

#include <initializer_list>
#include <string>

#include "ncplot/ncplot.h"

// Blocks joined with CR LF, as the press takes them.
inline std::string nc(std::initializer_list<const char *> blocks) {
    std::string s;
    for (const char *b : blocks) s += std::string(b) + "\r\n";
    return s;
}

inline std::string warnings_of(const ncplot::Reading &r) {
    std::string s;
    for (const auto &w : r.warnings) s += "line " + std::to_string(w.line) + ": " + w.text + "\n";
    return s;
}
