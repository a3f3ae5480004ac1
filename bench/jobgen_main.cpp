// jobgen: writes a generated job file (see bench/jobgen.h).
//
//   jobgen OPERATIONS [-o JOB.json] [--seed N] [--inch]
//          [--hits W] [--nibbles W] [--cuts W] [--calls W]
//
// The shares W are weights of the body's operations (default 86, 6, 4, 4).
#include <cstdio>
#include <cstring>
#include <string>

#include <CLI/CLI.hpp>

#include "bench/jobgen.h"

int main(int argc, char **argv) {
    CLI::App app{"Writes a generated job file: a nest of single hits, nibbling, G86 cuts and "
                 "subprogram calls, the same bytes for the same settings.",
                 "jobgen"};
    jobgen::Mix mix;
    std::string output = "-";
    // Percentages here, where Mix has fractions; generate divides by the sum, so only the
    // proportions count.
    double hits = 86, nibbles = 6, cuts = 4, calls = 4;
    app.add_option("operations", mix.operations, "operations of the body (about)")
        ->required()
        ->check(CLI::Range(1L, 1000000000L));
    app.add_option("-o,--output", output, "the job file; '-' (default) is standard output")
        ->type_name("JOB.json");
    app.add_option("--seed", mix.seed, "the seed of the generator (default 1)");
    app.add_flag("--inch", mix.inch, "a program in inches");
    app.add_option("--hits", hits, "weight of single hits (default 86)")->check(CLI::NonNegativeNumber);
    app.add_option("--nibbles", nibbles, "weight of nibbled elements (default 6)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--cuts", cuts, "weight of G86 cuts (default 4)")->check(CLI::NonNegativeNumber);
    app.add_option("--calls", calls, "weight of subprogram calls (default 4)")
        ->check(CLI::NonNegativeNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 also throws for --help, for which exit returns 0; each real usage error is brought
        // to code 2, apart from code 3 for output that fails.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Each weight may be 0 by itself, so only the sum shows that nothing is left; generate needs a
    // positive share to choose a kind.
    if (hits + nibbles + cuts + calls <= 0) {
        std::fprintf(stderr, "jobgen: every weight is 0\n");
        return 2;
    }
    mix.hits = hits;
    mix.nibbles = nibbles;
    mix.cuts = cuts;
    mix.calls = calls;

    const std::string text = jobgen::generate(mix);
    // Binary mode keeps the bytes as generated on platforms that translate line ends.
    std::FILE *f = output == "-" ? stdout : std::fopen(output.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "jobgen: %s: %s\n", output.c_str(), std::strerror(errno));
        return 3;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Data still in the buffer may fail only now, so the flush or close counts too, and it comes
    // before ok so that it happens after a short write as well. stdout is flushed, not closed, as
    // it was not opened here.
    ok = (f == stdout ? std::fflush(f) : std::fclose(f)) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "jobgen: %s: cannot write\n", output.c_str());
        return 3;
    }
    return 0;
}
