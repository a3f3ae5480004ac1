// The numbers every part of the press's reading shares.
#pragma once

namespace ncplot {

constexpr double pi = 3.14159265358979323846;
constexpr double mm_per_inch = 25.4;

}  // namespace ncplot
