// bench_peak RESULT PROGRAM ARGS...: runs PROGRAM (standard input and error
// to /dev/null) and writes "exit-status seconds peak-KB" to RESULT. The
// benchmark starts it so that the peak is that of PROGRAM alone: a child
// forked straight from the benchmark would count the benchmark's own memory,
// which it holds until its exec.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "r", stdin))
            _exit(126);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::FILE *f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fprintf(f, "%d %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128, s,
                 usage.ru_maxrss);
    return std::fclose(f) == 0 ? 0 : 1;
}
