// The press model: the reader that runs the blocks of an NC program as the
// control runs them, with the checks of a careful operator on every stroke,
// move and mode switch. The reader's own; nothing outside ncplot/ includes it.
//
// Its work lies in three files: reader.cpp (the text: lines, subprogram
// definitions and calls, the reading as a whole), block_words.cpp (a block's
// words and their checks) and press.cpp (what the press does with a block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ncplot/block_words.h"
#include "ncplot/constants.h"
#include "ncplot/ncplot.h"
#include "ncplot/press_limits.h"
#include "ncplot/stroke_index.h"

namespace ncplot::detail {

struct SubDef {
    long label = 0;
    std::size_t begin = 0, end = 0;  // byte range of its blocks in the text
    std::string_view body;           // those bytes (the text's own, or the reader's copy)
    int first_line = 0;              // line of the byte at begin
    int def_line = 0;                // the G57's line
    int end_line = 0;                // the G58's line, 0 when it never closes
    bool begun = false;              // begin is known (the line after the G57 was seen)
    bool recursion_warned = false;
    int calls = 0;
};

class Reader {
public:
    // The whole text at once (run()).
    Reader(std::string_view text, const Options &options, Reading &out)
        : Reader(options, out) {
        text_ = text;
    }
    // The text in pieces (add(), then finish()).
    Reader(const Options &options, Reading &out)
        : opt_(options), out_(out), limits_(options, out) {
        inch_ = options.units == Units::inch;
        scale_ = inch_ ? mm_per_inch : 1.0;
        unit_ = inch_ ? 0.001 * mm_per_inch : 0.01;
        strokes_.set_tolerance(unit_ * (1 + 1e-6));
        out_.units = options.units;
    }

    void run();
    void reserve(std::size_t lines);  // room for a text of about that many lines
    void add(std::string_view piece);
    void finish();

private:
    // Text.
    // The text is refused as a whole: the fault, or nullptr.
    const char *text_fault(std::size_t size, bool any_text, bool nul) const;
    void refuse(const char *why);
    // Lines of span, whose first byte is the text's byte base; returns the
    // next line's number.
    template <class F> int for_each_line(std::string_view span, std::size_t base, int first_line,
                                         bool top, F &&f);
    void read_lines(std::string_view span, std::size_t base);  // top-level, complete lines
    void keep_definition(std::size_t end);  // a piece's bytes of the open definition, up to end
    void conclude(std::size_t size);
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

    std::string_view text_;  // the whole text; empty when it comes in pieces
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

    // The text in pieces: its size so far, the line not yet ended (from the
    // text's byte pending_base_), the lines being read (from region_base_),
    // and the bytes of each subprogram definition, kept for its calls.
    bool pieces_ = false;
    std::size_t size_ = 0;
    bool any_text_ = false, nul_ = false;
    std::string pending_;
    std::size_t pending_base_ = 0;
    std::string_view region_;
    std::size_t region_base_ = 0;
    std::string def_body_;
    std::size_t kept_to_ = 0;
    std::deque<std::string> bodies_;
    int next_line_ = 1;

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
    PressLimits limits_;      // the sheet, the clamps and the turret
    StrokeIndex strokes_;
    // For each warning, how many strokes were logged when it was made: a
    // doubled stroke's warning goes after those made before the stroke.
    std::vector<std::size_t> warned_after_;
    void check_doubled();
    int counts_[check_count] = {};
    long long left_out_[check_count] = {};
};

}  // namespace ncplot::detail
