/*
 * Runs the built program as a child process and hands back its output and exit status. One helper
 * forks, wires up the pipes, sends the input, reads until the output pipe closes and only then
 * waits, since a child blocked on a full pipe could not exit. The two public functions differ in
 * where standard error goes: into the same pipe, or into a temporary file read back once the child
 * has ended.
 */
#include "support/run_program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lvlshift::testing
{

namespace
{

// errorsFd: where the program's standard error goes; -1 for the output pipe.
ProgramResult runProgram(const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, const std::string& input,
                         int errorsFd)
{
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these descriptors out of the program, while the dup2 copies on 0 to 2
    // stay open. Otherwise the program would hold the write end of its own input and wait for an
    // end that cannot come.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
    {
        return {};
    }
    // A program that ends without reading its answers closes the pipe first: the write must
    // then fail, not end the test with SIGPIPE.
    static const bool pipeSignalIgnored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)pipeSignalIgnored;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        std::signal(SIGPIPE, SIG_DFL); // the program gets the default a shell gives it
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::dup2(errorsFd >= 0 ? errorsFd : fromChild[1], STDERR_FILENO);
        // Status 127 stands for a child that could not start; _exit leaves alone the exit handlers
        // and buffered output copied from the test.
        if (::chdir(directory.c_str()) != 0)
        {
            ::_exit(127);
        }
        std::vector<char*> argv;
        std::string program = LVLSHIFT_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (auto& argument : copies)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The answers are small: they fit the pipe, so writing them first cannot block.
    if (!input.empty())
    {
        [[maybe_unused]] const auto wrote = ::write(toChild[1], input.data(), input.size());
    }
    ::close(toChild[1]);
    ProgramResult result;
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read(fromChild[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fromChild[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit code 2 gives 2; death by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

ProgramResult runLvlShift(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments, const std::string& input)
{
    return runProgram(directory, arguments, input, -1);
}

ProgramResult runLvlShiftApart(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments, const std::string& input)
{
    char name[] = "/tmp/lvlshift-errors-XXXXXX";
    const int errors = ::mkstemp(name);
    if (errors < 0)
    {
        return {};
    }
    ::unlink(name);
    // Child and test share one file offset through this descriptor, so after the run it stands
    // behind the last error text and has to go back to 0.
    ProgramResult result = runProgram(directory, arguments, input, errors);
    char buffer[4096];
    ::lseek(errors, 0, SEEK_SET);
    for (;;)
    {
        const auto got = ::read(errors, buffer, sizeof buffer);
        if (got <= 0)
        {
            break;
        }
        result.errors.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(errors);
    return result;
}

} // namespace lvlshift::testing
