// The plug-in as Windows loads it: a test host built as KORVANTE.exe (the
// module name every import of turretpost.dll names) loads the DLL from beside
// itself, calls its hooks through the slots, posts a job, starts and joins a
// thread while the DLL is loaded and posts again, and checks the exact bytes. Prints one line
// "N passed, N failed" and exits non-zero on any failure.
#include <windows.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "korvante/job_file.h"
#include "korvante/korvante.h"

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const std::string &what) {
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAILED: %s\n", what.c_str());
}

void check_text(const std::string &got, const std::string &want, const std::string &what) {
    check(got == want, what + ": got \"" + got + "\", want \"" + want + "\"");
}

std::string buffer() { return std::string(c_nc_buff); }

// The words of one small block, through the slots the DLL filled.
std::string block_of_words() {
    c_nc_buff[0] = '\0';
    c_mch_units = 0;
    c_nc_absolute = 1;
    c_load_pos_x = 1000.0;
    c_table_size_x = 2500.0;
    c_repos_x = 100.0;
    c_repos_y = -20.0;
    pp_n();
    pp_g(0);
    pp_x_y(1, 125.5, 40.0);
    pp_m(30);
    pp_eob();
    return buffer();
}

// A whole job posted through pp_main: header, a tool change, two hits.
const char small_job[] = R"({"program": {"nest": "THREAD"}, "sheet": {"size": [1000, 500], "thickness": 1},
 "tools": [{"number": 1, "shape": 0, "sizes": [5]}], "stations": [{"station": 1, "tool": 1}],
 "operations": [{"op": "hit", "x": 100, "y": 100, "tool": 1},
                {"op": "hit", "x": 112.5, "y": 100, "tool": 1}]})";
const char small_program[] =
    "(THREAD)\r\n(SHEET - 1 x 1000 x 500)\r\nG51\r\nS100\r\nG90G0X-1200Y500M20\r\nM0\r\n"
    "(ROUND 5)\r\nT1\r\nG0Y550\r\nM6\r\nG0X-1400Y100M25\r\nG0X-1387.5\r\nM2\r\n";

std::string post_small_job() {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::Job job;
    std::string why;
    if (korvante::parse_job_text(small_job, "thread.json", &job, &why) != korvante::ReadStatus::ok)
        return "bad job: " + why;
    korvante::install_job(job);
    int result = korvante::post();
    if (result != 0) return "stopped: " + korvante::stop_reason() + korvante::failure();
    return korvante::nc_output();
}

DWORD WINAPI idle_thread(LPVOID argument) {
    // A thread that only lives and ends while the DLL is loaded.
    int *seen = static_cast<int *>(argument);
    *seen = 1;
    return 7;
}

void load_checks() {
    std::string path = korvante::default_plugin_path();
    check(path.size() > 15 && path.compare(path.size() - 15, 15, "\\turretpost.dll") == 0,
          "the plug-in is looked for beside the executable: " + path);
    std::string why;
    bool loaded = korvante::load_plugin(path, &why);
    check(loaded, "load_plugin(" + path + "): " + why);
    if (!loaded) return;
    check(GetModuleHandleW(L"KORVANTE.exe") == GetModuleHandleW(nullptr),
          "the DLL's imports bind to the running KORVANTE.exe, not a second copy");
    for (std::size_t i = 0; i < korvante::slot_names().size(); ++i)
        check(korvante::slot_value(i) != nullptr, "slot " + korvante::slot_names()[i] + " filled");
}

void word_checks() {
    check_text(block_of_words(), "G0X-1474.5Y20M30\r\n", "one block through the slots");

    struct Case {
        int units;
        double mm;
        const char *text;
    } lengths[] = {
        {1, 25.4, "1"}, {0, 12.5, "12.5"}, {0, -0.004, "0"}, {0, 1e5, "100000"},
        {1, 12.7, "0.5"}, {1, -25.4, "-1"}, {0, 0.125, "0.12"}, {0, 2.675, "2.67"},
    };
    for (const Case &c : lengths) {
        c_mch_units = c.units;
        char text[256];
        check(pp_d_o_u(c.mm, text) == text, "pp_d_o_u returns its buffer");
        check_text(text, c.text, "pp_d_o_u(" + std::to_string(c.mm) + ") units " +
                                     std::to_string(c.units));
    }

    struct Tie {
        double value;
        const char *word;
    } ties[] = {{0.125, "A0.12"}, {0.375, "A0.38"}, {2.675, "A2.67"}, {-0.005, "A-0.01"},
                {1.005, "A1"},    {359.999, "A360"}, {-0.001, "A0"},   {1e5, "A100000"}};
    for (const Tie &t : ties) {
        c_nc_buff[0] = '\0';
        pp_let(1, "A", t.value);
        check_text(buffer(), t.word, "pp_let(1, \"A\", " + std::to_string(t.value) + ")");
    }
}

// The S word rounds through the host's round, which the DLL imports from
// KORVANTE.exe under that name; the process's own C library round is untouched.
void round_checks() {
    korvante::reset();
    c_max_feedrate = 200.0;
    korvante::clear_trace();
    korvante::set_trace(true);
    pp_feedrate(125.0);
    korvante::set_trace(false);
    check_text(buffer(), "S63", "pp_feedrate(125) of 200");
    bool host_round_called = false;
    for (const std::string &line : korvante::trace())
        if (line == "host_round(62.5) -> 63") host_round_called = true;
    check(host_round_called, "the S word is rounded by the host's round");
    volatile double half = 2.5;
    check(std::round(half) == 3.0, "std::round(2.5) is still 3.0 in the host process");
}

// The real host is a desktop program that may set a decimal-comma locale.
void locale_checks() {
    const char *names[] = {"German_Germany.1252", "de-DE", "de_DE.UTF-8", "de_DE"};
    const char *set = nullptr;
    for (const char *name : names)
        if ((set = std::setlocale(LC_ALL, name)) != nullptr) break;
    check(set != nullptr, "a decimal-comma locale can be set");
    korvante::reset();
    c_mch_units = 1;
    pp_let(0, "X", 12.7);
    pp_let(1, "A", 12.25);
    c_mch_units = 0;
    pp_i_j(1.5, -2.25);
    char angle[256];
    gen_nc_angle_str(22.5, angle);
    std::setlocale(LC_ALL, "C");
    check_text(buffer(), "X0.5A12.25I1.5J-2.25", "words under a decimal-comma locale");
    check_text(angle, "22.5", "an angle under a decimal-comma locale");
}

void thread_checks() {
    check_text(post_small_job(), small_program, "a job posted before the thread");
    std::string before = block_of_words();
    int seen = 0;
    HANDLE thread = CreateThread(nullptr, 0, idle_thread, &seen, 0, nullptr);
    check(thread != nullptr, "a thread starts while the DLL is loaded");
    if (!thread) return;
    check(WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0, "the thread ends");
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    check(seen == 1 && code == 7, "the thread ran");
    check_text(block_of_words(), before, "the same block after a thread came and went");
    check_text(post_small_job(), small_program, "the job posted after the thread");
}

// A bare name is taken against the current directory, never searched for:
// the DLL beside the executable must not be found through it.
void bare_name_checks() {
    wchar_t dir[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, dir);
    check(n > 0 && n < MAX_PATH, "a temporary directory");
    std::wstring empty = std::wstring(dir) + L"turretpost-bare-name-" +
                         std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(empty.c_str(), nullptr);
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(empty.c_str());
    std::string why;
    bool loaded = korvante::load_plugin("turretpost.dll", &why);
    SetCurrentDirectoryW(saved);
    RemoveDirectoryW(empty.c_str());
    check(!loaded, "a bare name does not find the DLL beside the executable");
    check(why.find("turretpost-bare-name-") != std::string::npos,
          "the refusal names the full path it tried: " + why);
}

}  // namespace

int main() {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    load_checks();
    if (failed == 0) {
        word_checks();
        round_checks();
        locale_checks();
        thread_checks();
        korvante::unload_plugin();
        check(GetModuleHandleW(L"turretpost.dll") == nullptr, "the DLL unloads");
        bare_name_checks();
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
