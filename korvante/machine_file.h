// Machine files: the press's settings, and optionally the program's defaults
// and the turret, in a file of their own that every job for that press names
// (docs/job-file.md, "The machine file").
//
// A machine file holds the keys `machine`, `program`, `tools` and `stations`
// of a job file (and `$schema` and `comment`, which are ignored). The job file
// reader reads it into a Job, and then reads the job with that Job as its
// starting values: a key that the job gives within `machine` or `program`
// replaces the machine file's value of that key, and a `tools` or `stations`
// array in the job replaces the machine file's whole. A fault names the file
// in which the value stands, with its JSON path.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvante/job.h"
#include "korvante/job_file.h"

namespace korvante {

namespace json_reading {
class Document;
}

struct MachineFile {
    std::string name;                // the file, as the faults name it
    Job values;                      // the job's starting values: defaults where the file is silent
    std::vector<std::string> given;  // JSON paths of what the file gives: "machine.table",
                                     // "program.units", "tools", "stations"
    // The file's text as read, for the line and column of a fault that a
    // value of it meets once the job is read.
    std::shared_ptr<const json_reading::Document> doc;
};

// Reads and checks a machine file. On ok, *machine holds it; otherwise *why
// holds one fault per line and *machine is unchanged. Values that depend on
// the job (a station's tool, a length below one unit of the program's units)
// are checked once the job is read on top of it.
ReadStatus read_machine_file(const std::string &path, MachineFile *machine, std::string *why);
ReadStatus parse_machine_text(const std::string &text, const std::string &name,
                              MachineFile *machine, std::string *why);

// The machine file that a job's "machine_file" key names (path resolved by
// machine_file_path): as read_machine_file, but it must be a regular file
// (a job cannot make korvante read a device or a FIFO), and a file that
// cannot be read says which job named it.
ReadStatus read_named_machine_file(const std::string &path, const std::string &job_name,
                                   MachineFile *machine, std::string *why);

// Reads a job text on top of a machine file already read, as a job file
// that names it does (the job's own "machine_file" key is not followed).
ReadStatus parse_job_on_machine(const std::string &text, const std::string &name,
                                const MachineFile &machine, Job *job, std::string *why);

// The path of the machine file that a job's "machine_file" key names: the
// key as it stands when it is absolute, else relative to the job file's
// folder ("examples/brackets.json" and "machines/press.json" give
// "examples/machines/press.json").
std::string machine_file_path(const std::string &job_path, const std::string &key);

// Where the values of a job read on top of a machine file stand: the paths
// that the machine file gave and the job did not.
struct Origins {
    std::string machine_name;
    std::set<std::string> from_machine;
    std::shared_ptr<const json_reading::Document> machine_doc;
};

// The origins of a machine file before the job is read: all it gives.
Origins origins_of(const MachineFile &machine);

// The job gives the value at path (a key of `machine` or `program`, or
// `tools` or `stations` whole): it no longer comes from the machine file.
void given_by_job(Origins *origins, const std::string &path);

// The file that holds the value at a JSON path of the job ("machine.table[0]",
// "stations[2].tool"): the machine file when the value came from it, else
// job_name.
const std::string &file_of(const Origins &origins, const std::string &path,
                           const std::string &job_name);

// ---- The reader's entry for both kinds of file (job_file.cpp) ---------------

enum class FileKind {
    job,      // a whole job: sheet and operations required
    machine,  // a machine file: machine, program, tools, stations only
};

// Reads text as a file of the given kind, with *start as the starting values
// (a default Job for a machine file, the machine file's values for a job) and
// origins saying which of them came from a machine file (null: none). On
// ok, *out holds the result and *given (when not null) the JSON paths of the
// `machine` and `program` keys and the `tools` and `stations` arrays that the
// text gives, and *kept (when not null) the document with its text. A job's
// "machine_file" key is not followed here.
ReadStatus read_file_text(const std::string &text, const std::string &name, FileKind kind,
                          const Job &start, const Origins *origins, Job *out,
                          std::vector<std::string> *given, std::string *why,
                          std::shared_ptr<const json_reading::Document> *kept = nullptr);

}  // namespace korvante
