// Fuzz target: the plug-in's hooks, called in any order with host state of
// every kind, inside the stand-in host.
//
// The input is read as: the host's state (variables from a table of hard
// values or raw bytes, the nest name, message texts, tools and turret, the
// tool-change log, random bytes in the station table, flush results and
// answers that stop anywhere, text already waiting in the block buffer),
// then a sequence of hook calls with their arguments and records.
//
// After every call:
//  - c_nc_buff holds its NUL within its capacity, and no byte beyond the
//    longest text it held during the call changed (guard pattern);
//  - every record handed to a hook is unchanged (pp_la_parms: only its first
//    word), and the guard bytes around it are whole;
//  - host tables the plug-in only reads are unchanged, aaa_ps1 changed at
//    most in its word at 8, the tool-change log only in the fields and
//    entries a tool change writes;
//  - nothing that reached the press has an address letter without digits,
//    nor the mark of a lost number;
//  - every length text is the whole number or empty, and every letter word
//    the hooks wrote carries its number whole (or, when it has no number or
//    does not fit its word, its letter and the mark of a lost number).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "korvante/internal.h"
#include "korvante/korvante.h"

namespace {

[[noreturn]] void fault(const char *what, const std::string &detail = std::string()) {
    std::fprintf(stderr, "hooks fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

// ---- The plug-in's own hooks, as post_dll_set_pp_vars stored them ----------
struct Hooks {
    pp_la_parms_fn la_parms;
    pp_d_o_u_fn d_o_u;
    pp_void_fn n, eob;
    pp_code_fn g, m;
    pp_x_y_fn x_y;
    pp_code_int_fn tool;
    pp_index_fn index;
    pp_i_j_fn i_j;
    pp_let_fn let;
    pp_feedrate_fn feedrate;
    pp_code_int_fn hit_on, ni_on;
    pp_void_fn ni_off, hit_off, laser_enable, laser_disable, laser_on, laser_off;
    pp_movement_fn movement;
    pp_hit_fn hit;
    pp_path_fn cut, nibble_l, nibble_c;
    pp_nibble_a_fn nibble_a;
    pp_int_fn grid, bolt_hole_circle, laser_line, laser_arc, laser_tech_table;
    pp_int_fn sheet_stop, sheet_trap_door, sheet_tab_break;
    pp_record_fn sheet_nc, sheet_feedrate, sheet_dwell;
    pp_sheet_move_fn sheet_move;
    pp_record_fn sheet_reposition;
    pp_int_fn main_questions, main;
    pp_sub_call_fn sub_call;
    pp_code_int_fn sub_begin;
    pp_int_fn sub_end;
};
Hooks hooks;

// ---- Watching c_nc_buff during a call ---------------------------------------
constexpr unsigned char guard = 0xA5;
std::size_t longest = 0;  // the longest text c_nc_buff held during the call
std::vector<std::string> lengths_given;  // the texts pp_d_o_u gave during the call

void look() {
    std::size_t len = strnlen(c_nc_buff, TP_NC_BUFF_CAPACITY);
    if (len >= TP_NC_BUFF_CAPACITY) fault("c_nc_buff lost its NUL");
    if (len > longest) longest = len;
}

// The length text as it must be: the whole number, or empty.
std::string expected_length(double mm) {
    if (!std::isfinite(mm)) return "";
    double v = c_mch_units == 1 ? mm * 0.03937007874015748 : mm;
    char text[1024];
    int n = std::snprintf(text, sizeof text, c_mch_units == 1 ? "%.3f" : "%.2f", v);
    if (n < 0 || n > 255) return "";
    remove_zeros(text);
    return text;
}

char *TP_CDECL watched_d_o_u(double mm, char *text) {
    look();
    char *r = hooks.d_o_u(mm, text);
    if (r != text) fault("pp_d_o_u returned another buffer");
    if (strnlen(text, 256) >= 256) fault("pp_d_o_u: text without its NUL in 256");
    std::string want = expected_length(mm);
    if (want != text) fault("pp_d_o_u: cut or wrong number", std::string(text) + " for " + want);
    lengths_given.push_back(text);
    look();
    return r;
}

#define WATCH_VOID(name, params, args) \
    void TP_CDECL watched_##name params { look(); hooks.name args; look(); }
WATCH_VOID(eob, (void), ())
WATCH_VOID(g, (int c), (c))
WATCH_VOID(m, (int c), (c))
WATCH_VOID(x_y, (int f, double x, double y), (f, x, y))
WATCH_VOID(index, (int f, int u, int i, double d), (f, u, i, d))
WATCH_VOID(i_j, (double i, double j), (i, j))
WATCH_VOID(let, (int mode, const char *l, double v), (mode, l, v))
WATCH_VOID(feedrate, (double f), (f))
WATCH_VOID(ni_off, (void), ())
WATCH_VOID(hit_off, (void), ())
#undef WATCH_VOID

// ---- Records with guard bytes -----------------------------------------------
constexpr std::size_t guard_size = 32;

// Guard bytes before the record, and the record ending where its allocation
// ends, so that AddressSanitizer sees any read or write past its end.
struct Guarded {
    std::vector<unsigned char> block;  // guard, record
    std::vector<unsigned char> before;
    std::size_t size;
    explicit Guarded(std::vector<unsigned char> record) : size(record.size()) {
        block = std::vector<unsigned char>(guard_size + record.size(), guard);
        std::copy(record.begin(), record.end(), block.begin() + guard_size);
        before = block;
    }
    unsigned char *data() { return block.data() + guard_size; }
    // Whole, apart from the bytes [from, to) of the record.
    void check(const char *what, std::size_t from = 0, std::size_t to = 0) const {
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (i >= guard_size + from && i < guard_size + to) continue;
            if (block[i] != before[i]) {
                bool in_guard = i < guard_size || i >= guard_size + size;
                fault(in_guard ? "a guard byte around a record changed" : "a record changed",
                      std::string(what) + " byte " + std::to_string(static_cast<long>(i) - static_cast<long>(guard_size)));
            }
        }
    }
};

// ---- Values -------------------------------------------------------------------
double hard_double(FuzzedDataProvider &in) {
    static const double table[] = {
        0.0, -0.0, 1.0, -1.0, 0.004, -0.004, 0.005, 1e-6, -1e-6, 1e-12, 25.4, 300.0, 500.0,
        1000.0, 1250.0, 2500.0, 1e5, -1e5, 1e15, -1e15, 1e251, 1e252, 1e300, -1e300, 1e308,
        -1e308, DBL_MAX, -DBL_MAX, DBL_MIN, 4.9e-324, NAN, -NAN, INFINITY, -INFINITY,
        2147483647.0, -2147483648.0, 4294967296.0, 180.0, -180.0, 360.0, 3.141592653589793};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return in.PickValueInArray(table);
        case 1: {
            double v;
            auto bytes = in.ConsumeBytes<unsigned char>(8);
            bytes.resize(8);
            std::memcpy(&v, bytes.data(), 8);
            return v;
        }
        case 2: return in.ConsumeFloatingPointInRange<double>(-3000.0, 3000.0);
        default: return static_cast<double>(in.ConsumeIntegralInRange<int>(-100, 3000));
    }
}

int hard_int(FuzzedDataProvider &in) {
    static const int table[] = {0, 1, -1, 2, 3, 5, 15, 16, 24, 25, 99, 100, 101, 128, 4096,
                                INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1, 1 << 30};
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return in.PickValueInArray(table);
        case 1: return in.ConsumeIntegral<int>();
        default: return in.ConsumeIntegralInRange<int>(-5, 200);
    }
}

std::string any_text(FuzzedDataProvider &in, std::size_t max) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return in.ConsumeRandomLengthString(max);
        case 1: return std::string(in.ConsumeIntegralInRange<std::size_t>(0, max),
                                   static_cast<char>(in.ConsumeIntegralInRange<int>(32, 126)));
        case 2: return "%d %s %n %%";
        default: return "ROUND";
    }
}

// A letter text for the letter words: mostly a letter of the press.
std::string letter(FuzzedDataProvider &in) {
    static const char *letters[] = {"X", "Y", "A", "Z", "F", "I", "J", "C", ""};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
        case 1: return in.PickValueInArray(letters);
        case 2: return std::string(in.ConsumeIntegralInRange<std::size_t>(1, 700), 'Q');
        default: {
            std::string s = in.ConsumeRandomLengthString(8);
            for (char &c : s) c = static_cast<char>('A' + static_cast<unsigned char>(c) % 26);
            return s;
        }
    }
}

// ---- Host state -----------------------------------------------------------------
void set_up_host(FuzzedDataProvider &in) {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::set_default_answer(in.ConsumeIntegralInRange<int>(-1, 2));

    double *doubles[] = {&c_max_feedrate, &c_nc_tool_a,       &c_nc_x,
                         &c_nc_y,         &c_repos_x,         &c_repos_y,
                         &c_load_pos_x,   &c_load_pos_y,      &c_table_size_x,
                         &c_table_size_y, &c_thickness,       &c_sheet_x,
                         &c_sheet_y,      &c_initial_feedrate, &c_nc_feedrate,
                         &c_zone_adj_left_x, &c_zone_adj_right_x, &c_tool_change_off_x,
                         &c_tool_change_off_y};
    for (double *d : doubles)
        if (in.ConsumeBool()) *d = hard_double(in);
    int *ints[] = {&c_mch_units,       &c_nc_absolute, &c_just_done_tool_change, &c_nc_tool,
                   &c_nc_block,        &c_program_number, &c_sim_draw_type,      &c_nc_in_sub,
                   &c_done_repos_flag, &c_nc_m};
    for (int *i : ints)
        if (in.ConsumeBool()) *i = hard_int(in);
    // The stand-in adds the increment to the block counter in its own int.
    if (in.ConsumeBool()) c_line_number_inc = in.ConsumeIntegralInRange<int>(-1000, 1000);

    if (in.ConsumeBool()) {
        std::string name = any_text(in, 1100);
        std::size_t n = name.size() < TP_NES_NAME_CAPACITY ? name.size() : TP_NES_NAME_CAPACITY;
        std::memcpy(c_nes_name, name.data(), n);  // maybe without its NUL
        if (n < TP_NES_NAME_CAPACITY) c_nes_name[n] = '\0';
    }

    if (in.ConsumeBool()) {
        static const int numbers[] = {837, 845, 854, 855, 856, 857, 858, 859, 863,
                                      1200, 1201, 1202, 1203, 1204, 1205};
        auto texts = korvante::builtin_messages();
        int count = in.ConsumeIntegralInRange<int>(1, 4);
        for (int k = 0; k < count; ++k) texts[in.PickValueInArray(numbers)] = any_text(in, 1200);
        korvante::set_messages(texts);
    }

    if (in.ConsumeBool()) {
        std::vector<korvante::Tool> tools;
        std::vector<korvante::Station> stations;
        int count = in.ConsumeIntegralInRange<int>(0, 6);
        for (int k = 0; k < count; ++k) {
            korvante::Tool t;
            t.number = in.ConsumeIntegralInRange<int>(-1, 8);
            t.shape = in.ConsumeIntegralInRange<int>(-1, 16);
            for (double &s : t.sizes) s = hard_double(in);
            // The host's own tools of shape 15 carry a whole number.
            if (t.shape == 15) t.sizes[0] = hard_int(in);
            t.laser = in.ConsumeIntegralInRange<int>(0, 7) == 0;
            tools.push_back(t);
            stations.push_back({in.ConsumeIntegralInRange<int>(-1, 8), t.number});
        }
        korvante::install_tools(tools, stations);
        // Tool records of any bytes, as long as the record is.
        if (in.ConsumeBool()) {
            auto bytes = in.ConsumeBytes<unsigned char>(56);
            bytes.resize(56, guard);
            korvante::detail::run().tool_records[in.ConsumeIntegralInRange<int>(1, 8)] = bytes;
        }
    }
    if (in.ConsumeBool()) {  // any bytes in the station table
        auto bytes = in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<std::size_t>(0, 64));
        std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, TP_TOOL_STATIONS_SIZE - 1);
        for (std::size_t k = 0; k < bytes.size() && at + k < TP_TOOL_STATIONS_SIZE; ++k)
            c_tool_stations[at + k] = bytes[k];
    }
    if (in.ConsumeBool()) {  // the log's count, capacity and main-program count
        for (std::size_t off : {0, 4, 8}) {
            int v = hard_int(in);
            std::memcpy(c_tool_changes + off, &v, 4);
        }
    }

    std::vector<int> flushes;
    int count = in.ConsumeIntegralInRange<int>(0, 6);
    // Mostly "go on", a stop (or a negative result) now and then.
    for (int k = 0; k < count; ++k)
        flushes.push_back(in.ConsumeIntegralInRange<int>(0, 3) == 3 ? hard_int(in) : 0);
    korvante::script_flush(flushes);
    std::vector<int> answers;
    count = in.ConsumeIntegralInRange<int>(0, 3);
    for (int k = 0; k < count; ++k) answers.push_back(hard_int(in));
    korvante::script_answers(answers);
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) korvante::script_gen_nc_hit(hard_int(in));

    // Text already waiting in the block buffer, or a buffer nearly full.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            std::string waiting = in.ConsumeRandomLengthString(200);
            std::snprintf(c_nc_buff, TP_NC_BUFF_CAPACITY, "%s", waiting.c_str());
            break;
        }
        case 1: {
            std::size_t room = in.ConsumeIntegralInRange<std::size_t>(0, 700);
            std::size_t used = TP_NC_BUFF_CAPACITY - 1 - room;
            std::memset(c_nc_buff, ' ', used);
            c_nc_buff[used] = '\0';
            break;
        }
        default: c_nc_buff[0] = '\0'; break;
    }
}

// ---- What reached the press ----------------------------------------------------
// Every address outside comments carries digits: a run of capitals is one
// address (a letter word's letter is the host's text, "QQ" as well as "X").
// Literal texts of the operator are made without capitals, so that every
// capital here is the plug-in's.
void check_letters(const std::string &out) {
    if (out.find(TP_LOST_NUMBER) != std::string::npos)
        fault("the mark of a lost number reached the press", out);
    for (std::size_t i = 0; i < out.size();) {
        char c = out[i];
        if (c == '(') {
            while (i < out.size() && out[i] != ')' && out[i] != '\r' && out[i] != '\n') ++i;
            if (i < out.size() && out[i] == ')') ++i;
            continue;
        }
        ++i;
        if (c < 'A' || c > 'Z') continue;
        while (i < out.size() && out[i] >= 'A' && out[i] <= 'Z') ++i;
        if (i < out.size() && (out[i] == '+' || out[i] == '-')) ++i;
        bool digits = false;
        for (; i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == '.'); ++i)
            digits = digits || out[i] != '.';
        if (!digits) fault("a letter without digits reached the press", out);
    }
}

// What a letter word must have appended: the letter with the number whole,
// the letter and the mark of a lost number when there is no number or the two
// do not fit the word's 512 characters, or what the block buffer took of it.
bool word_as_expected(const std::string &added, const std::string &letter,
                      const std::string &number, bool trimmed, std::size_t room) {
    std::string want = letter + number;
    if (number.empty() || want.size() >= 512) {
        // The letter and the mark whole, else the mark alone, else nothing.
        want = letter + TP_LOST_NUMBER_TEXT;
        if (want.size() <= room && want.size() < 512) return added == want;
        return added == TP_LOST_NUMBER_TEXT || (room == 0 && added.empty());
    }
    if (trimmed) {
        std::vector<char> t(want.begin(), want.end());
        t.push_back('\0');
        remove_zeros(t.data());
        want = t.data();
    }
    if (want.size() > room) return added.empty();
    return added == want;
}

std::string plain_number(double v) {
    if (!std::isfinite(v)) return "";
    char text[1024];
    int n = std::snprintf(text, sizeof text, "%.2f", v);
    return n < 0 || n > 255 ? std::string() : std::string(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string why;
    if (!korvante::load_plugin(TURRETPOST_PLUGIN_PATH, &why)) fault("cannot load the plug-in", why);
    hooks = Hooks{::pp_la_parms, ::pp_d_o_u, ::pp_n, ::pp_eob, ::pp_g, ::pp_m, ::pp_x_y,
                  ::pp_tool, ::pp_index, ::pp_i_j, ::pp_let, ::pp_feedrate, ::pp_hit_on,
                  ::pp_ni_on, ::pp_ni_off, ::pp_hit_off, ::pp_laser_enable,
                  ::pp_laser_disable, ::pp_laser_on, ::pp_laser_off, ::pp_movement, ::pp_hit,
                  ::pp_cut, ::pp_nibble_l, ::pp_nibble_c, ::pp_nibble_a, ::pp_grid,
                  ::pp_bolt_hole_circle, ::pp_laser_line, ::pp_laser_arc,
                  ::pp_laser_tech_table, ::pp_sheet_stop, ::pp_sheet_trap_door,
                  ::pp_sheet_tab_break, ::pp_sheet_nc, ::pp_sheet_feedrate, ::pp_sheet_dwell,
                  ::pp_sheet_move, ::pp_sheet_reposition, ::pp_main_questions, ::pp_main,
                  ::pp_sub_call, ::pp_sub_begin, ::pp_sub_end};
    ::pp_d_o_u = watched_d_o_u;
    ::pp_eob = watched_eob;
    ::pp_g = watched_g;
    ::pp_m = watched_m;
    ::pp_x_y = watched_x_y;
    ::pp_index = watched_index;
    ::pp_i_j = watched_i_j;
    ::pp_let = watched_let;
    ::pp_feedrate = watched_feedrate;
    ::pp_ni_off = watched_ni_off;
    ::pp_hit_off = watched_hit_off;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    set_up_host(in);

    static std::vector<unsigned char> stations_before, objects_before, log_before;
    for (int call = 0; call < 48 && in.remaining_bytes() > 0; ++call) {
        // Guard pattern beyond the waiting text; what must stay as it is.
        std::size_t start = strnlen(c_nc_buff, TP_NC_BUFF_CAPACITY);
        if (start >= TP_NC_BUFF_CAPACITY) fault("c_nc_buff lost its NUL before a call");
        std::memset(c_nc_buff + start + 1, guard, TP_NC_BUFF_CAPACITY - start - 1);
        longest = start;
        lengths_given.clear();
        stations_before.assign(c_tool_stations, c_tool_stations + TP_TOOL_STATIONS_SIZE);
        objects_before.clear();
        for (unsigned char *o : {aaa_ps1, sl, ol1, mt1})
            objects_before.insert(objects_before.end(), o, o + TP_HOST_OBJECT_SIZE);
        log_before.assign(c_tool_changes, c_tool_changes + TP_TOOL_CHANGES_SIZE);
        std::string name_before(c_nes_name, TP_NES_NAME_CAPACITY);
        const std::string out_before = korvante::nc_output();
        const std::string buff_before = c_nc_buff;
        const std::size_t room = TP_NC_BUFF_CAPACITY - 1 - start;

        int hook = in.ConsumeIntegralInRange<int>(0, 43);
        double a = hard_double(in), b = hard_double(in), c = hard_double(in), d = hard_double(in);
        double e = hard_double(in), f = hard_double(in), angle = hard_double(in);
        int i1 = hard_int(in), i2 = hard_int(in), i3 = hard_int(in);
        // A path record or a sheet operation record of any bytes, exactly as
        // long as the hooks may read, or a sheet record with a literal text.
        std::vector<unsigned char> record_bytes;
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
            record_bytes = in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<std::size_t>(0, 320));
        bool tool_change_possible = false;
        bool la_parms = false;
        std::string word_letter;
        int word_kind = 0;  // 1 pp_let mode 0, 2 pp_let other mode, 3 pp_i_j, 4 pp_x_y
        int mode = 0;

        // The fields the hooks read get values of their own, mostly.
        auto put_int = [](std::vector<unsigned char> &r, std::size_t at, int v) {
            std::memcpy(r.data() + at, &v, 4);
        };
        auto put_double = [](std::vector<unsigned char> &r, std::size_t at, double v) {
            std::memcpy(r.data() + at, &v, 8);
        };
        Guarded path([&] {
            auto r = record_bytes;
            r.resize(320, guard);
            if (!in.ConsumeBool()) {
                put_int(r, 28, in.ConsumeIntegralInRange<int>(1, 9) - 1);  // tool
                put_int(r, 32, in.ConsumeIntegralInRange<int>(0, 2));      // index flag
                put_double(r, 84, hard_double(in));                        // cut length
                put_int(r, 100, in.ConsumeBool() ? hard_int(in) : 2 + in.ConsumeIntegralInRange<int>(0, 40));
                put_int(r, 120, in.ConsumeIntegralInRange<int>(0, 2));  // arc direction
                put_double(r, 232, hard_double(in));                    // line pitch
                put_double(r, 292, hard_double(in));                    // arc pitch
            }
            return r;
        }());
        Guarded sheet([&] {
            auto r = record_bytes;
            r.resize(92, guard);  // the event's data ends at 92
            if (!in.ConsumeBool())
                for (std::size_t at = 60; at < 92; at += 8) put_double(r, at, hard_double(in));
            return r;
        }());
        std::string literal = any_text(in, 600);
        for (char &ch : literal)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        Guarded literal_rec([&] {
            std::vector<unsigned char> r(60, guard);
            r.insert(r.end(), literal.begin(), literal.end());
            r.push_back('\0');
            return r;
        }());
        Guarded params([&] {
            auto r = record_bytes;
            r.resize(16, guard);
            return r;
        }());
        char text_block[256 + 2 * guard_size];
        std::memset(text_block, static_cast<char>(guard), sizeof text_block);

        int result = 0;
        switch (hook) {
            case 0: hooks.la_parms(params.data()); la_parms = true; break;
            case 1: {
                char *text = text_block + guard_size;
                char *r = ::pp_d_o_u(a, text);  // watched: checks the text
                if (r != text) fault("pp_d_o_u result");
                for (std::size_t k = 0; k < guard_size; ++k)
                    if (static_cast<unsigned char>(text_block[k]) != guard ||
                        static_cast<unsigned char>(text_block[guard_size + 256 + k]) != guard)
                        fault("pp_d_o_u wrote outside its 256 characters");
                break;
            }
            case 2: hooks.n(); break;
            case 3: hooks.eob(); break;
            case 4: hooks.g(i1); break;
            case 5: hooks.m(i1); break;
            case 6: hooks.x_y(i1 & 1 ? 1 : i1, a, b); word_kind = 4; break;
            case 7:
                result = hooks.tool(in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-1, 9) : i1);
                tool_change_possible = true;
                break;
            case 8: hooks.index(i1 & 1 ? 1 : i1, i2, i3 & 1 ? 1 : i3, a); break;
            case 9: hooks.i_j(a, b); word_kind = 3; break;
            case 10: {
                word_letter = letter(in);
                mode = i1 & 1 ? 0 : i1;
                hooks.let(mode, word_letter.c_str(), a);
                word_kind = mode == 0 ? 1 : 2;
                break;
            }
            case 11: hooks.feedrate(a); break;
            case 12: result = hooks.hit_on(i1); break;
            case 13: result = hooks.ni_on(i1); break;
            case 14: hooks.ni_off(); break;
            case 15: hooks.hit_off(); break;
            case 16: hooks.laser_enable(); break;
            case 17: hooks.laser_disable(); break;
            case 18: hooks.laser_on(); break;
            case 19: hooks.laser_off(); break;
            case 20: hooks.movement(a, b); break;
            case 21:
                result = hooks.hit(a, b, in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-1, 9) : i1,
                                   i2, angle, i3, i1 ^ i2);
                tool_change_possible = true;
                break;
            case 22: result = hooks.cut(a, b, c, d, path.data(), angle); tool_change_possible = true; break;
            case 23: result = hooks.nibble_l(a, b, c, d, path.data(), angle); tool_change_possible = true; break;
            case 24: result = hooks.nibble_c(a, b, c, d, path.data(), angle); tool_change_possible = true; break;
            case 25: result = hooks.nibble_a(a, b, c, d, e, f, path.data(), angle); tool_change_possible = true; break;
            case 26: if (hooks.grid() != -1) fault("pp_grid result"); break;
            case 27: if (hooks.bolt_hole_circle() != -2) fault("pp_bolt_hole_circle result"); break;
            case 28: if (hooks.laser_line() != 0) fault("pp_laser_line result"); break;
            case 29: if (hooks.laser_arc() != 0) fault("pp_laser_arc result"); break;
            case 30: if (hooks.laser_tech_table() != 0) fault("pp_laser_tech_table result"); break;
            case 31: result = hooks.sheet_stop(); break;
            case 32: if (hooks.sheet_trap_door() != 0) fault("pp_sheet_trap_door result"); break;
            case 33: if (hooks.sheet_tab_break() != 0) fault("pp_sheet_tab_break result"); break;
            case 34: result = hooks.sheet_nc(literal_rec.data()); break;
            case 35: result = hooks.sheet_feedrate(sheet.data()); break;
            case 36: result = hooks.sheet_dwell(sheet.data()); break;
            case 37: result = hooks.sheet_move(a, b); break;
            case 38: result = hooks.sheet_reposition(sheet.data()); break;
            case 39: if (hooks.main_questions() != 0) fault("pp_main_questions result"); break;
            case 40: result = hooks.main(); tool_change_possible = true; break;
            case 41: result = hooks.sub_call(i1, a, b, i2, i3, 0, hard_int(in)); tool_change_possible = true; break;
            case 42: result = hooks.sub_begin(i1); break;
            default: result = hooks.sub_end(); break;
        }
        (void)result;
        look();

        // The block buffer: its NUL, and nothing written past its longest text.
        for (std::size_t k = longest + 1; k < TP_NC_BUFF_CAPACITY; ++k)
            if (static_cast<unsigned char>(c_nc_buff[k]) != guard)
                fault("c_nc_buff changed beyond its text", "hook " + std::to_string(hook) +
                                                               " byte " + std::to_string(k));
        // Records and guards.
        path.check("path record");
        sheet.check("sheet record");
        literal_rec.check("literal record");
        if (la_parms) params.check("parameter record", 0, 4);
        else params.check("parameter record");
        // Host tables and objects that only hooks of their own may touch.
        if (std::memcmp(stations_before.data(), c_tool_stations, TP_TOOL_STATIONS_SIZE) != 0)
            fault("the station table changed");
        if (std::memcmp(name_before.data(), c_nes_name, TP_NES_NAME_CAPACITY) != 0)
            fault("c_nes_name changed");
        std::size_t k = 0;
        for (unsigned char *o : {aaa_ps1, sl, ol1, mt1}) {
            for (std::size_t j = 0; j < TP_HOST_OBJECT_SIZE; ++j, ++k) {
                bool may = o == aaa_ps1 && la_parms && j >= 8 && j < 12;
                if (!may && o[j] != objects_before[k]) fault("a host object changed");
            }
        }
        if (!tool_change_possible &&
            std::memcmp(log_before.data(), c_tool_changes, TP_TOOL_CHANGES_SIZE) != 0)
            fault("the tool-change log changed without a tool change");

        // What reached the press.
        const std::string &out = korvante::nc_output();
        if (out.compare(0, out_before.size(), out_before) != 0) fault("the output changed behind");
        // The text that waited before the call is the host's: not judged.
        std::string handed_on = out.substr(out_before.size());
        if (handed_on.compare(0, buff_before.size(), buff_before) == 0)
            handed_on.erase(0, buff_before.size());
        check_letters(handed_on);

        // Letter words: the number whole.
        std::string now = c_nc_buff;
        if (word_kind != 0) {
            if (now.compare(0, buff_before.size(), buff_before) != 0)
                fault("a word hook changed the waiting text");
            std::string added = now.substr(buff_before.size());
            bool ok = true;
            if (word_kind == 1) {
                ok = lengths_given.size() == 1 &&
                     word_as_expected(added, word_letter, lengths_given[0], false, room);
            } else if (word_kind == 2) {
                ok = word_as_expected(added, word_letter, plain_number(a), true, room);
            } else {
                // Two words, each whole or refused; pp_x_y may leave one out.
                const char *l1 = word_kind == 3 ? "I" : "X";
                const char *l2 = word_kind == 3 ? "J" : "Y";
                ok = false;
                if (word_kind == 3 && lengths_given.size() != 2) fault("pp_i_j: two lengths");
                // Every way the texts given can stand: both, the first, the second, none.
                // An empty text stands as the mark of a lost number, behind its
                // letter or, where the two do not fit, alone.
                const auto forms = [](const char *letter, const std::string &text) {
                    if (!text.empty()) return std::vector<std::string>{letter + text};
                    return std::vector<std::string>{letter + std::string(TP_LOST_NUMBER_TEXT),
                                                    TP_LOST_NUMBER_TEXT};
                };
                std::vector<std::string> candidates = {""};
                if (lengths_given.size() == 2) {
                    for (const std::string &w1 : forms(l1, lengths_given[0])) {
                        candidates.push_back(w1);
                        for (const std::string &w2 : forms(l2, lengths_given[1]))
                            candidates.push_back(w1 + w2);
                    }
                    for (const std::string &w2 : forms(l2, lengths_given[1]))
                        candidates.push_back(w2);
                } else if (lengths_given.size() == 1) {
                    for (const char *l : {l1, l2})
                        for (const std::string &w : forms(l, lengths_given[0]))
                            candidates.push_back(w);
                }
                for (const std::string &cand : candidates) ok = ok || added == cand;
            }
            if (!ok) fault("a letter word lost or cut its number", added);
        }
    }
    return 0;
}
