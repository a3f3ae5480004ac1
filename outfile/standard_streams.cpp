// Standard output and standard error checked at the end (see standard_streams.h).
#include "outfile/standard_streams.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace outfile {
namespace {

// The first error of a write to each stream, 0 while there is none: a
// later call may have changed errno by the time the end is checked.
int stdout_error = 0;
int stderr_error = 0;

int &error_of(std::FILE *stream) { return stream == stdout ? stdout_error : stderr_error; }

// Flushes stream; its error (the one kept, else the flush's, else EIO),
// 0 when everything written reached it.
int flushed(std::FILE *stream) {
    errno = 0;
    const bool ok = std::fflush(stream) == 0;
    const int flush_error = errno;
    int &kept = error_of(stream);
    if (ok && !std::ferror(stream) && !kept) return 0;
    return kept ? kept : flush_error ? flush_error : EIO;
}

}  // namespace

bool write_standard_stream(std::FILE *stream, const char *data, std::size_t size) {
#if defined(_WIN32)
    if (stream == stdout) _setmode(_fileno(stdout), _O_BINARY);
#endif
    errno = 0;
    bool ok = std::fwrite(data, 1, size, stream) == size;
    ok = std::fflush(stream) == 0 && ok;
    int &kept = error_of(stream);
    if (!ok && !kept) kept = errno ? errno : EIO;
    return ok;
}

bool close_standard_streams(std::string *why) {
    std::cout.flush();
    std::cerr.flush();
    int out = flushed(stdout);
    if (!std::cout && !out) out = EIO;
    // The close itself can report a write that the device took late; a
    // standard output that was never open and never written is no fault.
    errno = 0;
    if (std::fclose(stdout) != 0 && !out && errno != EBADF) out = errno ? errno : EIO;
    int err = flushed(stderr);
    if (!std::cerr && !err) err = EIO;
    if (out) *why = std::string("standard output: cannot write: ") + std::strerror(out);
    else if (err) *why = std::string("standard error: cannot write: ") + std::strerror(err);
    return !out && !err;
}

int end_with_standard_streams(const char *command, int code, int exit_io_error) {
    std::string why;
    if (close_standard_streams(&why)) return code;
    std::fprintf(stderr, "%s: %s\n", command, why.c_str());
    return exit_io_error;
}

}  // namespace outfile
