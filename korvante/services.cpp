// The host's NC services as the plug-in calls them. Each word service hands
// its word to the matching hook slot, as the real host does; the on- and
// off-switches follow the punching, nibbling and laser modes.
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "korvante/internal.h"

using korvante::detail::call_hook;
using korvante::detail::Call;
using korvante::detail::Raw;
using korvante::detail::run;

namespace {
// The scan stops at TP_NC_BUFF_CAPACITY, so a buffer filled without a terminating zero gives the
// full capacity as its length instead of reading past the array.
std::size_t buffer_length() { return strnlen(c_nc_buff, TP_NC_BUFF_CAPACITY); }
}  // namespace

// The block counter is a 32-bit count that wraps past its largest value, as
// an unsigned one would (the blocks carry no numbers): the sum is taken in
// unsigned arithmetic and brought back to int without an overflow.
void gen_nc_n(void) {
    Call call("gen_nc_n");
    const unsigned next =
        static_cast<unsigned>(c_nc_block) + static_cast<unsigned>(c_line_number_inc);
    // With INT_MAX and an increment of 1, next is 2147483648, ~next is 2147483647, and the counter
    // becomes -2147483647 - 1, the smallest int. From -1 the same step comes back to 0.
    c_nc_block = next <= static_cast<unsigned>(INT_MAX) ? static_cast<int>(next)
                                                        : -static_cast<int>(~next) - 1;
    call_hook<void>(pp_n, "pp_n");
}

void gen_nc_eob(void) {
    Call call("gen_nc_eob");
    call_hook<void>(pp_eob, "pp_eob");
}

int flush_nc_buffer(void) {
    Call call("flush_nc_buffer");
    auto &r = run();
    std::size_t len = buffer_length();
    // A block with a lost number never goes out, whoever hands it on.
    if (std::memchr(c_nc_buff, TP_LOST_NUMBER, len))
        korvante::fail(korvante::detail::lost_number_reason("was handed on, and refused"));
    // The limit itself already counts as an overflow, so the longest text accepted is one
    // character less, the figure the message gives. fail() keeps the first reason, so a lost
    // number found above stays the one reported.
    if (len >= TP_NC_BUFF_CAPACITY - TP_NC_LONGEST_WORD) {
        korvante::fail("the block buffer overflowed: " + std::to_string(len) +
                       " characters waiting, room for " +
                       std::to_string(TP_NC_BUFF_CAPACITY - TP_NC_LONGEST_WORD - 1));
    }
    // Both checks above act through r.stopping, which fail() sets: a refused text is neither
    // appended, counted nor handed to the listener.
    if (!r.stopping) {
        r.output.append(c_nc_buff, len);
        // What handed these lines on: the operation that runs now; a line
        // that ends in CR LF is a block.
        for (const char *p = c_nc_buff, *end = c_nc_buff + len;
             (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
             ++p) {
            // One origin goes in per line feed, which keeps line_origins in step with the NC
            // lines. Of "G90\r\nX1" only the first line gets its origin now; the X1 line gets one
            // from the flush that brings its line feed.
            r.line_origins.push_back(r.current);
            if (p > c_nc_buff && p[-1] == '\r') ++r.counts.blocks;
        }
        if (r.trace_origins && korvante::detail::tracing()) {
            std::string_view text(c_nc_buff, len);
            while (!text.empty()) {
                std::size_t end = text.find('\n');
                std::string_view line = text.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                korvante::detail::trace_open("hands on: " + std::string(line));
                korvante::detail::trace_close();
                if (end == std::string_view::npos) break;
                text.remove_prefix(end + 1);
            }
        }
        r.counts.bytes = static_cast<long>(r.output.size());
        // The view points into c_nc_buff, which is emptied just below, so a listener must take
        // what it needs before it returns.
        if (r.output_listener && len > 0) r.output_listener(std::string_view(c_nc_buff, len));
    }
    // The buffer is emptied on a stopped run too; otherwise the refused text would still be
    // waiting at the next flush.
    c_nc_buff[0] = '\0';
    int result = 0;
    // Scripted results are used up one a call, and after the last the result is 0 again. With the
    // script {0, 1} the second flush reports a stop; that sets stop_reason but not r.stopping.
    if (r.flush_next < r.flush_script.size()) {
        result = r.flush_script[r.flush_next++];
        if (result >= 1 && r.stop_reason.empty()) r.stop_reason = "the host's output reported a stop";
    }
    if (r.stopping && result < 1) result = 1;
    return call.result(result);
}

int gen_nc_g(int code) {
    Call call("gen_nc_g", code);
    call_hook<void>(pp_g, "pp_g", code);
    return 0;
}

int gen_nc_m(int code) {
    Call call("gen_nc_m", code);
    call_hook<void>(pp_m, "pp_m", code);
    return 0;
}

void gen_nc_x_y(int force, double x, double y) {
    Call call("gen_nc_x_y", force, x, y);
    call_hook<void>(pp_x_y, "pp_x_y", force, x, y);
}

void gen_nc_index(int force, int zero, int index_flag, double degrees) {
    Call call("gen_nc_index", force, zero, index_flag, degrees);
    // The hook returns nothing to say whether it wrote its word or left it out, so the buffer's
    // length tells: 10 characters before and 10 after mean no word, and c_nc_tool_a keeps the old
    // angle.
    std::size_t before = buffer_length();
    call_hook<void>(pp_index, "pp_index", force, zero, index_flag, degrees);
    // The tool now stands at the angle whose word was written.
    if (buffer_length() != before) c_nc_tool_a = degrees;
}

void gen_nc_let(int mode, const char *letter, double value) {
    Call call("gen_nc_let", mode, letter, value);
    call_hook<void>(pp_let, "pp_let", mode, letter, value);
}

void gen_nc_i_j(double i, double j) {
    Call call("gen_nc_i_j", i, j);
    call_hook<void>(pp_i_j, "pp_i_j", i, j);
}

void gen_nc_feedrate(int mode, double feedrate) {
    Call call("gen_nc_feedrate", mode, feedrate);
    // The new speed is recorded before the hook runs, whether or not a word gets written, and mode
    // is not passed on to the hook.
    c_nc_feedrate = feedrate;
    call_hook<void>(pp_feedrate, "pp_feedrate", feedrate);
}

void gen_nc_tool(int station) {
    Call call("gen_nc_tool", station);
    // A station already in place needs no change. In a subprogram this covers its first station
    // too, which gen_nc_output_all_subs sets beforehand.
    if (station == c_nc_tool) return;
    if (run().service_answers.tool) {
        run().service_answers.tool(station);
        return;
    }
    int r = call_hook<int>(pp_tool, "pp_tool", station);
    // This service has no result to return, so a stop from the hook is passed on through
    // host_stop(). A change is counted only if the hook left c_nc_tool at the station asked for.
    if (r > 0) {
        korvante::detail::host_stop("the tool change to station " + std::to_string(station) +
                                    " was stopped");
    } else if (c_nc_tool == station) {
        ++run().counts.tool_changes;
    }
}

int gen_nc_hit_on(int code) {
    Call call("gen_nc_hit_on", code);
    auto &m = run().modes;
    if (m.hit == code) return call.result(0);
    // The mode is set before the hook is called and stays set even when the hook returns a stop.
    // Another nonzero code replaces the one that is on and calls the hook again.
    m.hit = code;
    return call.result(call_hook<int>(pp_hit_on, "pp_hit_on", code));
}

// The off-switch writes M20, which ends punching and nibbling together.
void gen_nc_hit_off(void) {
    Call call("gen_nc_hit_off");
    auto &m = run().modes;
    // Only the punching mode is tested, so nibbling that is on alone stays on here. A caller that
    // needs both off calls gen_nc_ni_off() as well, which does nothing if this switch has already
    // cleared both.
    if (!m.hit) return;
    m.hit = 0;
    m.ni = 0;
    call_hook<void>(pp_hit_off, "pp_hit_off");
}

int gen_nc_ni_on(int code) {
    Call call("gen_nc_ni_on", code);
    auto &m = run().modes;
    if (m.ni == code) return call.result(0);
    m.ni = code;
    return call.result(call_hook<int>(pp_ni_on, "pp_ni_on", code));
}

void gen_nc_ni_off(void) {
    Call call("gen_nc_ni_off");
    auto &m = run().modes;
    if (!m.ni) return;
    m.ni = 0;
    m.hit = 0;  // M20, as above
    call_hook<void>(pp_ni_off, "pp_ni_off");
}

void gen_nc_laser_enable(void) {
    Call call("gen_nc_laser_enable");
    auto &m = run().modes;
    if (m.laser) return;
    m.laser = true;
    call_hook<void>(pp_laser_enable, "pp_laser_enable");
}

void gen_nc_laser_disable(void) {
    Call call("gen_nc_laser_disable");
    auto &m = run().modes;
    if (!m.laser) return;
    m.laser = false;
    call_hook<void>(pp_laser_disable, "pp_laser_disable");
}

void gen_nc_path_collision(double x, double y) { Call call("gen_nc_path_collision", x, y); }

int gen_nc_hit(const void *path_record, double x, double y, int tool, int index_flag,
               double tool_angle, int hit_select, int hit_bit) {
    Call call("gen_nc_hit", path_record, x, y, tool, index_flag, tool_angle, hit_select, hit_bit);
    auto &r = run();
    // A scripted result replaces the hook altogether, and the hit is not counted. Otherwise the
    // hit is counted before the call, so a stopped one counts as well.
    if (r.gen_nc_hit_scripted) return call.result(r.gen_nc_hit_result);
    ++r.counts.hits;
    return call.result(call_hook<int>(pp_hit, "pp_hit", x, y, tool, index_flag, tool_angle,
                                      hit_select, hit_bit));
}

char *gen_nc_d_o_u(double mm, char *text) {
    Call call("gen_nc_d_o_u", mm, text);
    // A scripted length answer comes before the hook, even when the pp_d_o_u slot is empty.
    if (run().service_answers.length) return call.result(run().service_answers.length(mm, text));
    if (!pp_d_o_u) {  // the run stops; the caller still gets a text
        text[0] = '\0';
        call_hook<void>(pp_d_o_u, "pp_d_o_u", mm, text);
        return text;
    }
    return call.result(call_hook<char *>(pp_d_o_u, "pp_d_o_u", mm, text));
}

void te_update_tool(int new_station, int previous_station) {
    Call call("te_update_tool", new_station, previous_station);
}

void te_update_index(double angle, double new_angle) {
    Call call("te_update_index", angle, new_angle);
}

void te_update_cut(int zero, double x1, double y1, double x2, double y2, int count,
                   int index_flag, double tool_angle) {
    Call call("te_update_cut", zero, x1, y1, x2, y2, count, index_flag, tool_angle);
}

int pp_auto_processing_status(void) {
    Call call("pp_auto_processing_status");
    return call.result(0);
}

void hz_make_all_forms_active(void) { Call call("hz_make_all_forms_active"); }

// ---- The program's parts, as the host walks them -----------------------------

void init_pp_variables(void) {
    Call call("init_pp_variables");
    korvante::detail::reset_program_state();
}

int gen_nc_output_all_subs(void *list) {
    Call call("gen_nc_output_all_subs", Raw{korvante::detail::list_name(list)});
    auto &r = korvante::detail::run();
    for (const korvante::Subprogram &sub : r.job.subprograms) {
        ++r.counts.subprograms;
        // The index comes from the element's place in the vector, so the third subprogram gets 2.
        // Operation -1 credits the lines of pp_sub_begin to the subprogram as a whole until walk()
        // sets an operation.
        r.current = korvante::Origin{static_cast<int>(&sub - r.job.subprograms.data()), -1};
        r.modes = korvante::detail::Modes{};
        c_nc_tool = korvante::detail::first_station(sub.operations);
        // A subprogram is called from anywhere: it assumes no index angle
        // and no speed at its start.
        c_nc_tool_a = std::nan("");
        // NaN compares unequal to every number, so no angle or speed can match it. One still NaN
        // at the end means the subprogram set none, and sub_call_op() then keeps the caller's
        // value.
        c_nc_feedrate = std::nan("");
        c_nc_in_sub = 1;
        int res = korvante::detail::stop_result(call_hook<int>(pp_sub_begin, "pp_sub_begin", sub.number));
        if (res == 0) {
            c_nc_x = 0.0;  // increments inside start from the point of the call
            c_nc_y = 0.0;
            res = korvante::detail::walk(sub.operations);
        }
        if (res == 0) {
            // Position, station, angle and speed are taken before pp_sub_end runs. Since the walk
            // started at 0, c_nc_x is the total travel: an exit of 40 called from X 100 leaves the
            // press at 140.
            korvante::detail::SubExit exit{c_nc_x, c_nc_y, c_nc_tool, r.modes, true,
                                           korvante::detail::selects_station(sub.operations),
                                           c_nc_tool_a, c_nc_feedrate};
            res = korvante::detail::stop_result(call_hook<int>(pp_sub_end, "pp_sub_end"));
            exit.modes = r.modes;  // as the end of the subprogram leaves them (nibbling off)
            // sub_call_op() looks up this entry by number, so a subprogram must be walked before
            // the calls to it; a call that finds no entry leaves the press's state as it was. A
            // repeated number overwrites the earlier exit.
            r.sub_exits[sub.number] = exit;
        }
        if (res != 0) korvante::detail::explain_held_block();
        // The flag and the origin are put back before the stop is tested, so a stopped subprogram
        // leaves neither behind. The first stop ends the loop, and later subprograms are not
        // walked.
        c_nc_in_sub = 0;
        r.current = korvante::Origin{};
        if (res != 0) {
            korvante::detail::host_stop("the subprogram " + std::to_string(sub.number) + " was stopped");
            return call.result(1);
        }
    }
    return call.result(0);
}

int gen_nc_sims(void *list) {
    Call call("gen_nc_sims", Raw{korvante::detail::list_name(list)});
    auto &r = korvante::detail::run();
    // A run that stopped earlier, for instance in a subprogram, walks no operation of the body.
    if (r.stopping) return call.result(1);
    r.current = korvante::Origin{};
    int res = korvante::detail::walk(r.job.operations);
    // After a stop r.current keeps naming the operation that walk() had reached.
    if (res == 0) r.current = korvante::Origin{};
    return call.result(res);
}
