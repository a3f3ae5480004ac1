// The tool comment at a tool change: which station record decides, the
// comment of each shape code, and outside text kept inside its comment.
#include <cstring>

#include "tests/host_fixture.h"

using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

}  // namespace

// Every tool change here starts from station 1, with the park move kept simple so that the tests
// can look at the start of the buffer, where the comment stands.
class ToolComment : public HostTest {
protected:
    // A short sheet, so that the park move never asks anything.
    void set_up_host() override {
        c_table_size_x = 2500;
        c_table_size_y = 1250;
        c_load_pos_x = 1000;
        c_sheet_x = 1000;
        // At 1000 the sheet does not reach beyond the table's 1250 in Y, so the park moves in Y
        // alone and the X zone limits that lead to message 854 are not tested.
        c_sheet_y = 1000;
        // Must differ from the stations changed to below (5 and 6): a change to the station
        // already loaded writes nothing.
        c_nc_tool = 1;
    }
};

// A later match replaces an earlier one unless its tool is a laser tool. A last match with tool 0
// or -2 still replaces it: {5, 7}, {5, 0} gives no comment instead of falling back to tool 7.
TEST_F(ToolComment, TheLastMatchingRecordThatIsNoLaserToolDecides) {
    struct Case {
        const char *what;
        std::vector<korvante::Station> stations;  // {station, tool}
        std::vector<int> lasers;
        const char *start;  // the buffer's start after the tool change to station 5
    } cases[] = {
        {"two matches", {{5, 7}, {5, 8}}, {}, "(SQUARE 20)\r\nT5\r\n"},
        {"later match is a laser", {{5, 7}, {5, 8}}, {8}, "(ROUND 10)\r\nT5\r\n"},
        {"only match is a laser", {{5, 8}}, {8}, "T5\r\n"},
        {"last match has tool 0", {{5, 7}, {5, 0}}, {}, "T5\r\n"},
        {"last match has tool -2", {{5, 7}, {5, -2}}, {}, "T5\r\n"},
        {"records of other stations", {{6, 7}, {5, 8}, {4, 7}}, {}, "(SQUARE 20)\r\nT5\r\n"},
        {"no station records", {}, {}, "T5\r\n"},
        {"tool not in the library", {{5, 99}}, {}, "T5\r\n"},
    };
    for (const Case &c : cases) {
        fresh_host();
        korvante::install_tools({tool(7, 0, 10), tool(8, 1, 20)}, c.stations);
        for (int t : c.lasers) korvante::script_laser_tool(t);
        trace_from_here();
        EXPECT_EQ(pp_tool(5), 0) << c.what;
        EXPECT_THAT(buffer(), StartsWith(c.start)) << c.what;
        // The laser check runs once per record, before the station is compared: {6, 7}, {5, 8},
        // {4, 7} gives three calls though only one record matches. Stopping at the first match
        // would fail here.
        EXPECT_EQ(count_calls("check_laser_tool("), c.stations.size()) << c.what;
    }
}

TEST_F(ToolComment, EachShapeCodeHasItsMessageFormatAndValues) {
    // Inches, so that a length (25.4 mm: "1") and an angle (50.8 degrees:
    // "50.8") read differently. Shape 15 holds the whole number 25 at 24.
    struct Case {
        int shape;
        const char *comment;  // "" when the shape has none
    } cases[] = {
        {-1, ""},
        {0, "(ROUND 1)"},
        {1, "(SQUARE 1)"},
        {2, "(RECTANGLE 1 x 0.5)"},
        {3, "(OBROUND 1 x 0.5)"},
        {4, "(CROSS 1 0.5 2)"},
        {5, "(TRIANGLE 1 0.5 50.8)"},
        {6, "(TRAPEZOID 1 0.5 2 45)"},
        {7, "(SINGLE D 1 0.5)"},
        {8, "(DOUBLE D 1 0.5)"},
        {9, "(ROUNDED RECTANGLE 1 x 0.5 2)"},
        {10, ""},
        {11, ""},
        {12, ""},
        {13, ""},
        {14, ""},
        {15, "(SPECIAL 25)"},
        {16, ""},
    };
    for (const Case &c : cases) {
        fresh_host();
        c_mch_units = 1;
        korvante::install_tools({tool(7, c.shape, 25.4, 12.7, 50.8, 45)}, {{5, 7}});
        EXPECT_EQ(pp_tool(5), 0);
        // A shape without a comment must not leave an empty block either: T5 then completes the
        // block open at entry.
        std::string start = std::string(c.comment) + (*c.comment ? "\r\n" : "") + "T5\r\n";
        EXPECT_THAT(buffer(), StartsWith(start)) << "shape " << c.shape;
    }
}

TEST_F(ToolComment, MessageTextStaysInsideItsComment) {
    auto texts = korvante::builtin_messages();
    // A parenthesis in the text would end the comment early, and a line break would end its block,
    // leaving the rest to be read as NC code. So ( and ) become [ and ], and CR and LF become a
    // space each.
    texts[855] = "ROUND (MM)\r\n)";
    // Only the name gives way: 99 of its 600 letters are dropped to make room for the sizes and
    // the closing parenthesis.
    texts[857] = std::string(600, 'R');
    korvante::set_messages(texts);
    korvante::install_tools({tool(7, 0, 10), tool(8, 2, 10, 20)}, {{5, 7}, {6, 8}});
    EXPECT_EQ(pp_tool(5), 0);
    EXPECT_THAT(buffer(), StartsWith("(ROUND [MM]  ] 10)\r\nT5\r\n"));

    // The second change would otherwise append to the first one's blocks, and StartsWith would see
    // the old comment.
    c_nc_buff[0] = '\0';
    EXPECT_EQ(pp_tool(6), 0);
    // Cut to the comment's 512 characters, still closed; the sizes stay whole.
    EXPECT_THAT(buffer(), StartsWith("(" + std::string(501, 'R') + " 10 x 20)\r\nT6\r\n"));
}

TEST_F(ToolComment, TheWalkStopsAtTheEndOfTheHostsTable) {
    korvante::install_tools({tool(7, 0, 10)}, {});
    // A count far beyond the table's 128 records; only the last one matches.
    put_i32(c_tool_stations, 0, 100000);
    // Records start at byte 12 and are 664 bytes long, so record 127 starts at 84340. The tool
    // number comes first and the station 4 bytes later, the reverse of the order in
    // korvante::Station.
    put_i32(c_tool_stations, 12 + 664 * 127 + 0, 7);
    put_i32(c_tool_stations, 12 + 664 * 127 + 4, 5);
    trace_from_here();
    EXPECT_EQ(pp_tool(5), 0);
    EXPECT_THAT(buffer(), StartsWith("(ROUND 10)\r\nT5\r\n"));
    // The comment proves that the last record was reached, the 128 calls that the walk went no
    // further.
    EXPECT_EQ(count_calls("check_laser_tool("), 128u);
}

TEST_F(ToolComment, ACountOfZeroOrLessReadsNoRecord) {
    for (std::int32_t count : {0, -1}) {
        fresh_host();
        korvante::install_tools({tool(7, 0, 10)}, {{5, 7}});
        // The matching record stays in the table, so only the count can keep it from being read.
        put_i32(c_tool_stations, 0, count);
        trace_from_here();
        EXPECT_EQ(pp_tool(5), 0);
        EXPECT_THAT(buffer(), StartsWith("T5\r\n"));
        EXPECT_EQ(count_calls("check_laser_tool("), 0u);
        EXPECT_EQ(count_calls("find_tool_p("), 0u);
    }
}

TEST_F(ToolComment, TheKindIsTakenBeforeTheValuesAreFormatted) {
    korvante::install_tools({tool(7, 6, 10, 20, 30, 45)}, {{5, 7}});
    trace_from_here();
    pp_tool(5);
    auto top = top_calls();
    // Guards the iterator range below, which would run past the end of a shorter trace.
    ASSERT_GE(top.size(), 12u);
    // Skips the three calls that switch off laser, nibbling and hits, then takes the nine that
    // build and close the comment block.
    std::vector<std::string> head(top.begin() + 3, top.begin() + 12);
    EXPECT_THAT(head, ElementsAre("check_laser_tool(7) -> 0", "find_tool_p(7, &mt1) -> rec",
                                  "cmsg(1202) -> \"TRAPEZOID\"",
                                  "gen_nc_d_o_u(10, buf) -> \"10\"",
                                  "gen_nc_d_o_u(20, buf) -> \"20\"",
                                  "gen_nc_d_o_u(30, buf) -> \"30\"",
                                  "gen_nc_angle_str(45, buf) -> \"45\"", "gen_nc_eob()",
                                  "gen_nc_n()"));
    EXPECT_THAT(buffer(), StartsWith("(TRAPEZOID 10 20 30 45)\r\nT5\r\n"));
}
