// Writing an output file whole (see output_file.h).
#include "outfile/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace outfile {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::error_code system_write(int fd, const char *data, std::size_t size, std::size_t *written) {
    *written = 0;
#if defined(_WIN32)
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int n = _write(fd, data, chunk);
#else
    const ssize_t n = ::write(fd, data, size);
#endif
    if (n < 0) return last_error();
    *written = static_cast<std::size_t>(n);
    return {};
}

std::error_code system_sync(int fd) {
#if defined(_WIN32)
    return _commit(fd) == 0 ? std::error_code() : last_error();
#else
    return ::fsync(fd) == 0 ? std::error_code() : last_error();
#endif
}

// Replaces an existing target (on Windows too: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING).
std::error_code system_rename(const fs::path &from, const fs::path &to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

int close_fd(int fd) {
#if defined(_WIN32)
    return _close(fd);
#else
    return ::close(fd);
#endif
}

std::error_code system_close(int fd) { return close_fd(fd) == 0 ? std::error_code() : last_error(); }

OutputCalls calls_in_use = {system_write, system_sync, system_close, system_rename};

std::error_code write_all(int fd, const char *data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        std::size_t n = 0;
        const std::error_code ec = calls_in_use.write(fd, data + done, size - done, &n);
        if (ec == std::errc::interrupted) continue;
        if (ec) return ec;
        if (n == 0) return std::make_error_code(std::errc::io_error);
        done += n;
    }
    return {};
}

// Writes every piece that produce hands on; the first error ends it.
std::error_code write_pieces(int fd, const std::function<bool(const OutputPut &)> &produce) {
    std::error_code ec;
    const bool made = produce([&](const char *data, std::size_t size) {
        ec = write_all(fd, data, size);
        return !ec;
    });
    if (!ec && !made) ec = std::make_error_code(std::errc::io_error);
    return ec;
}

long process_id() {
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

int open_new(const fs::path &path) {
#if defined(_WIN32)
    return _wopen(path.wstring().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

#if !defined(_WIN32)
// ---- The new file on a signal ----------------------------------------------------

// While the new file exists, SIGINT, SIGTERM and SIGHUP remove it and then
// end the process as they would have. A signal that was ignored stays ignored.
constexpr int removal_signals[] = {SIGINT, SIGTERM, SIGHUP};
char pending_path[4096];
volatile std::sig_atomic_t pending = 0;
struct sigaction saved_actions[3];
bool replaced_action[3];

void remove_pending_and_end(int sig) {
    if (pending) unlink(pending_path);
    // SA_RESETHAND has put the default action back: raised again, the signal
    // ends the process once this handler returns.
    raise(sig);
}

// Keeps the removal signals from arriving while the new file is created and
// marked, so that no file is left unmarked and no other file is removed.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : removal_signals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t old_;
};

// Called with the signals held, once the new file exists.
void mark_pending(const fs::path &path) {
    const std::string &s = path.native();
    std::memcpy(pending_path, s.c_str(), s.size() + 1);  // the caller checked the size
    pending = 1;
    for (std::size_t i = 0; i < 3; ++i) {
        replaced_action[i] = false;
        if (sigaction(removal_signals[i], nullptr, &saved_actions[i]) != 0) continue;
        if (!(saved_actions[i].sa_flags & SA_SIGINFO) && saved_actions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = remove_pending_and_end;
        act.sa_flags = SA_RESETHAND;
        sigemptyset(&act.sa_mask);
        for (int sig : removal_signals) sigaddset(&act.sa_mask, sig);
        replaced_action[i] = sigaction(removal_signals[i], &act, nullptr) == 0;
    }
}

// The new file is gone (renamed or removed).
void clear_pending() {
    SignalsHeld held;
    pending = 0;
    for (std::size_t i = 0; i < 3; ++i)
        if (replaced_action[i]) sigaction(removal_signals[i], &saved_actions[i], nullptr);
}

// ---- The target -----------------------------------------------------------------

// The file that path names once the symbolic links that it ends in are followed.
std::error_code final_target(const fs::path &path, fs::path *target) {
    fs::path p = path;
    for (int links = 0; links < 40; ++links) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            *target = p;
            return {};
        }
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) return ec;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

// A FIFO or a character device: written as it stands, never replaced.
bool write_directly(const std::string &path, const fs::path &target,
                    const std::function<bool(const OutputPut &)> &produce,
                    std::string *why) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = path + ": cannot open: " + last_error().message();
        return false;
    }
    struct stat st;
    std::error_code ec;
    if (fstat(fd, &st) != 0) ec = last_error();
    else if (S_ISREG(st.st_mode)) ec = std::make_error_code(std::errc::device_or_resource_busy);
    if (!ec) ec = write_pieces(fd, produce);
    if (const std::error_code closed = calls_in_use.close(fd); closed && !ec) ec = closed;
    if (ec) {
        *why = path + ": cannot write: " + ec.message();
        return false;
    }
    return true;
}
#endif

}  // namespace

OutputCalls system_output_calls() { return {system_write, system_sync, system_close, system_rename}; }

void set_output_calls(const OutputCalls &calls) { calls_in_use = calls; }

bool same_file(const std::string &a, const std::string &b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

bool write_output_file(const std::string &path, const std::string &data, std::string *why) {
    return write_output_file(
        path, [&](const OutputPut &put) { return put(data.data(), data.size()); }, why);
}

bool write_output_file(const std::string &path,
                       const std::function<bool(const OutputPut &put)> &produce, std::string *why) {
    fs::path target(path);
    bool keep_mode = false;
#if defined(_WIN32)
    std::error_code ignored;
    if (fs::is_directory(target, ignored)) {
        *why = path + ": cannot replace: it is a directory";
        return false;
    }
#else
    struct stat old;
    if (std::error_code ec = final_target(fs::path(path), &target)) {
        *why = path + ": cannot follow the link: " + ec.message();
        return false;
    }
    if (lstat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            *why = path + ": cannot replace: it is a directory";
            return false;
        }
        if (S_ISFIFO(old.st_mode) || S_ISCHR(old.st_mode))
            return write_directly(path, target, produce, why);
        if (S_ISBLK(old.st_mode) || S_ISSOCK(old.st_mode)) {
            *why = path + (S_ISBLK(old.st_mode) ? ": is a block device" : ": is a socket") +
                   "; outputs are written only to files, FIFOs and character devices";
            return false;
        }
        keep_mode = S_ISREG(old.st_mode);
    }
#endif

    // The new file beside the target: target.part-PID-N, created exclusively.
    fs::path temp;
    int fd = -1;
    int err = 0;
    {
#if !defined(_WIN32)
        SignalsHeld held;
#endif
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp = target;
            temp += ".part-" + std::to_string(process_id()) + "-" + std::to_string(attempt);
#if !defined(_WIN32)
            if (temp.native().size() >= sizeof pending_path) {
                errno = ENAMETOOLONG;
                break;
            }
#endif
            errno = 0;
            fd = open_new(temp);
            if (fd < 0 && errno != EEXIST) break;
        }
        err = errno;
#if !defined(_WIN32)
        if (fd >= 0) mark_pending(temp);
#endif
    }
    if (fd < 0) {
        *why = path + ": cannot create a file beside it: " + std::strerror(err ? err : EIO);
        return false;
    }

    const char *step = "cannot write: ";
    std::error_code ec;
#if !defined(_WIN32)
    // The old file's owner (where we may give it) and permissions.
    if (keep_mode) {
        if (old.st_uid != geteuid() || old.st_gid != getegid()) {
            if (fchown(fd, old.st_uid, old.st_gid) != 0) {
                // Not allowed to give it away: the new file stays ours.
            }
        }
        if (fchmod(fd, old.st_mode & 07777) != 0) ec = last_error();
    }
#else
    (void)keep_mode;
#endif
    if (!ec) ec = write_pieces(fd, produce);
    if (!ec) {
        step = "cannot flush to disk: ";
        ec = calls_in_use.sync(fd);
    }
    if (const std::error_code closed = calls_in_use.close(fd); closed && !ec) {
        step = "cannot write: ";
        ec = closed;
    }
    if (!ec) {
        step = "cannot replace: ";
        ec = calls_in_use.rename(temp, target);
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
#if !defined(_WIN32)
        clear_pending();
#endif
        *why = path + ": " + step + ec.message();
        return false;
    }
#if !defined(_WIN32)
    clear_pending();
    // The rename itself on disk too; a folder that cannot be flushed (some
    // file systems refuse it) still holds the renamed file.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) != 0) {
            // see above
        }
        ::close(dir);
    }
#endif
    return true;
}

}  // namespace outfile
