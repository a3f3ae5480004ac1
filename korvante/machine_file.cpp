// Machine files (see machine_file.h and docs/job-file.md): read by the job
// file reader as a file of their own kind, then the starting values of the
// job that names them.
#include "korvante/machine_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace korvante {

ReadStatus parse_machine_text(const std::string &text, const std::string &name,
                              MachineFile *machine, std::string *why) {
    // Filled apart from *machine, because the reader writes values, given and doc before its
    // status is known here.
    MachineFile read;
    read.name = name;
    // A default Job and null origins: nothing lies beneath a machine file. The document is kept in
    // read.doc because origins_of passes it on to the reading of the job.
    ReadStatus s = read_file_text(text, name, FileKind::machine, Job{}, nullptr, &read.values,
                                  &read.given, why, &read.doc);
    if (s == ReadStatus::ok) *machine = std::move(read);
    return s;
}

ReadStatus read_machine_file(const std::string &path, MachineFile *machine, std::string *why) {
    std::string text;
    ReadStatus s = read_text_file(path, &text, why);
    if (s != ReadStatus::ok) return s;
    return parse_machine_text(text, path, machine, why);
}

ReadStatus read_named_machine_file(const std::string &path, const std::string &job_name,
                                   MachineFile *machine, std::string *why) {
    const std::string named_by = " (the machine_file of " + job_name + ")";
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // status follows links, so a link to a regular file passes. A missing path, or one whose
    // status cannot be had, counts as not existing and goes on to read_machine_file, whose read
    // reports it.
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        *why = path + ": not a regular file" + named_by;
        return ReadStatus::io_error;
    }
    ReadStatus s = read_machine_file(path, machine, why);
    // Only a failed read gets the suffix; faults in the content already name the machine file, one
    // per line.
    if (s == ReadStatus::io_error) *why += named_by;
    return s;
}

ReadStatus parse_job_on_machine(const std::string &text, const std::string &name,
                                const MachineFile &machine, Job *job, std::string *why) {
    const Origins origins = origins_of(machine);
    return read_file_text(text, name, FileKind::job, machine.values, &origins, job, nullptr, why);
}

std::string machine_file_path(const std::string &job_path, const std::string &key) {
    const std::filesystem::path p(key);
    // On Windows "C:press.json" has a root name without being absolute, and is kept as it stands
    // too.
    if (p.is_absolute() || p.has_root_name()) return key;
    const std::filesystem::path folder = std::filesystem::path(job_path).parent_path();
    // A job path without a folder, such as "job.json", has an empty parent, so the key is returned
    // unchanged.
    return folder.empty() ? key : (folder / p).string();
}

Origins origins_of(const MachineFile &machine) {
    Origins o;
    o.machine_name = machine.name;
    o.machine_doc = machine.doc;
    o.from_machine.insert(machine.given.begin(), machine.given.end());
    return o;
}

// Erases the exact path only: "machine.table[0]" would leave "machine.table" in the set. A path
// that is not there changes nothing.
void given_by_job(Origins *origins, const std::string &path) { origins->from_machine.erase(path); }

// Returns a reference into origins or to job_name itself, so both must outlive its use.
const std::string &file_of(const Origins &origins, const std::string &path,
                           const std::string &job_name) {
    for (const std::string &p : origins.from_machine) {
        // "machine.table" holds "machine.table" and "machine.table[1]", not
        // "machine.tablet"; "tools" holds "tools[3].number".
        if (path.compare(0, p.size(), p) != 0) continue;
        // For "machine.table[0]" and the entry "machine.table", the character at 13 is '[', a
        // match; in "machine.tablet" it is 't', and the search goes on.
        if (path.size() == p.size() || path[p.size()] == '.' || path[p.size()] == '[')
            return origins.machine_name;
    }
    return job_name;
}

}  // namespace korvante
