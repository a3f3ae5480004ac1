// Message 837 on both sides: one table of texts, each checked as the host
// checks a message file (korvante --messages) and as the plug-in fills it
// with a station number. A text that the message file may hold is filled as
// its author meant; every text that the filler would show with a bare '%' is
// refused by the check.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "korvante/job_file.h"
#include "korvante/korvante.h"
#include "tooling/station_message.h"

namespace {

struct Case {
    const char *text;
    bool accepted;     // by the message file's check
    const char *filled;  // by the plug-in, with station -7
};

const Case cases[] = {
    // The conversions that the filler fills.
    {"Station %d", true, "Station -7"},
    {"Station %i", true, "Station -7"},
    {"[%3d]", true, "[ -7]"},
    {"[%-4d]", true, "[-7  ]"},
    {"[%+05d]", true, "[-0007]"},
    {"[% d]", true, "[-7]"},
    {"[%-+ 0d]", true, "[-7]"},
    {"[%999d]", true, nullptr},  // three digits of width: see below
    {"100%% of %d", true, "100% of -7"},
    {"%%d %d", true, "%d -7"},
    {"no number", true, "no number"},
    {"%%", true, "%"},
    // "% d" is a conversion with the space flag, whatever its author meant.
    {"100% done", true, "100-7one"},
    {"", true, ""},
    // Everything else is written as it stands: the number never appears.
    {"Station %.3d", false, "Station %.3d"},
    {"Station %#d", false, "Station %#d"},
    {"Station %1234d", false, "Station %1234d"},
    {"Station %ld", false, "Station %ld"},
    {"Station %*d", false, "Station %*d"},
    {"Station %-+ 0-d", false, "Station %-+ 0-d"},  // five flags
    {"Station %s", false, "Station %s"},
    {"Station %u", false, "Station %u"},
    {"100% off", false, "100% off"},
    {"ends in %", false, "ends in %"},
    {"%", false, "%"},
    // A second conversion is never filled, nor one after a refused '%'.
    {"%d and %d", false, "-7 and %d"},
    {"%s then %d", false, "%s then -7"},
    {"%.3d then %d", false, "%.3d then -7"},
};

const std::map<int, std::string> builtin = {{837, "Station %d is not valid"}};

}  // namespace

TEST(StationMessageText, TheCheckAcceptsExactlyTheTextsThatTheFillerFills) {
    for (const Case &c : cases) {
        std::string json = "{\"837\": \"" + std::string(c.text) + "\"}";
        std::map<int, std::string> texts;
        std::string why;
        korvante::ReadStatus status =
            korvante::parse_messages_text(json, "m.json", builtin, &texts, &why);
        if (c.accepted) {
            EXPECT_EQ(status, korvante::ReadStatus::ok) << c.text << ": " << why;
        } else {
            EXPECT_EQ(status, korvante::ReadStatus::invalid) << c.text;
            EXPECT_EQ(why, "m.json:1:9: 837: may hold one %d and no other conversion") << c.text;
        }

        char out[2048];
        turretpost::fill_station_message(out, sizeof out, c.text, -7);
        if (c.filled) {
            EXPECT_STREQ(out, c.filled) << c.text;
        }
        // Whatever the check lets through shows the number and no '%' of
        // its own: a '%' left in the message is one that "%%" wrote.
        if (c.accepted) {
            std::string written = out, wanted = c.text;
            std::size_t percents = 0, escaped = 0;
            for (char ch : written) percents += ch == '%';
            for (std::size_t i = 0; i + 1 < wanted.size(); ++i)
                if (wanted[i] == '%' && wanted[i + 1] == '%') ++escaped, ++i;
            EXPECT_EQ(percents, escaped) << c.text;
        }
    }
}

TEST(StationMessageText, AWidthOfThreeDigitsIsFilledWhole) {
    char out[2048];
    turretpost::fill_station_message(out, sizeof out, "[%999d]", -7);
    std::string written = out;
    ASSERT_EQ(written.size(), 1u + 999u + 1u);
    EXPECT_EQ(written.substr(998), "-7]");
    EXPECT_EQ(written.find_first_not_of(' ', 1), 998u);
}
