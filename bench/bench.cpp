// The benchmark of korvante and the plug-in over generated jobs (Google
// Benchmark; `make bench`). For each size it measures, in one run:
//   - job reading: read_job_file of the generated job (MB/s of JSON, ns per
//     operation);
//   - posting: post() of the read job into memory (ns per block, blocks per
//     second on one core);
//   - the whole run: the korvante command writing its program to a file, as a
//     child process, with its peak memory (and with --trace up to 10^5
//     operations), and the share of it that korvante's read-back of its
//     program by the press model takes (timed apart, in this process, of the
//     whole program), and what is left of it once the post ends (korvante
//     reads the program as the plug-in hands it on: the post with the
//     reading along, less the post alone);
//   - the floor: the same JSON bytes read from the file, every number of the
//     program formatted with std::to_chars and the program's bytes written to
//     a file.
// and prints the table and the goals at the end.
//
//   turretpost_bench [benchmark flags]   (BENCH_SIZES=1000,10000,... to choose)
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/jobgen.h"
#include "korvante/job_file.h"
#include "korvante/korvante.h"
#include "korvante/proof.h"
#include "korvante/read_back.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string work_dir() { return BENCH_WORK_DIR; }

// Empty items are dropped, so "1000,,10000" gives two sizes; BENCH_SIZES unset or empty falls back
// to the four sizes below.
std::vector<long> sizes() {
    std::vector<long> out;
    const char *env = std::getenv("BENCH_SIZES");
    std::string s = env && *env ? env : "1000,10000,100000,1000000";
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(std::atol(item.c_str()));
    return out;
}

// The floor's program: its bytes as literal pieces and numbers.
struct Piece {
    // An offset into Case::program, not a copy: a piece means something only together with the
    // program it was split from.
    std::size_t from = 0, length = 0;  // literal bytes of the program before the number
    double value = 0;
    int decimals = -1;                 // -1: no number after the literal
};

// One size's input and reference results, built once by case_of and read by the benchmarks
// afterwards. An empty program marks a job that could not be read or posted.
struct Case {
    long operations = 0;
    std::string job_path, out_path, trace_path;
    std::string json;
    korvante::Job job;
    std::string program;
    long blocks = 0;
    std::vector<Piece> pieces;
    // Set when format_floor has made the program again byte for byte; floor_run refuses to time
    // the floor without it.
    bool floor_same = false;
};

struct Row {
    double read_s = 0, post_s = 0, floor_format_s = 0, floor_whole_s = 0, whole_s = 0,
           trace_s = 0, read_back_s = 0, post_along_s = 0, proof_s = 0;
    long peak_kb = 0, trace_peak_kb = 0, trace_bytes = 0;
    bool whole_ok = false, trace_ok = false;
};

// std::map matters twice: the references that case_of hands out stay valid when later sizes are
// inserted, and rows run by ascending size, so that rows.rbegin() is the largest.
std::map<long, Case> cases;
std::map<long, Row> rows;

bool write_bytes(const std::string &path, const char *data, std::size_t size) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands before ok so that the file is closed after a short write too, and a failure to
    // flush the last buffer counts.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives an empty string, which whole_run then finds unequal to the
// program.
std::string read_bytes(const std::string &path) {
    std::string out;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

bool number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Splits the program into literals and numbers; true when formatting the
// numbers again with std::to_chars gives the same bytes.
bool split_program(const std::string &p, std::vector<Piece> *pieces) {
    std::size_t lit = 0, i = 0;
    while (i < p.size()) {
        std::size_t s = i;
        // A minus belongs to the number only when a digit follows, otherwise it stays in the
        // literal. s keeps the place of the sign, so that from_chars reads it too.
        if (p[i] == '-' && i + 1 < p.size() && p[i + 1] >= '0' && p[i + 1] <= '9') ++i;
        if (!(p[i] >= '0' && p[i] <= '9')) {
            i = s + 1;
            continue;
        }
        std::size_t e = i;
        while (e < p.size() && number_char(p[e])) ++e;
        Piece piece{lit, s - lit, 0, 0};
        auto res = std::from_chars(p.data() + s, p.data() + e, piece.value);
        // from_chars has to use up the whole run: in "1.2.3" it stops at the second point, and the
        // program is given up.
        if (res.ec != std::errc() || res.ptr != p.data() + e) return false;
        const char *dot = static_cast<const char *>(std::memchr(p.data() + s, '.', e - s));
        piece.decimals = dot ? static_cast<int>(p.data() + e - dot - 1) : 0;
        pieces->push_back(piece);
        lit = i = e;
    }
    // The literal tail after the last number, possibly of length 0; -1 keeps format_floor from
    // writing a number after it.
    pieces->push_back(Piece{lit, p.size() - lit, 0, -1});
    return true;
}

// The floor's formatting: the program's bytes made again from its pieces.
std::size_t format_floor(const Case &c, char *out) {
    char *o = out;
    const char *p = c.program.data();
    for (const Piece &piece : c.pieces) {
        std::memcpy(o, p + piece.from, piece.length);
        o += piece.length;
        if (piece.decimals >= 0)
            o = std::to_chars(o, o + 64, piece.value, std::chars_format::fixed, piece.decimals).ptr;
    }
    return static_cast<std::size_t>(o - out);
}

// Builds the case at the first request for its size, before the caller's timed loop begins, and
// hands out the same one afterwards. The job goes the way of a real one: generated, written to a
// file, read back from it, posted, then split into pieces for the floor.
Case &case_of(long n) {
    auto it = cases.find(n);
    if (it != cases.end()) return it->second;
    // Inserted before the work, so a job that fails stays here with an empty program and is not
    // tried again; ready then skips its benchmarks.
    Case &c = cases[n];
    c.operations = n;
    jobgen::Mix mix;
    mix.operations = n;
    c.json = jobgen::generate(mix);
    c.job_path = work_dir() + "/job-" + std::to_string(n) + ".json";
    c.out_path = work_dir() + "/job-" + std::to_string(n) + ".nc";
    c.trace_path = work_dir() + "/job-" + std::to_string(n) + ".trace";
    write_bytes(c.job_path, c.json.data(), c.json.size());
    std::string why;
    if (korvante::read_job_file(c.job_path, &c.job, &why) != korvante::ReadStatus::ok) {
        std::fprintf(stderr, "bench: %s: %s\n", c.job_path.c_str(), why.substr(0, 400).c_str());
        return c;
    }
    // BM_Post repeats these calls in its set-up, since it expects exactly this program again; keep
    // the two sequences alike.
    korvante::reset();
    korvante::install_job(c.job);
    korvante::set_message_stream(nullptr);
    korvante::set_default_answer(1);
    korvante::post();
    c.program = korvante::nc_output();
    c.blocks = korvante::counts().blocks;
    if (split_program(c.program, &c.pieces)) {
        std::string again(c.program.size() + 64, '\0');
        // format_floor fills the oversized string first, then resize cuts it to the bytes written,
        // so that the comparison below covers the length as well.
        again.resize(format_floor(c, &again[0]));
        c.floor_same = again == c.program;
    }
    return c;
}

// After false the caller must return without entering its loop, as SkipWithError has already ended
// the benchmark.
bool ready(benchmark::State &state, const Case &c) {
    if (c.program.empty()) {
        state.SkipWithError("the job did not post");
        return false;
    }
    return true;
}

// Each iteration's set-up untimed, then its work timed; the mean seconds of
// the work.
template <class Setup, class Work>
double mean_seconds(benchmark::State &state, Setup &&setup, Work &&work) {
    double seconds = 0;
    long iterations = 0;
    for (auto _ : state) {
        setup();
        const auto t0 = Clock::now();
        work();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        ++iterations;
    }
    return iterations ? seconds / static_cast<double>(iterations) : 0;
}

void BM_Read(benchmark::State &state) {
    Case &c = case_of(state.range(0));
    if (!ready(state, c)) return;
    korvante::Job job;
    std::string why;
    Row &r = rows[c.operations];
    // The set-up empties the job first, so that freeing the operations of the iteration before is
    // not part of the reading time.
    r.read_s = mean_seconds(
        state, [&] { job = korvante::Job(); },
        [&] {
            korvante::read_job_file(c.job_path, &job, &why);
            benchmark::DoNotOptimize(job.operations.data());
        });
    state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(c.json.size()));
    // Seconds per iteration over operations: 0.002 s for 10000 operations is 200 ns/op.
    state.counters["ns/op"] = benchmark::Counter(1e9 * r.read_s / static_cast<double>(c.operations));
}

// A host at power-on with the case's job, ready to post it.
void install_fresh(const Case &c) {
    korvante::reset();
    korvante::install_job(c.job);
    korvante::set_message_stream(nullptr);
    korvante::set_default_answer(1);
}

void BM_Post(benchmark::State &state) {
    Case &c = case_of(state.range(0));
    if (!ready(state, c)) return;
    Row &r = rows[c.operations];
    r.post_s = mean_seconds(
        state,
        [&] { install_fresh(c); },
        [&] {
            korvante::post();
            benchmark::DoNotOptimize(korvante::nc_output().data());
        });
    if (korvante::nc_output() != c.program) state.SkipWithError("the program changed");
    state.counters["ns/block"] = benchmark::Counter(1e9 * r.post_s / static_cast<double>(c.blocks));
    state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(c.blocks) / r.post_s);
}

// The press's reading of the program that korvante does before it writes
// it (korvante/read_back.h): its share of the whole run.
void BM_ReadBack(benchmark::State &state) {
    Case &c = case_of(state.range(0));
    if (!ready(state, c)) return;
    Row &r = rows[c.operations];
    r.read_back_s = mean_seconds(
        state, [] {},
        [&] {
            const korvante::ReadBack back = korvante::read_back(c.job, c.program);
            benchmark::DoNotOptimize(back.reading.warnings.data());
        });
    state.counters["ns/block"] =
        benchmark::Counter(1e9 * r.read_back_s / static_cast<double>(c.blocks));
}

// The post with the press reading the program as it is handed on, as the
// korvante command does: what the reading adds to the post is what is left
// of it once the post ends.
void BM_PostReadingAlong(benchmark::State &state) {
    Case &c = case_of(state.range(0));
    if (!ready(state, c)) return;
    Row &r = rows[c.operations];
    bool same = true;
    r.post_along_s = mean_seconds(
        state,
        [&] { install_fresh(c); },
        [&] {
            korvante::ReadingAlong along(korvante::installed_job(), false,
                                         korvante::program_lines(c.job));
            korvante::post();
            const korvante::ReadBack back = along.finish();
            same = same && back.reading.lines > 0;
        });
    if (!same || korvante::nc_output() != c.program) state.SkipWithError("the program changed");
}

// The proof of the program against its job (korvante/proof.h): the pairing
// of the press's strokes with the job's, after the read-back; its share of
// the whole run. The job's strokes are worked out on a thread of their own
// while the job is posted, and timed apart (expected_ms).
void BM_Proof(benchmark::State &state) {
    Case &c = case_of(state.range(0));
    if (!ready(state, c)) return;
    Row &r = rows[c.operations];
    const korvante::ReadBack back = korvante::read_back(c.job, c.program);
    const std::vector<korvante::Origin> no_origins;  // a proven program names no line
    const auto t0 = std::chrono::steady_clock::now();
    const korvante::JobStrokes asked = korvante::expected_strokes(c.job);
    const std::chrono::duration<double> expected = std::chrono::steady_clock::now() - t0;
    bool proven = true;
    r.proof_s = mean_seconds(
        state, [] {},
        [&] {
            const korvante::Proof proof = korvante::prove(
                asked, back.made, korvante::press_offset_x(c.job), no_origins);
            proven = proven && proof.proven();
        });
    if (!proven) state.SkipWithError("the program is not proven against its job");
    state.counters["ns/block"] =
        benchmark::Counter(1e9 * r.proof_s / static_cast<double>(c.blocks));
    state.counters["expected_ms"] = benchmark::Counter(1e3 * expected.count());
}

// The floor's formatting and writing, and the floor as a whole (the JSON
// bytes read from the file first).
void floor_run(benchmark::State &state, bool whole) {
    Case &c = case_of(state.range(0));
    if (!ready(state, c)) return;
    if (!c.floor_same) {
        state.SkipWithError("the floor does not make the program's bytes");
        return;
    }
    std::vector<char> out(c.program.size() + 64);
    const std::string floor_path = c.out_path + ".floor";
    const double s = mean_seconds(
        state, [] {},
        [&] {
            if (whole) {
                std::string json = read_bytes(c.job_path);
                benchmark::DoNotOptimize(json.data());
            }
            std::size_t n = format_floor(c, out.data());
            write_bytes(floor_path, out.data(), n);
        });
    Row &r = rows[c.operations];
    (whole ? r.floor_whole_s : r.floor_format_s) = s;
    state.counters["ns/block"] = benchmark::Counter(1e9 * s / static_cast<double>(c.blocks));
}
void BM_FloorFormatWrite(benchmark::State &state) { floor_run(state, false); }
void BM_FloorWhole(benchmark::State &state) { floor_run(state, true); }

// Runs korvante through bench_peak; its wall time and peak resident memory.
bool run_korvante(const std::vector<std::string> &args, double *seconds, long *peak_kb) {
    const std::string result = work_dir() + "/peak.txt";
    std::vector<std::string> a = {BENCH_PEAK_EXE, result, KORVANTE_EXE};
    a.insert(a.end(), args.begin(), args.end());
    // These pointers lead into the strings of a, which must not change until execv. They are
    // gathered before fork, so that the child has nothing left to do but execv.
    std::vector<char *> argv;
    for (std::string &s : a) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit leaves out the exit handlers and stdio buffers
        // that the child has copied from the benchmark.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    int code = -1;
    std::FILE *f = std::fopen(result.c_str(), "r");
    if (!f) return false;
    bool ok = std::fscanf(f, "%d %lf %ld", &code, seconds, peak_kb) == 3;
    std::fclose(f);
    return ok && code == 0;
}

// Times come from the helper's result file, so starting the helper itself is not measured. A row
// is marked ok only after korvante succeeded in each iteration and its file equals the program
// posted in this process.
void whole_run(benchmark::State &state, bool trace) {
    Case &c = case_of(state.range(0));
    if (!ready(state, c)) return;
    Row &r = rows[c.operations];
    double seconds = 0;
    long iterations = 0, peak = 0;
    bool ok = true;
    for (auto _ : state) {
        std::vector<std::string> args = {c.job_path, "-o", c.out_path, "--answer", "stop"};
        if (trace) {
            args.push_back("--trace");
            args.push_back(c.trace_path);
        }
        double s = 0;
        long kb = 0;
        // The call stands before ok so that korvante still runs after an earlier failure.
        ok = run_korvante(args, &s, &kb) && ok;
        state.SetIterationTime(s);
        seconds += s;
        peak = std::max(peak, kb);
        ++iterations;
    }
    if (!ok || read_bytes(c.out_path) != c.program) {
        state.SkipWithError("korvante failed or wrote another program");
        return;
    }
    if (trace) {
        r.trace_s = seconds / static_cast<double>(iterations);
        r.trace_peak_kb = peak;
        // Opened at its end, so that tellg gives the size of the trace.
        std::ifstream t(c.trace_path, std::ios::binary | std::ios::ate);
        r.trace_bytes = static_cast<long>(t.tellg());
        r.trace_ok = true;
    } else {
        r.whole_s = seconds / static_cast<double>(iterations);
        r.peak_kb = peak;
        r.whole_ok = true;
    }
    state.counters["peak_MB"] = benchmark::Counter(static_cast<double>(peak) / 1024.0);
    state.counters["ns/block"] = benchmark::Counter(
        1e9 * seconds / static_cast<double>(iterations) / static_cast<double>(c.blocks));
}
void BM_Whole(benchmark::State &state) { whole_run(state, false); }
void BM_WholeTrace(benchmark::State &state) { whole_run(state, true); }

// Peak memory of korvante on a job of ten operations: what the process takes
// whatever the job (libraries, the plug-in).
long base_peak_kb() {
    jobgen::Mix mix;
    mix.operations = 10;
    const std::string json = jobgen::generate(mix);
    const std::string job = work_dir() + "/job-10.json";
    write_bytes(job, json.data(), json.size());
    double s = 0;
    long kb = 0;
    if (!run_korvante({job, "-o", work_dir() + "/job-10.nc"}, &s, &kb)) return 0;
    return kb;
}

// What the reading along adds to the post.
double after_post(const Row &r) { return std::max(0.0, r.post_along_s - r.post_s); }

void print_table() {
    const long base = base_peak_kb();
    std::printf("\n## korvante and turretpost on generated jobs (86%% hits; nibbling, cuts, calls)\n\n");
    std::printf("| operations | JSON MB | blocks | reading MB/s | reading ns/op | posting ns/block | "
                "posting Mblocks/s | floor format+write ns/block | posting / floor | whole run s | "
                "floor whole s | whole / floor | read-back s (share) | read-back after the post s | "
                "peak MB | bytes/op beyond output | --trace s | --trace peak MB |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (auto &kv : rows) {
        const Case &c = cases[kv.first];
        const Row &r = kv.second;
        const double n = static_cast<double>(c.operations), b = static_cast<double>(c.blocks);
        const double mb = static_cast<double>(c.json.size()) / 1e6;
        std::printf("| %ld | %.1f | %ld | %.0f | %.0f | %.0f | %.2f | %.0f | %.2f | ", c.operations,
                    mb, c.blocks, r.read_s > 0 ? mb / r.read_s : 0.0, 1e9 * r.read_s / n,
                    1e9 * r.post_s / b, r.post_s > 0 ? b / r.post_s / 1e6 : 0.0,
                    1e9 * r.floor_format_s / b,
                    r.floor_format_s > 0 ? r.post_s / r.floor_format_s : 0.0);
        if (r.whole_ok)
            std::printf("%.3f | %.3f | %.1f | %.3f (%.0f%%) | %.3f | %.0f | %.0f | ", r.whole_s,
                        r.floor_whole_s, r.floor_whole_s > 0 ? r.whole_s / r.floor_whole_s : 0.0,
                        r.read_back_s, 100.0 * r.read_back_s / r.whole_s, after_post(r),
                        static_cast<double>(r.peak_kb) / 1024.0,
                        (static_cast<double>(r.peak_kb - base) * 1024.0 -
                         static_cast<double>(c.program.size())) / n);
        else
            std::printf("- | %.3f | - | %.3f | %.3f | - | - | ", r.floor_whole_s, r.read_back_s,
                        after_post(r));
        if (r.trace_ok)
            std::printf("%.2f | %.0f |\n", r.trace_s, static_cast<double>(r.trace_peak_kb) / 1024.0);
        else
            std::printf("- | - |\n");
    }
    std::printf("\nbytes/op beyond output: (peak - peak of a job of 10 operations (%.1f MB) - "
                "program bytes) / operations. %u cores; posting runs on one. read-back: the "
                "press's reading of the whole program on one core; korvante reads it on a "
                "thread of its own as the plug-in hands it on, and what is left after the "
                "post is the post with that reading less the post alone.\n",
                static_cast<double>(base) / 1024.0, std::thread::hardware_concurrency());

    // The goals, at the largest size measured and against 10^4 operations.
    if (rows.empty()) return;
    const long big = rows.rbegin()->first;
    const Row &r = rows.rbegin()->second;
    const Case &c = cases[big];
    const double b = static_cast<double>(c.blocks), n = static_cast<double>(c.operations);
    auto goal = [](bool met, const char *text, double value) {
        std::printf("- %s %s: %.2f\n", met ? "met   " : "MISSED", text, value);
    };
    std::printf("\nGoals at %ld operations:\n", big);
    goal(r.post_s <= 3 * r.floor_format_s, "posting / floor format+write <= 3",
         r.post_s / r.floor_format_s);
    goal(b / r.post_s >= 3e6, "posting >= 3 Mblocks/s", b / r.post_s / 1e6);
    goal(static_cast<double>(c.json.size()) / 1e6 / r.read_s >= 200, "reading >= 200 MB/s",
         static_cast<double>(c.json.size()) / 1e6 / r.read_s);
    if (r.whole_ok) {
        goal(r.whole_s <= 5 * r.floor_whole_s, "whole run / floor whole <= 5",
             r.whole_s / r.floor_whole_s);
        goal((r.whole_s - after_post(r)) <= 5 * r.floor_whole_s,
             "whole run without the read-back left after the post / floor whole <= 5",
             (r.whole_s - after_post(r)) / r.floor_whole_s);
        goal(r.proof_s <= 0.15 * (r.whole_s - r.proof_s),
             "the proof's pairing against the job / the rest of the whole run <= 0.15",
             r.proof_s / (r.whole_s - r.proof_s));
        const double beyond =
            (static_cast<double>(r.peak_kb - base) * 1024.0 - static_cast<double>(c.program.size())) / n;
        goal(beyond <= 300, "peak beyond output <= 300 bytes/op", beyond);
    }
    auto small = rows.find(10000);
    if (small != rows.end() && big != 10000) {
        const Case &s = cases[10000];
        const double read_ratio = (r.read_s / n) / (small->second.read_s / 10000.0);
        const double post_ratio =
            (r.post_s / b) / (small->second.post_s / static_cast<double>(s.blocks));
        goal(read_ratio <= 1.15, "reading ns/op against 10^4 <= 1.15", read_ratio);
        goal(post_ratio <= 1.15, "posting ns/block against 10^4 <= 1.15", post_ratio);
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::string why;
    if (!korvante::load_plugin(TURRETPOST_PLUGIN_PATH, &why)) {
        std::fprintf(stderr, "bench: %s\n", why.c_str());
        return 1;
    }
    for (long n : sizes()) {
        benchmark::RegisterBenchmark("read", BM_Read)->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("post", BM_Post)->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("read_back", BM_ReadBack)
            ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("post_reading_along", BM_PostReadingAlong)
            ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("proof", BM_Proof)
            ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("floor_format_write", BM_FloorFormatWrite)
            ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("floor_whole", BM_FloorWhole)
            ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        auto *w = benchmark::RegisterBenchmark("whole_run", BM_Whole)
                      ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        if (n >= 100000) w->Iterations(n >= 1000000 ? 2 : 5);
        if (n <= 100000) {
            auto *t = benchmark::RegisterBenchmark("whole_run_trace", BM_WholeTrace)
                          ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
            if (n >= 100000) t->Iterations(2);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    korvante::unload_plugin();
    return 0;
}
