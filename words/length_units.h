// Lengths in the machine's units: inches with three decimals on an inch
// machine (c_mch_units 1), else millimetres with two.
#pragma once

namespace turretpost {

constexpr double inches_per_mm = 0.03937007874015748;
constexpr double mm_per_inch = 25.4;

inline bool inch_machine(int units) { return units == 1; }
inline int length_decimals(int units) { return inch_machine(units) ? 3 : 2; }
inline double to_machine_units(double mm, int units) {
    return inch_machine(units) ? mm * inches_per_mm : mm;
}

}  // namespace turretpost
