// korvante proves each program against its job: jobs whose program strikes
// other than the job asked, one cause each, are reported with the job's
// operation and the NC line, and no program is written unless
// --allow-warnings is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

// A job's head: round tool 1 in station 1, square tool 2 in station 2, and
// when asked the subprogram 101 of two hits 30 mm apart.
std::string job(const std::string &operations, bool subprogram = false) {
    // The operations text goes between the brackets verbatim, so a caller passes bare JSON objects
    // separated by commas. The stations line ends in a comma and the optional subprograms section
    // brings its own, so the job stays valid JSON with or without it.
    return R"({"program": {"number": 100, "nest": "PROOF"},
 "sheet": {"size": [1000, 500], "thickness": 1},
 "tools": [{"number": 1, "shape": 0, "sizes": [10]}, {"number": 2, "shape": 1, "sizes": [20]}],
 "stations": [{"station": 1, "tool": 1}, {"station": 2, "tool": 2}],)" +
           std::string(subprogram ? R"(
 "subprograms": [{"number": 101, "operations": [
   {"op": "hit", "x": 0, "y": 0, "tool": 1}, {"op": "hit", "x": 30, "y": 0, "tool": 1}]}],)"
                                  : "") +
           R"(
 "operations": [)" + operations + "]}";
}

// Four indexed and plain hits; the faulty plug-in's faults strike at the second.
const std::string four_hits = job(R"(
  {"op": "hit", "x": 100, "y": 100, "tool": 2, "angle": 0, "index": true},
  {"op": "hit", "x": 200, "y": 100, "tool": 2, "angle": 45, "index": true},
  {"op": "hit", "x": 300, "y": 100, "tool": 2, "angle": 45, "index": true},
  {"op": "hit", "x": 400, "y": 100, "tool": 1})");

// The tests run inside the temporary folder and name the job by a bare file name, so a program
// written without -o lands there as job.nc.
class CliProof : public TempFolderTest {
protected:
    CliProof() : TempFolderTest("korvante-proof-") {}
    Result run(const std::string &env, const std::vector<std::string> &args) {
        // The environment text is left unquoted in front of the executable so that the shell reads
        // NAME=value as an assignment for this one run. It must therefore hold no spaces. An empty
        // text leaves only a harmless blank.
        std::string cmd = "cd " + quoted(dir_.string()) + " && " + env + " " + quoted(KORVANTE_EXE);
        for (const std::string &a : args) cmd += " " + quoted(a);
        return run_command(cmd, dir_);
    }
};

// One faulty program: how it comes about, the job to post and the warnings it must raise.
struct Case {
    const char *cause;
    std::string job;
    const char *fault;  // the faulty plug-in's fault; null: the real plug-in
    // Each line is given without its "korvante: warning: " prefix, in the order printed. The order
    // matters: the first must be a difference and the last the "not proven" count, because the
    // test picks them out by position.
    std::vector<std::string> lines;  // the verdict, as korvante's warnings say it
};

TEST_F(CliProof, ProgramsThatDifferFromTheirJobAreNamedAndNotWritten) {
    // X words here lie 1500 below the job's coordinates, so x 200 is written as X-1300. After the
    // G91 text that word is read as a step from x 100, which puts the stroke at 100 - 1300 =
    // -1200. A stroke so far off counts twice, as one hole missing and one stroke too many, while
    // the call point moved by 3 mm gives one difference for each displaced hole.
    const std::vector<Case> cases = {
        {"an nc text M25 before positioning moves",
         job(R"({"op": "hit", "x": 100, "y": 100, "tool": 1},
                {"op": "nc", "text": "M25"},
                {"op": "hit", "x": 150, "y": 100, "tool": 1, "hit_off": true},
                {"op": "hit", "x": 200, "y": 100, "tool": 1})"),
         nullptr,
         {"operations[1]: a stroke the job did not ask for: found T1 X100 Y100, line 13 (M25)",
          "operations[2]: a stroke the job did not ask for: found T1 X150 Y100, line 14 (G0X-1350)",
          "the first difference appears after the nc text of operations[1] (\"M25\")",
          "not proven: 2 differences between the job and the program (the job asks for 2 "
          "strokes, the program makes 4)"}},
        {"an nc text G91",
         job(R"({"op": "hit", "x": 100, "y": 100, "tool": 1},
                {"op": "nc", "text": "G91"},
                {"op": "hit", "x": 200, "y": 100, "tool": 1})"),
         nullptr,
         {"operations[2]: a hole the program never strikes: expected T1 X200 Y100; its line 14 "
          "(G0X-1300M25)",
          "operations[2]: a stroke the job did not ask for: found T1 X-1200 Y100, line 14 "
          "(G0X-1300M25)",
          "the first difference appears after the nc text of operations[1] (\"G91\")",
          "not proven: 2 differences between the job and the program (the job asks for 2 "
          "strokes, the program makes 2)"}},
        {"a subprogram call point moved by 3 mm",
         job(R"({"op": "hit", "x": 100, "y": 100, "tool": 1},
                {"op": "sub_call", "number": 101, "tool": 1, "x": 400, "y": 200})",
             true),
         "move_call",
         {"subprograms[0].operations[0] called by operations[1]: a hole struck elsewhere: "
          "expected T1 X400 Y200, found X403 Y200, line 9 (G0X0Y0M25) called at line 20",
          "subprograms[0].operations[1] called by operations[1]: a hole struck elsewhere: "
          "expected T1 X430 Y200, found X433 Y200, line 10 (G0X30) called at line 20",
          "not proven: 2 differences between the job and the program (the job asks for 3 "
          "strokes, the program makes 3)"}},
        {"a Z word dropped by the host's record of the angle", four_hits, "drop_z",
         {"operations[1]: a hole struck at another angle: expected T2 X200 Y100 Z45, found Z0, "
          "line 12 (G0X-1300)",
          "operations[2]: a hole struck at another angle: expected T2 X300 Y100 Z45, found Z0, "
          "line 13 (G0X-1200)",
          "not proven: 2 differences between the job and the program (the job asks for 4 "
          "strokes, the program makes 4)"}},
        {"a dropped stroke", four_hits, "drop_stroke",
         {"operations[1]: a hole the program never strikes: expected T2 X200 Y100 Z45; no line "
          "of the program comes from it",
          "not proven: 1 difference between the job and the program (the job asks for 4 "
          "strokes, the program makes 3)"}},
        {"an extra stroke", four_hits, "extra_stroke",
         {"operations[1]: a stroke the job did not ask for: found T2 X220 Y100, line 13 "
          "(G0X-1280)",
          "not proven: 1 difference between the job and the program (the job asks for 4 "
          "strokes, the program makes 5)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cause);
        write_file(dir_ / "job.json", c.job);
        // A case with a fault needs both halves: the variable that names the fault and, below,
        // --plugin with the library that acts on it. Without a fault both are left out.
        const std::string env = c.fault ? std::string("TURRETPOST_FAULT=") + c.fault : "";
        std::vector<std::string> args = {"job.json"};
        if (c.fault) args.insert(args.end(), {"--plugin", FAULTY_PLUGIN_PATH});
        Result r = run(env, args);
        EXPECT_EQ(r.code, 1) << r.err;
        // With no -o the output name follows the job's, job.json giving job.nc. Its absence proves
        // something only because each round deletes the file it had written.
        EXPECT_FALSE(fs::exists(dir_ / "job.nc"));
        std::string verdict;
        // The warnings are joined into one text, so the search below also fails if they come in
        // another order or with a foreign line between them.
        for (const std::string &line : c.lines) verdict += "korvante: warning: " + line + "\n";
        verdict += "korvante: no NC program written: the program differs from the job "
                   "(--allow-warnings writes it); job.nc is left as it was\n";
        EXPECT_NE(r.err.find(verdict), std::string::npos) << r.err;

        // The check finds the same; --allow-warnings writes the program.
        args.insert(args.begin(), "--check");
        // Only the first difference is compared here, as the closing message of a check need not
        // match that of a post.
        Result check = run(env, args);
        EXPECT_EQ(check.code, 1) << check.err;
        EXPECT_NE(check.err.find("korvante: warning: " + c.lines.front() + "\n"), std::string::npos)
            << check.err;
        // Takes --check off the front again, since a check writes nothing and the next run has to
        // produce the file.
        args.erase(args.begin());
        args.push_back("--allow-warnings");
        Result written = run(env, args);
        // Allowing the warnings changes the exit code to 0 but does not silence them: the final
        // count must still be printed.
        EXPECT_EQ(written.code, 0) << written.err;
        EXPECT_TRUE(fs::exists(dir_ / "job.nc"));
        EXPECT_NE(written.err.find("korvante: warning: " + c.lines.back() + "\n"),
                  std::string::npos)
            << written.err;
        // Clears the way for the next case, which expects to find no job.nc.
        fs::remove(dir_ / "job.nc");
    }
}

// Uses the dropped angle because the stroke counts agree, 4 asked and 4 struck, so only the list
// of differences can show the fault.
TEST_F(CliProof, JsonGivesTheVerdictAsData) {
    write_file(dir_ / "job.json", four_hits);
    Result r = run("TURRETPOST_FAULT=drop_z", {"--check", "job.json", "--json", "--plugin",
                                                FAULTY_PLUGIN_PATH});
    EXPECT_EQ(r.code, 1) << r.err;
    // Parsing the whole of standard output also proves that nothing but the JSON went there; the
    // warnings belong on standard error.
    const nlohmann::json v = nlohmann::json::parse(r.out);
    EXPECT_EQ(v["proven"], false);
    EXPECT_EQ(v["strokes"], 4);
    EXPECT_EQ(v["struck"], 4);
    EXPECT_EQ(v["difference_count"], 2);
    // The first difference is the second hit: x 200, written as X-1300, asked for at 45 degrees
    // and struck at 0.
    const nlohmann::json &d = v["differences"][0];
    EXPECT_EQ(d["what"], "turned_stroke");
    EXPECT_EQ(d["operation"], "operations[1]");
    EXPECT_EQ(d["expected"]["angle"], 45.0);
    EXPECT_EQ(d["found"]["angle"], 0.0);
    EXPECT_EQ(d["line"], 12);
    EXPECT_EQ(d["text"], "G0X-1300");
    // The job holds no nc operation, so there is no text to point to as the place where the
    // differences began.
    EXPECT_TRUE(v["after_nc"].is_null());

    // The same job with the real plug-in. The whole object is compared, so a key added to or
    // dropped from the output fails here too.
    Result proven = run("", {"--check", "job.json", "--json"});
    EXPECT_EQ(proven.code, 0) << proven.err;
    EXPECT_EQ(nlohmann::json::parse(proven.out),
              nlohmann::json::parse(R"({"proven": true, "strokes": 4, "nibbled_elements": 0,
                  "struck": 4, "nibbled": 0, "difference_count": 0, "differences": [],
                  "after_nc": null})"));

    // The verdict and the program cannot share standard output.
    Result both = run("", {"job.json", "--json", "-o", "-"});
    // Exit code 2 marks a refused command line, as distinct from 1 for a program that differs from
    // its job.
    EXPECT_EQ(both.code, 2) << both.err;
}

}  // namespace
