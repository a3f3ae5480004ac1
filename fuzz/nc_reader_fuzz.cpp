// Fuzz target: ncplot's reading of an NC program. Any text gives a reading,
// with warnings or an error saying why it is no program: never a crash, a
// hang or memory without bound, and never more than the bounds it was given.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ncplot/ncplot.h"

namespace {
[[noreturn]] void fault(const char *what) {
    std::fprintf(stderr, "nc reader fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the options; the rest is the program's text.
    const unsigned flags = data[0];
    std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

    ncplot::Options options;
    options.units = flags & 1 ? ncplot::Units::inch : ncplot::Units::mm;
    if (flags & 2) options.table = {-2500, 0, 0, 1250, true};
    if (flags & 4) options.sheet = {0, 0, 1000, 500, true};
    // The clamps' dead zones and a turret: every footprint checked against them.
    if (flags & 64) options.clamps = {{200, 700}, 80, 40};
    if (flags & 128) options.turret = {{1, 12.7, false, 0}, {2, 50.8, true, 0}, {5, 88.9, false, 90}};
    // Small bounds, so that a run reaches them often and quickly.
    options.max_events = 20000;
    options.max_sub_blocks = 200000;
    options.max_call_depth = 1 + static_cast<int>((flags >> 3) & 7);
    options.max_warnings_per_check = 20;

    ncplot::Reading r = ncplot::read_program(text, options);
    if (!r.is_program && r.error.empty()) fault("no program, and no error that says why");
    if (r.events.size() > options.max_events) fault("more events than the bound");
    if (r.comments.size() > options.max_events) fault("more comments than the bound");
    for (const ncplot::Event &e : r.events) {
        ncplot::path_length(e);
        ncplot::path_bounds(e);
    }
    if (ncplot::summary_text(r).empty()) fault("an empty summary");
    if (ncplot::summary_json(r).empty()) fault("an empty JSON summary");
    return 0;
}
