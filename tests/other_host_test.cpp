// A host other than korvante: number texts of its own form (padded, three
// decimals in millimetres, an angle with a prefix) and a tool service that
// writes its own word. The plug-in writes them as they stand and judges only
// its own words: one whose number the host gave no text for holds its block
// back, and korvante names the block, the word and the job operation.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/host_fixture.h"

namespace {

using korvante::Op;
using korvante::Operation;

Operation hit(int tool, double x, double y) {
    Operation op;
    op.op = Op::hit;
    op.tool = tool;
    op.x = x;
    op.y = y;
    return op;
}

// A nibbled element from (100, 100): a line to (x2, y2), or a circle about
// the centre (x2, y2).
Operation nibble(Op kind, double x2, double y2, double pitch) {
    Operation op;
    op.op = kind;
    op.tool = 1;
    op.x = 100, op.y = 100, op.pitch = pitch;
    if (kind == Op::nibble_line) op.ex = x2, op.ey = y2;
    else op.cx = x2, op.cy = y2;
    return op;
}

Operation tool_change(int station) {
    Operation op;
    op.op = Op::tool;
    op.tool = station;
    return op;
}

// The other host's services, from a length format ("%8.2f", "%.3f").
void other_host(const char *length_format) {
    static const char *format;
    format = length_format;
    korvante::script_service_answers({
        [](double mm, char *text) {
            std::snprintf(text, 256, format, mm);
            return text;
        },
        [](double degrees, char *text) {
            std::snprintf(text, 256, "a%.0f", degrees);
            return text;
        },
        [](int station) {
            char word[32];
            std::snprintf(word, sizeof word, "T%d ;PUNCH", station);
            std::strcat(c_nc_buff, word);
            c_nc_tool = station;
        },
    });
}

class OtherHost : public HostTest {};

}  // namespace

// A tool change of every shape code, the main program and a subprogram of
// steps of 10.004 mm, with each host's texts as they stand; nothing stops.
TEST_F(OtherHost, ItsNumberTextsAndToolWordGoAsTheyStand) {
    struct Case {
        const char *length_format;
        const char *nc;
    } cases[] = {
        {"%8.2f",
         "(NEST)\r\n(SHEET -     1.00 x  1000.00 x   500.00)\r\nG51\r\nS100\r\n"
         "G90G0X-1200.00Y  500.00M20\r\nM0\r\nG57R0\r\nG91\r\nG0X    0.00Y    0.00M25\r\n"
         "G0X   10.00\r\nG0X   10.00\r\nG90\r\nG58\r\n(ROUND    10.00)\r\nT1\r\n"
         "G0Y  550.00\r\nM6\r\n(SQUARE    10.00)\r\nT2\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "(RECTANGLE    10.00 x    20.00)\r\nT3\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "(OBROUND    10.00 x    20.00)\r\nT4\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "(CROSS    10.00    20.00     3.00)\r\nT5\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "(TRIANGLE    20.00    15.00 a45)\r\nT6\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "(TRAPEZOID    20.00    15.00    10.00 a45)\r\nT7\r\nG0X-1200.00Y  550.00\r\n"
         "M6\r\n(SINGLE D    10.00     8.00)\r\nT8\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "(DOUBLE D    10.00     8.00)\r\nT9\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "(ROUNDED RECTANGLE    10.00 x    20.00     2.00)\r\nT10\r\n"
         "G0X-1200.00Y  550.00\r\nM6\r\nT11\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "(SPECIAL 42)\r\nT12\r\nG0X-1200.00Y  550.00\r\nM6\r\n"
         "T1 ;PUNCHG0X-1400.00Y  100.00M25\r\nM20\r\nG0X-1300.00Y  100.00\r\nG59R0\r\n"
         "M2\r\n"},
        // Increments of 10.004 mm, each written as it is.
        {"%.3f",
         "(NEST)\r\n(SHEET - 1.000 x 1000.000 x 500.000)\r\nG51\r\nS100\r\n"
         "G90G0X-1200.000Y500.000M20\r\nM0\r\nG57R0\r\nG91\r\nG0X0.000Y0.000M25\r\n"
         "G0X10.004\r\nG0X10.004\r\nG90\r\nG58\r\n(ROUND 10.000)\r\nT1\r\nG0Y550.000\r\n"
         "M6\r\n(SQUARE 10.000)\r\nT2\r\nG0X-1200.000Y550.000\r\nM6\r\n"
         "(RECTANGLE 10.000 x 20.000)\r\nT3\r\nG0X-1200.000Y550.000\r\nM6\r\n"
         "(OBROUND 10.000 x 20.000)\r\nT4\r\nG0X-1200.000Y550.000\r\nM6\r\n"
         "(CROSS 10.000 20.000 3.000)\r\nT5\r\nG0X-1200.000Y550.000\r\nM6\r\n"
         "(TRIANGLE 20.000 15.000 a45)\r\nT6\r\nG0X-1200.000Y550.000\r\nM6\r\n"
         "(TRAPEZOID 20.000 15.000 10.000 a45)\r\nT7\r\nG0X-1200.000Y550.000\r\nM6\r\n"
         "(SINGLE D 10.000 8.000)\r\nT8\r\nG0X-1200.000Y550.000\r\nM6\r\n"
         "(DOUBLE D 10.000 8.000)\r\nT9\r\nG0X-1200.000Y550.000\r\nM6\r\n"
         "(ROUNDED RECTANGLE 10.000 x 20.000 2.000)\r\nT10\r\nG0X-1200.000Y550.000\r\n"
         "M6\r\nT11\r\nG0X-1200.000Y550.000\r\nM6\r\n(SPECIAL 42)\r\nT12\r\n"
         "G0X-1200.000Y550.000\r\nM6\r\nT1 ;PUNCHG0X-1400.000Y100.000M25\r\nM20\r\n"
         "G0X-1300.000Y100.000\r\nG59R0\r\nM2\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length_format);
        fresh_host();
        korvante::Job job;
        job.tools = {tool(1, 0, 10),          tool(2, 1, 10),          tool(3, 2, 10, 20),
                     tool(4, 3, 10, 20),      tool(5, 4, 10, 20, 3),   tool(6, 5, 20, 15, 45),
                     tool(7, 6, 20, 15, 10, 45), tool(8, 7, 10, 8),    tool(9, 8, 10, 8),
                     tool(10, 9, 10, 20, 2),  tool(11, 10, 10),        tool(12, 15, 42)};
        for (int s = 1; s <= 12; ++s) job.stations.push_back({s, s});
        korvante::Subprogram sub;
        sub.number = 101;
        for (int k = 0; k <= 2; ++k) sub.operations.push_back(hit(1, k * 10.004, 0));
        job.subprograms.push_back(sub);
        for (int s = 1; s <= 12; ++s) job.operations.push_back(tool_change(s));
        job.operations.push_back(hit(1, 100, 100));
        Operation call;
        call.op = Op::sub_call;
        call.number = 101;
        call.tool = 1;
        call.x = 200;
        call.y = 100;
        job.operations.push_back(call);
        korvante::install_job(job);
        other_host(c.length_format);
        EXPECT_EQ(korvante::post(), 0) << korvante::stop_reason();
        EXPECT_EQ(korvante::failure(), "");
        EXPECT_EQ(korvante::nc_output(), c.nc);
    }
}

// A host that gives no text for a length of 5000 mm or more: the plug-in's
// word that needed it holds its block back, the program stops there, and
// korvante names the block (the lost number shown as "?"), the word and the
// job operation.
TEST_F(OtherHost, ANumberTheHostCannotWriteHoldsItsBlockBack) {
    struct Case {
        const char *what;
        Operation op;
        bool in_subprogram;
        const char *reason;
    } cases[] = {
        {"axis word", hit(1, 7000, 100), false,
         "the block \"G0X?Y100.00M25\" was held back: its word X lost its number (the host "
         "gave no text for it), at job operations[1]"},
        {"letter word", nibble(Op::nibble_line, 200, 100, 6000), false,
         "the block \"G1X-1300.00F?M22\" was held back: its word F lost its number (the host "
         "gave no text for it), at job operations[1]"},
        {"arc centre", nibble(Op::nibble_circle, 6100, 100, 1), false,
         "the block \"G2X-1400.00Y100.00I?J0.00F1.00M22\" was held back: its word I lost its "
         "number (the host gave no text for it), at job operations[1]"},
        {"axis word in a subprogram", hit(1, 6000, 0), true,
         "the block \"G0X?M25\" was held back: its word X lost its number (the host gave no "
         "text for it), at job subprograms[0].operations[0]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        korvante::Job job;
        job.tools = {tool(1, 0, 10)};
        job.stations = {{1, 1}};
        job.operations.push_back(tool_change(1));
        if (c.in_subprogram) {
            korvante::Subprogram sub;
            sub.number = 101;
            sub.operations.push_back(c.op);
            job.subprograms.push_back(sub);
        } else {
            job.operations.push_back(c.op);
        }
        korvante::install_job(job);
        korvante::script_service_answers({[](double mm, char *text) {
                                              text[0] = '\0';
                                              if (std::fabs(mm) < 5000)
                                                  std::snprintf(text, 256, "%.2f", mm);
                                              return text;
                                          },
                                          nullptr, nullptr});
        EXPECT_EQ(korvante::post(), 1);
        EXPECT_EQ(korvante::stop_reason(), c.reason);
        EXPECT_EQ(korvante::failure(), "");
        // The program's head went out; nothing of the held block did.
        EXPECT_EQ(korvante::nc_output(),
                  std::string("(NEST)\r\n(SHEET - 1.00 x 1000.00 x 500.00)\r\nG51\r\nS100\r\n"
                              "G90G0X-1200.00Y500.00M20\r\nM0\r\n") +
                      (c.in_subprogram ? "G57R0\r\nG91\r\n" : ""));
    }
}

// A host's flush that is handed a block with a lost number anyway (a plug-in
// that skipped its own flush) refuses it: nothing of it goes out.
TEST_F(OtherHost, TheHostsFlushRefusesALostNumber) {
    std::strcpy(c_nc_buff, "G0X10\r\nG0X\x1AY5\r\n");
    EXPECT_EQ(flush_nc_buffer(), 1);
    EXPECT_EQ(korvante::nc_output(), "");
    EXPECT_EQ(korvante::failure(),
              "the block \"G0X?Y5\" was handed on, and refused: its word X lost its number (the "
              "host gave no text for it), at the program's own blocks");
}
