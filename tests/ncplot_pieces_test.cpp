// The press's reading of a program that comes in pieces as it is written:
// every way of cutting the text gives the reading of the whole text, the
// events handed on as they come included.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ncplot/ncplot.h"
#include "tests/ncplot_fixture.h"

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every field of an event, doubles to the last bit.
std::string event_text(const ncplot::Event &e) {
    char b[640];
    std::snprintf(b, sizeof b,
                  "%d %d %d %d %d %d %d %d %d %d %d %a %a %a %a %a %a %a %a %a %a %a %a %a %a "
                  "%a\n",
                  static_cast<int>(e.kind), e.in_cut, e.motion, e.nibble_code, e.clamps_open,
                  e.line, e.call_line, e.tool, e.count, e.open_line, e.speed, e.x, e.y, e.x0,
                  e.y0, e.sx, e.sy, e.angle, e.cx, e.cy, e.pitch, e.step, e.direction, e.dx,
                  e.dy, e.seconds);
    return b;
}

// Everything a reading says, as text to compare.
std::string reading_text(const ncplot::Reading &r) {
    std::string s = "program " + std::to_string(r.is_program) + " error " + r.error + " units " +
                    std::to_string(static_cast<int>(r.units)) + " lines " +
                    std::to_string(r.lines) + " blocks " + std::to_string(r.blocks) +
                    " ended " + std::to_string(r.ended) + " truncated " +
                    std::to_string(r.truncated) + "\n";
    for (const ncplot::Comment &c : r.comments)
        s += "comment " + std::to_string(c.line) + " " + c.text + "\n";
    for (const ncplot::ToolNote &t : r.tools)
        s += "tool " + std::to_string(t.tool) + " " + std::to_string(t.line) + " " + t.comment + "\n";
    for (const ncplot::Subprogram &p : r.subprograms)
        s += "subprogram " + std::to_string(p.label) + " " + std::to_string(p.line) + " " +
             std::to_string(p.end_line) + " " + std::to_string(p.calls) + "\n";
    for (const ncplot::Event &e : r.events) s += "event " + event_text(e);
    char b[96];
    for (const ncplot::Warning &w : r.warnings) {
        std::snprintf(b, sizeof b, " %d %d %a %a ", w.line, w.call_line, w.sx, w.sy);
        s += "warning" + std::string(b) + std::to_string(w.placed) + " " + w.text + "\n";
    }
    return s;
}

// The reading of text cut at cuts (offsets, in order), with the events as
// they were handed on.
std::string read_in_pieces(const std::string &text, const std::vector<std::size_t> &cuts,
                           ncplot::Options o) {
    std::string handed;
    o.on_event = [&handed](const ncplot::Event &e) { handed += event_text(e); };
    ncplot::ProgramReader reader(o);
    std::size_t from = 0;
    for (std::size_t at : cuts) {
        reader.add(std::string_view(text).substr(from, at - from));
        from = at;
    }
    reader.add(std::string_view(text).substr(from));
    return reading_text(reader.finish()) + "handed on:\n" + handed;
}

std::string read_whole(const std::string &text, ncplot::Options o) {
    std::string handed;
    o.on_event = [&handed](const ncplot::Event &e) { handed += event_text(e); };
    return reading_text(ncplot::read_program(text, o)) + "handed on:\n" + handed;
}

ncplot::Options press(ncplot::Units units) {
    ncplot::Options o;
    o.units = units;
    o.table = {-2500, 0, 0, 1250, true};
    o.sheet = {-2500, 0, -500, 1000, true};
    o.clamps.at = {-2200, -1600};
    o.clamps.width = 80;
    o.clamps.depth = 40;
    o.turret = {{1, 30, false, 0}, {2, 30, true, 0}, {3, 30, false, 45}, {4, 50, false, 90},
                {5, 30, false, 0}};
    o.max_warnings_per_check = 3;  // the count of those left out too
    return o;
}

std::vector<std::size_t> line_ends(const std::string &text) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') at.push_back(i + 1);
    return at;
}

TEST(NcplotPieces, EveryCutOfTheTextReadsAsTheWholeText) {
    const std::string dir = std::string(TURRETPOST_SOURCE_DIR) + "/tests/";
    struct Case {
        const char *name;
        std::string text;
        ncplot::Units units;
        // Refused as a whole once its end is seen: the events of the lines
        // before the fault have been handed on by then.
        bool refused_at_end = false;
    } cases[] = {
        // Subprograms defined and called, a clamp cycle, every kind of stroke.
        {"brackets.nc", read_file(dir + "golden/brackets.nc"), ncplot::Units::mm},
        {"long_sheet.nc", read_file(dir + "golden/long_sheet.nc"), ncplot::Units::mm},
        {"inch_panel.nc", read_file(dir + "golden/inch_panel.nc"), ncplot::Units::inch},
        {"brackets_doubled.nc", read_file(dir + "ncplot_fixtures/brackets_doubled.nc"),
         ncplot::Units::mm},
        // A definition whose lines end in bare CR and LF, defined again, one
        // opened inside another, a call of a label defined after it, one
        // that never closes, and a last line without CR LF.
        {"definitions and line ends",
         "G90\r\nG57R1\rG91\nG0X10Y0M25\r\nG0X10\r\nG58\r\nT1\r\nG0Y1050\r\nM6\r\n"
         "G0X-1400Y100\r\nG59R1\r\nG59R2\r\nG57R1\r\nG91\r\nG0X5M25\r\nG90\r\nG58\r\n"
         "G57R2\r\nG0X1\r\nG57R3\r\nG91\r\nG0X2M25\r\nG58\r\nG0X-1000Y200\r\nG59R1\r\n"
         "G59R3\r\nG59R3\r\nG57R4\r\nG91\r\nG0X3M25\r\nG59R4",
         ncplot::Units::mm},
        // Clamps opened and never closed, blocks after M2, doubled strokes.
        {"clamps open at the end",
         nc({"T1", "G0Y1050", "M6", "G0X-1400Y100M25", "G0X-1400Y100", "G0X-2200Y10", "M10",
             "G0X-1200Y100", "M2", "G0X-1000Y100", "M10"}),
         ncplot::Units::mm},
        // Texts refused as a whole, and texts that are no program.
        {"blank", " \r\n\t\r\n\r\n  ", ncplot::Units::mm},
        {"a NUL byte", std::string("T1\r\nG0Y1050\r\nM6\r\nG0X-1400Y100M25\r\n\0\r\nM2\r\n", 36),
         ncplot::Units::mm, true},
        {"control bytes", "T1\x01\x02\x03\r\n\x04\x05\x06\x07\r\n", ncplot::Units::mm},
        {"comments alone", "(A)\r\n(B)\r\n", ncplot::Units::mm},
    };
    std::mt19937 random(20270104);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        const ncplot::Options o = press(c.units);
        const std::string whole = read_whole(c.text, o);
        const std::vector<std::size_t> lines = line_ends(c.text);
        std::vector<std::vector<std::size_t>> cuttings = {{}, lines};
        for (int k = 0; k < 8; ++k) {  // random places between lines
            std::vector<std::size_t> some;
            for (std::size_t at : lines)
                if (random() % 3 == 0) some.push_back(at);
            cuttings.push_back(some);
        }
        std::vector<std::size_t> bytes;  // every byte a piece: lines cut anywhere
        for (std::size_t i = 1; i < c.text.size(); ++i) bytes.push_back(i);
        cuttings.push_back(bytes);
        cuttings.push_back({0, 0, c.text.size()});  // empty pieces
        for (std::size_t i = 0; i < cuttings.size(); ++i) {
            std::string got = read_in_pieces(c.text, cuttings[i], o);
            if (c.refused_at_end) got.resize(got.find("handed on:\n") + 11);
            EXPECT_EQ(got, whole) << "cutting " << i;
        }
    }
}

// What the bounds stop is stopped at the same block, whatever the pieces.
TEST(NcplotPieces, ABoundThatStopsTheReadingStopsItAtTheSameLine) {
    std::string text = nc({"G57R1", "G91", "G0X1M25", "G0X1", "G90", "G58", "T1", "G0Y1050", "M6",
                           "G0X-1400Y100"});
    for (int i = 0; i < 20; ++i) text += "G59R1\r\n";
    text += "M2\r\n";
    ncplot::Options o = press(ncplot::Units::mm);
    o.max_sub_blocks = 25;
    const std::string whole = read_whole(text, o);
    ASSERT_NE(whole.find("truncated 1"), std::string::npos) << whole;
    EXPECT_EQ(read_in_pieces(text, line_ends(text), o), whole);
}

TEST(NcplotPieces, AReadingWithoutPiecesIsTheReadingOfAnEmptyText) {
    const ncplot::Options o;
    ncplot::ProgramReader reader(o);
    EXPECT_EQ(reading_text(reader.finish()), reading_text(ncplot::read_program("", o)));
}

}  // namespace
