// The plug-in frame: its export and hook table, the symbols it exports and
// imports, appending to the block buffer, and the host's block services.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "tests/host_fixture.h"

using ::testing::ElementsAre;

namespace {


const char *const hook_table_rows[44] = {
    "pp_la_parms", "pp_d_o_u", "pp_n", "pp_eob", "pp_g", "pp_m", "pp_x_y", "pp_tool",
    "pp_index", "pp_i_j", "pp_let", "pp_feedrate", "pp_hit_on", "pp_ni_on", "pp_ni_off",
    "pp_hit_off", "pp_laser_enable", "pp_laser_disable", "pp_laser_on", "pp_laser_off",
    "pp_movement", "pp_hit", "pp_cut", "pp_nibble_l", "pp_nibble_c", "pp_nibble_a", "pp_grid",
    "pp_bolt_hole_circle", "pp_laser_line", "pp_laser_arc", "pp_laser_tech_table",
    "pp_sheet_stop", "pp_sheet_trap_door", "pp_sheet_tab_break", "pp_sheet_nc",
    "pp_sheet_feedrate", "pp_sheet_dwell", "pp_sheet_move", "pp_sheet_reposition",
    "pp_main_questions", "pp_main", "pp_sub_call", "pp_sub_begin", "pp_sub_end"};

std::vector<std::string> run_lines(const std::string &command) {
    std::vector<std::string> lines;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return lines;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    pclose(p);
    return lines;
}

// The host names as the Linux executable exports them.
std::set<std::string> host_names() {
    return {
#define TP_SLOT(type, name) #name,
#define TP_VARIABLE(type, name) #name,
#define TP_ARRAY(type, name, size) #name,
#define TP_SERVICE(result, name, params) #name,
#define TP_SERVICE_AS(result, name, exported, params) #name,
#include "host/host_names.h"
    };
}

// A name that the C or C++ runtime defines (a sanitizer build leaves their
// names unversioned).
bool from_runtime(const std::string &name) {
    for (const char *lib : {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1"}) {
        void *h = dlopen(lib, RTLD_NOW | RTLD_NOLOAD);
        bool found = h && dlsym(h, name.c_str());
        if (h) dlclose(h);
        if (found) return true;
    }
    return false;
}

}  // namespace

// (The test main has loaded the plug-in: no slot is empty.)
TEST(HookTable, EveryRowHasItsSlotInOrderAndAHookOfItsOwn) {
    ASSERT_EQ(korvante::slot_names().size(), 44u);
    std::set<void *> hooks;
    for (std::size_t i = 0; i < 44; ++i) {
        EXPECT_EQ(korvante::slot_names()[i], hook_table_rows[i]) << "row " << i + 1;
        hooks.insert(korvante::slot_value(i));
    }
    EXPECT_EQ(hooks.size(), 44u) << "two slots hold the same hook";
}

// The host may load the plug-in again after it unloaded it (and emptied the
// slots): the export must fill every slot each time it is called, not once.
TEST(HookTable, ASecondExportCallFillsTheEmptiedSlotsWithTheSameHooks) {
    std::vector<void *> before;
    for (std::size_t i = 0; i < 44; ++i) before.push_back(korvante::slot_value(i));
    // Held open, so that the library stays where it is between the two loads.
    void *lib = dlopen(TURRETPOST_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    korvante::unload_plugin();
    for (std::size_t i = 0; i < 44; ++i) EXPECT_EQ(korvante::slot_value(i), nullptr) << hook_table_rows[i];
    std::string why;
    bool loaded = korvante::load_plugin(TURRETPOST_PLUGIN_PATH, &why);
    dlclose(lib);
    ASSERT_TRUE(loaded) << why;
    for (std::size_t i = 0; i < 44; ++i) EXPECT_EQ(korvante::slot_value(i), before[i]) << hook_table_rows[i];
}

TEST(PluginSymbols, OnlyTheExportIsDefined) {
    auto lines = run_lines(std::string(TURRETPOST_NM) + " -D --defined-only " + TURRETPOST_PLUGIN_PATH);
    std::vector<std::string> names;
    for (const auto &l : lines) {
        auto sp = l.rfind(' ');
        names.push_back(sp == std::string::npos ? l : l.substr(sp + 1));
    }
    EXPECT_THAT(names, ElementsAre("post_dll_set_pp_vars"));
}

TEST(PluginSymbols, EveryUndefinedNameIsAHostNameOrTheRuntimes) {
    auto names = host_names();
    auto lines = run_lines(std::string(TURRETPOST_NM) + " -D --undefined-only " + TURRETPOST_PLUGIN_PATH);
    ASSERT_FALSE(lines.empty());
    for (const auto &l : lines) {
        std::string name = l.substr(l.rfind(' ') + 1);
        bool weak = l.find(" w ") != std::string::npos || l.find(" v ") != std::string::npos;
        bool versioned = name.find('@') != std::string::npos;  // glibc, libstdc++, libgcc
        bool sanitizer = name.rfind("__asan", 0) == 0 || name.rfind("__ubsan", 0) == 0;
        if (weak || versioned || sanitizer || from_runtime(name)) continue;
        EXPECT_TRUE(names.count(name)) << name << " is imported but is no host name";
    }
    for (const char *needed : {"c_nc_buff", "flush_nc_buffer", "gen_nc_d_o_u", "pp_x_y", "host_round"}) {
        bool found = false;
        for (const auto &l : lines) found = found || l.substr(l.rfind(' ') + 1) == needed;
        EXPECT_TRUE(found) << needed;
    }
}

using BlockBuffer = HostTest;

TEST_F(BlockBuffer, WordsFollowOneAnotherWithNothingBetween) {
    pp_g(0);
    EXPECT_EQ(buffer(), "G0");
    c_nc_x = 0;
    c_nc_y = 0;
    c_nc_absolute = 0;
    pp_x_y(1, 12.5, 0);
    pp_eob();
    EXPECT_EQ(buffer(), "G0X12.5Y0\r\n");
}

TEST_F(BlockBuffer, ATextThatDoesNotFitIsRefusedWholeAndTheHostStops) {
    // Leave room for one character: "G0" must not be cut to "G".
    std::memset(c_nc_buff, 'A', TP_NC_BUFF_CAPACITY);
    c_nc_buff[32766] = '\0';
    pp_g(0);
    EXPECT_EQ(std::strlen(c_nc_buff), 32766u);
    EXPECT_EQ(c_nc_buff[32765], 'A');
    // The host refuses to hand on a buffer that may have lost a word.
    EXPECT_EQ(flush_nc_buffer(), 1);
    EXPECT_THAT(korvante::failure(), ::testing::HasSubstr("overflow"));
    EXPECT_EQ(korvante::nc_output(), "");
}

TEST_F(BlockBuffer, FlushHandsTheBlocksOnAndReturnsTheScriptedResults) {
    korvante::script_flush({0, -1, 2});
    pp_g(0);
    pp_eob();
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(buffer(), "");
    pp_m(2);
    pp_eob();
    EXPECT_EQ(flush_nc_buffer(), -1);
    EXPECT_EQ(flush_nc_buffer(), 2);
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(korvante::nc_output(), "G0\r\nM2\r\n");
    EXPECT_EQ(korvante::failure(), "");
}

using HostServices = HostTest;

TEST_F(HostServices, WordServicesCallTheirSlotsAndAreTraced) {
    c_line_number_inc = 5;
    c_nc_block = 10;
    trace_from_here();
    gen_nc_n();
    gen_nc_g(90);
    gen_nc_eob();
    EXPECT_EQ(c_nc_block, 15);
    EXPECT_THAT(calls(), ElementsAre("gen_nc_n()", "  pp_n()", "gen_nc_g(90)", "  pp_g(90)",
                                     "gen_nc_eob()", "  pp_eob()"));
    EXPECT_EQ(buffer(), "G90\r\n");
}

TEST_F(HostServices, AnEmptySlotStopsTheRunWithItsName) {
    auto saved = ::pp_g;
    ::pp_g = nullptr;
    gen_nc_g(0);
    ::pp_g = saved;
    EXPECT_THAT(korvante::failure(), ::testing::HasSubstr("pp_g"));
    EXPECT_EQ(flush_nc_buffer(), 1);
}

TEST_F(HostServices, OffSwitchesCallTheirHooksOnlyWhileTheModeIsOn) {
    trace_from_here();
    gen_nc_hit_off();
    gen_nc_ni_off();
    EXPECT_THAT(calls(), ElementsAre("gen_nc_hit_off()", "gen_nc_ni_off()"));
}

// The host's round takes halves away from zero (on Windows, the import of
// "round" as host_round is checked by the tables' checks of that build).
TEST(HostRound, HalvesGoAwayFromZero) {
    EXPECT_EQ(host_round(2.5), 3);
    EXPECT_EQ(host_round(-2.5), -3);
    EXPECT_EQ(host_round(24.4999), 24);
    EXPECT_EQ(host_round(-0.4999), 0);
}
