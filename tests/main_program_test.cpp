// The main program: the whole NC text of a small job, the calls pp_main
// makes and where a stop ends it, the list it hands to the host, and comment
// lines that outside text cannot break.
#include <cstdio>

#include "tests/host_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

korvante::Operation call_of(int number, double x, double y) {
    korvante::Operation op;
    op.op = korvante::Op::sub_call;
    op.number = number;
    op.tool = 7;  // not in the turret: station 0, the station the press starts with
    op.x = x;
    op.y = y;
    return op;
}

korvante::Operation hit_at(double x, double y) {
    korvante::Operation op;
    op.op = korvante::Op::hit;
    op.tool = 7;
    op.x = x;
    op.y = y;
    return op;
}

korvante::Operation move_to(double x, double y) {
    korvante::Operation op;
    op.op = korvante::Op::move;
    op.x = x;
    op.y = y;
    return op;
}

// Program 100, load offset 1000 - 2500 = -1500 on absolute X, loading Y 620,
// set-up feed rate 150 of 200, a 1000 x 500 sheet 1.5 thick.
korvante::Job small_job() {
    korvante::Job job;
    job.program.number = 100;
    job.program.nest = "PANEL-7";
    job.machine.load_x = 1000;
    job.machine.table_x = 2500;
    job.machine.load_y = 620;
    job.machine.max_feedrate = 200;
    job.machine.initial_feedrate = 150;
    job.sheet.x = 1000;
    job.sheet.y = 500;
    job.sheet.thickness = 1.5;
    return job;
}

// Everything pp_main calls at its own level for a job with no subprograms
// and an empty body, in order.
const std::vector<std::string> empty_program_calls = {
    "init_pp_variables()",
    "gen_nc_eob()",
    "flush_nc_buffer() -> 0",
    "cmsg(863) -> \"SHEET\"",
    "gen_nc_d_o_u(1.5, buf) -> \"1.5\"",
    "gen_nc_d_o_u(1000, buf) -> \"1000\"",
    "gen_nc_d_o_u(500, buf) -> \"500\"",
    "gen_nc_eob()",
    "flush_nc_buffer() -> 0",
    "gen_nc_n()",
    "gen_nc_g(51)",
    "gen_nc_eob()",
    "flush_nc_buffer() -> 0",
    "gen_nc_n()",
    "gen_nc_feedrate(1, 150)",
    "gen_nc_eob()",
    "flush_nc_buffer() -> 0",
    "gen_nc_n()",
    "gen_nc_g(90)",
    "gen_nc_g(0)",
    "gen_nc_x_y(1, 300, 620)",
    "gen_nc_m(20)",
    "gen_nc_eob()",
    "flush_nc_buffer() -> 0",
    "gen_nc_n()",
    "gen_nc_m(0)",
    "gen_nc_eob()",
    "flush_nc_buffer() -> 0",
    "gen_nc_output_all_subs(&sl) -> 0",
    "init_pp_variables()",
    "gen_nc_sims(&sl) -> 0",
    "gen_nc_n()",
    "gen_nc_ni_off()",
    "gen_nc_laser_disable()",
    "gen_nc_m(2)",
    "gen_nc_eob()",
    "flush_nc_buffer() -> 0",
};

const char *const empty_program_text =
    "(PANEL-7)\r\n"
    "(SHEET - 1.5 x 1000 x 500)\r\n"
    "G51\r\n"
    "S75\r\n"
    "G90G0X-1200Y620M20\r\n"
    "M0\r\n"
    "M2\r\n";

// The lines of an NC text, each without its CR LF; false when a line does
// not end with CR LF or a lone CR or LF stands inside one.
bool split_blocks(const std::string &text, std::vector<std::string> *lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) return false;
        std::string line = text.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos) return false;
        lines->push_back(line);
        start = end + 2;
    }
    return true;
}

// One comment: opens with "(", closes with ")", and holds no other
// parenthesis and no control character.
bool well_formed_comment(const std::string &line) {
    if (line.size() < 2 || line.front() != '(' || line.back() != ')') return false;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '(' || c == ')' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

using MainProgram = HostTest;

// Works with the subprogram hooks alone: the body and the subprogram hold
// only calls, so no other hook writes. Subprogram 101 calls the empty
// subprogram 102 twice; its increments are the positioning blocks of those
// calls, the second taken from where the first call left the press.
TEST_F(MainProgram, GoldenProgramOfSubprogramCalls) {
    korvante::Job job = small_job();
    korvante::Subprogram inner;
    inner.number = 102;
    korvante::Subprogram outer;
    outer.number = 101;
    outer.operations = {call_of(102, 10, 20), call_of(102, 15, 20)};
    job.subprograms = {inner, outer};
    job.operations = {call_of(101, 400, 300), call_of(101, 600, 300)};
    korvante::install_job(job);

    EXPECT_EQ(korvante::post(), 0);
    EXPECT_EQ(korvante::nc_output(),
              "(PANEL-7)\r\n"
              "(SHEET - 1.5 x 1000 x 500)\r\n"
              "G51\r\n"
              "S75\r\n"
              "G90G0X-1200Y620M20\r\n"
              "M0\r\n"
              "G57R1\r\n"
              "G91\r\n"
              "G90\r\n"
              "G58\r\n"
              "G57R0\r\n"
              "G91\r\n"
              "G0X10Y20\r\n"
              "G59R1\r\n"
              "G0X5Y0\r\n"
              "G59R1\r\n"
              "G90\r\n"
              "G58\r\n"
              "G0X-1100Y300\r\n"
              "G59R0\r\n"
              "G0X-900Y300\r\n"
              "G59R0\r\n"
              "M2\r\n");
    EXPECT_EQ(korvante::failure(), "");
}

// Needs the hit and rapid-move hooks and their mode switches (M25, M20)
// besides the subprogram hooks. Subprogram 101 punches twice and moves on;
// it is called twice, with a hit in between that starts from where the
// subprogram left the press (430, 320): its X is unchanged, so only Y is
// written. Punching goes off before the second call's positioning move.
TEST_F(MainProgram, GoldenProgramWithHitsInTheSubprogramAndTheBody) {
    korvante::Job job = small_job();
    korvante::Subprogram sub;
    sub.number = 101;
    sub.operations = {hit_at(10, 0), hit_at(10, 20), move_to(30, 20)};
    job.subprograms = {sub};
    job.operations = {call_of(101, 400, 300), hit_at(430, 350), call_of(101, 600, 300)};
    korvante::install_job(job);

    EXPECT_EQ(korvante::post(), 0);
    EXPECT_EQ(korvante::nc_output(),
              "(PANEL-7)\r\n"
              "(SHEET - 1.5 x 1000 x 500)\r\n"
              "G51\r\n"
              "S75\r\n"
              "G90G0X-1200Y620M20\r\n"
              "M0\r\n"
              "G57R0\r\n"
              "G91\r\n"
              "G0X10M25\r\n"
              "G0Y20\r\n"
              "M20\r\n"
              "G0X20\r\n"
              "G90\r\n"
              "G58\r\n"
              "G0X-1100Y300\r\n"
              "G59R0\r\n"
              "G0Y350M25\r\n"
              "M20\r\n"  // the call's move strikes nothing
              "G0X-900Y300\r\n"
              "G59R0\r\n"
              "M2\r\n");
    EXPECT_EQ(korvante::failure(), "");
}

TEST_F(MainProgram, CallsInOrder) {
    korvante::install_job(small_job());
    trace_from_here();
    EXPECT_EQ(::pp_main(), 0);
    EXPECT_THAT(top_calls(), ElementsAreArray(empty_program_calls));
    EXPECT_EQ(korvante::nc_output(), empty_program_text);
}

// Each flush of pp_main and the body can stop it: the result is 1 and
// nothing after the stopping call is made or written. A result of 0 or
// below lets it go on.
TEST_F(MainProgram, StopsEndTheProgram) {
    struct Case {
        const char *what;
        std::vector<int> flushes;
        bool body_call;     // the body holds one subprogram call, whose first flush stops
        std::size_t calls;  // how many of pp_main's calls were made
        int result;
        const char *text;
    } cases[] = {
        {"nest comment", {1}, false, 3, 1, "(PANEL-7)\r\n"},
        {"sheet comment", {0, 2}, false, 9, 1, "(PANEL-7)\r\n(SHEET - 1.5 x 1000 x 500)\r\n"},
        {"G51", {0, 0, 1}, false, 13, 1, "(PANEL-7)\r\n(SHEET - 1.5 x 1000 x 500)\r\nG51\r\n"},
        {"feed rate", {0, 0, 0, 1}, false, 17, 1,
         "(PANEL-7)\r\n(SHEET - 1.5 x 1000 x 500)\r\nG51\r\nS75\r\n"},
        {"loading", {0, 0, 0, 0, 1}, false, 24, 1,
         "(PANEL-7)\r\n(SHEET - 1.5 x 1000 x 500)\r\nG51\r\nS75\r\nG90G0X-1200Y620M20\r\n"},
        {"M0", {0, 0, 0, 0, 0, 1}, false, 28, 1,
         "(PANEL-7)\r\n(SHEET - 1.5 x 1000 x 500)\r\nG51\r\nS75\r\nG90G0X-1200Y620M20\r\nM0\r\n"},
        {"body", {0, 0, 0, 0, 0, 0, 1}, true, 31, 1,
         "(PANEL-7)\r\n(SHEET - 1.5 x 1000 x 500)\r\nG51\r\nS75\r\nG90G0X-1200Y620M20\r\nM0\r\n"
         "G0X-1100Y300\r\n"},
        {"trailer", {0, 0, 0, 0, 0, 0, 1}, false, 37, 1, empty_program_text},
        {"below 1 goes on", {-1, 0, -5, -1, 0, -1, -1}, false, 37, 0, empty_program_text},
    };
    for (const Case &c : cases) {
        korvante::reset();
        korvante::set_message_stream(nullptr);
        korvante::Job job = small_job();
        if (c.body_call) job.operations = {call_of(101, 400, 300)};
        korvante::install_job(job);
        korvante::script_flush(c.flushes);
        trace_from_here();
        EXPECT_EQ(::pp_main(), c.result) << c.what;
        // pp_main's calls up to the stopping one, each of its flushes with
        // the result scripted for it.
        std::vector<std::string> expected(empty_program_calls.begin(),
                                          empty_program_calls.begin() + c.calls);
        std::size_t flush = 0;
        for (std::string &line : expected)
            if (line == "flush_nc_buffer() -> 0" && flush < c.flushes.size())
                line = "flush_nc_buffer() -> " + std::to_string(c.flushes[flush++]);
        if (c.body_call) expected.back() = "gen_nc_sims(&sl) -> 1";
        EXPECT_THAT(top_calls(), ElementsAreArray(expected)) << c.what;
        EXPECT_EQ(korvante::nc_output(), c.text) << c.what;
    }
}

// A stop inside a subprogram does not end pp_main by itself: it goes on to
// init_pp_variables and the body, where the host reports the stop.
TEST_F(MainProgram, StopInASubprogramEndsTheProgramAtTheBody) {
    korvante::Job job = small_job();
    korvante::Subprogram sub;
    sub.number = 101;
    job.subprograms = {sub};
    korvante::install_job(job);
    korvante::script_flush({0, 0, 0, 0, 0, 0, 0, 1});  // the G57 block
    trace_from_here();
    EXPECT_EQ(::pp_main(), 1);
    std::vector<std::string> top = top_calls();
    ASSERT_GE(top.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(top.end() - 3, top.end()),
                ElementsAreArray({"gen_nc_output_all_subs(&sl) -> 1", "init_pp_variables()",
                                  "gen_nc_sims(&sl) -> 1"}));
    EXPECT_EQ(korvante::nc_output(),
              "(PANEL-7)\r\n(SHEET - 1.5 x 1000 x 500)\r\nG51\r\nS75\r\nG90G0X-1200Y620M20\r\nM0\r\n"
              "G57R0\r\n");
}

// Draw type 1 hands ol1 to both host walks, any other value sl. The
// loading block's X is 300 on every machine, whatever its loading X.
TEST_F(MainProgram, ListAndLoadingPosition) {
    struct Case {
        int draw_type;
        double load_x;
        const char *list;
        const char *loading;
    } cases[] = {
        {1, 1000, "&ol1", "G90G0X-1200Y620M20\r\n"},
        {0, 2500, "&sl", "G90G0X300Y620M20\r\n"},
        {2, 0, "&sl", "G90G0X-2200Y620M20\r\n"},
        {-1, 1000, "&sl", "G90G0X-1200Y620M20\r\n"},
    };
    for (const Case &c : cases) {
        korvante::reset();
        korvante::Job job = small_job();
        job.program.draw_type = c.draw_type;
        job.machine.load_x = c.load_x;
        korvante::install_job(job);
        trace_from_here();
        EXPECT_EQ(::pp_main(), 0);
        const std::string list = c.list;
        EXPECT_THAT(top_calls(), Contains("gen_nc_output_all_subs(" + list + ") -> 0"));
        EXPECT_THAT(top_calls(), Contains("gen_nc_sims(" + list + ") -> 0"));
        EXPECT_THAT(top_calls(), Contains("gen_nc_x_y(1, 300, 620)"));
        EXPECT_THAT(korvante::nc_output(), HasSubstr(c.loading)) << c.draw_type;
    }
}

// Nest names and message texts come from outside: whatever they hold, each
// comment is one line that opens and closes once; a clean name stands as
// it is; a long one is cut and still closed.
TEST_F(MainProgram, CommentLinesStayWhole) {
    const std::string long_name(600, 'N');
    const std::string longest_name(1023, 'L');
    struct Case {
        std::string name;
        std::string message;
        std::string nest_line;
        std::string sheet_line;
    } cases[] = {
        {"PANEL-7 rev.B 2mm", "SHEET", "(PANEL-7 rev.B 2mm)", "(SHEET - 1.5 x 1000 x 500)"},
        {"A\r\nM30\r\n", "SHEET", "(A  M30  )", "(SHEET - 1.5 x 1000 x 500)"},
        {"A)M30(B", "SHEET", "(A]M30[B)", "(SHEET - 1.5 x 1000 x 500)"},
        {"((x))\t\x7f" "end", "SHEET", "([[x]]  end)", "(SHEET - 1.5 x 1000 x 500)"},
        {"", "SHEET", "()", "(SHEET - 1.5 x 1000 x 500)"},
        {long_name, "SHEET", "(" + std::string(509, 'N') + ")", "(SHEET - 1.5 x 1000 x 500)"},
        {longest_name, "SHEET", "(" + std::string(509, 'L') + ")", "(SHEET - 1.5 x 1000 x 500)"},
        {"N", "BLECH)\r\nM30(", "(N)", "(BLECH]  M30[ - 1.5 x 1000 x 500)"},
        // A long message gives way: the sizes stay whole, never cut or dropped.
        {"N", std::string(600, 'M'), "(N)", "(" + std::string(490, 'M') + " - 1.5 x 1000 x 500)"},
        {"N", std::string(494, 'M'), "(N)", "(" + std::string(490, 'M') + " - 1.5 x 1000 x 500)"},
        {"N", std::string(492, 'M'), "(N)", "(" + std::string(490, 'M') + " - 1.5 x 1000 x 500)"},
        {"N", std::string(490, 'M'), "(N)", "(" + std::string(490, 'M') + " - 1.5 x 1000 x 500)"},
    };
    for (const Case &c : cases) {
        korvante::reset();
        korvante::Job job = small_job();
        job.program.nest = c.name;
        korvante::install_job(job);
        korvante::set_messages({{863, c.message}});
        EXPECT_EQ(::pp_main(), 0);
        std::vector<std::string> lines;
        ASSERT_TRUE(split_blocks(korvante::nc_output(), &lines)) << c.nest_line;
        ASSERT_EQ(lines.size(), 7u) << c.nest_line;
        EXPECT_EQ(lines[0], c.nest_line);
        EXPECT_EQ(lines[1], c.sheet_line);
        EXPECT_TRUE(well_formed_comment(lines[0])) << lines[0];
        EXPECT_TRUE(well_formed_comment(lines[1])) << lines[1];
        EXPECT_EQ(lines[2], "G51");
    }
}

// The host's message table lacks 863: the host's own text stands in the
// comment, and the program goes on.
TEST_F(MainProgram, MessageMissingFromTheTable) {
    korvante::install_job(small_job());
    korvante::set_messages({});
    EXPECT_EQ(::pp_main(), 0);
    EXPECT_THAT(korvante::nc_output(),
                HasSubstr("(PANEL-7)\r\n(message 863 is not in the message table - 1.5 x 1000 x "
                          "500)\r\nG51\r\n"));
}

// Inch machine: the second comment line's lengths are in inches.
TEST_F(MainProgram, SheetCommentInInches) {
    korvante::Job job = small_job();
    job.program.units = 1;
    job.sheet.thickness = 2.54;
    job.sheet.x = 2540;
    job.sheet.y = 1270;
    korvante::install_job(job);
    EXPECT_EQ(::pp_main(), 0);
    EXPECT_THAT(korvante::nc_output(), HasSubstr("(SHEET - 0.1 x 100 x 50)\r\n"));
}

TEST_F(MainProgram, QuestionsAskNothingAndWriteNothing) {
    std::snprintf(c_nc_buff, sizeof c_nc_buff, "G0");
    c_nc_x = 12;
    c_nc_absolute = 0;
    trace_from_here();
    EXPECT_EQ(::pp_main_questions(), 0);
    EXPECT_THAT(calls(), ElementsAreArray({"pp_auto_processing_status() -> 0"}));
    EXPECT_EQ(buffer(), "G0");
    EXPECT_EQ(c_nc_x, 12);
    EXPECT_EQ(c_nc_absolute, 0);
    EXPECT_EQ(korvante::nc_output(), "");
}
