// Output safety: no block reaches the press with an address letter that has
// lost its number, no number is ever cut, and every text that the block
// buffer refuses makes its hook report a stop.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tests/host_fixture.h"

using ::testing::EndsWith;
using korvante::Op;
using korvante::Operation;

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// A sheet operation record with a double at 60 (and, for a repositioning,
// three more after it).
std::vector<unsigned char> sheet_record(Op kind, double v0, double v1 = 0, double v2 = 0,
                                        double v3 = 0) {
    Operation op;
    op.op = kind;
    op.value = v0;
    op.x = v0;
    op.y = v1;
    op.shift = v2;
    op.y_offset = v3;
    return korvante::make_sheet_record(op);
}

std::vector<unsigned char> path_record(double pitch, double length = 25, int count = 5) {
    Operation op;
    op.op = Op::cut;
    op.tool = 1;
    op.length = length;
    op.count = count;
    auto rec = korvante::make_path_record(op);
    std::memcpy(&rec[232], &pitch, 8);  // the F length of a nibbled line
    return rec;
}

// Fills c_nc_buff with a comment so that exactly `room` more characters fit.
void leave_room(std::size_t room) {
    std::size_t used = 32768 - 1 - room;
    std::memset(c_nc_buff, 'P', used);
    c_nc_buff[0] = '(';
    c_nc_buff[used - 1] = ')';
    c_nc_buff[used] = '\0';
}

// Hook slots wrapped for one test: the plug-in's word hook runs, then the
// buffer is filled, so that the hook being tested meets a full buffer right
// after a flush of its own has emptied it.
pp_code_fn real_g = nullptr;
int fill_after_g = -1;
pp_d_o_u_fn real_d_o_u = nullptr;
int fill_after_d_o_u_calls = -1;
std::size_t fill_room = 0;

void TP_CDECL g_then_fill(int code) {
    real_g(code);
    if (code == fill_after_g) {
        std::size_t room = fill_room + std::strlen(c_nc_buff);
        std::string words = c_nc_buff;
        leave_room(room);
        std::memcpy(c_nc_buff + std::strlen(c_nc_buff), words.c_str(), words.size() + 1);
    }
}

char *TP_CDECL d_o_u_then_fill(double mm, char *text) {
    char *r = real_d_o_u(mm, text);
    if (--fill_after_d_o_u_calls == 0) leave_room(fill_room);
    return r;
}

class OutputSafety : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        korvante::Job job;
        job.program.number = 100;
        job.program.nest = "PANEL-7";
        job.machine.load_x = 1000;
        job.machine.table_x = 2500;
        job.machine.table_y = 1250;
        job.machine.load_y = 620;
        job.machine.max_feedrate = 200;
        job.sheet.x = 1000;
        job.sheet.y = 500;
        job.sheet.thickness = 1.5;
        job.tools = {tool(1, 0, 10), tool(2, 0, 10)};
        job.stations = {{1, 1}, {2, 2}};
        korvante::install_job(job);
        // Station 1 in the turret, the press at X-1500 Y0 of the machine.
        c_nc_tool = 1;
        c_nc_x = 0;
        c_nc_y = 0;
        real_g = ::pp_g;
        real_d_o_u = ::pp_d_o_u;
        fill_after_g = -1;
        fill_after_d_o_u_calls = -1;
    }
    void TearDown() override {
        ::pp_g = real_g;
        ::pp_d_o_u = real_d_o_u;
        HostTest::TearDown();
    }
};

}  // namespace

// A number too long for the text it is formatted into (1e300 mm needs about
// 305 characters, the host's text holds 256) or no number at all (NaN, an
// infinity) leaves its letter with the mark of a lost number (0x1A); the
// block with it stays in the buffer, the hook that would hand it on reports
// a stop, and nothing of it reaches the press. The same for the blocks that
// hooks end without a flush.
TEST_F(OutputSafety, NoBlockGoesOutWithAWordThatLostItsNumber) {
    auto rec_dwell = sheet_record(Op::dwell, 1e300);
    auto rec_pitch = path_record(1e300);
    auto rec_cut = path_record(2, 1e300);
    auto rec_repos = sheet_record(Op::reposition, 100, 100, 1e300, 0);
    auto rec_nc = sheet_record(Op::nc, 0);
    struct Case {
        const char *what;
        std::function<int()> call;
        const char *output;  // what reached the press
        const char *left;    // what stays in the block buffer
    } cases[] = {
        {"hit at x = 1e300", [] { return ::pp_hit(1e300, 10, 1, 0, 0, 0, 0); }, "",
         "G0X\x1AY10M25\r\n"},
        {"hit at x = -1e300", [] { return ::pp_hit(-1e300, 10, 1, 0, 0, 0, 0); }, "",
         "G0X\x1AY10M25\r\n"},
        {"hit at x = NaN", [] { return ::pp_hit(nan_value, 10, 1, 0, 0, 0, 0); }, "",
         "G0X\x1AY10M25\r\n"},
        {"hit at y = infinity", [] { return ::pp_hit(10, inf_value, 1, 0, 0, 0, 0); }, "",
         "G0X-1490Y\x1A" "M25\r\n"},
        {"hit at an index angle of 1e300", [] { return ::pp_hit(10, 10, 1, 1, 1e300, 0, 0); },
         "", "G0X-1490Y10Z\x1A" "M25\r\n"},
        {"dwell of 1e300", [&] { return ::pp_sheet_dwell(rec_dwell.data()); }, "", "G4X\x1A\r\n"},
        {"nibbling pitch of 1e300",
         [&] { return ::pp_nibble_l(0, 0, 100, 0, rec_pitch.data(), 0); }, "",
         "G1X-1400F\x1A" "M22\r\n"},
        {"cut length of 1e300",
         [&] {
             korvante::script_gen_nc_hit(0);
             return ::pp_cut(0, 0, 10, 0, rec_cut.data(), 0);
         },
         "", "G86X\x1A" "A0C5\r\n"},
        {"sheet move to -infinity", [] { return ::pp_sheet_move(-inf_value, 0); }, "",
         "G0X\x1A\r\n"},
        {"subprogram call at 1e300", [] { return ::pp_sub_call(1, 1e300, 0, 0, 0, 0, 101); }, "",
         "G0X\x1AY0\r\n"},
        {"repositioning shift of 1e300", [&] { return ::pp_sheet_reposition(rec_repos.data()); },
         "G0X-1400Y100\r\nM10\r\nG0X-1400Y100S5\r\n", "G0X\x1A\r\n"},
        // Blocks ended without a flush: the next hook's flush looks at them.
        {"rapid move to 1e300, then a stop",
         [] {
             ::pp_movement(1e300, 0);
             return ::pp_sheet_stop();
         },
         "", "G0X\x1A\r\nM0\r\n"},
        {"rapid move to 1e300, then literal NC text",
         [&] {
             ::pp_movement(1e300, 0);
             return ::pp_sheet_nc(rec_nc.data());
         },
         "", "G0X\x1A\r\n"},
        {"tool change parking at Y 1e300, then a hit",
         [] {
             c_sheet_y = 1e300;
             c_table_size_y = 2e300;
             if (::pp_tool(2) != 0) return -9;
             return ::pp_hit(10, 10, 2, 0, 0, 0, 0);
         },
         "", "(ROUND 10)\r\nT2\r\nG0Y\x1A\r\nM6\r\nG0X-1490Y10M25\r\n"},
        {"a letter longer than its word, then a stop",
         [] {
             ::pp_let(0, std::string(505, 'Q').c_str(), 123456.78);
             return ::pp_sheet_stop();
         },
         "", "QQQQQ\x1A" "M0\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        korvante::reset();
        SetUp();
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(korvante::nc_output(), c.output);
        EXPECT_THAT(buffer(), EndsWith(c.left));
        EXPECT_EQ(korvante::failure(), "");
    }
}

// The long letter of the last row above goes with the mark of a lost number:
// its number is never cut.
TEST_F(OutputSafety, ANumberIsNeverCutToFitItsWord) {
    const std::string letter(505, 'Q');
    ::pp_let(0, letter.c_str(), 123456.78);
    EXPECT_EQ(buffer(), letter + "\x1A");
    c_nc_buff[0] = '\0';
    ::pp_let(1, letter.c_str(), 123456.78);
    EXPECT_EQ(buffer(), letter + "\x1A");
    // A letter too long to go with the mark: the mark alone holds the block.
    c_nc_buff[0] = '\0';
    ::pp_let(0, std::string(600, 'Q').c_str(), 123456.78);
    EXPECT_EQ(buffer(), "\x1A");
    // One character shorter, the whole word fits its 512 characters.
    c_nc_buff[0] = '\0';
    ::pp_let(0, letter.substr(0, 502).c_str(), 123456.78);
    EXPECT_EQ(buffer(), letter.substr(0, 502) + "123456.78");
}

TEST_F(OutputSafety, LengthTextsOfValuesThatAreNoLengths) {
    struct Case {
        int units;
        double mm;
    } cases[] = {{0, nan_value},  {0, inf_value},  {0, -inf_value}, {1, nan_value},
                 {1, -inf_value}, {0, 1e300},      {0, -1e300},     {1, 1e300},
                 {0, 1.7976931348623157e308}};
    for (const Case &c : cases) {
        c_mch_units = c.units;
        char text[256];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(::pp_d_o_u(c.mm, text), text);
        EXPECT_STREQ(text, "") << c.units << " " << c.mm;
    }
    // The longest that fits: 252 digits, the point and two decimals.
    c_mch_units = 0;
    char text[256];
    ::pp_d_o_u(1e251, text);
    EXPECT_EQ(std::strlen(text), 252u);
}

// What waits in the buffer when a hook flushes, and whether it goes out: the
// host's own texts pass as they stand, whatever their form; only the mark of
// a lost number, wherever it stands, holds the text back.
TEST_F(OutputSafety, TheFlushLooksOnlyForALostNumber) {
    struct Case {
        const char *waiting;
        bool goes_out;
    } cases[] = {
        {"G0X10Y-5.5\r\n", true},
        {"G0X-.5Y+2\r\n", true},
        {"(ROUND )\r\n", true},
        {"G0X   12.50\r\n", true},
        {"T1 ;PUNCH\r\n", true},
        {"G0X12,5Y+3mm\r\n", true},
        {"G0X\r\n", true},
        {"G0XY10\r\n", true},
        {"G0X\x1AY10\r\n", false},
        {"G0X1\r\nM\x1A\r\n", false},
        {"(X\x1A)\r\n", false},
        {"\x1A", false},
    };
    for (const Case &c : cases) {
        korvante::reset();
        std::strcpy(c_nc_buff, c.waiting);
        EXPECT_EQ(::pp_sheet_stop(), c.goes_out ? 0 : 1) << c.waiting;
        EXPECT_EQ(korvante::nc_output(), c.goes_out ? std::string(c.waiting) + "M0\r\n" : "")
            << c.waiting;
    }
}

// Comments that carry numbers: the sizes go as the host wrote them (a size
// with no text as empty), a long message text gives way so that no size is
// ever cut, and sizes too long for the comment leave it out. A comment never
// stops its hook.
TEST_F(OutputSafety, CommentsKeepTheirNumbersWholeAndNeverStop) {
    const auto long_lengths = [] {
        korvante::script_service_answers({[](double, char *text) {
                                              std::memset(text, '9', 250);
                                              text[250] = '\0';
                                              return text;
                                          },
                                          nullptr, nullptr});
    };
    struct Case {
        const char *what;
        std::function<void()> set_up;
        std::function<int()> call;
        int result;
        std::string text;  // what the hook left in the buffer or sent out
    } cases[] = {
        {"sheet X of 1e300", [] { c_sheet_x = 1e300; }, [] { return ::pp_main(); }, 0,
         "(PANEL-7)\r\n(SHEET - 1.5 x  x 500)\r\nG51\r\n"},
        {"thickness NaN", [] { c_thickness = nan_value; }, [] { return ::pp_main(); }, 0,
         "(PANEL-7)\r\n(SHEET -  x 1000 x 500)\r\nG51\r\n"},
        {"sheet sizes too long for their line", long_lengths, [] { return ::pp_main(); }, 0,
         "(PANEL-7)\r\nG51\r\n"},
        {"message that would cut the sheet Y",
         [] { korvante::set_messages({{863, std::string(492, 'M')}}); },
         [] { return ::pp_main(); }, 0,
         "(PANEL-7)\r\n(" + std::string(490, 'M') + " - 1.5 x 1000 x 500)\r\nG51\r\n"},
        {"tool size of 1e300",
         [] { korvante::install_tools({tool(2, 0, 1e300)}, {{2, 2}}); },
         [] { return ::pp_tool(2); }, 0, "(ROUND )\r\nT2\r\n"},
        {"tool angle NaN",
         [] { korvante::install_tools({tool(2, 5, 10, 20, nan_value)}, {{2, 2}}); },
         [] { return ::pp_tool(2); }, 0, "(TRIANGLE 10 20 )\r\nT2\r\n"},
        {"tool sizes too long for the comment",
         [&] {
             korvante::install_tools({tool(2, 4, 10, 20, 30)}, {{2, 2}});
             long_lengths();
         },
         [] { return ::pp_tool(2); }, 0, "T2\r\n"},
        {"tool message that would cut a size",
         [] {
             auto texts = korvante::builtin_messages();
             texts[857] = std::string(502, 'R');
             korvante::set_messages(texts);
             korvante::install_tools({tool(2, 2, 10, 20)}, {{2, 2}});
         },
         [] { return ::pp_tool(2); }, 0, "(" + std::string(501, 'R') + " 10 x 20)\r\nT2\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        korvante::reset();
        SetUp();
        c.set_up();
        EXPECT_EQ(c.call(), c.result);
        std::string seen = korvante::nc_output() + buffer();
        EXPECT_EQ(seen.substr(0, c.text.size()), c.text);
    }
}

// With the buffer nearly full, each hook's own text is refused whole: the
// hook reports a stop at once, with no further call to the host, and what
// it wrote before stays in the buffer.
TEST_F(OutputSafety, EveryRefusedTextStopsItsHook) {
    auto rec_cut = path_record(2);
    Operation literal;
    literal.op = Op::nc;
    literal.text = "M98";
    auto rec_nc = korvante::make_sheet_record(literal);
    struct Case {
        const char *what;
        std::function<void()> set_up;  // leaves the room, directly or through a wrapped slot
        std::function<int()> call;
        const char *last_call;  // the hook's last call to the host
        const char *left;       // the end of the buffer
    } cases[] = {
        {"nest comment", [] { leave_room(8); }, [] { return ::pp_main(); },
         "init_pp_variables()", "PPP)"},
        {"sheet comment",
         [] {
             fill_after_d_o_u_calls = 3;  // after the text of the sheet's Y
             fill_room = 25;
             ::pp_d_o_u = d_o_u_then_fill;
         },
         [] { return ::pp_main(); }, "gen_nc_d_o_u(500, buf) -> \"500\"", "PPP)"},
        // The comment gives way, then the T word is refused.
        {"tool comment and T word", [] { leave_room(1); }, [] { return ::pp_tool(2); },
         "gen_nc_d_o_u(10, buf) -> \"10\"", "PPP)"},
        {"T word after the comment", [] { leave_room(13); }, [] { return ::pp_tool(2); },
         "gen_nc_n()", "(ROUND 10)\r\n"},
        {"T word of a tool without a comment",
         [] {
             korvante::install_tools({tool(2, 12, 10)}, {{2, 2}});
             leave_room(1);
         },
         [] { return ::pp_tool(2); }, "find_tool_p(2, &mt1) -> rec", "PPP)"},
        {"R label of a call",
         [] {
             fill_after_g = 59;
             fill_room = 1;  // "R0" needs 2
             ::pp_g = g_then_fill;
         },
         [] { return ::pp_sub_call(1, 100, 100, 0, 0, 0, 101); }, "gen_nc_g(59)", "G59"},
        {"R label of a subprogram head",
         [] {
             fill_after_g = 57;
             fill_room = 1;
             ::pp_g = g_then_fill;
         },
         [] { return ::pp_sub_begin(101); }, "gen_nc_g(57)", "G57"},
        {"C word of a cut",
         [] {
             korvante::script_gen_nc_hit(0);
             leave_room(9);  // "G86X25A0" fits, "C5" does not
         },
         [&] { return ::pp_cut(0, 0, 10, 0, rec_cut.data(), 0); }, "gen_nc_let(1, \"A\", 0)",
         "G86X25A0"},
        {"literal NC text", [] { leave_room(2); },
         [&] { return ::pp_sheet_nc(rec_nc.data()); }, "gen_nc_hit_off()", "PPP)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        korvante::reset();
        SetUp();
        c.set_up();
        trace_from_here();
        EXPECT_EQ(c.call(), 1);
        ASSERT_FALSE(top_calls().empty());
        EXPECT_EQ(top_calls().back(), c.last_call);
        EXPECT_THAT(buffer(), EndsWith(c.left));
        EXPECT_EQ(korvante::failure(), "");
        ::pp_g = real_g;
        ::pp_d_o_u = real_d_o_u;
    }
}
