// korvante: posts a job file to an NC program through the turretpost plug-in.
//
//   korvante JOB.json [-o OUT.nc] [--plugin PATH] [--answer stop|continue]
//            [--messages FILE] [--trace FILE] [--plot PLOT.svg|PLOT.html] [--setup-sheet SHEET.html]
//            [--machine PRESS.json] [--strict | --allow-warnings] [--json] [--verbose]
//   korvante --check JOB.json [--machine PRESS.json] [--plugin PATH] [--messages FILE]
//            [--answer stop|continue] [--json]
//
// Every program is proven against its job before it is written: each stroke
// the press makes pairs with a hole of the job, where the job put it and at
// its angle. A difference is a warning, as is each warning of the press's
// reading (a stroke off the sheet, in a clamp's dead zone, ...), and the
// program is then not written unless --allow-warnings is given.
//
// Exit codes: 0 the program was written; 1 the run stopped (a hook's stop,
// an answer, an overflow of the block buffer) or the press's reading of the
// program warns (unless --allow-warnings), nothing written; 2 a bad job
// (also one its press cannot run: a tool larger than its station, ...),
// message file or command line; 3 an input or output error.
//
// The NC program is written only once the whole run is done: into a new
// file beside the target, which is renamed over the target when every byte
// is on disk (outfile/output_file.h). A run that stops or fails leaves no
// file, and an existing target as it was.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "korvante/job_file.h"
#include "korvante/korvante.h"
#include "korvante/machine_file.h"
#include "korvante/press_checks.h"
#include "korvante/proof.h"
#include "korvante/read_back.h"
#include "korvante/setup_sheet_file.h"
#include "ncplot/plot.h"
#include "outfile/output_file.h"
#include "outfile/standard_streams.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#define KORVANTE_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define KORVANTE_ISATTY(fd) isatty(fd)
#endif

#ifndef KORVANTE_VERSION
#define KORVANTE_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

enum Exit { exit_written = 0, exit_stopped = 1, exit_bad_job = 2, exit_io_error = 3 };

struct Options {
    std::string job;
    std::string output;  // empty: beside the job; "-": standard output
    std::string plugin;
    std::string answer = "stop";
    bool answer_given = false;
    std::string messages;
    std::string trace;
    bool strict = false;  // a warning of the press's reading is an error (the default)
    std::string machine;  // the machine file in place of the job's own
    bool check = false;   // post into memory, read back, write nothing
    std::string plot;     // the picture of the program: .svg or .html
    std::string setup_sheet;  // the operator's set-up sheet: a page
    // A program that the press's reading warns about, or that differs from
    // its job, is written all the same.
    bool allow_warnings = false;
    bool json = false;            // the proof's verdict as JSON on standard output
    bool verbose = false; // the summary names the dynamics of the press time
};

void say(const std::string &text) { std::fprintf(stderr, "korvante: %s\n", text.c_str()); }

// Prints each line of a reader's faults as it stands (they name the file).
void say_faults(const std::string &faults) { std::fprintf(stderr, "%s\n", faults.c_str()); }

int exit_for(korvante::ReadStatus s) {
    return s == korvante::ReadStatus::io_error ? exit_io_error : exit_bad_job;
}

// The program's path when no -o is given: beside the job, with .nc.
std::string default_output(const std::string &job) {
    return fs::path(job).replace_extension(".nc").string();
}

// A file that the command line names: an input, or an output (empty: none, or
// a standard stream).
struct NamedFile {
    const char *what;
    std::string path;
    bool output;
};

// Inputs must not be directories (exit 3), and no output may land on an
// input or on another output (exit 2). 0 when all is well.
int check_named_files(const std::vector<NamedFile> &files) {
    for (const NamedFile &f : files) {
        std::error_code ec;
        if (!f.output && !f.path.empty() && fs::is_directory(f.path, ec)) {
            say(f.path + ": is a directory, not " + f.what);
            return exit_io_error;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const NamedFile &out = files[i];
        if (!out.output || out.path.empty()) continue;
        for (std::size_t k = 0; k < files.size(); ++k) {
            const NamedFile &other = files[k];
            if (k == i || other.path.empty() || !outfile::same_file(out.path, other.path)) continue;
            if (!other.output) {
                say(out.path + ": " + out.what + " would overwrite " + other.what);
                return exit_bad_job;
            }
            if (k > i) {
                say(out.path + ": " + out.what + " and " + other.what +
                    " would be written to the same file");
                return exit_bad_job;
            }
        }
    }
    return 0;
}

// The user answers a message of the plug-in (already shown on stderr).
int ask_user(const char *) {
    for (;;) {
        std::fprintf(stderr, "continue or stop? [c/s] ");
        std::fflush(stderr);
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) return 1;  // no answer: stop
        switch (line[0]) {
        case 'c':
        case 'C': return 0;
        case 's':
        case 'S': return 1;
        default: break;
        }
    }
}

std::string counted(long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The summary: the counts of the program, the host's hit operations apart
// from the press's strokes (a cut's first hit and its G86 strokes, a grid's
// hits), then the press time on a line of its own.
void say_summary(const korvante::Counts &c, const ncplot::CycleTime &time,
                 const ncplot::Dynamics *dynamics, const std::string &where) {
    say(counted(c.blocks, "block", "blocks") + ", " +
        counted(c.tool_changes, "tool change", "tool changes") + ", " +
        counted(c.hits, "hit operation", "hit operations") + ", " +
        counted(time.strokes_count, "stroke", "strokes") + ", " +
        counted(c.nibbles, "nibbled element", "nibbled elements") + ", " +
        counted(c.cuts, "cut", "cuts") + ", " +
        counted(c.subprograms, "subprogram", "subprograms") + ", " +
        counted(c.repositionings, "repositioning", "repositionings") + ", " +
        counted(c.bytes, "byte", "bytes") + " -> " + where);
    say(dynamics ? ncplot::cycle_time_line(time, *dynamics) : ncplot::cycle_time_line(time));
}

// The last block that went out before a stop, as a place in the program.
std::string last_block(const std::string &output) {
    std::size_t end = output.size();
    while (end > 0 && (output[end - 1] == '\n' || output[end - 1] == '\r')) --end;
    std::size_t start = output.rfind('\n', end == 0 ? 0 : end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return output.substr(start, end - start);
}

// The picture's kind by its name: the page (.html, .htm) or SVG (.svg).
std::string lower_extension(const std::string &path) {
    std::string e = fs::path(path).extension().string();
    for (char &c : e) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return e;
}
bool is_page(const std::string &path) {
    const std::string e = lower_extension(path);
    return e == ".html" || e == ".htm";
}

int run(const Options &o) {
    const bool to_stdout = o.output == "-";
    // --check writes no program: like standard output, no file is left alone.
    const bool no_target = to_stdout || o.check;
    const bool trace_to_stderr = o.trace == "-";
    const std::string target = o.output.empty() ? default_output(o.job) : o.output;
    // An explicit path, never a search: a bare name means the current folder.
    std::string plugin = o.plugin.empty() ? korvante::default_plugin_path() : o.plugin;
#if !defined(_WIN32)  // the Windows loader makes every path full itself
    if (plugin.find('/') == std::string::npos) plugin = "./" + plugin;
#endif

    // Every input and output of the command line, one line each.
    std::vector<NamedFile> named = {
        {"the job file", o.job, false},
        {"the machine file", o.machine, false},
        {"the message file", o.messages, false},
        {"the plug-in", plugin, false},
        {"the NC program", no_target ? std::string() : target, true},
        {"the trace", trace_to_stderr ? std::string() : o.trace, true},
        {"the picture", o.plot, true},
        {"the set-up sheet", o.setup_sheet, true},
    };
    if (int code = check_named_files(named)) return code;

    korvante::Job job;
    std::string why, machine_used;
    korvante::ReadStatus s = korvante::read_job_file(o.job, o.machine, &job, &why, &machine_used);
    if (s != korvante::ReadStatus::ok) {
        say_faults(why);
        return exit_for(s);
    }
    // The machine file that the job names is an input too.
    if (o.machine.empty() && !machine_used.empty()) {
        named.push_back({"the machine file", machine_used, false});
        if (int code = check_named_files(named)) return code;
    }
    // What the press cannot run is refused before anything is posted.
    const std::vector<korvante::JobFault> press_faults = korvante::press_faults(job);
    for (const korvante::JobFault &f : press_faults) say_faults(o.job + ": " + f.path + ": " + f.text);
    if (!press_faults.empty()) return exit_bad_job;
    std::map<int, std::string> messages = korvante::builtin_messages();
    if (!o.messages.empty()) {
        s = korvante::read_messages_file(o.messages, &messages, &why);
        if (s != korvante::ReadStatus::ok) {
            say_faults(why);
            return exit_for(s);
        }
    }

    if (!korvante::load_plugin(plugin, &why)) {
        say(plugin + ": " + why);
        return exit_io_error;
    }

    korvante::reset();
    // The host takes the job over: a job of millions of operations is not copied.
    korvante::install_job(std::move(job));
    const korvante::Job &posted = korvante::installed_job();
    korvante::set_messages(messages);
    korvante::set_message_stream(stderr);
    if (KORVANTE_ISATTY(0) && !o.answer_given)
        korvante::set_answer_source(ask_user);
    else
        korvante::set_default_answer(o.answer == "stop" ? 1 : 0);
    // The trace is streamed as it is made, whatever the run's length.
    if (!o.trace.empty() && !korvante::stream_trace(&why)) {
        say(why);
        korvante::unload_plugin();
        return exit_io_error;
    }
    korvante::set_trace_origins(!o.trace.empty());

    // What the job asks the press to strike, read from the job itself while
    // the plug-in posts it.
    korvante::StrokesAhead asking(posted);
    // The press reads the program as the plug-in hands it on.
    korvante::ReadingAlong reading_along(posted, !o.plot.empty() || !o.setup_sheet.empty(),
                                         korvante::program_lines(posted));
    const int result = korvante::post();
    const bool stopped = result >= 1 || !korvante::failure().empty();

    int code = exit_written;
    if (trace_to_stderr) {
        // A fault of standard error itself is said at the end, where it is
        // checked; this says one of the trace's scratch file.
        std::string trace_why;
        if (!korvante::end_trace_stream(
                [](const char *data, std::size_t size) {
                    return outfile::write_standard_stream(stderr, data, size);
                },
                &trace_why)) {
            say("the trace: " + trace_why);
            code = exit_io_error;
        }
    } else if (!o.trace.empty()) {
        std::string trace_why;
        const bool written = outfile::write_output_file(
            o.trace,
            [&](const outfile::OutputPut &put) { return korvante::end_trace_stream(put, &trace_why); },
            &why);
        if (!written) {
            say(trace_why.empty() ? why : o.trace + ": " + trace_why);
            code = exit_io_error;
        }
    }

    if (stopped) {
        std::string reason = !korvante::failure().empty()       ? korvante::failure()
                             : !korvante::stop_reason().empty() ? korvante::stop_reason()
                                                                : "a hook reported a stop";
        const std::string last = last_block(korvante::nc_output());
        say("stopped " +
            (last.empty() ? std::string("before the first block")
                          : "after block " + std::to_string(korvante::counts().blocks) + " (" +
                                last + ")") +
            ": " + reason);
        say("no NC program written" +
            (no_target ? std::string() : "; " + target + " is left as it was"));
        korvante::unload_plugin();
        return exit_stopped;
    }

    // A program without a single block is no program: the old one stays.
    if (korvante::counts().blocks == 0) {
        say("the plug-in wrote no block: no NC program written" +
            (no_target ? std::string() : "; " + target + " is left as it was"));
        korvante::unload_plugin();
        return exit_stopped;
    }

    const std::string &program = korvante::nc_output();
    const korvante::JobStrokes asked = asking.take();
    // The operations are done with: their memory goes to the rest of the
    // press's reading of the program, before it leaves the host.
    korvante::release_operations();
    const korvante::ReadBack back = reading_along.finish();
    const ncplot::Reading &reading = back.reading;
    // Each warning names the job operation that wrote its block, where on
    // the sheet, and the NC line.
    const std::vector<std::string> warnings =
        korvante::warning_lines(korvante::press_warnings(posted, reading, korvante::line_origins()));
    // The press time names the dynamics of the job's machine only when asked.
    const ncplot::Dynamics *dynamics = o.verbose ? &posted.machine.dynamics : nullptr;
    // The proof: every stroke of the press paired with a hole of the job.
    const korvante::Proof proof = korvante::prove(
        asked, back.made, korvante::press_offset_x(posted), korvante::line_origins());
    const std::vector<std::string> verdict =
        korvante::proof_lines(proof, program, korvante::line_origins());
    // A fault of standard output is said at the end, where it is checked.
    if (o.json)
        outfile::write_standard_stream(
            stdout, korvante::proof_json(proof, program, korvante::line_origins()) + "\n");
    // The picture is drawn whether or not the program is written, so that
    // the user sees where the warnings are.
    auto write_plot = [&]() {
        const ncplot::PlotOptions plot =
            o.plot.empty() && o.setup_sheet.empty()
                ? ncplot::PlotOptions{}
                : korvante::plot_options(posted, posted.program.nest.empty() ? fs::path(o.job).filename().string()
                                                                             : posted.program.nest);
        if (!o.plot.empty()) {
            // The picture from the same reading, with the job's sheet, table
            // and clamps, each block naming the operation of the job that wrote it.
            const std::string picture = is_page(o.plot) ? ncplot::plot_html(program, reading, plot)
                                                        : ncplot::plot_svg(reading, plot);
            if (outfile::write_output_file(o.plot, picture, &why)) {
                say("the picture -> " + o.plot);
            } else {
                say(why);
                code = exit_io_error;
            }
        }
        if (!o.setup_sheet.empty()) {
            if (korvante::write_setup_sheet(o.setup_sheet, reading, plot, &why)) {
                say("the set-up sheet -> " + o.setup_sheet);
            } else {
                say(why);
                code = exit_io_error;
            }
        }
    };
    if ((!warnings.empty() || !proof.proven()) && (o.check || !o.allow_warnings)) {
        for (const std::string &w : warnings) say("warning: " + w);
        if (!proof.proven())
            for (const std::string &v : verdict) say("warning: " + v);
        write_plot();
        const std::string why_not =
            proof.proven() ? "the press's reading warns" : "the program differs from the job";
        say("no NC program written: " + why_not +
            (o.check ? " (--check)" : " (--allow-warnings writes it)") +
            (no_target ? std::string() : "; " + target + " is left as it was"));
        korvante::unload_plugin();
        return code == exit_written ? exit_stopped : code;
    }
    if (o.check) {
        say_summary(korvante::counts(), back.time, dynamics, "checked, nothing written (--check)");
        for (const std::string &v : verdict) say(v);
        korvante::unload_plugin();
        return code;
    }
    // A fault of standard output is said at the end, where it is checked.
    bool written = to_stdout ? outfile::write_standard_stream(stdout, program)
                             : outfile::write_output_file(target, program, &why);
    if (!written) {
        if (!to_stdout) say(why);
        korvante::unload_plugin();
        return exit_io_error;
    }
    say_summary(korvante::counts(), back.time, dynamics, to_stdout ? "standard output" : target);
    for (const std::string &v : verdict) say(proof.proven() ? v : "warning: " + v);
    for (const std::string &w : warnings) say("warning: " + w);
    write_plot();
    korvante::unload_plugin();
    return code;
}

int korvante_command(int argc, char **argv) {
    CLI::App app{"Posts a job file to an NC program through the turretpost plug-in.\n"
                 "Exit codes: 0 written, 1 stopped, 2 bad job or usage, 3 input or output "
                 "error.",
                 "korvante"};
    Options o;
    CLI::Option *job = app.add_option("job", o.job, "the job file (JSON; see docs/job-file.md)")
        ->required()
        ->type_name("JOB.json");
    CLI::Option *output = app.add_option("-o,--output", o.output,
                   "the NC program to write; '-' writes to standard output "
                   "(default: beside the job, with the job's name and .nc)")
        ->type_name("OUT.nc");
    CLI::Option *plugin = app.add_option("--plugin", o.plugin,
#if defined(_WIN32)
                   "the plug-in library (default: turretpost.dll beside this program)")
#else
                   "the plug-in library (default: libturretpost.so beside this program)")
#endif
        ->type_name("PATH");
    CLI::Option *answer =
        app.add_option("--answer", o.answer,
                       "the answer to a message of the plug-in when nobody can be asked "
                       "(standard input is no terminal, or this option is given): "
                       "stop or continue (default: stop)")
            ->check(CLI::IsMember({"stop", "continue"}))
            ->type_name("stop|continue");
    CLI::Option *messages = app.add_option("--messages", o.messages,
                   "a JSON object of message texts by number that replace the built-in ones")
        ->type_name("FILE");
    CLI::Option *trace =
        app.add_option("--trace", o.trace,
                       "writes every hook and host call of the run to FILE; '-' writes to "
                       "standard error")
            ->type_name("FILE");
    CLI::Option *plot =
        app.add_option("--plot", o.plot,
                       "also draws the program as the press runs it, with the job's sheet and "
                       "table: an SVG picture (.svg) or a page with the picture beside the "
                       "program, each block naming the job operation that wrote it (.html)")
            ->type_name("PLOT.svg|PLOT.html")
            ->check([](const std::string &path) {
                const std::string e = lower_extension(path);
                return path.empty() || e == ".svg" || is_page(path)
                           ? std::string()
                           : std::string("the picture's name ends in .svg or .html");
            });
    CLI::Option *setup_sheet =
        app.add_option("--setup-sheet", o.setup_sheet,
                       "also writes the operator's set-up sheet of the program, a page that "
                       "prints on one A4 page: the program, the sheet, the turret in station "
                       "order, the clamps, the press time and the warnings")
            ->type_name("SHEET.html")
            ->check([](const std::string &path) {
                return path.empty() || is_page(path) ? std::string()
                                                     : std::string("the set-up sheet's name ends in .html");
            });
    CLI::Option *strict = app.add_flag("--strict", o.strict,
                 "the default: a warning of the press's reading of the program (a stroke off "
                 "the table or the sheet, in a clamp's dead zone, doubled, ...) is an error: no "
                 "program is written and the exit code is 1; --plot, --setup-sheet and --trace "
                 "are still written");
    app.add_flag("--allow-warnings", o.allow_warnings,
                 "writes the program even when the press's reading warns or it differs from the "
                 "job: a stroke the job did not ask for, a hole never struck, struck elsewhere or "
                 "at another angle (exit 0, the warnings printed)")
        ->excludes(strict);
    CLI::Option *machine = app.add_option("--machine", o.machine,
                   "the press's machine file, in place of the one that the job names "
                   "(see docs/job-file.md)")
        ->type_name("PRESS.json");
    app.add_flag("--check", o.check,
                 "reads and checks the job and its machine file, posts it into memory and "
                 "runs the press's reading; writes nothing (exit 0 clean, "
                 "1 stopped or warned, 2 bad job, 3 a file that cannot be read)")
        ->excludes(output)
        ->excludes(trace)
        ->excludes(plot)
        ->excludes(setup_sheet);
    app.add_flag("--json", o.json,
                 "prints the proof's verdict (the program against the job) as JSON on "
                 "standard output");
    app.add_flag("--verbose", o.verbose,
                 "the summary's press time also names the press's speeds, rates and times "
                 "that it was worked out with");
    app.set_version_flag("--version", "korvante " KORVANTE_VERSION);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int r = app.exit(e);  // help and version: 0, printed on standard output
        return r == 0 ? exit_written : exit_bad_job;
    }
    o.answer_given = answer->count() > 0;
    if (o.json && o.output == "-") {
        say("--json and -o - would both write to standard output");
        return exit_bad_job;
    }
    // An empty path never means the default.
    for (const CLI::Option *given : {job, output, plugin, messages, trace, plot, setup_sheet, machine}) {
        if (given->count() > 0 && given->as<std::string>().empty()) {
            say(given->get_name() + ": an empty path");
            return exit_bad_job;
        }
    }
    return run(o);
}

}  // namespace

// Whatever the command printed must have reached standard output and
// standard error (the program with -o -, the trace with --trace -).
int main(int argc, char **argv) {
    return outfile::end_with_standard_streams("korvante", korvante_command(argc, argv), exit_io_error);
}
