// The whole-file write of the commands' outputs, with faults put into its
// system calls: a write that fails half way, a flush to disk, a close or a
// rename that fails, a signal in the middle, a producer that gives up. Each leaves the old file whole and no new
// file beside it; a write that succeeds replaces the old file by a rename,
// only after every byte of the new one is on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "outfile/output_file.h"
#include "tests/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

const std::string old_program = "OLD PROGRAM\r\nM2\r\n";

// A program of many blocks, so that a write can fail half way.
std::string new_program() {
    std::string p;
    for (int i = 0; i < 4000; ++i) p += "G0X" + std::to_string(i) + "Y10M25\r\n";
    return p + "M2\r\n";
}

// What the replaced calls saw, in order.
struct Seen {
    std::vector<std::string> calls;
    std::size_t bytes = 0;
    std::string temp_at_rename, target_at_rename;
};
Seen seen;
int fail_errno = 0;  // the error of the failing call
int end_signal = 0;  // raised half way through the data, when not 0

std::error_code real_write(int fd, const char *data, std::size_t size, std::size_t *written) {
    return outfile::system_output_calls().write(fd, data, size, written);
}

// Writes at most 1000 bytes a call, as a pipe or a full disk might.
std::error_code short_write(int fd, const char *data, std::size_t size, std::size_t *written) {
    seen.calls.push_back("write " + std::to_string(fd));
    std::error_code ec = real_write(fd, data, size < 1000 ? size : 1000, written);
    seen.bytes += *written;
    return ec;
}

std::error_code failing_write(int fd, const char *data, std::size_t size, std::size_t *written) {
    if (seen.bytes >= new_program().size() / 2) {
        if (end_signal) raise(end_signal);
        *written = 0;
        return std::error_code(fail_errno, std::generic_category());
    }
    return short_write(fd, data, size, written);
}

std::error_code recorded_sync(int fd) {
    seen.calls.push_back("sync " + std::to_string(fd));
    return outfile::system_output_calls().sync(fd);
}

std::error_code failing_sync(int fd) {
    seen.calls.push_back("sync " + std::to_string(fd));
    return std::error_code(fail_errno, std::generic_category());
}

std::error_code recorded_close(int fd) {
    seen.calls.push_back("close " + std::to_string(fd));
    return outfile::system_output_calls().close(fd);
}

// The descriptor is closed, but the close reports a write that the disk
// refused late (as NFS does).
std::error_code failing_close(int fd) {
    recorded_close(fd);
    return std::error_code(fail_errno, std::generic_category());
}

// The first write of each piece is interrupted by a signal before a byte
// went out.
std::error_code interrupted_write(int fd, const char *data, std::size_t size, std::size_t *written) {
    static bool interrupted = false;
    interrupted = !interrupted;
    if (interrupted) {
        seen.calls.push_back("interrupted");
        *written = 0;
        return std::make_error_code(std::errc::interrupted);
    }
    return short_write(fd, data, size, written);
}

std::error_code recorded_rename(const fs::path &from, const fs::path &to) {
    seen.calls.push_back("rename");
    seen.temp_at_rename = read_file(from);
    seen.target_at_rename = read_file(to);
    return outfile::system_output_calls().rename(from, to);
}

std::error_code failing_rename(const fs::path &from, const fs::path &to) {
    seen.calls.push_back("rename");
    seen.temp_at_rename = read_file(from);
    (void)to;
    return std::error_code(fail_errno, std::generic_category());
}

class OutputFile : public TempFolderTest {
protected:
    OutputFile() : TempFolderTest("korvante-output-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        seen = Seen();
        fail_errno = 0;
        end_signal = 0;
    }
    void TearDown() override {
        outfile::set_output_calls(outfile::system_output_calls());
        TempFolderTest::TearDown();
    }

    std::set<std::string> files() const { return names_in(dir_); }
};

// Each fault, injected into one call: the write reports it with the step,
// and the old program is there byte for byte, alone in its folder.
TEST_F(OutputFile, AFaultInAnyStepLeavesTheOldFileWholeAndNoNewFile) {
    const struct {
        const char *step;
        outfile::OutputCalls calls;
        int error;
        const char *why;
    } cases[] = {
        {"write", {failing_write, recorded_sync, recorded_close, recorded_rename}, ENOSPC,
         "out.nc: cannot write: No space left on device"},
        {"sync", {short_write, failing_sync, recorded_close, recorded_rename}, EIO,
         "out.nc: cannot flush to disk: Input/output error"},
        {"close", {short_write, recorded_sync, failing_close, recorded_rename}, EDQUOT,
         "out.nc: cannot write: Disk quota exceeded"},
        {"rename", {short_write, recorded_sync, recorded_close, failing_rename}, EACCES,
         "out.nc: cannot replace: Permission denied"},
    };
    const fs::path out = dir_ / "out.nc";
    for (const auto &c : cases) {
        write_file(out, old_program);
        seen = Seen();
        fail_errno = c.error;
        outfile::set_output_calls(c.calls);
        std::string why;
        EXPECT_FALSE(outfile::write_output_file(out.string(), new_program(), &why)) << c.step;
        EXPECT_EQ(why, dir_.string() + "/" + c.why) << c.step;
        EXPECT_EQ(read_file(out), old_program) << c.step;
        EXPECT_EQ(files(), (std::set<std::string>{"out.nc"})) << c.step;
        // The step was reached: a write without it would not have failed.
        bool reached = false;
        for (const std::string &call : seen.calls) reached = reached || call.rfind(c.step, 0) == 0;
        EXPECT_TRUE(reached || std::string(c.step) == "write") << c.step;
    }
}

// A write that succeeds: every byte goes into a new file, which is flushed to
// disk before it is renamed over the old one; the old file stays untouched
// until then, and a reader that holds it open keeps reading the old program.
TEST_F(OutputFile, TheNewFileIsFlushedThenRenamedOverTheOld) {
    const fs::path out = dir_ / "out.nc";
    write_file(out, old_program);
    std::ifstream held(out, std::ios::binary);
    struct stat before;
    ASSERT_EQ(stat(out.c_str(), &before), 0);

    outfile::set_output_calls({short_write, recorded_sync, recorded_close, recorded_rename});
    std::string why;
    ASSERT_TRUE(outfile::write_output_file(out.string(), new_program(), &why)) << why;

    ASSERT_GE(seen.calls.size(), 4u);
    const std::string fd = seen.calls.front().substr(6);
    for (std::size_t i = 0; i + 3 < seen.calls.size(); ++i)
        EXPECT_EQ(seen.calls[i], "write " + fd) << i;
    EXPECT_EQ(seen.calls[seen.calls.size() - 3], "sync " + fd);
    EXPECT_EQ(seen.calls[seen.calls.size() - 2], "close " + fd);
    EXPECT_EQ(seen.calls.back(), "rename");
    EXPECT_TRUE(seen.temp_at_rename == new_program());
    EXPECT_EQ(seen.target_at_rename, old_program);

    EXPECT_TRUE(read_file(out) == new_program());
    std::ostringstream through_held;
    through_held << held.rdbuf();
    EXPECT_EQ(through_held.str(), old_program);
    struct stat after;
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(files(), (std::set<std::string>{"out.nc"}));
    // Afterwards the signals are as they were.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now;
        ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << strsignal(sig);
    }
}

// SIGINT or SIGTERM while the new file is being written: the process ends by
// the signal, as it would have, and the new file is gone.
TEST_F(OutputFile, ASignalDuringTheWriteRemovesTheNewFile) {
    // The child is a fork of this process at the statement: it writes into this
    // test's folder, which is checked here once it has ended.
    ::testing::FLAGS_gtest_death_test_style = "fast";
    const fs::path out = dir_ / "out.nc";
    for (int sig : {SIGTERM, SIGINT}) {
        write_file(out, old_program);
        EXPECT_EXIT(
            {
                end_signal = sig;
                fail_errno = EIO;
                outfile::set_output_calls({failing_write, recorded_sync, recorded_close, recorded_rename});
                std::string why;
                outfile::write_output_file(out.string(), new_program(), &why);
                std::exit(0);  // not reached: the signal ends the process
            },
            ::testing::KilledBySignal(sig), "")
            << strsignal(sig);
        EXPECT_EQ(read_file(out), old_program) << strsignal(sig);
        EXPECT_EQ(files(), (std::set<std::string>{"out.nc"})) << strsignal(sig);
    }
}

// A write interrupted by a signal before a byte went out is tried again:
// every byte reaches the file, in order.
TEST_F(OutputFile, AnInterruptedWriteIsTriedAgain) {
    const fs::path out = dir_ / "out.nc";
    write_file(out, old_program);
    outfile::set_output_calls({interrupted_write, recorded_sync, recorded_close, recorded_rename});
    std::string why;
    ASSERT_TRUE(outfile::write_output_file(out.string(), new_program(), &why)) << why;
    EXPECT_TRUE(read_file(out) == new_program());
    EXPECT_GT(std::count(seen.calls.begin(), seen.calls.end(), "interrupted"), 10);
    EXPECT_EQ(files(), (std::set<std::string>{"out.nc"}));
}

// A producer that gives up without a system error, before or after its
// pieces: nothing is renamed into place, the old file stays whole.
TEST_F(OutputFile, AProducerThatFailsWithoutAnErrorReplacesNothing) {
    const fs::path out = dir_ / "out.nc";
    const std::string piece = new_program();
    const struct {
        const char *name;
        std::function<bool(const outfile::OutputPut &)> produce;
    } cases[] = {
        {"before any piece", [](const outfile::OutputPut &) { return false; }},
        {"after a piece", [&](const outfile::OutputPut &put) { return put(piece.data(), piece.size()) && false; }},
    };
    for (const auto &c : cases) {
        write_file(out, old_program);
        seen = Seen();
        outfile::set_output_calls({short_write, recorded_sync, recorded_close, recorded_rename});
        std::string why;
        EXPECT_FALSE(outfile::write_output_file(out.string(), c.produce, &why)) << c.name;
        EXPECT_EQ(why, dir_.string() + "/out.nc: cannot write: Input/output error") << c.name;
        EXPECT_EQ(std::count(seen.calls.begin(), seen.calls.end(), "rename"), 0) << c.name;
        EXPECT_EQ(read_file(out), old_program) << c.name;
        EXPECT_EQ(files(), (std::set<std::string>{"out.nc"})) << c.name;
    }
}

// An output named through a relative symbolic link in another folder: the
// link's target is taken from the link's folder, not the process's, and
// replaced there whole; the link stays a link.
TEST_F(OutputFile, ARelativeLinkInAnotherFolderIsFollowedFromItsFolder) {
    fs::create_directories(dir_ / "links");
    fs::create_directories(dir_ / "pages");
    write_file(dir_ / "pages" / "plot.html", old_program);
    fs::create_symlink("../pages/plot.html", dir_ / "links" / "plot.html");
    // Two links: page.html names plot.html beside it, which names the page.
    // Taken from the process's folder (work), the first would be work/plot.html.
    fs::create_directories(dir_ / "work");
    fs::create_symlink("plot.html", dir_ / "links" / "page.html");
    const fs::path was = fs::current_path();
    fs::current_path(dir_ / "work");
    std::string why;
    const bool through_two = outfile::write_output_file("../links/page.html", new_program(), &why);
    fs::current_path(was);
    ASSERT_TRUE(through_two) << why;
    EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "plot.html"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "page.html"));
    EXPECT_EQ(fs::read_symlink(dir_ / "links" / "plot.html"), "../pages/plot.html");
    EXPECT_TRUE(read_file(dir_ / "pages" / "plot.html") == new_program());
    EXPECT_EQ(names_in(dir_ / "pages"), (std::set<std::string>{"plot.html"}));
    EXPECT_EQ(names_in(dir_ / "links"),
              (std::set<std::string>{"page.html", "plot.html"}));
    EXPECT_TRUE(names_in(dir_ / "work").empty());
}

}  // namespace
