// What the tests that run korvante and ncplot as commands share: whole files
// read and written as bytes, shell quoting, a command run with its exit code,
// standard output and standard error, and a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace command_fixture {

inline std::string read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path &p, const std::string &text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A text written with plain newlines, with the dialect's CR LF line ends.
inline std::string crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A word for sh, in single quotes.
inline std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The exit code of a std::system() status, -1 when the command did not exit.
inline int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs a command line with standard input from /dev/null and standard error
// into dir/stderr; standard output goes to stdout_to when given (and out
// stays empty), else into dir/stdout, read back into out.
inline Result run_command(std::string cmd, const std::filesystem::path &dir,
                          const std::string &stdout_to = "") {
    const std::filesystem::path out = dir / "stdout", err = dir / "stderr";
    cmd += " < /dev/null > " + quoted(stdout_to.empty() ? out.string() : stdout_to) + " 2> " +
           quoted(err.string());
    Result r;
    r.code = exit_code(std::system(cmd.c_str()));
    r.out = stdout_to.empty() ? read_file(out) : "";
    r.err = read_file(err);
    return r;
}

// The names in a folder (not below it).
inline std::set<std::string> names_in(const std::filesystem::path &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename());
    return names;
}

// A fresh folder per test, named after the test and this process, made empty
// before the test and removed after it.
class TempFolderTest : public ::testing::Test {
protected:
    explicit TempFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (prefix_ + std::string(info->name()) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;

private:
    std::string prefix_;
};

}  // namespace command_fixture
