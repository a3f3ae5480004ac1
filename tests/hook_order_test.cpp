// The hook table as the host sees it after the export: every slot holds the
// hook of its row (by the plug-in's own symbol and by what the hook does),
// and the export stores the 44 slots one by one in the order of the table.
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "tests/host_fixture.h"

#if defined(__linux__) && defined(__x86_64__)
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#endif

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The type the export gets after dlsym, which hands back a plain void pointer; C linkage matches
// the unmangled name it is looked up by.
extern "C" typedef void (*export_fn)(void);

// The host's slot variables, in the order of the hook table.
struct Slot {
    const char *name;
    // The address of the slot variable itself, not of the hook in it, so the content is read
    // afresh at each check.
    void *variable;
};
// The header expands TP_SLOT once per slot, so its order is the order the tests compare against.
// More than 44 slots would not compile; fewer would leave entries with a null name and variable,
// which slot_content cannot read.
const Slot slots[44] = {
#define TP_SLOT(type, name) {#name, static_cast<void *>(&::name)},
#include "host/host_names.h"
};

// Copies the pointer's bytes, since the slots have different function pointer types and the checks
// need one type to compare with plain addresses.
void *slot_content(const Slot &s) {
    void *hook;
    std::memcpy(&hook, s.variable, sizeof hook);
    return hook;
}

// RTLD_NOLOAD gives a handle only if the plug-in is already loaded, and null otherwise, so the
// tests look at the copy in use and never load one. Each handle adds a reference, which the caller
// gives back with dlclose.
void *plugin_handle() { return dlopen(TURRETPOST_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD); }

// ---- What each hook does, seen from the host --------------------------------

std::string written() { return korvante::nc_output() + std::string(c_nc_buff); }
// Joins the outermost trace lines with single spaces. Lines indented by two spaces are calls made
// inside other calls and are left out, so pp_ni_off gives "gen_nc_m(20) gen_nc_eob() gen_nc_n()".
std::string joined_calls() {
    std::string s;
    for (const auto &line : korvante::trace())
        if (line.rfind("  ", 0) != 0) s += (s.empty() ? "" : " ") + line;
    return s;
}
// "result|text written|calls made" (no result for a hook that returns none)
std::string seen(const std::string &result) { return result + "|" + written() + "|" + joined_calls(); }
std::string seen(int result) { return seen(std::to_string(result)); }
// The empty result keeps its bar, so pp_g(90) gives "|G90|" and a hook that does nothing gives
// "||".
std::string seen() { return seen(std::string()); }

std::vector<unsigned char> sheet_record(korvante::Operation op) { return korvante::make_sheet_record(op); }
// One set of numbers serves all path probes: the cut probe finds the length 25 and the count 4
// again in "G86X25A0C4". The direction shows as G3 for the circle (ccw) and G2 for the arc.
// Callers keep the returned vector in a local, so that the pointer from data() stays valid during
// the hook.
std::vector<unsigned char> path_record(korvante::Op kind, bool ccw) {
    korvante::Operation op;
    op.op = kind;
    op.pitch = 5;
    op.count = 4;
    op.length = 25;
    op.ccw = ccw;
    return korvante::make_path_record(op);
}

// A row of the behaviour table: run calls the hook through the host's slot variable and turns what
// it did into text, which the matcher then judges.
struct Probe {
    const char *slot;
    std::function<std::string()> run;
    ::testing::Matcher<std::string> seen;
};

// The rows must stand in the order of slots, because the test pairs the two tables by index and
// compares the names. Matchers are exact where the whole text is short, and look at the start, the
// end or a part elsewhere.
std::vector<Probe> probes() {
    using korvante::Op;
    using korvante::Operation;
    return {
        {"pp_la_parms",
         [] {
             // Starting from all ones makes cleared bits visible. The bytes are printed from the
             // last to the first, so the little-endian word reads as an ordinary hex number:
             // 80000800 has only bits 31 and 11 set.
             unsigned char rec[4] = {0xFF, 0xFF, 0xFF, 0xFF};
             ::pp_la_parms(rec);
             char bits[16];
             std::snprintf(bits, sizeof bits, "%02X%02X%02X%02X", rec[3], rec[2], rec[1], rec[0]);
             return std::string(bits);
         },
         Eq("80000800")},
        {"pp_d_o_u",
         [] {
             char text[256];
             // The hook must return the very buffer it was given. The text is read only when the
             // strings are joined, after the call has filled it.
             return std::string(::pp_d_o_u(12.5, text) == text ? "own buffer " : "other ") + text;
         },
         Eq("own buffer 12.5")},
        {"pp_n", [] { ::pp_n(); return seen(); }, Eq("||")},
        {"pp_eob", [] { ::pp_eob(); return seen(); }, Eq("|\r\n|")},
        {"pp_g", [] { ::pp_g(90); return seen(); }, Eq("|G90|")},
        {"pp_m",
         [] {
             ::pp_m(30);
             return seen() + std::to_string(c_nc_m);
         },
         Eq("|M30|30")},
        {"pp_x_y", [] { ::pp_x_y(1, 10, 20); return seen(); }, StartsWith("|X10Y20|")},
        {"pp_tool", [] { int r = ::pp_tool(3); return seen(r) + " station " + std::to_string(c_nc_tool); },
         AllOf(StartsWith("0|"), HasSubstr("T3\r\n"), HasSubstr("M6\r\n"), EndsWith(" station 3"))},
        {"pp_index", [] { ::pp_index(1, 0, 1, 45); return seen(); }, StartsWith("|Z45|")},
        {"pp_i_j", [] { ::pp_i_j(1.5, -2); return seen(); }, StartsWith("|I1.5J-2|")},
        {"pp_let", [] { ::pp_let(1, "A", 12.25); return seen(); }, StartsWith("|A12.25|")},
        {"pp_feedrate", [] { ::pp_feedrate(50); return seen(); }, StartsWith("|S25|")},
        {"pp_hit_on", [] { return seen(::pp_hit_on(25)); }, Eq("0|M25|gen_nc_m(25)")},
        {"pp_ni_on", [] { return seen(::pp_ni_on(22)); }, Eq("0|M22|gen_nc_m(22)")},
        {"pp_ni_off", [] { ::pp_ni_off(); return seen(); },
         Eq("|M20\r\n|gen_nc_m(20) gen_nc_eob() gen_nc_n()")},
        {"pp_hit_off", [] { ::pp_hit_off(); return seen(); },
         Eq("|M20\r\n|gen_nc_m(20) gen_nc_eob() gen_nc_n()")},
        {"pp_laser_enable", [] { ::pp_laser_enable(); return seen(); },
         Eq("||gen_nc_ni_off() gen_nc_hit_off()")},
        {"pp_laser_disable", [] { ::pp_laser_disable(); return seen(); }, Eq("||gen_nc_ni_off()")},
        {"pp_laser_on", [] { ::pp_laser_on(); return seen(); }, Eq("||")},
        {"pp_laser_off", [] { ::pp_laser_off(); return seen(); }, Eq("||")},
        {"pp_movement", [] { ::pp_movement(10, 20); return seen(); },
         Eq("|G0X10Y20\r\n|gen_nc_ni_off() gen_nc_hit_off() gen_nc_g(0) gen_nc_x_y(0, 10, 20) "
            "gen_nc_eob() gen_nc_n()")},
        {"pp_hit", [] { return seen(::pp_hit(10, 20, 7, 0, 0, 0, 0)); }, StartsWith("0|G0X10Y20M25\r\n|")},
        {"pp_cut",
         [] {
             korvante::script_gen_nc_hit(0);
             auto rec = path_record(Op::cut, false);
             return seen(::pp_cut(0, 0, 100, 0, rec.data(), 0));
         },
         AllOf(StartsWith("0|"), HasSubstr("G86X25A0C4\r\n"))},
        {"pp_nibble_l",
         [] {
             auto rec = path_record(Op::nibble_line, false);
             return seen(::pp_nibble_l(0, 0, 100, 0, rec.data(), 0));
         },
         AllOf(StartsWith("0|"), HasSubstr("G1X100"), HasSubstr("M22\r\n"))},
        {"pp_nibble_c",
         [] {
             auto rec = path_record(Op::nibble_circle, true);
             return seen(::pp_nibble_c(0, 0, 50, 0, rec.data(), 0));
         },
         AllOf(StartsWith("0|"), HasSubstr("G3"), HasSubstr("I50J0"))},
        {"pp_nibble_a",
         [] {
             auto rec = path_record(Op::nibble_arc, false);
             return seen(::pp_nibble_a(0, 0, 100, 0, 50, 0, rec.data(), 0));
         },
         AllOf(StartsWith("0|"), HasSubstr("G2X100"))},
        {"pp_grid", [] { return seen(::pp_grid()); }, Eq("-1||")},
        {"pp_bolt_hole_circle", [] { return seen(::pp_bolt_hole_circle()); }, Eq("-2||")},
        {"pp_laser_line", [] { return seen(::pp_laser_line()); }, Eq("0||")},
        {"pp_laser_arc", [] { return seen(::pp_laser_arc()); }, Eq("0||")},
        {"pp_laser_tech_table", [] { return seen(::pp_laser_tech_table()); }, Eq("0||")},
        {"pp_sheet_stop", [] { return seen(::pp_sheet_stop()); }, StartsWith("0|M0\r\n|")},
        {"pp_sheet_trap_door", [] { return seen(::pp_sheet_trap_door()); }, Eq("0||")},
        {"pp_sheet_tab_break", [] { return seen(::pp_sheet_tab_break()); }, Eq("0||")},
        {"pp_sheet_nc",
         [] {
             Operation op;
             op.op = Op::nc;
             op.text = "M98";
             return seen(::pp_sheet_nc(sheet_record(op).data()));
         },
         StartsWith("0|M98\r\n|")},
        {"pp_sheet_feedrate",
         [] {
             Operation op;
             op.op = Op::feedrate;
             op.value = 50;
             return seen(::pp_sheet_feedrate(sheet_record(op).data()));
         },
         StartsWith("0|S25\r\n|")},
        {"pp_sheet_dwell",
         [] {
             Operation op;
             op.op = Op::dwell;
             op.value = 2;
             return seen(::pp_sheet_dwell(sheet_record(op).data()));
         },
         StartsWith("0|G4X2\r\n|")},
        {"pp_sheet_move", [] { return seen(::pp_sheet_move(10, 20)); }, StartsWith("0|G0X10Y20\r\n|")},
        {"pp_sheet_reposition",
         [] {
             // The numbers differ so that each can be told apart in the output: Y23 is y 20 plus
             // the offset 3, S5 is the shift, and the later X5 is x 10 less the shift 5.
             Operation op;
             op.op = Op::reposition;
             op.x = 10;
             op.y = 20;
             op.shift = 5;
             op.y_offset = 3;
             // The call stands in a statement of its own because the operands of + have no fixed
             // order: in one expression the offsets could be read before the hook sets them.
             int r = ::pp_sheet_reposition(sheet_record(op).data());
             return seen(r) + " offsets " + korvante::trace_number(c_repos_x) + " " +
                    korvante::trace_number(c_repos_y);
         },
         AllOf(StartsWith("0|G0X10Y20\r\nM10\r\nG0Y23S5\r\nG0X5\r\nM11\r\n"), EndsWith(" offsets 5 3"))},
        {"pp_main_questions", [] { return seen(::pp_main_questions()); },
         Eq("0||pp_auto_processing_status() -> 0")},
        {"pp_main", [] { return seen(::pp_main()); },
         AllOf(StartsWith("0|("), HasSubstr("G51\r\n"), HasSubstr("M2\r\n|"))},
        {"pp_sub_call", [] { return seen(::pp_sub_call(0, 10, 20, 0, 0, 0, 101)); },
         AllOf(StartsWith("0|"), HasSubstr("X10Y20\r\nG59R0\r\n|"))},
        {"pp_sub_begin",
         [] {
             // With the program number 100 that the test sets, subprogram 112 comes out as R11,
             // just as 101 comes out as R0 in the pp_sub_call row.
             int r = ::pp_sub_begin(112);
             return seen(r) + " absolute " + std::to_string(c_nc_absolute);
         },
         AllOf(StartsWith("0|G57R11\r\nG91\r\n|"), EndsWith(" absolute 0"))},
        {"pp_sub_end",
         [] {
             // Set to 0 first, so that the 1 expected at the end must come from the hook.
             c_nc_absolute = 0;
             int r = ::pp_sub_end();
             return seen(r) + " absolute " + std::to_string(c_nc_absolute);
         },
         AllOf(StartsWith("0|G90\r\nG58\r\n|"), EndsWith(" absolute 1"))},
    };
}

// ---- The plug-in's own symbols -----------------------------------------------

// Offsets of the plug-in's functions in its file, by name, from its static
// symbol table; empty when the library carries none.
std::map<std::string, std::uintptr_t> plugin_symbols() {
    // Stays empty when nm cannot be run or prints no usable line; the caller then skips its test
    // rather than failing it.
    std::map<std::string, std::uintptr_t> symbols;
    std::string command = std::string(TURRETPOST_NM) + " --defined-only " + TURRETPOST_PLUGIN_PATH + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return symbols;
    char line[2048];
    while (std::fgets(line, sizeof line, p)) {
        unsigned long long value = 0;
        char kind = 0;
        char name[1024];
        // A usable line has an address in hex, a kind letter and a name. Only code symbols are
        // kept, T for global and t for local ones, so a hook that is not exported is found too.
        if (std::sscanf(line, "%llx %c %1023s", &value, &kind, name) == 3 && (kind == 't' || kind == 'T'))
            symbols[name] = static_cast<std::uintptr_t>(value);
    }
    pclose(p);
    return symbols;
}

// The symbol of turretpost::<hook>(...), whatever its arguments.
std::string hook_symbol_prefix(const std::string &hook) {
    // The mangled form of a function in a namespace: each name follows its length, and E closes
    // the nested name before the argument types. For pp_n this is "_ZN10turretpost4pp_nE"; the
    // length and the E keep it from matching pp_ni_on, which starts with 8.
    return "_ZN10turretpost" + std::to_string(hook.size()) + hook + "E";
}

}  // namespace

using HookSlots = HostTest;

// Compares each slot's pointer with the address worked out from the symbol table: the symbol's
// offset in the file plus the base at which the library was loaded.
TEST_F(HookSlots, EverySlotHoldsTheFunctionNamedByItsRow) {
    auto symbols = plugin_symbols();
    if (symbols.empty()) GTEST_SKIP() << "the plug-in carries no symbol table";
    void *lib = plugin_handle();
    ASSERT_NE(lib, nullptr);
    link_map *map = nullptr;
    ASSERT_EQ(dlinfo(lib, RTLD_DI_LINKMAP, &map), 0);
    std::uintptr_t base = map->l_addr;
    // Gives back only the reference taken above; the library was loaded before and stays so, and
    // the base remains valid.
    dlclose(lib);
    for (const Slot &s : slots) {
        std::string prefix = hook_symbol_prefix(s.name);
        // The map is sorted by name, so symbols sharing a prefix stand side by side: lower_bound
        // finds the first, and a look at the one after it is enough to detect a second.
        auto it = symbols.lower_bound(prefix);
        ASSERT_TRUE(it != symbols.end() && it->first.rfind(prefix, 0) == 0) << "no function " << s.name;
        auto next = std::next(it);
        EXPECT_TRUE(next == symbols.end() || next->first.rfind(prefix, 0) != 0) << "two functions " << s.name;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot_content(s)), base + it->second)
            << "the slot " << s.name << " holds another function";
    }
}

TEST_F(HookSlots, EverySlotBehavesAsTheHookOfItsRow) {
    auto table = probes();
    ASSERT_EQ(table.size(), 44u);
    for (std::size_t i = 0; i < 44; ++i) {
        const Probe &p = table[i];
        // Stops at the first row out of step, since every later probe would otherwise be reported
        // against the wrong slot.
        ASSERT_STREQ(p.slot, slots[i].name) << "row " << i + 1;
        // Each probe starts from power-on state, so text, modes and positions left by one hook
        // cannot show up in the next one's result.
        korvante::reset();
        korvante::set_message_stream(nullptr);
        // Gives the feedrate probes their number: 50 of a maximum of 200 is 25 percent, written as
        // S25.
        c_max_feedrate = 200;
        c_program_number = 100;
        trace_from_here();
        EXPECT_THAT(p.run(), p.seen) << p.slot;
    }
}

#if defined(__linux__) && defined(__x86_64__)

namespace {

// Watching the export's stores: the slots' pages are made read-only; each
// store faults, the fault records the address, opens that page and sets the
// trap flag; the store runs and the trap after it closes the page again.
struct StoreWatch {
    std::uintptr_t page_size;
    std::uintptr_t pages[44];
    std::size_t page_count;
    // More room than the 44 stores expected, so that surplus stores are recorded as well. The
    // arrays have a fixed size because the signal handlers fill them and must not allocate.
    std::uintptr_t stores[128];
    std::size_t store_count;
    // The page made writable between a fault and its trap, 0 at all other times; both handlers use
    // it to tell whether a signal belongs to the watch.
    std::uintptr_t open_page;
    bool unexpected;
};
// On a mapping of its own the record shares no page with a slot, so the handlers can write to it
// while the slots are read-only.
StoreWatch *watch = nullptr;  // lives on a page of its own (mmap)
struct sigaction saved_segv, saved_trap;

// Bit 8 of the x86 flags register: while it is set, the processor traps after each instruction,
// which arrives as SIGTRAP.
constexpr unsigned long trap_flag = 0x100;

bool watched_page(std::uintptr_t page) {
    for (std::size_t i = 0; i < watch->page_count; ++i)
        if (watch->pages[i] == page) return true;
    return false;
}

void on_store(int, siginfo_t *info, void *context) {
    auto *uc = static_cast<ucontext_t *>(context);
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // Clears the offset within the page; with pages of 4096 bytes, 0x5008 becomes 0x5000. This
    // relies on the page size being a power of two.
    std::uintptr_t page = address & ~(watch->page_size - 1);
    if (watch->open_page || !watched_page(page)) {
        // Not one of ours: let the fault take its ordinary course.
        watch->unexpected = true;
        // Returning runs the faulting instruction again, and this time the fault goes to the
        // handler that was there before the watch.
        sigaction(SIGSEGV, &saved_segv, nullptr);
        return;
    }
    if (watch->store_count < sizeof watch->stores / sizeof watch->stores[0])
        watch->stores[watch->store_count++] = address;
    mprotect(reinterpret_cast<void *>(page), watch->page_size, PROT_READ | PROT_WRITE);
    watch->open_page = page;
    // Changes the saved flags, which take effect on return: the store is run again, succeeds on
    // the opened page, and the trap follows at once.
    uc->uc_mcontext.gregs[REG_EFL] |= trap_flag;
}

void after_store(int, siginfo_t *, void *context) {
    auto *uc = static_cast<ucontext_t *>(context);
    // Without this the saved flags would bring a trap after every further instruction.
    uc->uc_mcontext.gregs[REG_EFL] &= ~static_cast<greg_t>(trap_flag);
    if (!watch->open_page) {
        watch->unexpected = true;
        return;
    }
    // Closing the page again makes a second store to the same slot fault too, so repeated stores
    // are counted.
    mprotect(reinterpret_cast<void *>(watch->open_page), watch->page_size, PROT_READ);
    watch->open_page = 0;
}

}  // namespace

// Runs the export once more on slots that are already filled, with their pages write-protected,
// and compares the recorded store addresses with the table. The values must come out unchanged.
TEST(HookTableOrder, TheExportStoresEverySlotOnceInTheOrderOfTheTable) {
    const std::uintptr_t page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The host keeps every slot at the start of a page of its own.
    for (const Slot &s : slots) {
        // The address is passed to mprotect, which needs the start of a page, and with a page for
        // each slot every store faults separately.
        if (reinterpret_cast<std::uintptr_t>(s.variable) % page_size != 0)
            GTEST_SKIP() << "the host's slots do not stand on pages of their own (" << s.name << ")";
    }
    void *lib = plugin_handle();
    ASSERT_NE(lib, nullptr);
    auto set_pp_vars = reinterpret_cast<export_fn>(dlsym(lib, "post_dll_set_pp_vars"));
    ASSERT_NE(set_pp_vars, nullptr);

    void *before[44];
    for (std::size_t i = 0; i < 44; ++i) before[i] = slot_content(slots[i]);

    void *area = mmap(nullptr, sizeof(StoreWatch), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    watch = static_cast<StoreWatch *>(area);
    *watch = StoreWatch{};
    watch->page_size = page_size;
    for (const Slot &s : slots) watch->pages[watch->page_count++] = reinterpret_cast<std::uintptr_t>(s.variable);

    struct sigaction segv {}, trap {};
    segv.sa_sigaction = on_store;
    segv.sa_flags = SA_SIGINFO;
    sigemptyset(&segv.sa_mask);
    trap.sa_sigaction = after_store;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    // The previous actions are kept both for restoring them below and for on_store, which falls
    // back on the saved one. From here until everything is put back there are no further
    // assertions, as an early return would leave pages read-only.
    ASSERT_EQ(sigaction(SIGSEGV, &segv, &saved_segv), 0);
    ASSERT_EQ(sigaction(SIGTRAP, &trap, &saved_trap), 0);

    bool protected_all = true;
    for (std::size_t i = 0; i < watch->page_count; ++i)
        protected_all = protected_all &&
                        mprotect(reinterpret_cast<void *>(watch->pages[i]), page_size, PROT_READ) == 0;
    // Runs only if every page was protected; otherwise some stores would go unseen. The pages are
    // made writable again in either case.
    if (protected_all) set_pp_vars();
    for (std::size_t i = 0; i < watch->page_count; ++i)
        mprotect(reinterpret_cast<void *>(watch->pages[i]), page_size, PROT_READ | PROT_WRITE);

    sigaction(SIGSEGV, &saved_segv, nullptr);
    sigaction(SIGTRAP, &saved_trap, nullptr);
    dlclose(lib);

    // Copied out before the mapping goes away, so the checks below work on ordinary memory.
    StoreWatch watched = *watch;
    munmap(area, sizeof(StoreWatch));
    watch = nullptr;

    ASSERT_TRUE(protected_all);
    EXPECT_FALSE(watched.unexpected);
    std::vector<std::string> order;
    for (std::size_t i = 0; i < watched.store_count; ++i) {
        // Kept for a store that hits a slot's page but not the start of the slot.
        std::string name = "an address outside the slots";
        for (const Slot &s : slots)
            if (reinterpret_cast<std::uintptr_t>(s.variable) == watched.stores[i]) name = s.name;
        order.push_back(name);
    }
    EXPECT_EQ(order.size(), 44u) << "one store per slot";
    for (std::size_t i = 0; i < order.size() && i < 44; ++i) {
        if (order[i] != slots[i].name) {
            ADD_FAILURE() << "store " << i + 1 << " went to " << order[i] << " where the table has "
                          << slots[i].name;
            // Only the first difference is reported: one store left out or added shifts all that
            // follow, and each of them would fail for the same reason.
            break;
        }
    }
    for (std::size_t i = 0; i < 44; ++i) EXPECT_EQ(slot_content(slots[i]), before[i]) << slots[i].name;
}

#endif
