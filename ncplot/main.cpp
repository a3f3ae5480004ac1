// ncplot: reads an NC program as the press runs it and tells what it does.
//
//   ncplot PROGRAM.nc [--summary] [--json] [--units mm|inch] [--table X0,Y0,X1,Y1]
//          [-o PLOT.svg|PLOT.html [--sheet X0,Y0,X1,Y1]]
//
// Each action of the command is a function of its own below (the summary
// today); further actions and subcommands hang off main's CLI::App.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ncplot/ncplot.h"
#include "ncplot/plot.h"

namespace {

// Exit codes.
constexpr int exit_clean = 0;      // read, no warning
constexpr int exit_warnings = 1;   // read, with warnings
constexpr int exit_no_program = 2; // the text is no program, or bad usage
constexpr int exit_unreadable = 3; // the file cannot be opened or read

struct ReadArgs {
    std::string program;
    bool summary = false;
    bool json = false;
    std::string units = "mm";
    std::string table;
    std::string output;  // the picture: .svg or .html
    std::string sheet;
};

// "X0,Y0,X1,Y1" in mm; false when it is not four numbers.
bool parse_table(const std::string &text, ncplot::Extent &table) {
    double v[4];
    const char *p = text.data();
    const char *e = p + text.size();
    for (int i = 0; i < 4; ++i) {
        if (p < e && *p == '+') ++p;
        auto r = std::from_chars(p, e, v[i]);
        if (r.ec != std::errc() || !std::isfinite(v[i])) return false;
        p = r.ptr;
        if (i < 3) {
            if (p >= e || *p != ',') return false;
            ++p;
        }
    }
    if (p != e) return false;
    table.x0 = std::min(v[0], v[2]);
    table.x1 = std::max(v[0], v[2]);
    table.y0 = std::min(v[1], v[3]);
    table.y1 = std::max(v[1], v[3]);
    table.known = true;
    return true;
}

// The picture of the program, by the name's ending: SVG or the page.
int write_plot(const ReadArgs &args, const std::string &text, const ncplot::Reading &reading,
               const ncplot::Options &options) {
    std::string ending = std::filesystem::path(args.output).extension().string();
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ec;
    if (std::filesystem::equivalent(args.output, args.program, ec)) {
        std::cerr << "ncplot: " << args.output << ": the picture would overwrite the program\n";
        return exit_no_program;
    }
    ncplot::PlotOptions plot;
    plot.table = options.table;
    plot.sheet = options.sheet;
    plot.name = std::filesystem::path(args.program).filename().string();
    std::string picture;
    if (ending == ".svg") picture = ncplot::plot_svg(reading, plot);
    else picture = ncplot::plot_html(text, reading, plot);
    std::ofstream out(args.output, std::ios::binary | std::ios::trunc);
    out << picture;
    out.close();
    if (!out) {
        std::cerr << "ncplot: " << args.output << ": cannot be written\n";
        return exit_unreadable;
    }
    return exit_clean;
}

bool read_file(const std::string &path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    text = std::move(all).str();
    return true;
}

int summary(const ReadArgs &args) {
    ncplot::Options options;
    options.units = args.units == "inch" ? ncplot::Units::inch : ncplot::Units::mm;
    if (!args.table.empty() && !parse_table(args.table, options.table)) {
        std::cerr << "ncplot: --table wants four numbers X0,Y0,X1,Y1 (mm), not '" << args.table
                  << "'\n";
        return exit_no_program;
    }
    if (!args.sheet.empty() && !parse_table(args.sheet, options.sheet)) {
        std::cerr << "ncplot: --sheet wants four numbers X0,Y0,X1,Y1 (mm), not '" << args.sheet
                  << "'\n";
        return exit_no_program;
    }
    std::string text;
    if (!read_file(args.program, text)) {
        std::cerr << "ncplot: " << args.program << ": cannot be opened or read\n";
        return exit_unreadable;
    }
    ncplot::Reading reading = ncplot::read_program(text, options);
    if (!args.output.empty()) {
        int code = write_plot(args, text, reading, options);
        if (code != exit_clean) return code;
    }
    if (args.output.empty() || args.summary || args.json) {
        std::cout << (args.json ? ncplot::summary_json(reading) : ncplot::summary_text(reading));
        std::cout.flush();
    }
    if (!reading.is_program) {
        std::cerr << "ncplot: " << args.program << ": not an NC program: " << reading.error
                  << "\n";
        return exit_no_program;
    }
    return reading.warnings.empty() ? exit_clean : exit_warnings;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"Reads an NC program of the turret punch press as the press runs it: the "
                 "strokes, nibbled paths, cuts, tool changes and clamp cycles, with the press's "
                 "checks (doubled strokes, rapid moves while nibbling, strokes off the table, "
                 "faults of the text).\n"
                 "Exit codes: 0 read without warnings, 1 read with warnings, 2 not an NC "
                 "program or bad usage, 3 the file cannot be opened or read."};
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
        ->check([](const std::string &name) {
            std::string e = std::filesystem::path(name).extension().string();
            std::transform(e.begin(), e.end(), e.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return e == ".svg" || e == ".html" || e == ".htm"
                       ? std::string()
                       : std::string("the picture's name ends in .svg or .html");
        });
    app.add_option("--sheet", args.sheet,
                   "the sheet's outline at the start, machine coordinates in mm, for the picture")
        ->type_name("X0,Y0,X1,Y1");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int code = app.exit(e);
        return code == 0 ? exit_clean : exit_no_program;
    }
    return summary(args);
}
