// Single NC words: block end, G and M, lengths in machine units, letter
// words, arc centres, the speed word and the index angle word.
#include <clocale>
#include <cstring>

#include "tests/host_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;

using Words = HostTest;

TEST_F(Words, BlockWords) {
    pp_g(0);
    pp_m(30);
    EXPECT_EQ(c_nc_m, 30);
    // pp_n adds no text: G86 follows M30 directly in the expected block.
    pp_n();
    pp_g(86);
    pp_eob();
    EXPECT_EQ(buffer(), "G0M30G86\r\n");
}

TEST_F(Words, LengthInMachineUnits) {
    // Only units 1 means inches, with three decimals: 1.0 / 25.4 = 0.03937 becomes "0.039". The
    // values 0, 2 and -1 all give millimetres with two decimals. Trimming also drops the sign of a
    // rounded zero, so "-0.00" ends as "0".
    struct Case {
        int units;
        double mm;
        const char *formatted;  // before the host trims it
        const char *text;
    } cases[] = {
        {1, 25.4, "1.000", "1"},      {0, 12.5, "12.50", "12.5"},  {2, 12.5, "12.50", "12.5"},
        {1, 1.0, "0.039", "0.039"},   {0, -0.004, "-0.00", "0"},   {0, 1e5, "100000.00", "100000"},
        {1, 12.7, "0.500", "0.5"},    {0, -300, "-300.00", "-300"}, {1, -25.4, "-1.000", "-1"},
        {-1, 0.005, "0.01", "0.01"},  // 0.005 lies just above the half
    };
    for (const Case &c : cases) {
        korvante::reset();
        c_mch_units = c.units;
        trace_from_here();
        char text[256];
        // The result is the caller's own buffer, so a call can stand directly where its text is
        // needed.
        EXPECT_EQ(pp_d_o_u(c.mm, text), text);
        EXPECT_STREQ(text, c.text) << c.units << " " << c.mm;
        EXPECT_THAT(calls(), Contains(std::string("remove_zeros(\"") + c.formatted + "\")"));
        // Formatting a length leaves the NC buffer alone; adding the text is up to the caller.
        EXPECT_EQ(buffer(), "");
    }
}

TEST_F(Words, TiesRoundAsTheCLibraryDoesInTheCLocale) {
    // 0.125 and 0.375 are exact in binary and go to the even digit, 0.12 and 0.38. The others only
    // look like ties: 2.675 and 1.005 are stored just below the half, 0.005 just above it. An
    // angle of 359.999 becomes 360 and is not wrapped to 0.
    struct Case {
        double value;
        const char *word;
    } cases[] = {{0.125, "A0.12"}, {0.375, "A0.38"}, {2.675, "A2.67"}, {-0.005, "A-0.01"},
                 {1.005, "A1"},    {359.999, "A360"}, {-0.001, "A0"}};
    for (const Case &c : cases) {
        c_nc_buff[0] = '\0';
        pp_let(1, "A", c.value);
        EXPECT_EQ(buffer(), c.word) << c.value;
    }
}

TEST_F(Words, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    const char *old = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
    c_mch_units = 1;
    pp_let(0, "X", 12.7);
    pp_let(1, "A", 12.25);
    c_mch_units = 0;
    pp_i_j(1.5, -2.25);
    c_max_feedrate = 200;
    pp_feedrate(50);
    char angle[256];
    gen_nc_angle_str(22.5, angle);
    // Put back before the comparisons, so that the tests after this one run under the earlier
    // locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(buffer(), "X0.5A12.25I1.5J-2.25S25");
    EXPECT_STREQ(angle, "22.5");
}

TEST_F(Words, LetterWords) {
    // Mode 0 converts lengths, as 25.4 in inches gives F1, while mode 1 leaves the value as it is:
    // 90 stays A90 although units is 1. Modes 2 and -1 run in millimetres only, so these cases
    // don't show whether they convert.
    struct Case {
        int mode;
        const char *letter;
        double value;
        int units;
        const char *word;
    } cases[] = {
        {0, "X", 12.5, 0, "X12.5"},  {0, "F", 25.4, 1, "F1"},    {1, "A", 90, 1, "A90"},
        {2, "A", 12.346, 0, "A12.35"}, {-1, "Z", 0.5, 0, "Z0.5"}, {0, "X", 1e5, 0, "X100000"},
    };
    for (const Case &c : cases) {
        c_nc_buff[0] = '\0';
        c_mch_units = c.units;
        pp_let(c.mode, c.letter, c.value);
        EXPECT_EQ(buffer(), c.word);
    }
}

TEST_F(Words, ArcCentresAreAlwaysBothWritten) {
    c_repos_x = 100;  // no offset enters a centre
    c_repos_y = 40;
    // Zero is a value to write here, not a reason to leave the word out.
    pp_i_j(0, 0);
    pp_i_j(5, -2.5);
    EXPECT_EQ(buffer(), "I0J0I5J-2.5");
}

TEST_F(Words, SpeedWordThroughTheHostsRound) {
    // The word is the feedrate in percent of the maximum: 100 of 300 gives 33. A maximum closer to
    // zero than 1e-06 gives S100 instead of a division, while 1e-06 itself is still used. Only the
    // size counts for that limit, so -200 divides and gives S-25. A feedrate of 1 of 200 is 0.5
    // percent and rounds up to 1.
    struct Case {
        double max_feedrate, feedrate;
        const char *word;
    } cases[] = {{0, 50, "S100"},      {5e-07, 1234, "S100"}, {-5e-07, 1, "S100"},
                 {200, 50, "S25"},     {200, 1, "S1"},         {200, 0.99, "S0"},
                 {1e-06, 5e-07, "S50"}, {300, 100, "S33"},   {-200, 50, "S-25"}};
    for (const Case &c : cases) {
        c_nc_buff[0] = '\0';
        c_max_feedrate = c.max_feedrate;
        pp_feedrate(c.feedrate);
        EXPECT_EQ(buffer(), c.word) << c.max_feedrate << " " << c.feedrate;
    }
    c_max_feedrate = 200;
    trace_from_here();
    pp_feedrate(50);
    EXPECT_THAT(calls(), ElementsAre("host_round(25) -> 25"));
}

TEST_F(Words, IndexAngleWord) {
    // A word needs index_flag 1; force 1 can't replace that, but it does write an unchanged angle,
    // which force 2 doesn't. Otherwise the angle must differ from the current one by about 0.002
    // degrees or more, in either direction: 90.0019 against 90 writes nothing.
    struct Case {
        int force, index_flag;
        double tool_a, degrees;
        const char *word;
    } cases[] = {
        {1, 0, 0, 45, ""},        {1, 2, 0, 45, ""},       {0, 1, 0, 0.001, ""},
        {0, 1, 0, 0.002, "Z0"},   {0, 1, 0, -0.002, "Z0"}, {0, 1, 90, 90.0019, ""},
        {1, 1, 45, 45, "Z45"},    {0, 1, 0, 90, "Z90"},    {2, 1, 30, 30, ""},
        {0, 1, 10, 12.5, "Z12.5"},
    };
    for (const Case &c : cases) {
        c_nc_buff[0] = '\0';
        c_nc_tool_a = c.tool_a;
        trace_from_here();
        pp_index(c.force, 7, c.index_flag, c.degrees);
        EXPECT_EQ(buffer(), c.word) << c.force << " " << c.index_flag << " " << c.degrees;
        // pp_index compares with the current angle but doesn't store the new one.
        EXPECT_EQ(c_nc_tool_a, c.tool_a);
        // Guards calls()[0], as a case without a word may have recorded no call.
        if (*c.word) {
            EXPECT_EQ(calls()[0], "gen_nc_let(1, \"Z\", " + korvante::trace_number(c.degrees) + ")");
        }
    }
}

TEST_F(Words, ParameterResetKeepsBits11And31) {
    // The mask is 0x80000800, so 0x801 keeps only 0x800, and 0x7FFFF7FF, which lacks just these
    // two bits, becomes 0.
    struct Case {
        std::uint32_t before, after;
    } cases[] = {{0xFFFFFFFFu, 0x80000800u}, {0, 0}, {0x00000801u, 0x00000800u}, {0x7FFFF7FFu, 0}};
    for (const Case &c : cases) {
        unsigned char record[8];
        std::memcpy(record, &c.before, 4);
        // The fill bytes here and around offset 8 of aaa_ps1 are sentinels: each write must cover
        // exactly four bytes. Bytes 7 and 12, checked below, are the direct neighbours of the word
        // that is cleared.
        std::memset(record + 4, 0xEE, 4);
        std::uint32_t aaa = 0xDEADBEEF;
        std::memcpy(aaa_ps1 + 8, &aaa, 4);
        std::memset(aaa_ps1 + 4, 0x11, 4);
        std::memset(aaa_ps1 + 12, 0x22, 4);
        pp_la_parms(record);
        std::uint32_t word, at8;
        std::memcpy(&word, record, 4);
        std::memcpy(&at8, aaa_ps1 + 8, 4);
        EXPECT_EQ(word, c.after);
        EXPECT_EQ(at8, 0u);
        EXPECT_EQ(record[4], 0xEE);
        EXPECT_EQ(record[7], 0xEE);
        EXPECT_EQ(aaa_ps1[7], 0x11);
        EXPECT_EQ(aaa_ps1[12], 0x22);
        EXPECT_EQ(buffer(), "");
    }
}
