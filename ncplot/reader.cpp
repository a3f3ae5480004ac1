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

// Splits span into lines at CR LF; a bare LF or CR also ends a line, and the
// top-level reading warns about it. Offsets handed to f count from the text's
// first byte (span begins at the text's byte base).
template <class F>
int Reader::for_each_line(std::string_view span, std::size_t base, int first_line, bool top, F &&f) {
    const char *base_ptr = span.data();
    const char *p = base_ptr;
    const char *e = base_ptr + span.size();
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
              base + static_cast<std::size_t>(q - base_ptr), line);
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
    return line;
}

void Reader::read_lines(std::string_view span, std::size_t base) {
    region_ = span;
    region_base_ = base;
    next_line_ = for_each_line(span, base, next_line_, true,
                               [&](std::string_view s, std::size_t offset, int line) {
                                   top_block(s, offset, line);
                               });
    // A definition still open keeps the rest of these lines for its calls.
    if (pieces_ && defining_ && cur_.begun) keep_definition(base + span.size());
    region_ = {};
}

void Reader::keep_definition(std::size_t end) {
    if (end > kept_to_)
        def_body_.append(region_.data() + (kept_to_ - region_base_), end - kept_to_);
    kept_to_ = end;
}

const char *Reader::text_fault(std::size_t size, bool any_text, bool nul) const {
    if (size > static_cast<std::size_t>(INT_MAX))
        return "the text is too large to be an NC program (2 GB or more)";
    if (!any_text) return "the text is empty";
    if (nul) return "binary data (NUL bytes), not an NC program";
    return nullptr;
}

void Reader::refuse(const char *why) {
    out_ = Reading();
    out_.units = opt_.units;
    out_.is_program = false;
    out_.error = why;
}

void Reader::reserve(std::size_t lines) {
    // Room for about one event a line and a quarter more (a cut's strokes and
    // a subprogram's run make several events of one line), within the bound:
    // a list that outgrows its room is copied into one of twice the size.
    if (opt_.keep_events) out_.events.reserve(std::min(lines + lines / 4, opt_.max_events));
    strokes_.reserve(std::min(lines, opt_.max_events));
}

void Reader::run() {
    if (text_.size() > static_cast<std::size_t>(INT_MAX)) {
        refuse(text_fault(text_.size(), true, false));
        return;
    }
    const bool any_text = text_.find_first_not_of(" \t\r\n") != std::string_view::npos;
    if (const char *why = text_fault(text_.size(), any_text,
                                     any_text && std::memchr(text_.data(), '\0', text_.size()))) {
        refuse(why);
        return;
    }
    std::size_t lines = 1;
    for (const char *p = text_.data(), *e = p + text_.size();
         (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(e - p))));
         ++p)
        ++lines;
    reserve(lines);
    // The subprograms' blocks are read again from the text itself.
    read_lines(text_, 0);
    conclude(text_.size());
}

// The pieces' complete lines are read as they come; the line not yet ended
// waits for the rest. A text that will be refused as a whole (a NUL byte, 2 GB
// or more) is read no further, and only its size is counted.
void Reader::add(std::string_view piece) {
    pieces_ = true;
    size_ += piece.size();
    if (nul_ || size_ > static_cast<std::size_t>(INT_MAX)) {
        pending_.clear();
        return;
    }
    if (std::memchr(piece.data(), '\0', piece.size())) {
        nul_ = any_text_ = true;
        pending_.clear();
        return;
    }
    if (!any_text_) any_text_ = piece.find_first_not_of(" \t\r\n") != std::string_view::npos;
    const std::size_t at = size_ - piece.size();  // the text's byte at the piece's start
    const std::size_t cut = piece.rfind('\n');
    if (cut == std::string_view::npos) {
        if (pending_.empty()) pending_base_ = at;
        pending_.append(piece);
        return;
    }
    if (pending_.empty()) {
        read_lines(piece.substr(0, cut + 1), at);
    } else {
        pending_.append(piece.substr(0, cut + 1));
        read_lines(pending_, pending_base_);
    }
    pending_.assign(piece.substr(cut + 1));
    pending_base_ = at + cut + 1;
    // The search for doubled strokes takes these lines' strokes now, so that
    // little of it remains at the end.
    strokes_.sift();
}

void Reader::finish() {
    pieces_ = true;
    if (const char *why = text_fault(size_, any_text_, nul_)) {
        refuse(why);
        return;
    }
    // The last line, without its LF.
    if (!pending_.empty()) read_lines(pending_, pending_base_);
    std::string().swap(pending_);
    conclude(size_);
}

void Reader::conclude(std::size_t size) {
    out_.lines = next_line_ - 1;
    int last = std::max(1, out_.lines);

    if (bare_lf_ > 1 && bare_lf_warning_ != SIZE_MAX)
        out_.warnings[bare_lf_warning_].text +=
            " (" + int_text(bare_lf_ - 1) + " more lines end so)";
    if (bare_cr_ > 1 && bare_cr_warning_ != SIZE_MAX)
        out_.warnings[bare_cr_warning_].text +=
            " (" + int_text(bare_cr_ - 1) + " more lines end so)";

    if (!any_word_ || controls_ * 100 > size) {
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
            close_definition(size, 0);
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
        if (pieces_) {
            def_body_.clear();
            kept_to_ = offset;
        }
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
    // LONG_MIN stands for "no label". The definition is still followed to its G58, so that its
    // blocks are not run as part of the main program.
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
    if (!pieces_) {
        cur_.body = text_.substr(cur_.begin, end - cur_.begin);
    } else if (cur_.begin < end) {
        keep_definition(end);
        bodies_.push_back(std::move(def_body_));
        def_body_.clear();
        cur_.body = bodies_.back();
    }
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
        // The open definition ends just before this line and stays callable, with 0 as its end
        // line, and the new one starts at once.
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
    // Only a direct call of itself shows in the text; a circle through other subprograms is found
    // when it runs. The flag keeps call() from giving a second warning for the same subprogram.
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
    const std::string_view body = def.body;
    const int first = def.first_line;
    int saved_call_line = call_line_, saved_sub = inner_sub_;
    stack_[depth_++] = label;
    call_line_ = line;
    inner_sub_ = static_cast<int>(found->second);
    for_each_line(body, 0, first, false, [&](std::string_view s, std::size_t, int ln) {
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

ProgramReader::ProgramReader(const Options &options, std::size_t lines)
    : options_(options), reader_(std::make_unique<detail::Reader>(options_, reading_)) {
    reader_->reserve(lines);
}

ProgramReader::~ProgramReader() = default;

void ProgramReader::add(std::string_view piece) {
    if (reader_) reader_->add(piece);
}

Reading ProgramReader::finish() {
    if (!reader_) return reading_;
    reader_->finish();
    reader_.reset();
    return std::move(reading_);
}

}  // namespace ncplot
