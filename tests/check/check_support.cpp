/*
 * Builds raw WAD lump bytes for tests and runs programs as child processes whose output the tests
 * can inspect. The byte builders return strings, and addLevel joins them into a level in a
 * WadBuilder. Both runners prepare an environment with environmentWith and launch through start,
 * which sends the child's output to files. Those files are read back only once the child has
 * ended, since until then they may be incomplete. runCheck waits for a single process, while
 * runEngines hands start to runInParallel as a callback and collects results by index.
 */
#include "check/check_support.h"

#include "support/parallel_runs.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef LVLSHIFT_CHECK_BINARY
#error "LVLSHIFT_CHECK_BINARY must be the path of the built lvlshift-check"
#endif

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace lvlshift::testing
{
namespace
{

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    // Binary mode keeps the bytes as written. A file that can't be opened reads as an empty
    // string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pointers refer into the given strings, so the strings must outlive the result and stay
// unchanged while it is in use. The closing null is the end mark execve needs.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
    {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Inherited variables named in changes are dropped first, so a new value can't end up beside the
// old one. An empty value is not added back: {"DOOMWADDIR", ""} therefore unsets the variable
// instead of setting it to nothing.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable(*entry);
        if (changes.count(variable.substr(0, variable.find('='))) == 0)
        {
            variables.push_back(variable);
        }
    }
    for (const auto& [key, value] : changes)
    {
        if (!value.empty())
        {
            variables.push_back(key + "=" + value);
        }
    }
    return variables;
}

// Forks and runs; the child dies with the test.
pid_t start(std::vector<std::string> arguments, std::vector<std::string> environment,
            const fs::path& directory, const fs::path& out, const fs::path& err)
{
    // Built before the fork because allocating memory in the child could deadlock if another
    // thread held the allocator's lock at that moment.
    auto argv = pointersTo(arguments);
    auto envp = pointersTo(environment);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come. A changed
        // parent id reveals that case, and the child ends itself.
        if (::getppid() != parent)
        {
            ::_exit(127);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The output files are opened before chdir, so relative paths to them start from the
        // caller's directory. A relative program path is resolved after it, from the new
        // directory, and execve does not search PATH.
        if (in < 0 || o < 0 || e < 0 || ::chdir(directory.c_str()) != 0)
        {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
    {
        throw std::runtime_error("fork failed");
    }
    return pid;
}

// Folds both ways of ending into one number, as shells do: exit code 3 gives 3, death by SIGKILL
// (9) gives 128 + 9 = 137. A child that failed before or at execve shows as 127.
int exitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::string sector(std::string_view floor, std::string_view ceiling, std::int16_t special,
                   std::int16_t tag)
{
    std::string bytes;
    appendInt16(bytes, 0);
    appendInt16(bytes, 128);
    bytes += name8(floor) + name8(ceiling);
    appendInt16(bytes, 160);
    appendInt16(bytes, special);
    appendInt16(bytes, tag);
    return bytes;
}

std::string lineDef(std::int16_t special, std::int16_t tag)
{
    // Seven 16-bit values make the 14 bytes: vertices 0 and 1, flags, special, tag, then the two
    // sides. The -1 means there is no second side.
    std::string bytes;
    for (const std::int16_t value : {std::int16_t{0}, std::int16_t{1}, std::int16_t{1}, special,
                                     tag, std::int16_t{0}, std::int16_t{-1}})
    {
        appendInt16(bytes, value);
    }
    return bytes;
}

std::string thing(std::int16_t type)
{
    std::string bytes;
    for (const std::int16_t value :
         {std::int16_t{0}, std::int16_t{0}, std::int16_t{0}, type, std::int16_t{7}})
    {
        appendInt16(bytes, value);
    }
    return bytes;
}

std::string textureLump(const std::vector<std::pair<std::string, std::vector<int>>>& textures)
{
    std::string head;
    std::string body;
    appendInt32(head, static_cast<std::int32_t>(textures.size()));
    // Offsets count from the start of the lump, past the count and the offset table. With two
    // textures the first record starts at 4 + 4 * 2 = 12; with one patch it takes 22 + 10 bytes,
    // so the second starts at 44.
    const std::size_t bodyStart = 4 + 4 * textures.size();
    for (const auto& [name, patches] : textures)
    {
        // The offset must be taken before the record is added to body, while body.size() still
        // marks where this record begins.
        appendInt32(head, static_cast<std::int32_t>(bodyStart + body.size()));
        body += name8(name);
        appendInt32(body, 0);
        appendInt16(body, 64);
        appendInt16(body, 128);
        appendInt32(body, 0);
        appendInt16(body, static_cast<std::int16_t>(patches.size()));
        for (const int patch : patches)
        {
            appendInt16(body, 0);
            appendInt16(body, 0);
            appendInt16(body, static_cast<std::int16_t>(patch));
            appendInt16(body, 1);
            appendInt16(body, 0);
        }
    }
    return head + body;
}

std::string patchNamesLump(const std::vector<std::string>& names)
{
    std::string bytes;
    appendInt32(bytes, static_cast<std::int32_t>(names.size()));
    for (const auto& name : names)
    {
        bytes += name8(name);
    }
    return bytes;
}

// Engines find a level's lumps by their position after the marker, so this order must stay. An
// empty field in level selects the default, which means an empty lump can't be requested here.
WadBuilder& addLevel(WadBuilder& builder, std::string_view marker, const LevelSpec& level)
{
    builder.lump(marker);
    builder.lump("THINGS", level.things.empty() ? thing(1) : level.things);
    builder.lump("LINEDEFS", level.lineDefs.empty() ? lineDef(0) : level.lineDefs);
    builder.lump("SIDEDEFS",
                 level.sideDefs.empty() ? sideDef("-", "-", "STARTAN3") : level.sideDefs);
    for (const char* name : {"VERTEXES", "SEGS", "SSECTORS", "NODES"})
    {
        builder.lump(name, "data");
    }
    builder.lump("SECTORS", level.sectors.empty() ? sector("FLOOR4_8", "CEIL3_5") : level.sectors);
    builder.lump("REJECT", "data");
    builder.lump("BLOCKMAP", "data");
    return builder;
}

CheckResult runCheck(const fs::path& directory, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment)
{
    std::map<std::string, std::string> changes = {
        {"HOME", (directory / ".home").string()},
        {"XDG_DATA_HOME", (directory / ".home").string()},
        {"XDG_DATA_DIRS", (directory / ".nowhere").string()},
        {"DOOMWADDIR", ""},
        {"DOOMWADPATH", ""},
    };
    // Applied after the defaults, so a test can point HOME or DOOMWADDIR elsewhere.
    for (const auto& [key, value] : environment)
    {
        changes[key] = value;
    }
    std::vector<std::string> arguments = {LVLSHIFT_CHECK_BINARY};
    arguments.insert(arguments.end(), args.begin(), args.end());
    const fs::path out = directory / ".check-out";
    const fs::path err = directory / ".check-err";
    std::error_code ignored;
    // start opens the error file for appending without truncating it, so text left by an earlier
    // run would otherwise show up in this result.
    fs::remove(err, ignored);
    const pid_t pid = start(arguments, environmentWith(changes), directory, out, err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    CheckResult result;
    result.status = exitStatus(status);
    result.out = readFile(out);
    result.err = readFile(err);
    fs::remove(out, ignored);
    fs::remove(err, ignored);
    return result;
}

fs::path engineHome(const fs::path& directory, std::size_t run)
{
    return directory / ("engine-home" + std::to_string(run));
}

void runEngines(std::vector<EngineRun>& runs, const fs::path& directory, int seconds, int parallel)
{
    // Sized up front so that the callback can fill in each path by run index, the same index that
    // later pairs it with ended and runs.
    std::vector<fs::path> logs(runs.size());
    const auto ended = runInParallel(
        runs.size(), parallel, seconds,
        [&](std::size_t next)
        {
            // Each its own home: an engine writes its configuration there as it starts.
            const fs::path home = engineHome(directory, next);
            fs::create_directories(home);
            logs[next] = directory / ("engine" + std::to_string(next) + ".log");
            // Removing XDG_CONFIG_HOME and XDG_DATA_HOME makes programs that follow the XDG rules
            // fall back to directories under the new HOME.
            const auto environment = environmentWith({{"HOME", home.string()},
                                                      {"XDG_CONFIG_HOME", ""},
                                                      {"XDG_DATA_HOME", ""},
                                                      {"XDG_RUNTIME_DIR", home.string()},
                                                      {"SDL_VIDEODRIVER", "dummy"},
                                                      {"SDL_AUDIODRIVER", "dummy"}});
            return start(runs[next].arguments, environment, home, logs[next], logs[next]);
        });
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        runs[i].status = ended[i].status;
        runs[i].stillRunning = ended[i].stillRunning;
        runs[i].output = readFile(logs[i]);
    }
}

std::vector<std::string> engineErrors(const std::string& output)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        // The match is case-sensitive and may be anywhere in the line, so "error" in lower case
        // does not count. A line with two of the words is listed once.
        if (line.find("Error") != std::string::npos ||
            line.find("not found") != std::string::npos ||
            line.find("Expected") != std::string::npos || line.find("Missing") != std::string::npos)
        {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace lvlshift::testing
