// Fuzz target: the job file reader and the message file reader. Any bytes
// give a job or a list of faults, each naming the file: never a crash, a
// hang or memory without bound (the runs set -timeout and -rss_limit_mb).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvante/job_file.h"
#include "korvante/korvante.h"

namespace {
[[noreturn]] void fault(const char *what, const std::string &detail) {
    std::fprintf(stderr, "job file fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    korvante::Job job;
    std::string why;
    korvante::ReadStatus s = korvante::parse_job_text(text, "job.json", &job, &why);
    if (s == korvante::ReadStatus::ok) {
        if (!why.empty()) fault("a job read with faults", why);
    } else {
        if (s != korvante::ReadStatus::invalid) fault("neither a job nor invalid", why);
        if (why.empty()) fault("a refused job without a fault", text);
        if (why.compare(0, 9, "job.json:") != 0) fault("a fault that does not name the file", why);
        // One fault a line, each naming its file (the job's, or a machine
        // file the job names): no text of the job may break a line.
        for (std::size_t at = 0, end; at <= why.size(); at = end + 1) {
            end = why.find('\n', at);
            if (end == std::string::npos) end = why.size();
            const std::string line = why.substr(at, end - at);
            if (line.empty() || line.find(": ") == std::string::npos || line.find('\r') != std::string::npos)
                fault("a fault line that names no file", why);
        }
    }

    std::map<int, std::string> texts;
    std::string why_messages;
    s = korvante::parse_messages_text(text, "messages.json", korvante::builtin_messages(), &texts,
                                      &why_messages);
    if (s != korvante::ReadStatus::ok && why_messages.empty())
        fault("refused messages without a fault", text);
    return 0;
}
