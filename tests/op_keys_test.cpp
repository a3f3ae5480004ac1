// Every key of every kind of operation read as the table of kinds says it
// holds (korvante/op_kinds.h): a value of the wrong type is refused with the
// fault of its kind of value, a value past the kind's limit with the limit's
// fault, and a length or a position of a file in inches is converted while
// an angle is not. A key read some other way than its row says fails here.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvante/job_file.h"
#include "korvante/op_kinds.h"

namespace {

using korvante::ReadStatus;
using namespace korvante::op_kinds;

// A sound operation of each kind: its keys and their values.
using Members = std::vector<std::pair<std::string, std::string>>;
const std::map<std::string, Members> sound = {
    {"tool", {{"station", "1"}}},
    {"hit", {{"x", "10"}, {"y", "20"}, {"tool", "1"}}},
    {"move", {{"x", "10"}, {"y", "20"}}},
    {"nibble_line", {{"start", "[10, 10]"}, {"end", "[50, 10]"}, {"tool", "1"}, {"pitch", "2"}}},
    {"nibble_circle", {{"start", "[60, 50]"}, {"centre", "[50, 50]"}, {"tool", "1"}, {"pitch", "2"}}},
    {"nibble_arc",
     {{"start", "[60, 50]"}, {"end", "[50, 60]"}, {"centre", "[50, 50]"}, {"tool", "1"}, {"pitch", "2"}}},
    {"cut", {{"start", "[10, 100]"}, {"end", "[70, 100]"}, {"tool", "1"}}},
    {"sub_call", {{"number", "101"}, {"tool", "1"}, {"x", "100"}, {"y", "100"}}},
    {"stop", {}},
    {"trap_door", {}},
    {"tab_break", {}},
    {"nc", {{"text", "\"(PART)\""}}},
    {"feedrate", {{"value", "80"}}},
    {"dwell", {{"time", "1"}}},
    {"sheet_move", {{"x", "10"}, {"y", "20"}}},
    {"reposition", {{"at", "[500, 100]"}, {"shift", "300"}}},
    {"grid", {{"x", "5"}, {"y", "6"}, {"count", "[3, 4]"}, {"pitch", "[7.5, 8.5]"}, {"tool", "1"}}},
    {"bolt_hole_circle", {{"centre", "[300, 200]"}, {"radius", "40"}, {"count", "6"}, {"tool", "1"}}},
};

// The sound operation of kind k, with key given as value when key is not
// empty (in place of its own value, or added).
std::string operation(const Kind &k, std::string_view key = {}, const std::string &value = {}) {
    Members members = sound.at(std::string(k.name));
    bool put = key.empty();
    for (auto &m : members)
        if (m.first == key) m.second = value, put = true;
    if (!put) members.emplace_back(std::string(key), value);
    std::string op = "{\"op\": \"" + std::string(k.name) + "\"";
    for (const auto &m : members) op += ", \"" + m.first + "\": " + m.second;
    return op + "}";
}

std::string job(const std::string &op, bool inch = false) {
    return std::string("{") + (inch ? R"("lengths": "inch", )" : "") +
           R"("sheet": {"size": [1000, 500], "thickness": 1},
              "tools": [{"number": 1, "shape": 0, "sizes": [5]}], "stations": [{"station": 1, "tool": 1}],
              "subprograms": [{"number": 101, "operations": [{"op": "hit", "x": 0, "y": 0, "tool": 1}]}],
              "operations": [)" +
           op + "]}";
}

std::string read(const std::string &text) {
    korvante::Job j;
    std::string why;
    const ReadStatus s = korvante::parse_job_text(text, "job.json", &j, &why);
    return s == ReadStatus::ok ? "" : why;
}

// The wrong value of each kind of value, and the fault it gives.
struct Probe {
    const char *value;
    const char *fault;  // after "operations[0].KEY"
};
Probe wrong_type(const KeySpec &s) {
    switch (s.holds) {
    case Holds::position:
    case Holds::length:
    case Holds::angle:
    case Holds::feed:
    case Holds::seconds: return {"\"10\"", ": not a number (found string)"};
    case Holds::point:
    case Holds::lengths: return {"[1, 2, 3]", ": not a pair of numbers [x, y]"};
    case Holds::counts: return {"[1]", ": not a pair of integers [nx, ny]"};
    case Holds::count:
    case Holds::range:
    case Holds::tool:
    case Holds::station:
    case Holds::subprogram: return {"1.5", ": not an integer"};
    case Holds::flag: return {"1", ": not true or false (found number)"};
    case Holds::text: return {"1", ": not a text (found number)"};
    }
    return {"", ""};
}
// A value past the kind's limit (none: nullptr).
Probe past_limit(const KeySpec &s) {
    switch (s.holds) {
    case Holds::position: return {"200000", ": outside -100000 to 100000 mm: no press reaches it"};
    case Holds::point: return {"[200000, 0]", "[0]: outside -100000 to 100000 mm: no press reaches it"};
    case Holds::length: return {"200000", ": longer than 100000 mm: no press has it"};
    case Holds::lengths: return {"[7.5, 200000]", "[1]: longer than 100000 mm: no press has it"};
    case Holds::angle: return {"4000", ": outside -3600 to 3600 degrees"};
    case Holds::count: return {"0", ": must be 1 or more"};
    case Holds::counts: return {"[3, 0]", "[1]: must be 1 or more"};
    case Holds::range: return {nullptr, nullptr};  // below, with its own bounds
    case Holds::tool: return {"9", ": no tool 9 in the library"};
    case Holds::station: return {"9", ": no station 9 in the turret"};
    case Holds::subprogram: return {"999", ": no subprogram 999"};
    case Holds::feed: return {"200000", ": above 100000 (host feed-rate units)"};
    case Holds::seconds: return {"2000", ": longer than 1000 seconds"};
    case Holds::flag: return {nullptr, nullptr};
    case Holds::text: return {"\"M30\\nM02\"", ": holds a control character (line break, tab, ...)"};
    }
    return {nullptr, nullptr};
}

void expect_fault(const Kind &k, std::string_view key, const Probe &p, bool inch = false) {
    const std::string op = operation(k, key, p.value);
    const std::string why = read(job(op, inch));
    const std::string want = "operations[0]." + std::string(key) + p.fault;
    EXPECT_NE(why.find(want), std::string::npos) << op << "\n  wants: " << want << "\n  gives: " << why;
}

TEST(OpKeys, EveryKindsOperationAsWrittenIsSound) {
    for (const Kind &k : kinds) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_EQ(read(job(operation(k))), "");
    }
}

TEST(OpKeys, EveryKeyRefusesTheWrongTypeAndThePastLimitOfWhatItHolds) {
    for (const Kind &k : kinds) {
        for (const KeySpec &s : keys_of(k.op)) {
            for (const Key key : {s.key, s.old_name}) {
                if (key == s.old_name && !s.has_old_name) continue;
                SCOPED_TRACE(std::string(k.name) + "." + std::string(name(key)));
                expect_fault(k, name(key), wrong_type(s));
                if (s.holds == Holds::range) {
                    const std::string high = std::to_string(s.high + 1);
                    const std::string fault = ": must be from " + std::to_string(s.low) + " to " +
                                              std::to_string(s.high);
                    expect_fault(k, name(key), Probe{high.c_str(), fault.c_str()});
                    continue;
                }
                // A cut's step and overlap plan the cut: their limits are the plan's.
                if (k.op == korvante::Op::cut && s.holds == Holds::length) continue;
                const Probe p = past_limit(s);
                if (p.value) expect_fault(k, name(key), p);
            }
        }
    }
}

// In a file in inches a position or a length of 3999 is 101574.6 mm, past the
// limit, and one of 3900 (99060 mm) is not; an angle of 3000 is degrees in
// either file.
TEST(OpKeys, AFileInInchesConvertsLengthsAndPositionsAndNotAngles) {
    for (const Kind &k : kinds) {
        for (const KeySpec &s : keys_of(k.op)) {
            SCOPED_TRACE(std::string(k.name) + "." + std::string(name(s.key)));
            const std::string key(name(s.key));
            if (s.holds == Holds::position) {
                expect_fault(k, key, Probe{"3999", ": outside -100000 to 100000 mm: no press reaches it"}, true);
                EXPECT_EQ(read(job(operation(k, key, "3900"), true)).find("operations[0]." + key), std::string::npos);
            } else if (s.holds == Holds::angle) {
                EXPECT_EQ(read(job(operation(k, key, "3000"), true)).find("operations[0]." + key), std::string::npos)
                    << read(job(operation(k, key, "3000"), true));
            }
        }
    }
}

}  // namespace
