// ncplot and korvante under faults of the system they run on: a full file
// system, a read-only one, a full standard output or standard error, SIGTERM
// in the middle of a large page; and inputs that never end or are larger than
// their bound. An old output stays whole, nothing partial or temporary is
// left, the exit code is 3 with the file and the system's reason, and an input
// past its bound is never read as a shorter text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ncplot/input_file.h"
#include "tests/command_fixture.h"

#if defined(NCPLOT_EXE)

namespace {

namespace fs = std::filesystem;
using namespace command_fixture;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves its shadow memory as address space: no limit on it.
constexpr bool memory_can_be_limited = false;
#else
constexpr bool memory_can_be_limited = true;
#endif

const char *const program =
    "(PLATE)\r\nG90\r\n(ROUND 10)\r\nT1\r\nG0Y1050\r\nM6\r\nG0X-1400Y100M25\r\nG0X-1300\r\n"
    "M20\r\nM2\r\n";

const char *const job =
    R"({"program": {}, "machine": {}, "sheet": {"size": [1000, 500], "thickness": 1},
        "tools": [{"number": 1, "shape": 0, "sizes": [10]}],
        "stations": [{"station": 1, "tool": 1}],
        "operations": [{"op": "hit", "x": 10, "y": 10, "tool": 1}]})";

// The output that was there before the run.
const char *const old_output = "OLD OUTPUT, KEPT WHOLE\n";

class OutputFaults : public TempFolderTest {
protected:
    OutputFaults() : TempFolderTest("output-faults-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        write_file(dir_ / "prog.nc", program);
        write_file(dir_ / "job.json", job);
    }

    // Runs a shell script in dir_, with $NCPLOT and $KORVANTE; killed after
    // two minutes.
    int script(const std::string &text, bool own_mounts = false) {
        write_file(dir_ / "run.sh", text);
        const std::string cmd = "cd " + quoted(dir_.string()) + " && NCPLOT=" + quoted(NCPLOT_EXE) +
                                " KORVANTE=" + quoted(KORVANTE_EXE) + " timeout -s KILL 120 " +
                                (own_mounts ? "unshare -rm " : "") + "sh run.sh < /dev/null";
        return exit_code(std::system(cmd.c_str()));
    }

    // Whether this test may mount a small file system of its own (in a
    // mount namespace of its own, seen by nothing else).
    bool can_mount() {
        return script("mkdir -p probe && mount -t tmpfs -o size=64k tmpfs probe", true) == 0;
    }
};

// Each output under a fault: the exit code, the fault's line on standard error,
// the old file byte for byte and nothing beside it in its folder. The file
// systems are tmpfs mounts of 256 KiB: "full" is filled to its last page
// after the old file is in it, "read-only" remounted so.
TEST_F(OutputFaults, AnOutputUnderAFaultLeavesTheOldFileWholeAndExitsThree) {
    const struct {
        const char *name;
        const char *file_system;  // "", "full" or "read-only"
        const char *command;      // run in dir_; out/ holds the file system
        const char *target;       // in out/, holding the old output; "" none
        int code;
        const char *err_line;  // a line of standard error
        const char *listing;   // what out/ holds afterwards
    } cases[] = {
        {"summary on a full standard output", "", "$NCPLOT prog.nc --summary > /dev/full", "", 3,
         "ncplot: standard output: cannot write: No space left on device\n", ""},
        {"JSON on a full standard output", "", "$NCPLOT prog.nc --json > /dev/full", "", 3,
         "ncplot: standard output: cannot write: No space left on device\n", ""},
        {"diff on a full standard output", "", "$NCPLOT diff prog.nc prog.nc > /dev/full", "", 3,
         "ncplot: standard output: cannot write: No space left on device\n", ""},
        {"korvante's program on a full standard output", "", "$KORVANTE job.json -o - > /dev/full",
         "", 3, "korvante: standard output: cannot write: No space left on device\n", ""},
        {"korvante's trace on a full standard error", "",
         "$KORVANTE job.json -o prog2.nc --trace - 2> /dev/full", "", 3, "", ""},
        {"ncplot's page on a full disk", "full", "$NCPLOT prog.nc -o out/plot.html", "plot.html", 3,
         "ncplot: out/plot.html: cannot write: No space left on device\n", "filler plot.html "},
        {"ncplot's diff page on a full disk", "full", "$NCPLOT diff prog.nc prog.nc -o out/diff.html",
         "diff.html", 3, "ncplot diff: out/diff.html: cannot write: No space left on device\n", "diff.html filler "},
        {"korvante's program on a full disk", "full", "$KORVANTE job.json -o out/out.nc", "out.nc",
         3, "korvante: out/out.nc: cannot write: No space left on device\n", "filler out.nc "},
        {"korvante's picture on a full disk", "full",
         "$KORVANTE job.json -o prog2.nc --plot out/plot.svg", "plot.svg", 3,
         "korvante: out/plot.svg: cannot write: No space left on device\n", "filler plot.svg "},
        {"ncplot's SVG on a read-only disk", "read-only", "$NCPLOT prog.nc -o out/plot.svg",
         "plot.svg", 3,
         "ncplot: out/plot.svg: cannot create a file beside it: Read-only file system\n", "plot.svg "},
        {"ncplot's diff SVG on a read-only disk", "read-only",
         "$NCPLOT diff prog.nc prog.nc -o out/diff.svg", "diff.svg", 3,
         "ncplot diff: out/diff.svg: cannot create a file beside it: Read-only file system\n", "diff.svg "},
        {"korvante's trace on a read-only disk", "read-only",
         "$KORVANTE job.json -o prog2.nc --trace out/run.trace", "run.trace", 3,
         "korvante: out/run.trace: cannot create a file beside it: Read-only file system\n", "run.trace "},
    };
    const bool mounts = can_mount();
    for (const auto &c : cases) {
        const std::string fs_kind = c.file_system, target = c.target;
        if (!fs_kind.empty() && !mounts) {
            std::printf("not run (no file system of its own can be mounted here): %s\n", c.name);
            continue;
        }
        fs::remove_all(dir_ / "out");
        fs::remove(dir_ / "after");
        std::string text = "mkdir -p out\n";
        if (!fs_kind.empty()) text += "mount -t tmpfs -o size=256k tmpfs out || exit 99\n";
        if (!target.empty()) text += "printf '%s' " + quoted(old_output) + " > out/" + target + "\n";
        if (fs_kind == "full") text += "dd if=/dev/zero of=out/filler bs=4096 2> /dev/null\n";
        if (fs_kind == "read-only") text += "mount -o remount,ro out || exit 99\n";
        text += "{ " + std::string(c.command) + "; } > stdout 2> err\necho $? > code\n";
        if (!target.empty()) text += "cat out/" + target + " > after\n";
        text += "LC_ALL=C ls -A out | tr '\\n' ' ' > listing\n";
        ASSERT_EQ(script(text, !fs_kind.empty()), 0) << c.name;
        EXPECT_EQ(read_file(dir_ / "code"), std::to_string(c.code) + "\n") << c.name;
        const std::string err = read_file(dir_ / "err");
        EXPECT_NE(err.find(c.err_line), std::string::npos) << c.name << ": " << err;
        if (target.empty()) continue;
        EXPECT_EQ(read_file(dir_ / "after"), old_output) << c.name;
        EXPECT_EQ(read_file(dir_ / "listing"), c.listing) << c.name;
    }
}

// A picture never lands on an input, whatever its name: a symbolic link, a
// hard link, another spelling; the input stays as it was (exit 2).
TEST_F(OutputFaults, APictureNeverLandsOnAnInput) {
    const struct {
        const char *command;
        const char *err;
    } cases[] = {
        {"ln -s prog.nc link.svg; $NCPLOT prog.nc -o link.svg",
         "ncplot: link.svg: the picture would overwrite the program\n"},
        {"ln prog.nc hard.html; $NCPLOT prog.nc -o hard.html",
         "ncplot: hard.html: the picture would overwrite the program\n"},
        {"mkdir -p sub; ln -s prog.nc p.svg; $NCPLOT sub/../p.svg -o ./p.svg",
         "ncplot: ./p.svg: the picture would overwrite the program\n"},
        {"echo 'punch_rate = 400' > d.svg; $NCPLOT prog.nc --machine-dynamics d.svg -o ./d.svg",
         "ncplot: ./d.svg: the picture would overwrite the machine's dynamics\n"},
        {"ln -s prog.nc b.html; $NCPLOT diff prog.nc prog.nc -o b.html",
         "ncplot diff: b.html: the picture would overwrite a program\n"},
    };
    for (const auto &c : cases) {
        write_file(dir_ / "prog.nc", program);
        ASSERT_EQ(script(std::string("{ ") + c.command + "; } > stdout 2> err\necho $? > code\n"), 0)
            << c.command;
        EXPECT_EQ(read_file(dir_ / "code"), "2\n") << c.command;
        EXPECT_EQ(read_file(dir_ / "err"), c.err) << c.command;
        EXPECT_EQ(read_file(dir_ / "prog.nc"), program) << c.command;
        for (const char *made : {"link.svg", "hard.html", "p.svg", "b.html"})
            fs::remove(dir_ / made);
    }
}

// A large page, killed by SIGTERM as soon as its new file appears beside the
// old one: the command ends by the signal, the old page is whole, and the new
// file is gone.
TEST_F(OutputFaults, SigtermInTheMiddleOfALargePageLeavesTheOldPage) {
    std::string big = "(BIG)\r\nG90\r\n(ROUND 10)\r\nT1\r\nG0Y1050\r\nM6\r\nG0X-1400Y100M25\r\n";
    std::string ops = "[";
    for (int i = 0; i < 300000; ++i) {
        const std::string x = std::to_string(100 + i % 1200), y = std::to_string(100 + (i / 1200) % 800);
        big += "G0X-" + x + "Y" + y + "\r\n";
        ops += std::string(i ? "," : "") + R"({"op":"hit","tool":1,"x":)" + x + ",\"y\":" + y + "}";
    }
    big += "M20\r\nM2\r\n";
    write_file(dir_ / "big.nc", big);
    write_file(dir_ / "big.json",
               R"({"program": {}, "machine": {}, "sheet": {"size": [1500, 1000], "thickness": 1},
                   "tools": [{"number": 1, "shape": 0, "sizes": [10]}],
                   "stations": [{"station": 1, "tool": 1}], "operations": )" + ops + "]}");
    const struct {
        const char *name;
        std::vector<std::string> argv;
    } cases[] = {
        {"ncplot", {NCPLOT_EXE, "big.nc", "-o", "out/big.html"}},
        {"korvante", {KORVANTE_EXE, "big.json", "-o", "big2.nc", "--plot", "out/big.html"}},
    };
    for (const auto &c : cases) {
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        write_file(dir_ / "out" / "big.html", old_output);
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, (dir_ / "out").c_str(), IN_CREATE), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(120);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char *> argv;
            for (const std::string &a : c.argv) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(121);
        }
        // The first file made in out/ is the new page.
        alignas(inotify_event) char events[4096];
        std::string made;
        while (made.empty()) {
            const ssize_t n = read(watch, events, sizeof events);
            if (n <= 0) break;
            made = reinterpret_cast<const inotify_event *>(events)->name;
        }
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(watch);
        EXPECT_EQ(made.rfind("big.html.part-", 0), 0u) << c.name << ": " << made;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.name << ": " << status;
        EXPECT_EQ(read_file(dir_ / "out" / "big.html"), old_output) << c.name;
        EXPECT_EQ(names_in(dir_ / "out"), (std::set<std::string>{"big.html"})) << c.name;
    }
}

// Inputs that never end, are larger than their bound, or are no file to
// read: exit 3 with the file and the reason, nothing on standard output (no
// summary of a part of the text), in bounded time and, where the memory can
// be limited, within 1 GB of address space.
TEST_F(OutputFaults, EndlessOversizedAndUnreadableInputsExitThreeInBoundedMemory) {
    const struct {
        const char *name;
        const char *command;  // the input set up before ncplot runs; $LIMIT its memory
        int code;
        const char *err;
        bool needs_limit;  // reads without end where nothing limits the memory
    } cases[] = {
        {"an endless pipe", "yes G0X1 | { $LIMIT; $NCPLOT /dev/stdin --summary; }", 3,
         "ncplot: /dev/stdin: cannot read the file: Cannot allocate memory\n", true},
        {"/dev/zero", "$LIMIT; $NCPLOT /dev/zero --summary", 3,
         "ncplot: /dev/zero: is a character device, not a file or a pipe\n", false},
        {"a sparse program beyond 2 GB", "truncate -s 3G big.nc; $LIMIT; $NCPLOT big.nc", 3,
         "ncplot: big.nc: holds more than 2147483647 bytes\n", false},
        {"a sparse program beyond 2 GB in a diff",
         "truncate -s 3G big.nc; $LIMIT; $NCPLOT diff prog.nc big.nc", 3,
         "ncplot diff: big.nc: holds more than 2147483647 bytes\n", false},
        {"a sparse dynamics file beyond 1 GiB",
         "truncate -s 1025M big.dyn; $LIMIT; $NCPLOT prog.nc --machine-dynamics big.dyn", 3,
         "ncplot: big.dyn: holds more than 1073741824 bytes\n", false},
        {"a folder", "$LIMIT; $NCPLOT .", 3, "ncplot: .: cannot read the file: Is a directory\n",
         false},
        {"a folder in a diff", "$LIMIT; $NCPLOT diff . prog.nc", 3,
         "ncplot diff: .: cannot read the file: Is a directory\n", false},
        {"a loop of links", "ln -s loop.nc loop.nc; $LIMIT; $NCPLOT loop.nc", 3,
         "ncplot: loop.nc: cannot open the file: Too many levels of symbolic links\n", false},
        {"a missing file", "$LIMIT; $NCPLOT none.nc", 3,
         "ncplot: none.nc: cannot open the file: No such file or directory\n", false},
        {"a missing dynamics file", "$LIMIT; $NCPLOT prog.nc --machine-dynamics none.dyn", 3,
         "ncplot: none.dyn: cannot open the file: No such file or directory\n", false},
    };
    for (const auto &c : cases) {
        if (c.needs_limit && !memory_can_be_limited) {
            std::printf("not run (the memory cannot be limited in this build): %s\n", c.name);
            continue;
        }
        const std::string limit = memory_can_be_limited ? "ulimit -v 1000000" : "true";
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(script("LIMIT=" + quoted(limit) + "\n{ " + c.command +
                         "; } > stdout 2> err\necho $? > code\nrm -f big.nc big.dyn loop.nc\n"),
                  0)
            << c.name;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(read_file(dir_ / "code"), std::to_string(c.code) + "\n") << c.name;
        EXPECT_EQ(read_file(dir_ / "err"), c.err) << c.name;
        EXPECT_EQ(read_file(dir_ / "stdout"), "") << c.name;
        EXPECT_LT(seconds, 60) << c.name;
    }
}

// The bound is checked while the input is read: exactly the bound is read
// whole, one byte more is refused, from a file and from a pipe alike.
TEST_F(OutputFaults, TheBoundIsCheckedWhileReading) {
    const struct {
        const char *name;
        bool pipe;
        const char *text;
        bool read;
        const char *why;  // after the path
    } cases[] = {
        {"a file at the bound", false, "G0X1\r\nM2\r\n", true, ""},
        {"a file one byte over", false, "G0X1\r\nM2\r\n;", false, ": holds more than 10 bytes"},
        {"a pipe at the bound", true, "G0X1\r\nM2\r\n", true, ""},
        {"a pipe one byte over", true, "G0X1\r\nM2\r\n;", false, ": holds more than 10 bytes"},
        {"an empty pipe", true, "", true, ""},
    };
    for (const auto &c : cases) {
        std::string path = (dir_ / "in.nc").string();
        int fds[2] = {-1, -1};
        if (c.pipe) {
            ASSERT_EQ(pipe(fds), 0);
            const std::string t = c.text;
            ASSERT_EQ(write(fds[1], t.data(), t.size()), static_cast<ssize_t>(t.size()));
            close(fds[1]);
            path = "/dev/fd/" + std::to_string(fds[0]);
        } else {
            write_file(path, c.text);
        }
        std::string text = "before", why;
        EXPECT_EQ(ncplot::read_input_file(path, 10, &text, &why), c.read) << c.name;
        EXPECT_EQ(text, c.read ? c.text : "") << c.name;
        EXPECT_EQ(why, c.read ? "" : path + c.why) << c.name;
        if (c.pipe) close(fds[0]);
    }
}

}  // namespace

#endif  // NCPLOT_EXE
