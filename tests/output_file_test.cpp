// The whole-file write of korvante's outputs, with faults put into its
// system calls: a write that fails half way, a flush to disk or a rename that
// fails, a signal in the middle. Each leaves the old file whole and no new
// file beside it; a write that succeeds replaces the old file by a rename,
// only after every byte of the new one is on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "korvante/output_file.h"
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
    return korvante::system_output_calls().write(fd, data, size, written);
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
    return korvante::system_output_calls().sync(fd);
}

std::error_code failing_sync(int fd) {
    seen.calls.push_back("sync " + std::to_string(fd));
    return std::error_code(fail_errno, std::generic_category());
}

std::error_code recorded_rename(const fs::path &from, const fs::path &to) {
    seen.calls.push_back("rename");
    seen.temp_at_rename = read_file(from);
    seen.target_at_rename = read_file(to);
    return korvante::system_output_calls().rename(from, to);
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
        korvante::set_output_calls(korvante::system_output_calls());
        TempFolderTest::TearDown();
    }

    std::set<std::string> files() const { return names_in(dir_); }
};

// Each fault, injected into one call: the write reports it with the step,
// and the old program is there byte for byte, alone in its folder.
TEST_F(OutputFile, AFaultInAnyStepLeavesTheOldFileWholeAndNoNewFile) {
    const struct {
        const char *step;
        korvante::OutputCalls calls;
        int error;
        const char *why;
    } cases[] = {
        {"write", {failing_write, recorded_sync, recorded_rename}, ENOSPC,
         "out.nc: cannot write: No space left on device"},
        {"sync", {short_write, failing_sync, recorded_rename}, EIO,
         "out.nc: cannot flush to disk: Input/output error"},
        {"rename", {short_write, recorded_sync, failing_rename}, EACCES,
         "out.nc: cannot replace: Permission denied"},
    };
    const fs::path out = dir_ / "out.nc";
    for (const auto &c : cases) {
        write_file(out, old_program);
        seen = Seen();
        fail_errno = c.error;
        korvante::set_output_calls(c.calls);
        std::string why;
        EXPECT_FALSE(korvante::write_output_file(out.string(), new_program(), &why)) << c.step;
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

    korvante::set_output_calls({short_write, recorded_sync, recorded_rename});
    std::string why;
    ASSERT_TRUE(korvante::write_output_file(out.string(), new_program(), &why)) << why;

    ASSERT_GE(seen.calls.size(), 3u);
    const std::string fd = seen.calls.front().substr(6);
    for (std::size_t i = 0; i + 2 < seen.calls.size(); ++i)
        EXPECT_EQ(seen.calls[i], "write " + fd) << i;
    EXPECT_EQ(seen.calls[seen.calls.size() - 2], "sync " + fd);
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
                korvante::set_output_calls({failing_write, recorded_sync, recorded_rename});
                std::string why;
                korvante::write_output_file(out.string(), new_program(), &why);
                std::exit(0);  // not reached: the signal ends the process
            },
            ::testing::KilledBySignal(sig), "")
            << strsignal(sig);
        EXPECT_EQ(read_file(out), old_program) << strsignal(sig);
        EXPECT_EQ(files(), (std::set<std::string>{"out.nc"})) << strsignal(sig);
    }
}

}  // namespace
