// ncplot: reads an NC program as the press runs it and tells what it does.
//
//   ncplot PROGRAM.nc [--summary] [--json] [--units mm|inch] [--table X0,Y0,X1,Y1]
//          [--machine PRESS.json] [--sheet X0,Y0,X1,Y1] [--clamps X1,X2,...]
//          [--dead-zone W,D] [-o PLOT.svg|PLOT.html]
//          [--machine-dynamics FILE] [--dynamics NAME=VALUE ...]
//   ncplot diff A.nc B.nc [--tolerance MM] [--pair MM] [--units mm|inch] [--json]
//          [-o DIFF.svg|DIFF.html]
//
// Each action of the command is a function of its own below (the summary
// today); further actions and subcommands hang off main's CLI::App.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ncplot/cycle_time.h"
#include "ncplot/diff.h"
#include "ncplot/input_file.h"
#include "ncplot/ncplot.h"
#include "ncplot/plot.h"
#include "ncplot/press_file.h"
#include "outfile/output_file.h"
#include "outfile/standard_streams.h"

namespace {

// Exit codes.
constexpr int exit_clean = 0;      // read, no warning
constexpr int exit_warnings = 1;   // read, with warnings
constexpr int exit_no_program = 2; // the text is no program, or bad usage
constexpr int exit_unreadable = 3; // a file cannot be opened, read or written

// The command line as CLI11 fills it in. An empty string or vector stands for an option that was
// not given; the steps below test for that before they parse the value.
struct ReadArgs {
    std::string program;
    bool summary = false;
    bool json = false;
    std::string units = "mm";
    std::string table;
    std::string output;  // the picture: .svg or .html
    std::string sheet;
    std::string machine;    // the press's JSON machine file
    // Set after parsing, because units holds "mm" both by default and when asked for. An explicit
    // --units wins over the press file's units, the default does not.
    bool units_given = false;
    std::string clamps;     // X1,X2,...
    std::string dead_zone;  // W,D
    std::string dynamics_file;          // the machine's dynamics for the press time
    std::vector<std::string> dynamics;  // NAME=VALUE, over the file's
};

// "X0,Y0,X1,Y1" in mm; false when it is not four numbers.
bool parse_table(const std::string &text, ncplot::Extent &table) {
    // All four numbers are read before table is touched, so a refused text leaves it as it was.
    // Any two opposite corners will do: "100,50,0,0" gives x0 = 0, y0 = 0, x1 = 100, y1 = 50.
    double v[4];
    const char *p = text.data();
    const char *e = p + text.size();
    for (int i = 0; i < 4; ++i) {
        // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over by
        // hand.
        if (p < e && *p == '+') ++p;
        auto r = std::from_chars(p, e, v[i]);
        // std::from_chars reads "inf" and "nan" as numbers, hence the separate test for finite
        // values. A figure too large for a double, such as 1e999, already fails through r.ec.
        if (r.ec != std::errc() || !std::isfinite(v[i])) return false;
        p = r.ptr;
        if (i < 3) {
            if (p >= e || *p != ',') return false;
            ++p;
        }
    }
    // Anything left after the fourth number, a fifth number or a unit such as "mm", makes the
    // whole text invalid.
    if (p != e) return false;
    table.x0 = std::min(v[0], v[2]);
    table.x1 = std::max(v[0], v[2]);
    table.y0 = std::min(v[1], v[3]);
    table.y1 = std::max(v[1], v[3]);
    table.known = true;
    return true;
}

// "A,B,..." of at least min and at most max finite numbers; false otherwise.
bool parse_numbers(const std::string &text, std::vector<double> &out, std::size_t min, std::size_t max) {
    // The vector is emptied first, so a caller can use the same one for several options. After a
    // false return it may hold the numbers read before the fault and is not to be used.
    out.clear();
    const char *p = text.data();
    const char *e = p + text.size();
    while (true) {
        if (p < e && *p == '+') ++p;
        double v = 0;
        auto r = std::from_chars(p, e, v);
        // The limit is tested before the number is stored. With max 2, "1,2,3" is refused at the
        // 3, when out already holds two numbers.
        if (r.ec != std::errc() || !std::isfinite(v) || out.size() == max) return false;
        out.push_back(v);
        p = r.ptr;
        if (p == e) break;
        if (*p != ',') return false;
        // A comma promises another number: after "1," the next round finds empty text, from_chars
        // fails and the list is refused. An empty text fails the same way in the first round.
        ++p;
    }
    return out.size() >= min;
}

// A file name's ending in lower case, with its dot: ".svg" for "PLOT.SVG".
std::string ending_of(const std::string &name) {
    // The standard library sees no extension in a name that is just a dot and letters, so ".svg"
    // alone yields an empty ending and picture_name_fault refuses it.
    std::string ending = std::filesystem::path(name).extension().string();
    // std::tolower is undefined for negative values other than EOF, so the characters go through
    // unsigned char; a name with UTF-8 bytes would otherwise pass such values where char is
    // signed.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending;
}

// What is wrong with the name of a picture (-o), empty when nothing is: it
// is an SVG or a page.
std::string picture_name_fault(const std::string &name) {
    // The result follows CLI11's rule for validators: an empty string accepts the value, any other
    // text is the error shown to the user. Both commands hang this on their -o option, so a bad
    // name stops them before a file is read.
    const std::string e = ending_of(name);
    return e == ".svg" || e == ".html" || e == ".htm"
               ? std::string()
               : std::string("the picture's name ends in .svg or .html");
}

// The picture of the program, by the name's ending: SVG or the page.
int write_plot(const ReadArgs &args, const std::string &text, const ncplot::Reading &reading,
               const ncplot::Options &options, const ncplot::Dynamics &dynamics) {
    // Returns exit_clean once the picture is written, otherwise the exit code of a fault it has
    // already told on stderr. The caller passes that code on without a further message.
    const std::string ending = ending_of(args.output);
    for (const std::string *input : {&args.program, &args.dynamics_file}) {
        // The comparison comes before the picture is drawn or written, as writing would destroy
        // the input. An empty name means that no dynamics file was given and is passed over.
        if (input->empty() || !outfile::same_file(args.output, *input)) continue;
        std::cerr << "ncplot: " << args.output << ": the picture would overwrite "
                  << (input == &args.program ? "the program" : "the machine's dynamics") << "\n";
        return exit_no_program;
    }
    ncplot::PlotOptions plot;
    plot.table = options.table;
    plot.sheet = options.sheet;
    plot.clamps = options.clamps;
    // The picture carries the bare file name, without the folders: "jobs/a.nc" becomes "a.nc".
    plot.name = std::filesystem::path(args.program).filename().string();
    plot.dynamics = dynamics;
    std::string picture;
    // The parser has let through just .svg, .html and .htm, so whatever is not .svg here is a
    // page. The page also needs the NC text, which it shows beside the picture.
    if (ending == ".svg") picture = ncplot::plot_svg(reading, plot);
    else picture = ncplot::plot_html(text, reading, plot);
    std::string why;
    if (!outfile::write_output_file(args.output, picture, &why)) {
        std::cerr << "ncplot: " << why << "\n";
        return exit_unreadable;
    }
    return exit_clean;
}

// The machine's dynamics: the defaults, then the file, then each NAME=VALUE.
// exit_clean, or the exit code of the fault (said on stderr).
int read_machine_dynamics(const ReadArgs &args, ncplot::Dynamics &dynamics) {
    // Changes dynamics in place, starting from what it holds on entry. With --machine that is the
    // press's figures, which the file and then the single values go over. The settings are applied
    // in the order given, and the first fault ends the reading.
    std::string why;
    if (!args.dynamics_file.empty()) {
        std::string text;
        if (!ncplot::read_input_file(args.dynamics_file, ncplot::machine_file_bound, &text, &why)) {
            std::cerr << "ncplot: " << why << "\n";
            return exit_unreadable;
        }
        if (!ncplot::read_dynamics(text, dynamics, &why)) {
            std::cerr << "ncplot: " << args.dynamics_file << ": " << why << "\n";
            return exit_no_program;
        }
    }
    for (const std::string &set : args.dynamics) {
        const std::size_t eq = set.find('=');
        double value = 0;
        // Points at the text after the equals sign, or at the end of the string when there is
        // none, so that from_chars never starts outside it. For "x_speed=80" eq is 7 and v points
        // at "80".
        const char *v = set.c_str() + (eq == std::string::npos ? set.size() : eq + 1);
        auto r = std::from_chars(v, set.c_str() + set.size(), value);
        // The number must use up the rest of the setting. "x_speed=80m" stops at the m and is
        // refused, and so is "x_speed=" with no digits.
        if (eq == std::string::npos || r.ec != std::errc() || r.ptr != set.c_str() + set.size()) {
            std::cerr << "ncplot: --dynamics wants NAME=VALUE, not '" << set << "'\n";
            return exit_no_program;
        }
        // The form NAME=VALUE is settled by now; whether the name and the figure are acceptable is
        // left to set_dynamic, which gives the reason in why.
        if (!ncplot::set_dynamic(dynamics, set.substr(0, eq), value, &why)) {
            std::cerr << "ncplot: --dynamics: " << why << "\n";
            return exit_no_program;
        }
    }
    return exit_clean;
}

// The press of --machine, then --table, --clamps and --dead-zone over it.
// exit_clean, or the exit code of the fault (said on stderr).
int read_press_options(const ReadArgs &args, ncplot::Options &options, ncplot::Dynamics &dynamics,
                       bool &load_offset_known, double &load_offset) {
    // The order of the blocks is the order of precedence: the press file fills in the options
    // first, then each option of the command line replaces its own part. With the press file read
    // last, --table and --clamps would be lost.
    if (!args.machine.empty()) {
        std::string text, why;
        if (!ncplot::read_input_file(args.machine, ncplot::machine_file_bound, &text, &why)) {
            std::cerr << "ncplot: " << why << "\n";
            return exit_unreadable;
        }
        ncplot::Press press;
        if (!ncplot::read_press(text, press, &why)) {
            std::cerr << "ncplot: " << args.machine << ": " << why << "\n";
            return exit_no_program;
        }
        // The press is parsed whole into its own object and copied only after read_press has
        // succeeded, so a faulty file leaves options and dynamics unchanged.
        options.table = press.table;
        options.clamps = press.clamps;
        options.turret = press.turret;
        // Replaces every figure of the dynamics, which is why this function has to run before
        // read_machine_dynamics.
        dynamics = press.dynamics;
        // The file's units count only when it states them and the command line does not. With
        // "--units mm" given, a press file in inches leaves the program's numbers in mm.
        if (press.units_given && !args.units_given) options.units = press.units;
        // The load offset is what summary later needs to place the sheet named in the program's
        // comment. The flag is separate because 0 is a valid offset.
        load_offset_known = true;
        load_offset = press.load_offset;
    }
    if (!args.table.empty()) {
        if (!parse_table(args.table, options.table)) {
            std::cerr << "ncplot: --table wants four numbers X0,Y0,X1,Y1 (mm), not '" << args.table
                      << "'\n";
            return exit_no_program;
        }
        // A table given by hand brings its own load offset, its left edge, over the one from the
        // press file. For --table -100,0,1100,600 it is -100.
        load_offset_known = true;
        load_offset = options.table.x0;
    }
    std::vector<double> v;
    if (!args.clamps.empty()) {
        if (!parse_numbers(args.clamps, v, 1, 64)) {
            std::cerr << "ncplot: --clamps wants the machine X of each clamp, X1,X2,... (mm), not '"
                      << args.clamps << "'\n";
            return exit_no_program;
        }
        // Only the positions are replaced. The width and depth from the press file stay, so
        // --clamps can be used with --machine and without --dead-zone.
        options.clamps.at = v;
    }
    if (!args.dead_zone.empty()) {
        // The width has to be above 0, while a depth of 0 is accepted. parse_numbers has already
        // refused anything but two finite numbers, so v[0] and v[1] exist; the order of the tests
        // matters for that.
        if (!parse_numbers(args.dead_zone, v, 2, 2) || !(v[0] > 0) || v[1] < 0) {
            std::cerr << "ncplot: --dead-zone wants a clamp's dead zone W,D (mm): its width above 0 "
                         "and its depth, not '"
                      << args.dead_zone << "'\n";
            return exit_no_program;
        }
        options.clamps.width = v[0];
        options.clamps.depth = v[1];
    }
    // Tested after all sources have been merged, since positions and dead zone may come from
    // different ones: positions from --clamps, say, and the zone from the press file. Without any
    // clamp positions there is nothing to complain of.
    if (!options.clamps.at.empty() && !options.clamps.known()) {
        std::cerr << "ncplot: --clamps wants their dead zone: --dead-zone W,D or --machine\n";
        return exit_no_program;
    }
    return exit_clean;
}

// The checks that could not be made for want of the press's figures, as the
// summary tells them.
std::vector<std::string> unchecked(const ncplot::Options &options) {
    // Looks at the options as they were handed to read_program, so a sheet found in the program's
    // comment counts as known and is not listed.
    std::vector<std::string> out;
    if (!options.sheet.known)
        out.push_back("strokes off the sheet (no --sheet, nor a sheet comment placed by --machine "
                      "or --table)");
    if (!options.clamps.known())
        out.push_back("the clamps' dead zones (no --clamps, nor clamps in --machine)");
    return out;
}

// Runs the reading command in a fixed order: options, program text, sheet, reading, picture,
// printed summary. Each step that fails has told its reason on stderr, and its code ends the
// command at once.
int summary(const ReadArgs &args) {
    ncplot::Dynamics dynamics;
    ncplot::Options options;
    options.units = args.units == "inch" ? ncplot::Units::inch : ncplot::Units::mm;
    bool load_offset_known = false;
    double load_offset = 0;
    if (int code = read_press_options(args, options, dynamics, load_offset_known, load_offset);
        code != exit_clean)
        return code;
    // Has to follow read_press_options, which assigns the dynamics as a whole and would wipe out
    // the figures set here.
    if (int code = read_machine_dynamics(args, dynamics); code != exit_clean) return code;
    // A sheet given by hand is parsed before the program is read, and its being known keeps the
    // sheet comment from being used further down.
    if (!args.sheet.empty() && !parse_table(args.sheet, options.sheet)) {
        std::cerr << "ncplot: --sheet wants four numbers X0,Y0,X1,Y1 (mm), not '" << args.sheet
                  << "'\n";
        return exit_no_program;
    }
    std::string text, why;
    if (!ncplot::read_input_file(args.program, ncplot::program_file_bound, &text, &why)) {
        std::cerr << "ncplot: " << why << "\n";
        return exit_unreadable;
    }
    // The comment gives a sheet that still has to be placed on the machine, so it is used only
    // when --machine or --table has supplied the load offset. This must come before read_program,
    // which receives the sheet through options.
    if (!options.sheet.known && load_offset_known)
        options.sheet = ncplot::sheet_of_program(text, options.units, load_offset);
    ncplot::Reading reading = ncplot::read_program(text, options);
    // The picture comes first: if it cannot be written, the command ends before it prints any
    // summary. It is drawn even when the text turns out to be no program; the exit code tells that
    // afterwards.
    if (!args.output.empty()) {
        int code = write_plot(args, text, reading, options, dynamics);
        if (code != exit_clean) return code;
    }
    // With -o alone nothing is printed. The summary appears when no picture is wanted, or when
    // --summary or --json asks for it as well.
    if (args.output.empty() || args.summary || args.json) {
        std::string out = args.json ? ncplot::summary_json(reading) : ncplot::summary_text(reading);
        if (reading.is_program) {
            const ncplot::CycleTime time = ncplot::cycle_time(reading, dynamics);
            // The last brace closes the outermost object of the JSON, and the further keys go in
            // just before it: {"a": 1} becomes {"a": 1, "not_checked": [], "press_time": ...}. The
            // plain text does not use this position.
            const std::size_t close = out.rfind('}');
            const std::vector<std::string> not_checked = unchecked(options);
            if (!args.json) {
                for (const std::string &n : not_checked) out += "not checked: " + n + "\n";
                out += ncplot::cycle_time_text(time, dynamics);
            } else if (close != std::string::npos) {
                std::string list;
                // The strings go in without escaping, which holds as long as the fixed sentences
                // in unchecked contain no quote, backslash or control character. New ones that do
                // must go through json_string.
                for (const std::string &n : not_checked)
                    list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
                out.insert(close, ", \"not_checked\": [" + list + "], \"press_time\": " +
                                      ncplot::cycle_time_json(time, dynamics));
            }
        }
        outfile::write_standard_stream(stdout, out);
    }
    // Tested after the output, so a reader of the JSON still gets the summary of a text that is no
    // program, without the press time and the list of checks not made.
    if (!reading.is_program) {
        std::cerr << "ncplot: " << args.program << ": not an NC program: " << reading.error
                  << "\n";
        return exit_no_program;
    }
    return reading.warnings.empty() ? exit_clean : exit_warnings;
}

// ncplot diff A.nc B.nc: what the press does differently. Exit 0 the same on
// the press, 1 different, 2 either file no program, or bad usage, 3 a file
// that cannot be read or written.
int diff_command(int argc, char **argv) {
    // Receives the arguments shifted by one, so argv[0] is the word "diff" and CLI11 skips it as
    // it would a program's name.
    CLI::App app{"Compares two NC programs as the press runs them: strokes by tool and point "
                 "of the sheet, nibbled paths, cuts, tool changes, clamp cycles, stops and "
                 "dwells; prints what only one of them does, what moved or changed, with both "
                 "NC lines, or \"same on the press\".\n"
                 "Exit codes: 0 same on the press, 1 different, 2 a file is no NC program, or "
                 "bad usage, 3 a file cannot be opened, read or written.",
                 "ncplot diff"};
    std::string a_path, b_path, units = "mm", output, sheet;
    // A tolerance of 0 stands for the default that the help describes; it is handed on as it is,
    // so "--tolerance 0" and leaving the option out come to the same.
    double tolerance = 0, pair = 50;
    bool json = false;
    app.add_option("a", a_path, "the first program")->required()->type_name("A.nc");
    app.add_option("b", b_path, "the second program")->required()->type_name("B.nc");
    app.add_option("--tolerance", tolerance,
                   "mm within which two strokes of one tool are one (default: one unit of the "
                   "last decimal, 0.01 mm or 0.001 inch)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--pair", pair,
                   "mm within which a stroke left over in one program is paired as moved with "
                   "one of the same tool in the other, nearest first (default 50)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--units", units, "the units of both programs' numbers (default mm)")
        ->check(CLI::IsMember({"mm", "inch"}));
    app.add_flag("--json", json, "print the difference as JSON");
    app.add_option("--sheet", sheet,
                   "the sheet's outline at the start, machine coordinates in mm, for the picture")
        ->type_name("X0,Y0,X1,Y1");
    app.add_option("-o,--output", output,
                   "draw both: what only A does in red, only B in blue, changes in orange, "
                   "the rest grey; an SVG (.svg) or a page with the list beside it (.html)")
        ->type_name("DIFF.svg|DIFF.html")
        ->check([](const std::string &name) { return picture_name_fault(name); });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int code = app.exit(e);
        // CLI11 throws for --help too, and app.exit then prints the help and returns 0. Its other
        // codes are its own numbers and are folded into 2, to keep to the exit codes promised in
        // the help.
        return code == 0 ? 0 : 2;
    }
    ncplot::Options options;
    options.units = units == "inch" ? ncplot::Units::inch : ncplot::Units::mm;
    std::string text_a, text_b, why;
    // The pairs hold pointers, so the loop fills text_a and text_b themselves. A goes first: when
    // both files are unreadable, the message is about A.
    for (const auto &[path, text] : {std::pair{&a_path, &text_a}, std::pair{&b_path, &text_b}})
        if (!ncplot::read_input_file(*path, ncplot::program_file_bound, text, &why)) {
            std::cerr << "ncplot diff: " << why << "\n";
            return exit_unreadable;
        }
    // Both programs are read with the same options, of which just the units are set here. One
    // --units therefore applies to both files.
    const ncplot::Reading a = ncplot::read_program(text_a, options);
    const ncplot::Reading b = ncplot::read_program(text_b, options);
    for (const auto &[path, reading] : {std::pair{&a_path, &a}, std::pair{&b_path, &b}})
        if (!reading->is_program) {
            std::cerr << "ncplot diff: " << *path << ": not an NC program: " << reading->error
                      << "\n";
            return 2;
        }
    ncplot::DiffOptions d;
    d.units = options.units;
    d.tolerance = tolerance;
    d.pair = pair;
    // The sheet goes into the options of the comparison and not into those of the reading, as it
    // serves the picture.
    if (!sheet.empty() && !parse_table(sheet, d.sheet)) {
        std::cerr << "ncplot diff: --sheet wants four numbers X0,Y0,X1,Y1 (mm), not '" << sheet
                  << "'\n";
        return 2;
    }
    const ncplot::Diff diff = ncplot::diff_readings(text_a, a, text_b, b, d);
    // The difference is printed before the picture is dealt with. When the picture then fails, the
    // text is already on standard output and the exit code is 2 or 3 instead of 0 or 1.
    outfile::write_standard_stream(stdout, json ? ncplot::diff_json(diff, text_a, text_b, a_path, b_path)
                                                : ncplot::diff_text(diff, text_a, text_b, a_path, b_path));
    if (!output.empty()) {
        // Either program may be hit by the picture's name, so both are compared before anything is
        // written.
        if (outfile::same_file(output, a_path) || outfile::same_file(output, b_path)) {
            std::cerr << "ncplot diff: " << output << ": the picture would overwrite a program\n";
            return 2;
        }
        const std::string ending = ending_of(output);
        if (!outfile::write_output_file(
                output,
                ending == ".svg" ? ncplot::diff_svg(diff, a, b)
                                 : ncplot::diff_html(diff, text_a, a, text_b, b, a_path, b_path),
                &why)) {
            std::cerr << "ncplot diff: " << why << "\n";
            return exit_unreadable;
        }
    }
    // As with the usual diff tools, 1 is no failure: it says that the programs differ on the
    // press.
    return diff.same() ? 0 : 1;
}

int ncplot_command(int argc, char **argv) {
    // The word is looked for by hand, before CLI11 parses anything, and only as the first
    // argument. A program file that is itself named diff can be given as "./diff".
    if (argc >= 2 && std::string(argv[1]) == "diff") return diff_command(argc - 1, argv + 1);
    CLI::App app{"Reads an NC program of the turret punch press as the press runs it: the "
                 "strokes, nibbled paths, cuts, tool changes and clamp cycles, with the press's "
                 "checks (doubled strokes, rapid moves while nibbling, strokes off the table, "
                 "faults of the text), and an estimate of the press time.\n"
                 "ncplot diff A.nc B.nc compares two programs as the press runs them "
                 "(ncplot diff --help).\n"
                 "Exit codes: 0 read without warnings, 1 read with warnings, 2 not an NC "
                 "program or bad usage, 3 a file cannot be opened, read or written (also "
                 "standard output)."};
    ReadArgs args;
    app.add_option("program", args.program, "the NC program")->required()->type_name("PROGRAM.nc");
    app.add_flag("--summary", args.summary,
                 "print what the press does: strokes per tool, tool changes, nibbled length, "
                 "cuts, repositionings, stops, extents and warnings (the default action)");
    app.add_flag("--json", args.json, "print the summary as JSON");
    app.add_option("--units", args.units,
                   "the units of the program's numbers (the NC carries no units word; "
                   "default mm)")
        ->check(CLI::IsMember({"mm", "inch"}));
    app.add_option("--table", args.table,
                   "the table as the axis words map it, machine coordinates in mm: strokes "
                   "outside it are warned about")
        ->type_name("X0,Y0,X1,Y1");
    app.add_option("-o,--output", args.output,
                   "draw the program: an SVG picture (.svg) or a page with the picture beside "
                   "the program text (.html); the summary is then printed only when asked")
        ->type_name("PLOT.svg|PLOT.html")
        ->check([](const std::string &name) { return picture_name_fault(name); });
    app.add_option("--sheet", args.sheet,
                   "the sheet's outline at the start, machine coordinates in mm: strokes, nibbled "
                   "paths and cuts wholly off it are warned about (partly off is a notch); "
                   "without it the program's sheet comment placed by --machine or --table")
        ->type_name("X0,Y0,X1,Y1");
    app.add_option("--machine", args.machine,
                   "the press's JSON machine file, the one korvante reads "
                   "(docs/machine-file.schema.json): its table, load position, clamps, turret, "
                   "dynamics and units; the options here go over it")
        ->type_name("PRESS.json");
    app.add_option("--clamps", args.clamps,
                   "the clamps' middles along the sheet's edge, machine X in mm: strokes into "
                   "their dead zones are warned about")
        ->type_name("X1,X2,...");
    app.add_option("--dead-zone", args.dead_zone,
                   "a clamp's dead zone, mm: its width along the edge and its depth from the "
                   "edge (machine Y 0) into the sheet")
        ->type_name("W,D");
    app.add_option("--machine-dynamics", args.dynamics_file,
                   "the machine's dynamics for the press time: lines NAME = VALUE (see "
                   "docs/ncplot.md); figures not named keep their defaults")
        ->type_name("FILE");
    // A vector, so the option can be given several times; the settings stay in order as plain text
    // until read_machine_dynamics takes them apart.
    app.add_option("--dynamics", args.dynamics,
                   "one figure of the machine's dynamics, over the file's: x_speed, y_speed "
                   "(m/min), x_acceleration, y_acceleration (m/s²), punch_rate, nibble_rate "
                   "(strokes/min), tool_change, clamp_cycle (s), index_speed (rpm)")
        ->type_name("NAME=VALUE");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int code = app.exit(e);
        // Asking for help counts as success, and every other fault of the command line becomes
        // exit_no_program.
        return code == 0 ? exit_clean : exit_no_program;
    }
    // Can be asked only after the parsing. The count tells an explicit "--units mm" from the
    // default, which the string itself does not show.
    args.units_given = app.count("--units") > 0;
    return summary(args);
}

}  // namespace

// Whatever the command printed must have reached standard output and
// standard error.
int main(int argc, char **argv) {
    // The command runs first, as an argument of this call, and its exit code is passed on;
    // exit_unreadable is the code handed over for output that could not be written.
    return outfile::end_with_standard_streams("ncplot", ncplot_command(argc, argv), exit_unreadable);
}
