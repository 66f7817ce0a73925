#pragma once

// A run with one injected fault, in a child process, so that the fault and the console state
// die with it; no one answers a prompt (standard input is empty).

#include "platform/fault_injection.h"
#include "run/run_conversion.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace lvlshift::testing
{

struct FaultedRun
{
    int status = -1;
    bool fired = false; // the operation that was to fail was made
    std::string output; // standard output and standard error, as they came
};

inline FaultedRun runWithFault(const TempDir& dir, const std::string& tail,
                               platform::FaultTarget target, long nth,
                               platform::InjectedFault fault)
{
    const auto outputFile = dir.path().parent_path() / (dir.path().filename().string() + ".out");
    const auto firedFile = dir.path().parent_path() / (dir.path().filename().string() + ".fired");
    std::filesystem::remove(firedFile);
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::chdir(dir.path().c_str()) != 0)
        {
            ::_exit(99);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        platform::injectFault(target, nth, fault);
        const int status = runConversion(tail);
        // Still armed when the run made fewer operations than that.
        if (platform::detail::faultCountdown[static_cast<int>(target)] == 0)
        {
            std::ofstream(firedFile).put('1');
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    FaultedRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.fired = std::filesystem::exists(firedFile);
    std::ifstream file(outputFile, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(file), {});
    std::filesystem::remove(outputFile);
    std::filesystem::remove(firedFile);
    return run;
}

} // namespace lvlshift::testing
