// The job file: a JSON description of one sheet (program, machine, sheet,
// tool library and turret, subprograms, operations) read into a Job, and
// the message file that replaces texts of the host's message table.
//
// Everything is checked before the caller sees a Job: a file with any
// fault gives no Job, only the list of faults, each naming the file and
// either the line and column (a JSON syntax error) or the JSON path of the
// value ("operations[12].x: not a number"). docs/job-file.md describes
// every field.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "korvante/job.h"

namespace korvante {

enum class ReadStatus {
    ok,        // read and checked
    io_error,  // the file could not be opened or read
    invalid,   // the text is not a valid job (or message) file
};

// Reads and checks a job file. On ok, *job holds the job; otherwise *why
// holds one fault per line (no trailing newline) and *job is unchanged.
ReadStatus read_job_file(const std::string &path, Job *job, std::string *why);

// The same for a text already in memory; name stands for the file in the
// messages. The result is ok or invalid.
ReadStatus parse_job_text(const std::string &text, const std::string &name, Job *job,
                          std::string *why);

// The same with a machine file (korvante/machine_file.h): machine_path, when
// not empty, is read in place of the one that the job's "machine_file" key
// names (the command line's --machine). The job's own values override the
// machine file's; a fault names the file in which its value stands. A
// machine file that cannot be read is an io_error. *machine_used, when not
// null, gets the path of the machine file read (empty: none).
ReadStatus read_job_file(const std::string &path, const std::string &machine_path, Job *job,
                         std::string *why, std::string *machine_used = nullptr);
ReadStatus parse_job_text(const std::string &text, const std::string &name,
                          const std::string &machine_path, Job *job, std::string *why,
                          std::string *machine_used = nullptr);

// The largest file korvante reads (job, machine file, message file), bytes.
constexpr std::size_t max_file_size = std::size_t(1) << 30;

// Reads a whole file in binary, at most limit bytes (max_file_size when not
// given); io_error with "PATH: cannot open the file (REASON)", "PATH: cannot
// read the file" or "PATH: larger than N MiB" in *why.
ReadStatus read_text_file(const std::string &path, std::string *text, std::string *why);
ReadStatus read_text_file(const std::string &path, std::size_t limit, std::string *text,
                          std::string *why);

// Reads a message file: a JSON object whose keys are message numbers of the
// built-in table (decimal) and whose values are the texts that replace
// theirs. *texts gets the built-in table with those texts put in.
ReadStatus read_messages_file(const std::string &path, std::map<int, std::string> *texts,
                              std::string *why);
ReadStatus parse_messages_text(const std::string &text, const std::string &name,
                               const std::map<int, std::string> &builtin,
                               std::map<int, std::string> *texts, std::string *why);

// Line and column (both from 1, columns in characters) of the character at
// byte offset `offset` (from 0) of text.
void line_and_column(const std::string &text, std::size_t offset, int *line, int *column);

}  // namespace korvante
