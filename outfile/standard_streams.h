// Standard output and standard error of a command, checked at its end: a
// result that could not be written there (a full device, a closed pipe, a
// disk that fails) is an error of the command, never lost without a word.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace outfile {

// Writes data to stream (standard output as bytes, also on Windows) and
// flushes it. False when it could not; the system's reason is kept for
// close_standard_streams.
bool write_standard_stream(std::FILE *stream, const char *data, std::size_t size);
inline bool write_standard_stream(std::FILE *stream, const std::string &data) {
    return write_standard_stream(stream, data.data(), data.size());
}

// The end of a command: flushes std::cout, std::cerr, stdout and stderr,
// closes standard output and checks both. False with *why ("standard output:
// cannot write: REASON", or the same of standard error) when a write to
// either failed, at the end or before. (Standard error is flushed, not
// closed: what the run-time writes there at exit still has it.)
bool close_standard_streams(std::string *why);

// code, or exit_io_error when close_standard_streams fails; the fault is said
// on standard error (as "COMMAND: standard output: cannot write: REASON")
// while that can still be written.
int end_with_standard_streams(const char *command, int code, int exit_io_error);

}  // namespace outfile
