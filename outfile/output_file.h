// Writing an output file (korvante's NC program, trace and picture, ncplot's
// pictures) so that a file that was there is either replaced whole or left as
// it was.
//
// A regular file (or a path that does not exist yet) is written into a new
// file beside it, flushed to disk, and renamed over it; the new file takes the
// old one's permissions (and, where allowed, its owner). A symbolic link is
// written through: its final target is what gets replaced. A character device
// or a FIFO is written directly, never replaced; a directory, a block device or
// a socket is refused. While the new file exists, SIGINT, SIGTERM and SIGHUP
// remove it before the process ends.
//
// Both commands link this one writer (the outfile library).#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace outfile {

// Writes data to path as described above. False with *why (the path and the
// reason) when nothing was written; path is then as it was, and no new file
// is left beside it.
bool write_output_file(const std::string &path, const std::string &data, std::string *why);

// The same for data made in pieces (a trace of any length): produce is called
// once and hands each piece, in order, to put. When produce returns false, or
// a piece could not be written, nothing is written, as above.
using OutputPut = std::function<bool(const char *data, std::size_t size)>;
bool write_output_file(const std::string &path, const std::function<bool(const OutputPut &put)> &produce,
                       std::string *why);

// The system calls that the write goes through, each reporting its error as
// an error code (empty on success). Tests replace them to make a write, a
// flush to disk, the close or the rename fail.
struct OutputCalls {
    // Writes up to size bytes; *written gets how many were.
    std::error_code (*write)(int fd, const char *data, std::size_t size, std::size_t *written);
    std::error_code (*sync)(int fd);
    // Closes the new file (it is closed whatever the result).
    std::error_code (*close)(int fd);
    std::error_code (*rename)(const std::filesystem::path &from, const std::filesystem::path &to);
};
OutputCalls system_output_calls();
// The calls in use from now on (system_output_calls() puts the real ones back).
void set_output_calls(const OutputCalls &calls);

// True when a and b name one file: the same file by any name (a link, a hard
// link, another spelling of the path), or the same path where neither exists
// yet. An output is never written over an input.
bool same_file(const std::string &a, const std::string &b);

}  // namespace outfile
