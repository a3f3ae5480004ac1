// The ncplot command as a user runs it: the summary, its JSON form, the
// options and the exit codes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command_fixture.h"

#ifdef NCPLOT_EXE

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

// Runs the built ncplot executable on small NC programs and checks its exit code, standard output
// and standard error. Each test writes its program with file(), passes the returned path to run(),
// and compares the Result. The codes checked are 0 for a reading without warnings, 1 with
// warnings, 2 for bad usage or a text that is no program, and 3 for a missing file.
class NcplotCommand : public TempFolderTest {
protected:
    NcplotCommand() : TempFolderTest("ncplot-cli-") {}

    // Binary mode keeps "\r\n" and NUL bytes as given. The temporary stream closes at the end of
    // its statement, so the text is on disk before the command reads it.
    std::string file(const std::string &name, const std::string &text) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    Result run(const std::vector<std::string> &args) {
        std::string cmd = quoted(NCPLOT_EXE);
        for (const std::string &a : args) cmd += " " + quoted(a);
        return run_command(cmd, dir_);
    }
};

// M25 makes T1 strike at X-1400 and X-1300 until M20, hence two strokes. T5 nibbles from X-1000 to
// X-900, which is 100 mm. The move to X-800 Y400 comes after M20 and so leaves the extents alone.
const char *const clean =
    "(PLATE)\r\nG90\r\n(ROUND 10)\r\nT1\r\nG0Y1050\r\nM6\r\nG0X-1400Y100M25\r\nG0X-1300\r\n"
    "M20\r\nT5\r\nG0Y1050\r\nM6\r\nG0X-1000Y500\r\nG1X-900F2M22\r\nM20\r\nG0X-800Y400\r\n"
    "M10\r\nG0X-1000\r\nM11\r\nM0\r\nM2\r\n";

TEST_F(NcplotCommand, ACleanProgramSummedUpExitsZero) {
    Result r = run({file("clean.nc", clean), "--summary"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The figures of the reading come first (the press time may follow).
    const std::string figures =
        "strokes: 2\n"
        "  T1: 2\n"
        "tool changes: 2\n"
        "nibbled: 1 paths, 100 mm\n"
        "cuts: 0\n"
        "repositionings: 1\n"
        "stops: 1\n"
        "extents: X -1400 to -900, Y 100 to 500 (machine, mm)\n"
        "warnings: 0\n";
    EXPECT_EQ(r.out.substr(0, figures.size()), figures);
    EXPECT_EQ(r.err, "");
    // The summary is the default action.
    EXPECT_EQ(run({file("clean.nc", clean)}).out, r.out);
}

TEST_F(NcplotCommand, WarningsAreListedWithTheirLinesAndExitOne) {
    std::string path = file("doubled.nc", "T1\r\nM6\r\nG0X10Y10M25\r\nG0X20\r\nG0X10Y10\r\nM20\r\nM2\r\n");
    Result r = run({path});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("warnings: 1\nline 5: a doubled stroke: T1 strikes X10 Y10 where it "
                         "struck at line 3\n"),
              std::string::npos)
        << r.out;

    // The table in mm, machine coordinates; negative numbers as a separate argument.
    r = run({file("clean.nc", clean), "--table", "-1350,0,1000,1250"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("line 7: a stroke outside the table at X-1400 Y100\n"), std::string::npos)
        << r.out;
    // X-1400 lies beyond an edge at -1350 but within one at -1500, so the same program now passes.
    EXPECT_EQ(run({file("clean.nc", clean), "--table=-1500,0,1000,1250"}).code, 0);
}

TEST_F(NcplotCommand, InchProgramsAreSummedUpInMillimetres) {
    Result r = run({file("inch.nc", "T1\r\nM6\r\nG0X-50Y10M25\r\nG0X-40\r\nM20\r\nM2\r\n"), "--units",
                    "inch"});
    EXPECT_EQ(r.code, 0) << r.err;
    // One inch is 25.4 mm: -50 gives -1270, -40 gives -1016 and 10 gives 254.
    EXPECT_NE(r.out.find("extents: X -1270 to -1016, Y 254 to 254 (machine, mm)\n"),
              std::string::npos)
        << r.out;
}

TEST_F(NcplotCommand, TheJsonSummary) {
    std::string brackets_head =
        "G57R0\r\nG91\r\nG0X0Y0M25\r\nG0X60\r\nG90\r\nG58\r\nT1\r\nG0Y1050\r\nM6\r\n"
        "G0X-1400Y100\r\nG59R0\r\nG0X-1100Y100\r\nG59R0\r\nM20\r\nM2\r\n";
    Result r = run({file("calls.nc", brackets_head), "--json"});
    EXPECT_EQ(r.code, 1) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["program"], true);
    EXPECT_EQ(j["strokes"], 5);
    EXPECT_EQ(j["strokes_per_tool"][0]["tool"], 1);
    EXPECT_EQ(j["tool_changes"], 1);
    ASSERT_EQ(j["warnings"].size(), 1u);
    EXPECT_EQ(j["warnings"][0]["line"], 3);
    EXPECT_EQ(j["warnings"][0]["call_line"], 13);
    EXPECT_EQ(j["extents"]["x0"], -1400);
    EXPECT_EQ(j["extents"]["x1"], -1040);

    // The length 7 keeps the three NULs, where a plain C string would end after "ELF". The literal
    // is split because E would otherwise be read as a hex digit of \x7f.
    r = run({file("binary.nc", std::string("\x7f" "ELF\0\0\0", 7)), "--json"});
    EXPECT_EQ(r.code, 2);
    // With --json a refused file must still give parseable output.
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["program"], false);
    EXPECT_FALSE(j["error"].get<std::string>().empty());
}

TEST_F(NcplotCommand, ExitCodesOfWhatCannotBeRead) {
    Result r = run({file("binary.nc", std::string("\x7f" "ELF\0\0\0", 7))});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("not an NC program"), std::string::npos) << r.err;
    EXPECT_EQ(run({file("empty.nc", "")}).code, 2);

    r = run({(dir_ / "missing.nc").string()});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "ncplot: " + (dir_ / "missing.nc").string() +
                         ": cannot open the file: No such file or directory\n");

    EXPECT_EQ(run({}).code, 2);                                            // no program
    EXPECT_EQ(run({file("clean.nc", clean), "--units", "cm"}).code, 2);    // no such units
    EXPECT_EQ(run({file("clean.nc", clean), "--table", "1,2,3"}).code, 2);  // three numbers
    EXPECT_EQ(run({file("clean.nc", clean), "--frobnicate"}).code, 2);

    r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Exit codes: 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 a file cannot be opened, read or written"), std::string::npos) << r.out;
}

}  // namespace

#endif  // NCPLOT_EXE
