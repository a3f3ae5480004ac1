// The backplot page's policy and the operator's set-up sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ncplot/ncplot.h"
#include "ncplot/plot.h"
#include "ncplot/sha256.h"
#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

// Gives two lower-case digits for each byte, 64 in all, the form the expected digests are written
// in. The buffer holds the two digits and the closing null; %02x keeps the leading zero of bytes
// below 16.
std::string hex(const std::array<std::uint8_t, 32> &d) {
    std::string s;
    char b[3];
    for (std::uint8_t v : d) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

// The digests of the standard's examples, and texts that end at each edge
// of a block (55, 56, 63, 64 and 65 bytes).
TEST(Sha256, DigestsOfKnownTexts) {
    struct Case {
        std::string text, digest;
    };
    // SHA-256 pads a text with one byte and an eight-byte length, 9 bytes at the least. A text of
    // 55 bytes therefore still fits one block of 64, while 56 spills into a second; 63, 64 and 65
    // go round the block's own end. The million letters run through many blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // A failure names the size and not the text, which may be a million letters long.
    for (const Case &c : cases) EXPECT_EQ(hex(ncplot::sha256(c.text)), c.digest) << c.text.size() << " bytes";
    // A page's policy writes a digest in base64 within single quotes, not in hex.
    EXPECT_EQ(ncplot::csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

// Returns the text after the first open at or past from, up to the next close. Without open it is
// empty; without close the count is far too large and substr cuts it at the end of the string.
std::string between(const std::string &s, const std::string &open, const std::string &close, std::size_t from = 0) {
    std::size_t a = s.find(open, from);
    if (a == std::string::npos) return {};
    a += open.size();
    return s.substr(a, s.find(close, a) - a);
}

// Each page allows exactly its own script and style: the digests in its
// policy are those of the texts it holds.
TEST(PagePolicy, TheDigestsAreThoseOfThePagesOwnScriptAndStyle) {
    const std::string text = "(P)\r\n(ROUND 10)\r\nT1\r\nG0Y300\r\nM6\r\nG0X-100Y100M25\r\nM2\r\n";
    const ncplot::Reading r = ncplot::read_program(text);
    struct Case {
        const char *name;
        std::string page;
        // Whether the page holds a script: if so its digest must be in the policy, if not the
        // policy must forbid scripts.
        bool script;
    };
    const Case cases[] = {
        {"plot page", ncplot::plot_html(text, r, {}), true},
        {"set-up sheet", ncplot::setup_sheet_html(r, {}), false},
    };
    for (const Case &c : cases) {
        // The policy is read up to the next double quote, which works because its sources are
        // quoted with single ones.
        const std::string policy = between(c.page, "Content-Security-Policy\" content=\"", "\"");
        const std::string style = between(c.page, "<style>", "</style>");
        // Catches sources such as 'unsafe-inline', which name no particular text and so have no
        // place beside the digests.
        EXPECT_EQ(policy.find("unsafe"), std::string::npos) << c.name;
        // A browser hashes the exact text between the tags, so the digest is worked out again from
        // the finished page. One space or line break added after hashing would make the browser
        // refuse the style.
        EXPECT_NE(policy.find("style-src " + ncplot::csp_hash_source(style)), std::string::npos) << c.name;
        if (c.script) {
            const std::string script = between(c.page, "<script>", "</script>");
            EXPECT_NE(policy.find("script-src " + ncplot::csp_hash_source(script)), std::string::npos) << c.name;
        } else {
            EXPECT_NE(policy.find("script-src 'none'"), std::string::npos) << c.name;
        }
    }
}

// The turret in station order, each with its tool's shape and sizes in the
// program's units, the angles it stands at (Z0 and Z360 one angle) and its
// strokes.
TEST(SetupSheet, TheTurretInStationOrder) {
    struct Case {
        const char *name;
        std::string text;
        ncplot::Units units;
        std::vector<std::string> rows;
    };
    // The first program loads T4 before T1, yet T1's row must come first. T4 strikes at Z0, Z90
    // and Z360, which makes three strokes but only the angles 0 and 90. In the inch case the
    // triangle's third number is an angle and is shown in degrees, apart from the sizes.
    const Case cases[] = {
        {"millimetres",
         "(P)\r\n(OBROUND 30 x 8)\r\nT4\r\nG0Y300\r\nM6\r\nG0X-100Y100M25\r\nG0X-50Z90\r\nG0X-20Z360\r\n"
         "M20\r\n(ROUND 10)\r\nT1\r\nG0Y300\r\nM6\r\nG0X-100Y200M25\r\nM20\r\nM2\r\n",
         ncplot::Units::mm,
         {"<tr data-station=\"1\"><td class=\"n\">T1</td><td>-</td><td>round 10 mm</td><td>0</td>"
          "<td class=\"n\">1</td></tr>",
          "<tr data-station=\"4\"><td class=\"n\">T4</td><td>-</td><td>obround 30 x 8 mm</td><td>0, 90</td>"
          "<td class=\"n\">3</td></tr>"}},
        {"inches",
         "(P)\r\n(TRIANGLE 1 x 0.5 x 30)\r\nT2\r\nG0Y12\r\nM6\r\nG0X-4Y4M25\r\nG0X-2Z45\r\nM20\r\nM2\r\n",
         ncplot::Units::inch,
         {"<tr data-station=\"2\"><td class=\"n\">T2</td><td>-</td><td>triangle 1 x 0.5 in, at 30 deg</td>"
          "<td>0, 45</td><td class=\"n\">2</td></tr>"}},
    };
    for (const Case &c : cases) {
        ncplot::Options o;
        o.units = c.units;
        const ncplot::Reading r = ncplot::read_program(c.text, o);
        const std::string sheet = ncplot::setup_sheet_html(r, {});
        std::string rows;
        // Gathers the station rows in the order the page has them. The 5 takes in the closing
        // tag's own length, and ++at steps past the row just found, without which the search would
        // find it again for ever.
        for (std::size_t at = 0; (at = sheet.find("<tr data-station=", at)) != std::string::npos; ++at)
            rows += sheet.substr(at, sheet.find("</tr>", at) + 5 - at) + "\n";
        std::string want;
        for (const std::string &row : c.rows) want += row + "\n";
        // Comparing the joined rows checks their order and number as well as their content.
        EXPECT_EQ(rows, want) << c.name;
    }
}

#ifdef KORVANTE_EXE
// korvante --setup-sheet: the job's program number, sheet, stations and
// press time; a name that is no page writes nothing.
TEST(SetupSheet, KorvanteWritesItBesideTheProgram) {
    const std::string job = std::string(TURRETPOST_SOURCE_DIR) + "/examples/brackets.json";
    // The process number in the name keeps test runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("setup-sheet-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path nc = dir / "b.nc", sheet = dir / "b.html", png = dir / "b.png";
    // Runs the program through the shell with no input and its output thrown away, so that only
    // the exit code and the files written are judged.
    auto run = [](const std::string &args) {
        return exit_code(std::system((quoted(KORVANTE_EXE) + " " + args + " < /dev/null > /dev/null 2>&1").c_str()));
    };
    // The checks below read the page this run writes, so the test stops here if it fails.
    ASSERT_EQ(run(quoted(job) + " -o " + quoted(nc.string()) + " --setup-sheet " + quoted(sheet.string())), 0);
    const std::string page = read_file(sheet);
    // T5 only nibbles: its row shows no angle, 0 strokes and the length nibbled instead.
    for (const char *row : {
             "<tr><th>Program</th><td>number 100, BRACKETS-2MM</td></tr>",
             "<tr><th>Sheet</th><td>2000 x 1000 mm, thickness 2 mm</td></tr>",
             "<tr><th>Units</th><td>millimetres (mm)</td></tr>",
             "<tr><th>Press time</th><td>1:21.0 and 2 stops (not timed)</td></tr>",
             "<tr data-station=\"1\"><td class=\"n\">T1</td><td>1</td><td>round 10 mm</td><td>0</td>"
             "<td class=\"n\">19</td></tr>",
             "<tr data-station=\"3\"><td class=\"n\">T3</td><td>3</td><td>square 20 mm</td><td>45</td>"
             "<td class=\"n\">2</td></tr>",
             "<tr data-station=\"5\"><td class=\"n\">T5</td><td>5</td><td>round 5 mm</td><td>-</td>"
             "<td class=\"n\">0 and nibbled 508.41 mm</td></tr>",
         })
        EXPECT_NE(page.find(row), std::string::npos) << row;
    // The same job with a .png name for the sheet must be refused with exit code 2, so the name
    // alone makes the difference.
    EXPECT_EQ(run(quoted(job) + " -o " + quoted(nc.string()) + " --setup-sheet " + quoted(png.string())), 2);
    EXPECT_FALSE(fs::exists(png));
    fs::remove_all(dir);
}
#endif

}  // namespace
