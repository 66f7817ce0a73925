// A medium taken out while the WAD is read: the WAD's report prompts for it before the read is
// made again, except while the journal is judged under /Y, where the read is made again at once.

#include "end_to_end/e2e_fixtures.h"
#include "end_to_end/fault_run.h"
#include "platform/fault_injection.h"
#include "run/run_conversion.h"

#include <fstream>
#include <iterator>

namespace lvlshift::testing
{
namespace
{

// One run with its nth WAD read failing as a missing medium.
FaultedRun runWithoutMedium(const TempDir& dir, const std::string& tail, long nth)
{
    return runWithFault(dir, tail, platform::FaultTarget::binaryRead, nth,
                        platform::InjectedFault::noMedium);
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
