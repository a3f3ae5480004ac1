// Reading an input whole, within its bound (see input_file.h).
#include "ncplot/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace ncplot {
namespace {

namespace fs = std::filesystem;

// What a file that is no file or pipe is, for the message.
const char *kind_of(fs::file_type type) {
    switch (type) {
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::socket: return "a socket";
    default: return "neither a file nor a pipe";
    }
}

// Reads f to its end into *text, never past bound; the errno of the fault,
// EFBIG past the bound, 0 when all was read.
int read_to_end(std::FILE *f, std::size_t bound, std::string *text) {
    char chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n > bound - text->size()) return EFBIG;
        text->append(chunk, n);
        if (n < sizeof chunk) break;
    }
    return std::ferror(f) ? (errno ? errno : EIO) : 0;
}

}  // namespace

bool read_input_file(const std::string &path, std::size_t bound, std::string *text,
                     std::string *why) {
    text->clear();
    const std::string over = path + ": holds more than " + std::to_string(bound) + " bytes";
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        *why = path + ": cannot open the file: " + ec.message();
        return false;
    }
    std::size_t size = 0;
    switch (status.type()) {
    case fs::file_type::directory:
        *why = path + ": cannot read the file: " + std::strerror(EISDIR);
        return false;
    case fs::file_type::regular: {
        // A file that is larger than the bound (a sparse one too) is not read.
        const std::uintmax_t bytes = fs::file_size(path, ec);
        if (!ec && bytes > bound) {
            *why = over;
            return false;
        }
        size = ec ? 0 : static_cast<std::size_t>(bytes);
        break;
    }
    case fs::file_type::fifo: break;
    default:
        *why = path + ": is " + kind_of(status.type()) + ", not a file or a pipe";
        return false;
    }
    errno = 0;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *why = path + ": cannot open the file: " + std::strerror(errno ? errno : EIO);
        return false;
    }
    int err = 0;
    try {
        text->reserve(size);
        errno = 0;
        err = read_to_end(f, bound, text);
    } catch (const std::bad_alloc &) {
        err = ENOMEM;
    }
    std::fclose(f);
    if (err) {
        text->clear();
        text->shrink_to_fit();
        *why = err == EFBIG ? over : path + ": cannot read the file: " + std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace ncplot
