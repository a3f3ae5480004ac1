// The press model: the program text split into blocks at CR LF, each block
// read into its words and run as the control runs it, with the checks of a
// careful operator on every stroke, move and mode switch.
//
// The reading is one pass over the text. Subprograms are stored as byte
// ranges of the text (G57 to G58) and read again whenever a G59 runs them, so
// nothing but the events (when kept), the comments and the log of strokes
// grows with the program.
//
// This file holds the text's side: its lines, the subprograms it defines
// and calls, and the reading as a whole (press.h).
#include <algorithm>
#include <climits>
#include <cstring>

#include "ncplot/ncplot.h"
#include "ncplot/press.h"

namespace ncplot {
namespace detail {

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

}  // namespace detail

Reading read_program(std::string_view text, const Options &options) {
    Reading reading;
    detail::Reader reader(text, options, reading);
    reader.run();
    return reading;
}

}  // namespace ncplot
