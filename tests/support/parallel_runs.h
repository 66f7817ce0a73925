#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace lvlshift::testing
{

struct ParallelRun
{
    int status = -1;           // exit status, or 128 + signal
    bool stillRunning = false; // killed when its time was up
};

// Starts `count` processes, start(i) giving the pid of the i-th, at most `parallel` at a time,
// and kills each one still running after `seconds`, so that no engine run waits forever.
inline std::vector<ParallelRun> runInParallel(std::size_t count, int parallel, int seconds,
                                              const std::function<pid_t(std::size_t)>& start)
{
    using Clock = std::chrono::steady_clock;
    struct Running
    {
        std::size_t run;
        pid_t pid;
        Clock::time_point deadline;
    };
    std::vector<ParallelRun> runs(count);
    std::vector<Running> running;
    std::size_t next = 0;
    while (next < count || !running.empty())
    {
        while (next < count && static_cast<int>(running.size()) < parallel)
        {
            running.push_back({next, start(next), Clock::now() + std::chrono::seconds(seconds)});
            ++next;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (auto it = running.begin(); it != running.end();)
        {
            int status = 0;
            if (::waitpid(it->pid, &status, WNOHANG) == it->pid)
            {
                runs[it->run].status =
                    WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            else if (Clock::now() >= it->deadline)
            {
                runs[it->run].stillRunning = true;
                ::kill(it->pid, SIGKILL);
                ::waitpid(it->pid, &status, 0);
            }
            else
            {
                ++it;
                continue;
            }
            it = running.erase(it);
        }
    }
    return runs;
}

} // namespace lvlshift::testing
