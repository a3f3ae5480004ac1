// The press checks: a table of broken programs, one fault each, and the line
// each fault is reported at; then inputs that are hardly programs at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "ncplot/ncplot.h"
#include "tests/ncplot_fixture.h"

namespace {

using ncplot::Reading;
using ncplot::Units;

// Feeds small NC texts to ncplot::read_program and compares the Reading that comes back with what
// is written here: its warnings and their lines, its events, its refusals. The first tests pair
// faults with their warnings, settle how near two strokes of a tool must lie to count as doubled,
// and hold that rule against a slow search over pairs of strokes. The later ones give noise,
// oversized numbers, runaway calls and random words, and ask that the reading end within the
// bounds set in Options. A text is either refused, with an error and no events, or read on with
// its faults as warnings. The tests share no state, and the random ones use fixed seeds, so a
// failure comes back on the next run.
struct Expected {
    int line;
    const char *text;  // a piece of the warning
};

// One row of the table below. The last two fields have defaults, so a row for a program in mm
// without a table ends after its warnings.
struct Broken {
    const char *name;
    std::string text;
    std::vector<Expected> warnings;
    Units units = Units::mm;
    bool table = false;  // the table X -1500 to 1000, Y 0 to 1250
};

// A row must name every warning its program causes, follow-on ones too: T1.5 is refused as a tool
// number, so the M6 after it then stands without a T word and gets its own warning.
TEST(NcplotChecks, EachFaultOfABrokenProgramIsReportedAtItsLine) {
    const std::vector<Broken> cases = {
        {"doubled stroke, within one unit",
         nc({"T1", "M6", "G0X10Y10M25", "G0X20", "G0X10.01Y10", "M20", "M2"}),
         {{5, "doubled stroke: T1 strikes X10.01 Y10 where it struck at line 3"}}},
        {"doubled stroke: a point of the sheet, so the clamp shift counts",
         nc({"T1", "M6", "G0X-600Y100M25", "M20", "G0X-800Y1000", "M10", "G0X-1300", "M11",
             "G0X-1100Y100M25", "M20", "M2"}),
         {{9, "doubled stroke"}}},
        {"doubled stroke by a stroke of a cut",
         nc({"T2", "M6", "G0X20Y0M25", "G0X0Y0", "G86X10A0C3", "M20", "M2"}),
         {{5, "doubled stroke: T2 strikes X20 Y0 where it struck at line 3"}}},
        {"doubled stroke in inches: one unit is 0.001 inch",
         nc({"T1", "M6", "G0X1Y1M25", "G0X1.001", "M20", "M2"}),
         {{4, "doubled stroke: T1 strikes X1.001 Y1"}}, Units::inch},
        {"rapid move with nibbling on",
         nc({"T5", "M6", "G0X0Y0", "G1X10F1M22", "G0X50", "M20", "M2"}),
         {{5, "rapid move (G0) with nibbling on (M22)"}}},
        {"punching and nibbling on at once",
         nc({"T5", "M6", "G0X0Y0M25", "G1X10F1M24", "M20", "M2"}),
         {{4, "punching (M25) and nibbling (M24) are on at once"}}},
        {"stroke before the first M6",
         nc({"G0X0Y0M25", "M20", "M2"}),
         {{1, "stroke before any tool is loaded"}}},
        {"tool change inside a subprogram",
         nc({"G57R0", "G91", "T2", "M6", "G90", "G58", "T1", "M6", "M2"}),
         {{3, "tool change inside subprogram R0"}}},
        {"park move inside a subprogram (after its T)",
         nc({"G57R3", "G91", "T2", "G0Y1050", "M6", "G90", "G58", "T1", "M6", "M2"}),
         {{3, "tool change inside subprogram R3"}, {4, "park move inside subprogram R3"}}},
        {"stroke outside the table",
         nc({"T1", "M6", "G0X-1400Y100M25", "G0X1200", "M20", "M2"}),
         {{4, "stroke outside the table at X1200 Y100"}}, Units::mm, true},
        {"nibbling off the table",
         nc({"T5", "M6", "G0X900Y100", "G2X900Y100I200J0F1M22", "M20", "M2"}),
         {{4, "nibbled path leaves the table"}}, Units::mm, true},
        {"G59 of an undefined label",
         nc({"G57R0", "G58", "T1", "M6", "G59R1", "M2"}),
         {{5, "G59 calls R1, which no G57 before it defines"}}},
        {"G59 before the G57 of its label",
         nc({"T1", "M6", "G59R0", "G57R0", "G58", "M2"}),
         {{3, "G59 calls R0, which no G57 before it defines"}}},
        {"subprogram that never closes",
         nc({"T1", "M6", "G57R0", "G91", "G0X10", "G90", "M2"}),
         {{7, "M2 inside subprogram R0"}, {3, "subprogram R0 never closes"},
          {7, "does not end with M2"}}},
        {"subprogram opened inside another",
         nc({"G57R0", "G91", "G57R1", "G90", "G58", "T1", "M6", "M2"}),
         {{3, "subprogram opens inside subprogram R0"}}},
        {"G58 without G57",
         nc({"T1", "M6", "G58", "M2"}),
         {{3, "G58 without a G57"}}},
        {"subprogram defined twice",
         nc({"G57R0", "G58", "G57R0", "G58", "M2"}),
         {{3, "subprogram R0 is defined again (first at line 1)"}}},
        {"subprogram that calls itself",
         nc({"G57R0", "G91", "G59R0", "G90", "G58", "T1", "M6", "G59R0", "M2"}),
         {{3, "subprogram R0 calls itself"}}},
        {"subprograms that call each other",
         nc({"G57R0", "G59R1", "G58", "G57R1", "G59R0", "G58", "G59R0", "M2"}),
         {{5, "the call of R0 runs inside R0 itself"}}},
        {"a block after M2",
         nc({"T1", "M6", "M2", "G0X10Y10", "G0X20"}),
         {{4, "a block after M2"}}},
        {"no M2",
         nc({"T1", "M6", "G0X10Y10"}),
         {{3, "does not end with M2"}}},
        {"M2 inside a subprogram",
         nc({"G57R0", "M2", "G58", "M2"}),
         {{2, "M2 inside subprogram R0"}}},
        {"an unknown word",
         nc({"T1", "M6", "G0X10Y10Q5", "M2"}),
         {{3, "a word the dialect does not know: Q5"}}},
        {"an unknown G code",
         nc({"T1", "M6", "G17", "M2"}),
         {{3, "a word the dialect does not know: G17"}}},
        {"an unknown M code",
         nc({"T1", "M6", "M30"}),
         {{3, "a word the dialect does not know: M30"}, {3, "does not end with M2"}}},
        {"a sequence number",
         nc({"N10T1", "M6", "M2"}),
         {{1, "a word the dialect does not know: N10"}}},
        {"an unknown character",
         nc({"%", "T1", "M6", "M2"}),
         {{1, "a character the dialect does not know: '%'"}}},
        {"a lower-case word",
         nc({"T1", "M6", "g0x10", "M2"}),
         {{3, "a character the dialect does not know: 'g'"}}},
        {"a number without digits",
         nc({"T1", "M6", "G0X-.Y10", "M2"}),
         {{3, "the word X has no number"}}},
        {"a word twice in one block",
         nc({"T1", "M6", "G0X10X20", "M2"}),
         {{3, "the word X stands twice in the block"}}},
        {"a tool number that is no whole number",
         nc({"T1.5", "M6", "M2"}),
         {{1, "the word T1.5 needs a whole number"}, {2, "M6 without a T word"}}},
        {"I and J without an arc",
         nc({"T1", "M6", "G0X10Y10I5J0", "M2"}),
         {{3, "I or J without G2 or G3"}}},
        {"A and C without G86",
         nc({"T1", "M6", "G0X10Y10A90", "M2"}),
         {{3, "A or C without G86"}}},
        {"a cut without its count",
         nc({"T1", "M6", "G0X10Y10M25", "G86X10A0", "M20", "M2"}),
         {{4, "G86 needs X (the step), A (the direction) and C (the count)"}}},
        {"a cut with a count of 0",
         nc({"T1", "M6", "G0X10Y10M25", "G86X10A0C0", "M20", "M2"}),
         {{4, "count C below 1"}}},
        {"a dwell without its time",
         nc({"G4", "M2"}),
         {{1, "G4 without X"}}},
        {"two motions in one block",
         nc({"T1", "M6", "G0G4X1", "M2"}),
         {{3, "two motions in one block"}}},
        {"M6 without a T",
         nc({"M6", "M2"}),
         {{1, "M6 without a T word"}}},
        {"a T never loaded",
         nc({"T1", "M6", "T2", "G0Y1050", "M2"}),
         {{3, "T2 is selected but never loaded"}}},
        {"M11 without M10",
         nc({"T1", "M6", "M11", "M2"}),
         {{3, "M11 without M10"}}},
        {"M10 twice",
         nc({"T1", "M6", "M10", "M10", "M11", "M2"}),
         {{4, "M10 with the clamps already open (since line 3)"}}},
        {"the clamps open at the end",
         nc({"T1", "M6", "M10", "M2"}),
         {{3, "ends with the clamps open"}}},
        {"a stroke with the clamps open",
         nc({"T1", "M6", "M10", "G0X10Y10M25", "M20", "M11", "M2"}),
         {{4, "stroke with the clamps open (M10 at line 3)"}}},
        {"G1 with nibbling off",
         nc({"T5", "M6", "G0X0Y0", "G1X10F1", "M2"}),
         {{4, "G1 with nibbling off"}}},
        {"nibbling without a pitch",
         nc({"T5", "M6", "G0X0Y0", "G1X10M22", "M20", "M2"}),
         {{4, "nibbling without a pitch"}}},
        {"an arc whose end lies off its circle",
         nc({"T5", "M6", "G0X0Y0", "G3X10Y10I0J5F1M22", "M20", "M2"}),
         {{4, "arc's end lies off its circle: radius 5 at the start, 11.18 at the end"}}},
        {"an arc without a radius",
         nc({"T5", "M6", "G0X0Y0", "G2X0Y0F1M22", "M20", "M2"}),
         {{4, "arc with no radius"}}},
        {"a comment that does not close",
         nc({"(ROUND 10", "T1", "M6", "M2"}),
         {{1, "comment does not close"}}},
        {"bare LF line ends, counted once",
         "T1\nM6\nG0X1Y1\r\nM2\n",
         {{1, "ends with a bare LF, not CR LF (2 more lines end so)"}}},
        {"a bare CR",
         "T1\rM6\r\nM2\r\n",
         {{1, "ends with a bare CR, not CR LF"}}},
        {"the last block without CR LF",
         "T1\r\nM6\r\nM2",
         {{3, "the last line does not end with CR LF"}}},
        {"the last block ends with a bare CR",
         "T1\r\nM6\r\nM2\r",
         {{3, "ends with a bare CR, not CR LF"}}},
        {"a fault in a subprogram reported once, with its call at run time",
         nc({"G57R0", "G91", "G0X0Y0M25", "G0X1Q1", "G90", "G58", "T1", "M6", "G0X0Y0",
             "G59R0", "M20", "G0X0Y0", "G59R0", "M20", "M2"}),
         {{4, "the dialect does not know: Q1"},
          {3, "doubled stroke: T1 strikes X0 Y0 where it struck at line 3 (called at line 10) "
              "(in subprogram R0 called at line 13)"},
          {4, "doubled stroke"}}},
    };
    // The rows run in one test body, so a failed ASSERT ends the whole table at that row, while a
    // failed EXPECT lets the later rows run. The trace names the row in either case.
    for (const Broken &c : cases) {
        SCOPED_TRACE(c.name);
        ncplot::Options o;
        o.units = c.units;
        // Both lower bounds come first, X then Y, and after them both upper bounds. A row without
        // the flag keeps the table of the default options.
        if (c.table) o.table = {-1500, 0, 1000, 1250, true};
        Reading r = ncplot::read_program(c.text, o);
        ASSERT_TRUE(r.is_program) << r.error;
        // The counts must agree before the loop indexes both lists with one i. The same line makes
        // a surplus warning a failure, so a row also shows that no other check fires on its
        // program.
        ASSERT_EQ(r.warnings.size(), c.warnings.size()) << warnings_of(r);
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_EQ(r.warnings[i].line, c.warnings[i].line) << r.warnings[i].text;
            // A piece is enough, so the wording around it may change without touching the table.
            // The whole warning is printed when the piece is not found.
            EXPECT_NE(r.warnings[i].text.find(c.warnings[i].text), std::string::npos)
                << r.warnings[i].text;
        }
    }
}

// One unit is 0.01 in a program in mm and 0.001 in one in inches, and a distance of exactly one
// unit still counts as doubled.
TEST(NcplotChecks, ADoubledStrokeIsOneUnitOrLessApartAndOfTheSameTool) {
    // The distance is measured straight, not along each axis: X10.01 Y10.01 is one unit off on
    // both axes but about 0.014 mm away from X10 Y10, and so is a hole of its own.
    struct Case {
        const char *second;  // the block after G0X10Y10M25
        Units units;
        bool doubled;
    } cases[] = {
        {"G0X10Y10", Units::mm, true},        {"G0X10.01Y10", Units::mm, true},
        {"G0X10.01Y10.01", Units::mm, false}, {"G0X10.02Y10", Units::mm, false},
        {"G0X9.99Y10", Units::mm, true},      {"G0X10Y9.98", Units::mm, false},
        {"G0X10.001Y10", Units::inch, true},  {"G0X10.002Y10", Units::inch, false},
        {"G0X10Y10.001", Units::inch, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second);
        ncplot::Options o;
        o.units = c.units;
        Reading r = ncplot::read_program(nc({"T1", "M6", "G0X10Y10M25", c.second, "M20", "M2"}), o);
        // With two strokes in the program there can be one doubled stroke at most, so the count
        // alone tells whether the pair was taken as doubled.
        EXPECT_EQ(r.warnings.size(), c.doubled ? 1u : 0u) << warnings_of(r);
    }
    // Another tool at the same point strikes a hole of its own.
    Reading r = ncplot::read_program(
        nc({"T1", "M6", "G0X10Y10M25", "M20", "T2", "G0Y1050", "M6", "G0X10Y10M25", "M20", "M2"}));
    // T2 strikes exactly where T1 did, at distance 0, and still nothing is warned: strokes are
    // compared within one tool.
    EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
}

// The block with M25 strikes once and the 500 blocks after it strike the same point again, which
// makes 500 doubled strokes. With a bound of 10 the other 490 appear as a number.
TEST(NcplotChecks, AFloodOfOneFaultIsListedUpToItsBoundAndCounted) {
    std::string text = "T1\r\nM6\r\nG0X0Y0M25\r\n";
    for (int i = 0; i < 500; ++i) text += "G0X0Y0\r\n";
    text += "M20\r\nM2\r\n";
    ncplot::Options o;
    o.max_warnings_per_check = 10;
    Reading r = ncplot::read_program(text, o);
    // Ten listed warnings and the one that counts the rest. The bound holds for the listed ones,
    // so the list may be one longer than the option says.
    ASSERT_EQ(r.warnings.size(), 11u);
    // The count belongs to no single block, so its line is 0. Code that uses a warning's line to
    // look up the text has to allow for that.
    EXPECT_EQ(r.warnings.back().line, 0);
    EXPECT_EQ(r.warnings.back().text, "490 more warnings of doubled strokes not listed");
}

// A dense field of strokes of two tools, many within a unit of each other,
// with a subprogram run many times so that far more strokes come than lines:
// the warned strokes are exactly those that some earlier stroke of the same
// tool lies within 0.01 mm of (found here by looking at every earlier one),
// each names such a stroke, and the warnings keep the program's order among
// the others (strokes left of the table's edge at X0.1).
TEST(NcplotChecks, DoubledStrokesAreExactlyThoseNearAnEarlierStrokeOfTheTool) {
    // The fixed seed gives the same program on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Gives 0 to n-1, so unit(9) - 4 is a step count from -4 to 4.
    auto unit = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // A step is half the tolerance, which puts many pairs right at the limit: two steps along one
    // axis are exactly 0.01 mm and doubled, two along one and one along the other are about 0.0112
    // mm and not.
    auto mm = [](int units) {  // 0.005 mm steps, written with three decimals
        char b[32];
        std::snprintf(b, sizeof b, "%.3f", units * 0.005);
        return std::string(b);
    };
    // The subprogram is a walk of 60 strokes in G91, each at most 0.02 mm from the last on either
    // axis. It stands before the first M6 and strikes nothing until it is called. Its closing G90
    // matters, because the blocks after each call are written in absolute positions.
    std::string text = "G57R0\r\nG91\r\n";
    for (int i = 0; i < 60; ++i)
        text += "G0X" + mm(unit(9) - 4) + "Y" + mm(unit(9) - 4) + (i == 0 ? "M25" : "") + "\r\n";
    text += "G90\r\nG58\r\n";
    // Both tools cover the same field of about 0.6 mm by 0.6 mm, so a check that forgot to compare
    // tools would warn of too many strokes. Each tool makes 1 + 1500 strokes of its own and 50
    // calls of 60, which is 4501, or 9002 for both.
    for (int tool = 1; tool <= 2; ++tool) {
        text += "T" + std::to_string(tool) + "\r\nM6\r\nG0X0Y0M25\r\n";
        for (int i = 0; i < 1500; ++i) {
            text += "G0X" + mm(unit(120)) + "Y" + mm(unit(120)) + "\r\n";
            if (i % 30 == 0) text += "G59R0\r\n";
        }
        text += "M20\r\n";
    }
    text += "M2\r\n";
    ncplot::Options o;
    // Far above the number of strokes, so no warning is replaced by a count and the list can be
    // compared one to one.
    o.max_warnings_per_check = 1000000;
    // The left edge cuts through the field, which mixes a second kind of warning among the doubled
    // strokes. The other edges are too far away to be crossed.
    o.table = {0.1, -10, 1000, 1250, true};
    const Reading r = ncplot::read_program(text, o);

    // What the comparison needs of a stroke event. The line alone does not tell the runs of the
    // subprogram apart, so the line of the call is kept with it.
    struct Struck {
        double x, y;
        int tool, line, call_line;
    };
    std::vector<Struck> strokes;
    // The events stand in the order the press runs them, so a lower index in strokes means struck
    // earlier.
    for (const ncplot::Event &e : r.events)
        if (e.kind == ncplot::Kind::stroke) strokes.push_back({e.sx, e.sy, e.tool, e.line, e.call_line});
    ASSERT_GT(strokes.size(), 8000u);
    // The square of the tolerance, compared with squared distances to save the root. The small
    // slack keeps pairs exactly 0.01 mm apart inside in spite of rounding; it cannot let in the
    // next distance on this grid, whose square is 1.25 times as large.
    const double tol2 = 0.01 * 0.01 * (1 + 1e-5);
    auto near = [&](const Struck &a, const Struck &b) {
        return a.tool == b.tool && (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) <= tol2;
    };
    // Indexes in rising order, each once, since the inner loop stops at the first near stroke. For
    // 9002 strokes that is at most about 40 million comparisons.
    std::vector<std::size_t> doubled;
    for (std::size_t i = 0; i < strokes.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (near(strokes[i], strokes[j])) {
                doubled.push_back(i);
                break;
            }
    // Together with the next line this makes sure that the field really holds plenty of both
    // kinds; otherwise a check that warned of everything or of nothing could come close to
    // passing.
    ASSERT_GT(doubled.size(), 1000u);
    ASSERT_LT(doubled.size(), strokes.size() - 1000);

    // The warnings as they must come: for each stroke in turn, outside the
    // table, then doubled.
    struct Due {
        bool doubled;
        std::size_t stroke;
    };
    std::vector<Due> due;
    // d walks through doubled alongside i, which works because doubled is in rising order. A
    // stroke that is both outside and doubled adds two entries, the one for the table first.
    for (std::size_t i = 0, d = 0; i < strokes.size(); ++i) {
        // The small margin keeps a stroke written at X0.100 on the table when adding up decimal
        // steps leaves it a hair below 0.1.
        if (strokes[i].x < 0.1 - 1e-9) due.push_back({false, i});
        if (d < doubled.size() && doubled[d] == i) due.push_back({true, doubled[d++]});
    }
    // Must hold before the loop below, which steps through due with k and does not check its end.
    ASSERT_EQ(r.warnings.size(), due.size());
    // Moves on by one for each warning, so the branch that leaves early with continue has to count
    // it up as well.
    std::size_t k = 0;
    for (const ncplot::Warning &w : r.warnings) {
        const Struck &s = strokes[due[k].stroke];
        EXPECT_EQ(w.line, s.line);
        EXPECT_EQ(w.call_line, s.call_line);
        if (!due[k].doubled) {
            // rfind from position 0 can match at the start alone, so this asks that the text begin
            // with the phrase.
            EXPECT_EQ(w.text.rfind("a stroke outside the table", 0), 0u) << w.text;
            ++k;
            continue;
        }
        ASSERT_EQ(w.text.rfind("a doubled stroke: T", 0), 0u) << w.text;
        // The earlier stroke it names: a line (and the call it ran in) where
        // the tool struck within the tolerance.
        const std::size_t at = w.text.find("where it struck at line ");
        ASSERT_NE(at, std::string::npos);
        // 24 is the length of the phrase searched for, so the number starts there; atoi stops at
        // the first character that is no digit. The phrase and the 24 have to change together, as
        // do the call's phrase and the 16 below.
        const int line = std::atoi(w.text.c_str() + at + 24);
        const std::size_t called = w.text.find("(called at line ", at);
        const std::size_t in_sub = w.text.find("(in subprogram", at);
        // The earlier stroke's call stands before the part about the subprogram of the warned
        // stroke. If that part is missing, in_sub is npos, the largest value, and the comparison
        // still holds. No call gives 0, which is also the call_line of a stroke in the main
        // program.
        const int call_line =
            called != std::string::npos && called < in_sub ? std::atoi(w.text.c_str() + called + 16) : 0;
        // Any earlier stroke that is near enough will do, so the test does not fix whether the
        // first, the last or the nearest one is named.
        bool named = false;
        for (std::size_t j = 0; j < due[k].stroke && !named; ++j)
            named = strokes[j].line == line && strokes[j].call_line == call_line && near(s, strokes[j]);
        EXPECT_TRUE(named) << w.text;
        ++k;
        // One wrong entry tends to put all later ones out of step, so the loop stops at the first
        // failure and does not print thousands.
        if (testing::Test::HasFailure()) break;
    }
}

// ---- Inputs that are hardly programs --------------------------------------------------

TEST(NcplotMalformed, TextsThatAreNoProgramAtAll) {
    // The same noise is tried twice, as it comes and with its NUL bytes turned into 1, so that the
    // second text has to be refused for something other than a NUL.
    std::mt19937 random(11);
    std::string noise(4096, '\0');
    for (char &c : noise) c = static_cast<char>(random() & 0xff);
    std::string noise_without_nul = noise;
    for (char &c : noise_without_nul)
        if (c == '\0') c = '\x01';
    // The text with NUL bytes is given its length, 12. Without it the string would end at the
    // first NUL and leave a plain G0X1 block.
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"blank lines only", "\r\n  \r\n\t\r\n"},
        {"NUL bytes", std::string("G0X1\r\n\0\0M2\r\n", 12)},
        {"random bytes", noise},
        {"random bytes without NUL", noise_without_nul},
        {"prose", "Dear operator,\r\nplease punch the usual brackets.\r\n"},
        {"comments only", "(A)\r\n(B)\r\n"},
        {"a comment that never closes", "(" + std::string(1000, 'x')},
    };
    // A refused text has an error and neither events nor warnings, and summary_text must still
    // give a sentence for it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Reading r = ncplot::read_program(c.text);
        EXPECT_FALSE(r.is_program);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.events.empty());
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_NE(ncplot::summary_text(r).find("not an NC program"), std::string::npos);
    }
}

// The counterpart of the test before: here some blocks can be read, so the text is taken as a
// program and the strokes after the fault must still come. A fault costs its word, comment or
// call, not the rest of the program.
TEST(NcplotMalformed, FaultyTextsAreReadOnWithTheirFaultsWarned) {
    struct Case {
        const char *name;
        std::string text;
        // Shows how much survived the fault. After the comment that never closes it is 1, so the
        // comment swallows its own line and no more.
        std::size_t strokes;
        // 0 means that no warning at all may come, as for the position of 30 digits, which is read
        // as an ordinary number while one of 1000 digits is warned of.
        int warning_line;  // the first warning's line
    };
    const std::vector<Case> cases = {
        {"LF line ends only", "T1\nM6\nG0X0Y0M25\nG0X10\nM20\nM2\n", 2, 1},
        {"CR line ends only", "T1\rM6\rG0X0Y0M25\rG0X10\rM20\rM2\r", 2, 1},
        {"a comment that never closes, then blocks", "(NEST\r\nT1\r\nM6\r\nG0X0Y0M25\r\nM20\r\nM2\r\n",
         1, 1},
        {"a number without digits", "T1\r\nM6\r\nG0X-Y+M25\r\nM20\r\nM2\r\n", 1, 3},
        {"G59 before any G57", "T1\r\nM6\r\nG59R0\r\nG0X0Y0M25\r\nM20\r\nM2\r\n", 1, 3},
        {"a number too long", "T1\r\nM6\r\nG0X" + std::string(1000, '9') + "Y0M25\r\nM20\r\nM2\r\n",
         1, 3},
        {"a huge position", "T1\r\nM6\r\nG0X" + std::string(30, '9') + "Y0M25\r\nM20\r\nM2\r\n", 1,
         0},
        {"a subprogram without label", "G57\r\nG58\r\nT1\r\nM6\r\nG0X0Y0M25\r\nM20\r\nM2\r\n", 1, 1},
        {"a call without label", "T1\r\nM6\r\nG59\r\nG0X0Y0M25\r\nM20\r\nM2\r\n", 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reading r = ncplot::read_program(c.text);
        ASSERT_TRUE(r.is_program) << r.error;
        std::size_t strokes = 0;
        // The comparison adds 1 for a stroke and 0 for any other event.
        for (const auto &e : r.events) strokes += e.kind == ncplot::Kind::stroke;
        EXPECT_EQ(strokes, c.strokes) << warnings_of(r);
        if (c.warning_line) {
            ASSERT_FALSE(r.warnings.empty());
            EXPECT_EQ(r.warnings[0].line, c.warning_line) << warnings_of(r);
        } else {
            EXPECT_TRUE(r.warnings.empty()) << warnings_of(r);
        }
        // The results are dropped: these two calls ask only that both summaries can be made from
        // such a reading.
        ncplot::summary_text(r);
        ncplot::summary_json(r);
    }
}

TEST(NcplotMalformed, AHundredMegabyteLineIsReadInAboutASecond) {
    std::string text = "T1\r\nM6\r\nG0X";
    text.append(100u << 20, '7');
    text += "\r\nG0X1Y1M25\r\nM20\r\nM2\r\n";
    auto start = std::chrono::steady_clock::now();
    Reading r = ncplot::read_program(text);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.is_program) << r.error;
    // One warning for the whole word, not one for each digit or piece of it.
    ASSERT_EQ(r.warnings.size(), 1u) << warnings_of(r);
    EXPECT_EQ(r.warnings[0].line, 3);
    EXPECT_NE(r.warnings[0].text.find("too long"), std::string::npos);
    // The next line reads as usual.
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events[1].kind, ncplot::Kind::stroke);
    EXPECT_EQ(r.events[1].line, 4);
    EXPECT_LT(seconds, 5.0);  // about a second; the margin is for sanitizer builds
}

TEST(NcplotMalformed, CallsThatWouldRunForeverStopAtTheirBounds) {
    // Each subprogram calls the next one 50 times: 50^8 blocks if nothing stopped it.
    std::string fan;
    // R0 to R6 hold 50 calls of the next subprogram and R7 holds 50 dwells. A call may stand above
    // the subprogram it names, because it is followed when it runs, and the first call runs at the
    // end, after all eight are defined.
    for (int k = 0; k < 8; ++k) {
        fan += "G57R" + std::to_string(k) + "\r\n";
        for (int j = 0; j < 50; ++j)
            fan += k < 7 ? "G59R" + std::to_string(k + 1) + "\r\n" : std::string("G4X0\r\n");
        fan += "G58\r\n";
    }
    fan += "G59R0\r\nM2\r\n";
    ncplot::Options o;
    // Two bounds, since calls can run through very many blocks before they give an event. The test
    // does not fix which one is reached first; it asks for truncated and for a last warning that
    // says so.
    o.max_events = 20000;
    o.max_sub_blocks = 100000;
    Reading r = ncplot::read_program(fan, o);
    ASSERT_TRUE(r.is_program);
    EXPECT_TRUE(r.truncated);
    EXPECT_LE(r.events.size(), 20000u);
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_NE(r.warnings.back().text.find("the reading stops here"), std::string::npos)
        << warnings_of(r);

    // Calls nested deeper than the press allows.
    std::string deep;
    for (int k = 0; k < 12; ++k)
        deep += "G57R" + std::to_string(k) + "\r\nG59R" + std::to_string(k + 1) + "\r\nG58\r\n";
    deep += "G57R12\r\nG58\r\nG59R0\r\nM2\r\n";
    r = ncplot::read_program(deep);
    ASSERT_EQ(r.warnings.size(), 1u) << warnings_of(r);
    EXPECT_NE(r.warnings[0].text.find("nest deeper than 8"), std::string::npos);
    EXPECT_EQ(r.warnings[0].line, 23);  // R7's G59R8 would open a ninth level

    // A cut of two thousand million strokes.
    o = ncplot::Options();
    o.max_events = 1000;
    r = ncplot::read_program(nc({"T1", "M6", "G0X0Y0M25", "G86X1A0C2000000000", "M2"}), o);
    EXPECT_TRUE(r.truncated);
    // Exactly the bound: the cut is given up in the middle of its strokes, not taken or left as a
    // whole.
    EXPECT_EQ(r.events.size(), 1000u);
}

}  // namespace

namespace {

// Programs of random words of the dialect (and a few that are not), with
// random line ends: whatever they do, the reading ends, within its bounds,
// and every line it names is a line of the text.
TEST(NcplotMalformed, RandomProgramsOfTheDialectsWords) {
    // A word and a number are drawn separately, so odd pairs such as M2 with 360 or a bracket with
    // 1e5 come up along with sound ones.
    const char *const words[] = {
        "G0", "G1", "G2", "G3", "G4", "G51", "G57", "G58", "G59", "G86", "G90", "G91", "M0",
        "M2", "M6", "M10", "M11", "M20", "M22", "M24", "M25", "X", "Y", "I", "J", "F", "S",
        "Z", "R", "A", "C", "T", "Q", "(", ")", " ", "-", ".", "%"};
    const char *const numbers[] = {"0", "1", "-1", "10.5", "-0.01", "360", "3", "", ".", "1e5",
                                   "999999999999", "2"};
    // Four of the seven are the proper CR LF, so most programs keep several lines. The empty end
    // runs two blocks together into one.
    const char *const ends[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r", ""};
    std::mt19937 random(20261218);
    ncplot::Options o;
    // Low bounds keep 400 programs quick even when their random calls multiply.
    o.max_events = 5000;
    o.max_sub_blocks = 20000;
    for (int program = 0; program < 400; ++program) {
        std::string text;
        int blocks = 1 + static_cast<int>(random() % 60);
        for (int b = 0; b < blocks; ++b) {
            int n = 1 + static_cast<int>(random() % 5);
            for (int w = 0; w < n; ++w) {
                text += words[random() % (sizeof words / sizeof *words)];
                text += numbers[random() % (sizeof numbers / sizeof *numbers)];
            }
            text += ends[random() % (sizeof ends / sizeof *ends)];
        }
        o.units = random() % 2 ? Units::inch : Units::mm;
        if (random() % 2) o.table = {-1500, 0, 1000, 1250, true};
        // Prints the program with any failure, as nothing else tells which random text it was.
        SCOPED_TRACE(text);
        Reading r = ncplot::read_program(text, o);
        // A random text may well be refused. Then it must have no events, and the checks on lines
        // do not apply.
        if (!r.is_program) {
            EXPECT_TRUE(r.events.empty());
            continue;
        }
        EXPECT_LE(r.events.size(), o.max_events);
        for (const auto &e : r.events) {
            ASSERT_GE(e.line, 1);
            ASSERT_LE(e.line, r.lines);
            // No lower bound is asked here, because call_line is 0 for an event outside any call.
            ASSERT_LE(e.call_line, r.lines);
        }
        for (const auto &w : r.warnings) {
            ASSERT_GE(w.line, 0);
            ASSERT_LE(w.line, r.lines);
            ASSERT_FALSE(w.text.empty());
        }
        ncplot::summary_text(r);
        ncplot::summary_json(r);
    }
}

}  // namespace
