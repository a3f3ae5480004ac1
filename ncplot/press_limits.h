// The press's limits beyond its table: the sheet, which every stroke must
// reach (a footprint partly off the sheet is a notch, and allowed; one wholly
// off strikes the air), and the clamps, whose dead zones no footprint may
// reach (a stroke there breaks the clamp or the punch), nor may a clamp cycle
// leave a clamp gripping beyond the sheet's end; and the turret, whose
// stations each take tools up to a size, and turn them only if they index.
//
// The checks take the press model's events as they come, with the tool's
// footprint from its comment line turned by the index angle.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ncplot/footprint.h"
#include "ncplot/ncplot.h"

namespace ncplot {

enum class Limit { sheet, dead_zone, turret };

struct LimitFault {
    Limit limit;
    std::string text;  // without the line
    double sx, sy;     // the point of the sheet at fault (machine frame at the start)
};

// Clamp i's dead zone in machine coordinates (i < clamps.at.size()).
Extent dead_zone(const Clamps &clamps, std::size_t i);

class PressLimits {
public:
    // The tools' comments are looked up in reading.tools as the reading
    // fills it.
    PressLimits(const Options &options, const Reading &reading);

    // Checks one event, its machine position and its point on the sheet set.
    // The faults found are added to faults().
    void check(const Event &e);
    std::vector<LimitFault> &faults() { return faults_; }

private:
    const ToolShape &shape_of(int tool);
    void stroke(const Event &e);
    void nibble(const Event &e);
    void clamp_cycle(const Event &e);
    void tool_change(const Event &e);
    void index(const Event &e);
    // The first clamp whose dead zone the footprint reaches, or -1.
    int clamp_reached(const ToolShape &shape, double angle, Point at) const;
    bool on_sheet(const ToolShape &shape, double angle, Point at) const;
    std::string pos(double x, double y) const;
    std::string len(double v) const;
    void fault(Limit limit, std::string text, double sx, double sy) {
        faults_.push_back({limit, std::move(text), sx, sy});
    }

    const Options &opt_;
    const Reading &reading_;
    double scale_ = 1;
    int decimals_ = 3;
    std::vector<Extent> zones_;
    std::vector<bool> grips_;  // clamp i grips the sheet at loading
    std::unordered_map<int, ToolShape> shapes_;  // (its elements stay where they are)
    int last_tool_ = 0;
    const ToolShape *last_shape_ = nullptr;
    const Station *station_ = nullptr;  // the station of the tool loaded, when the turret has it
    bool index_warned_ = false;         // since the tool change
    double shift_x_ = 0;  // the sheet's shift in X by the clamp cycles so far
    long path_points_left_ = 4000000;  // nibbled paths' points still to check, in all
    // The cut whose strokes come now.
    int cut_strokes_left_ = 0;
    bool cut_on_sheet_ = false;
    bool cut_zone_warned_ = false;
    Event cut_;
    std::vector<LimitFault> faults_;
};

}  // namespace ncplot
