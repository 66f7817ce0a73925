// bench_time RESULTS COMMAND ARG...: runs COMMAND and appends one line to RESULTS:
// "<wall seconds> <peak resident KB of the child> <exit status>".
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 3)
    {
        std::cerr << "usage: bench_time RESULTS COMMAND ARG...\n";
        return 2;
    }
    // The clock starts before fork, so the wall time also covers process creation and exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::execvp(argv[2], argv + 2);
        // Reached only when exec fails; the 127 then lands in RESULTS as the command's status.
        std::perror("bench_time: exec");
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child along with its status.
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
    {
        std::perror("bench_time");
        return 2;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    // A child killed by signal 9 is recorded as 137, one that exits with 3 as 3.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Append mode lets repeated runs collect in one file.
    std::FILE* results = std::fopen(argv[1], "a");
    if (results == nullptr)
    {
        std::perror("bench_time: results");
        return 2;
    }
    std::fprintf(results, "%.6f %ld %d\n", wall.count(), usage.ru_maxrss, code);
    std::fclose(results);
    return 0;
}
