// The trace: every service and hook call in order, nested calls indented.
//
// Two sinks. The tests' sink keeps every line in memory (trace()). The
// command's sink streams: a line leaves memory as soon as its call has
// returned and every line before it is out. A call's line carries its result,
// so the lines of calls still running (post, pp_main, gen_nc_sims and the
// call being made) wait in memory with what follows them; when that grows
// past a bound, the outermost waiting calls leave a hole for their line in a
// scratch file and everything after it goes there. At the end the holes are
// filled in order while the scratch file is copied out. Memory stays bounded
// by the bound and the depth of the calls, whatever the run's length.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "korvante/internal.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace korvante {
namespace detail {

namespace {
// Buffered lines waiting for a call's result before they are put out.
constexpr std::size_t stream_bound = 1 << 20;
}  // namespace

class TraceStream {
public:
    TraceStream() = default;
    TraceStream(const TraceStream &) = delete;
    TraceStream &operator=(const TraceStream &) = delete;
    ~TraceStream() { end(); }

    bool start(std::string *why) {
        end();
        file_ = std::tmpfile();
        if (!file_) {
            // Some systems give no anonymous temporary file: a named one in
            // the temporary folder, removed at the end.
            std::error_code ec;
            std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
            if (!ec) {
                for (int i = 0; i < 100 && !file_; ++i) {
                    named_ = dir / ("korvante-trace-" + std::to_string(process_id()) + "-" +
                                    std::to_string(i));
                    if (!std::filesystem::exists(named_, ec))
                        file_ = std::fopen(named_.string().c_str(), "w+b");
                }
            }
            if (!file_) {
                named_.clear();
                *why = "cannot make a scratch file for the trace";
                return false;
            }
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
        return true;
    }

    bool active() const { return file_ != nullptr; }

    std::size_t open(std::string line) {
        const std::size_t entry = next_entry_++;
        buffered_ += line.size();
        frames_.push_back(Frame{entry, std::move(line), std::string(), false, 0});
        return entry;
    }

    void result(std::size_t entry, const std::string &text) {
        for (std::size_t i = frames_.size(); i-- > 0;) {
            Frame &f = frames_[i];
            if (f.entry != entry) continue;
            std::string &line = f.spilled ? holes_[f.hole].text : f.line;
            line += " -> ";
            line += text;
            if (!f.spilled) buffered_ += text.size() + 4;
            return;
        }
    }

    void close() {
        if (frames_.empty()) return;
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        if (f.spilled) return;  // its line waits in its hole, the rest is out
        buffered_ -= f.line.size() + f.after.size();
        f.line += '\n';
        put_after(f.line);
        put_after(f.after);
        if (buffered_ > stream_bound) spill();
    }

    // Hands the whole trace, in order, to put; then forgets it.
    bool finish(const std::function<bool(const char *, std::size_t)> &put, std::string *why) {
        while (!frames_.empty()) close();
        bool ok = file_ && std::fflush(file_) == 0 && !std::ferror(file_);
        if (ok) std::rewind(file_);
        std::uint64_t at = 0;
        std::vector<char> chunk(1 << 16);
        auto copy_to = [&](std::uint64_t end) {
            while (ok && at < end) {
                const std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(end - at, chunk.size()));
                ok = std::fread(chunk.data(), 1, n, file_) == n && put(chunk.data(), n);
                at += n;
            }
        };
        for (Hole &h : holes_) {
            copy_to(h.at);
            h.text += '\n';
            ok = ok && put(h.text.data(), h.text.size());
        }
        copy_to(size_);
        if (!ok && why->empty()) *why = "cannot write the trace";
        end();
        return ok;
    }

    void end() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        if (!named_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(named_, ignored);
            named_.clear();
        }
        frames_.clear();
        holes_.clear();
        buffered_ = 0;
        size_ = 0;
    }

private:
    struct Frame {
        std::size_t entry;
        std::string line;   // the call's line, until its hole is made
        std::string after;  // what follows it, until it goes out
        bool spilled;       // its line has a hole in the scratch file
        std::size_t hole;
    };
    struct Hole {
        std::uint64_t at;  // offset in the scratch file
        std::string text;
    };

    static long process_id() {
#if defined(_WIN32)
        return static_cast<long>(_getpid());
#else
        return static_cast<long>(getpid());
#endif
    }

    void write(const std::string &text) {
        if (text.empty()) return;
        std::fwrite(text.data(), 1, text.size(), file_);
        size_ += text.size();
    }

    // Text that follows every waiting line: behind the innermost waiting call,
    // or out when that call's line has its hole.
    void put_after(const std::string &text) {
        if (frames_.empty() || frames_.back().spilled) {
            write(text);
        } else {
            frames_.back().after += text;
            buffered_ += text.size();
        }
    }

    // The outermost waiting calls leave holes until at most half the bound
    // waits. The calls with holes are always the outermost ones.
    void spill() {
        for (Frame &f : frames_) {
            if (buffered_ <= stream_bound / 2) break;
            if (f.spilled) continue;
            holes_.push_back(Hole{size_, std::move(f.line)});
            buffered_ -= holes_.back().text.size() + f.after.size();
            write(f.after);
            f.after = std::string();
            f.line = std::string();
            f.spilled = true;
            f.hole = holes_.size() - 1;
        }
    }

    std::FILE *file_ = nullptr;
    std::filesystem::path named_;
    std::vector<Frame> frames_;
    std::vector<Hole> holes_;
    std::size_t next_entry_ = 0;
    std::size_t buffered_ = 0;
    std::uint64_t size_ = 0;
};

namespace {
Trace &state() { return run().trace; }
// The stream, while the trace is streamed; null otherwise.
TraceStream *streaming() {
    TraceStream *s = state().stream.get();
    return s && s->active() ? s : nullptr;
}
}  // namespace

}  // namespace detail

using detail::state;

void set_trace(bool on) { state().on = on; }
const std::vector<std::string> &trace() { return state().lines; }
void clear_trace() {
    auto &t = state();
    t.lines.clear();
    t.depth = 0;
    if (t.stream) t.stream->end();
}

bool stream_trace(std::string *why) {
    clear_trace();
    auto &t = state();
    if (!t.stream) t.stream = std::make_shared<detail::TraceStream>();
    if (!t.stream->start(why)) return false;
    t.on = true;
    return true;
}

bool end_trace_stream(const std::function<bool(const char *, std::size_t)> &put,
                      std::string *why) {
    auto &t = state();
    t.on = false;
    t.depth = 0;
    detail::TraceStream *s = detail::streaming();
    if (!s) {
        *why = "the trace was not streamed";
        return false;
    }
    return s->finish(put, why);
}

std::string trace_number(double v) {
    char text[64];
    auto res = std::to_chars(text, text + sizeof text, v);
    return std::string(text, res.ptr);
}

namespace detail {
std::size_t trace_open(const std::string &line) {
    auto &t = state();
    std::string text(2 * static_cast<std::size_t>(t.depth), ' ');
    text += line;
    ++t.depth;
    if (TraceStream *s = streaming()) return s->open(std::move(text));
    t.lines.push_back(std::move(text));
    return t.lines.size() - 1;
}

void trace_close() {
    auto &t = state();
    if (t.depth > 0) --t.depth;
    if (TraceStream *s = streaming()) s->close();
}

void trace_result(std::size_t entry, const std::string &result) {
    if (TraceStream *s = streaming()) {
        s->result(entry, result);
        return;
    }
    auto &t = state();
    if (entry < t.lines.size()) t.lines[entry] += " -> " + result;
}

std::string arg_text(const char *v) {
    if (!v) return "null";
    std::string s = "\"";
    for (const char *p = v; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\r') s += "\\r";
        else if (c == '\n') s += "\\n";
        else if (c == '"' || c == '\\') { s += '\\'; s += static_cast<char>(c); }
        else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            s += esc;
        } else s += static_cast<char>(c);
    }
    return s + "\"";
}

std::string arg_text(const void *v) { return v ? "rec" : "null"; }
}  // namespace detail
}  // namespace korvante
