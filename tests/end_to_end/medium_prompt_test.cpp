// A medium taken out while the WAD is read: the WAD's report prompts for it before the read is
// made again, except while the journal is judged under /Y, where the read is made again at once.

#include "end_to_end/e2e_fixtures.h"
#include "platform/fault_injection.h"
#include "run/run_conversion.h"

#include <fstream>
#include <iterator>

namespace lvlshift::testing
{
namespace
{

struct FaultedRun
{
    int status = -1;
    bool fired = false; // the read that was to fail was made
    std::string output;
};

// One run in a child process with its nth WAD read failing as a missing medium; standard input
// is empty, so the prompt reads an empty answer.
FaultedRun runWithoutMedium(const TempDir& dir, const std::string& tail, long nth)
{
    const auto outputFile = dir.path().parent_path() / (dir.path().filename().string() + ".out");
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
        platform::injectFault(platform::FaultTarget::binaryRead, nth,
                              platform::InjectedFault::noMedium);
        const int status = runConversion(tail);
        // Still armed when the run made fewer reads than that.
        const bool fired =
            platform::detail::faultCountdown[static_cast<int>(platform::FaultTarget::binaryRead)] ==
            0;
        ::_exit(status + (fired ? 10 : 0));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    FaultedRun run;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.fired = code >= 10 && code < 20;
    run.status = run.fired ? code - 10 : code;
    std::ifstream file(outputFile, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(file), {});
    std::filesystem::remove(outputFile);
    return run;
}

TEST(MissingMedium, IsPromptedForOnEveryWadReadButThoseThatJudgeTheJournal)
{
    // A journal whose changes /R took back: /Y reads the WAD to see that none is left, then
    // converts it afresh.
    const auto prepare = [](const TempDir& dir)
    {
        dir.write("LVLSHIFT.DAT", fixtureData);
        dir.write("LEVEL.WAD", fixtureWad());
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/N"}).status, 0);
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/R"}).status, 0);
    };
    const std::string tail = "LEVEL.WAD /Y /Q /N";
    std::string converted;
    {
        TempDir dir;
        prepare(dir);
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Y", "/Q", "/N"}).status, 0);
        converted = dir.read("LEVEL.WAD");
    }
    const std::string prompt =
        "ERROR: Drive is not ready!!\n INFO: Place media into drive and press enter.? \n";
    std::string prompted; // per read: 'P' prompted, '-' made again without a prompt
    for (long nth = 1; nth <= 64; ++nth)
    {
        SCOPED_TRACE("read " + std::to_string(nth));
        TempDir dir;
        prepare(dir);
        const auto run = runWithoutMedium(dir, tail, nth);
        if (!run.fired)
        {
            EXPECT_EQ(run.output, "");
            break;
        }
        // The medium is back after the prompt, and the read made again finds it.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(dir.read("LEVEL.WAD"), converted);
        EXPECT_TRUE(run.output == prompt || run.output.empty()) << run.output;
        prompted += run.output == prompt ? 'P' : '-';
    }
    // The header's read, then the judgment's reads, then the conversion's.
    EXPECT_TRUE(std::regex_match(prompted, std::regex("P-+P+"))) << prompted;
}

} // namespace
} // namespace lvlshift::testing
