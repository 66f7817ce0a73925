// Every read and write the run makes can fail: a disk error, a full disk, a medium taken out.
// Whichever operation fails, in whichever pass, the run ends with a report (or, for a medium
// put back, finishes), and the user's WAD is never lost: what the run changed, /R puts back
// byte for byte.

#include "end_to_end/e2e_fixtures.h"
#include "end_to_end/fault_run.h"
#include "platform/fault_injection.h"
#include "run/run_conversion.h"

#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using platform::FaultTarget;
using platform::InjectedFault;

struct RunCase
{
    const char* name;
    std::string tail;
    // Sets up the directory; gives the WAD as it is before the run.
    std::function<std::string(const TempDir&)> prepare;
};

std::string convertedWithJournal(const TempDir& dir)
{
    dir.write("LEVEL.WAD", fixtureWad());
    EXPECT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/N"}).status, 0);
    return dir.read("LEVEL.WAD");
}

TEST(FailureInjection, NoFailureOfAnyReadOrWriteLosesTheWad)
{
    const RunCase runs[] = {
        {"conversion", "LEVEL.WAD /Q",
         [](const TempDir& dir)
         {
             dir.write("LEVEL.WAD", fixtureWad());
             return dir.read("LEVEL.WAD");
         }},
        {"conversion without backup", "LEVEL.WAD /N",
         [](const TempDir& dir)
         {
             dir.write("LEVEL.WAD", fixtureWad());
             return dir.read("LEVEL.WAD");
         }},
        {"replay", "LEVEL.WAD /Q /N",
         [](const TempDir& dir)
         {
             convertedWithJournal(dir);
             EXPECT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/R"}).status, 0);
             return dir.read("LEVEL.WAD");
         }},
        {"restore", "LEVEL.WAD /R", convertedWithJournal},
    };
    const FaultTarget targets[] = {FaultTarget::binaryRead, FaultTarget::binaryWrite,
                                   FaultTarget::textWrite};
    const InjectedFault faults[] = {InjectedFault::io, InjectedFault::noSpace,
                                    InjectedFault::noMedium};
    const std::string pristine = fixtureWad();
    for (const auto& run : runs)
    {
        for (const auto target : targets)
        {
            for (const auto fault : faults)
            {
                bool reported = false;
                // Far more calls than the run makes: the last ones fire nowhere.
                for (long nth = 1; nth <= 24; ++nth)
                {
                    SCOPED_TRACE(std::string(run.name) + ", target " +
                                 std::to_string(static_cast<int>(target)) + ", fault " +
                                 std::to_string(static_cast<int>(fault)) + ", call " +
                                 std::to_string(nth));
                    TempDir dir;
                    dir.write("LVLSHIFT.DAT", fixtureData);
                    const std::string before = run.prepare(dir);
                    const auto outcome = runWithFault(dir, run.tail, target, nth, fault);
                    ASSERT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.output;
                    reported = reported || outcome.status == 1;
                    if (outcome.status == 1)
                    {
                        EXPECT_NE(outcome.output.find("ERROR: "), std::string::npos)
                            << outcome.output;
                    }
                    if (fault == InjectedFault::noMedium && target != FaultTarget::textWrite)
                    {
                        // The medium is back after the prompt: the operation is made again.
                        EXPECT_EQ(outcome.status, 0) << outcome.output;
                    }
                    // The backup stays once the WAD changed; a run that ended before that
                    // leaves none.
                    const bool changed = dir.read("LEVEL.WAD") != pristine;
                    if (run.tail == "LEVEL.WAD /Q" && (changed || outcome.status == 0))
                    {
                        EXPECT_EQ(dir.read("LEVEL.DM1"), pristine) << outcome.output;
                    }
                    else if (run.tail == "LEVEL.WAD /Q")
                    {
                        EXPECT_FALSE(dir.exists("LEVEL.DM1")) << outcome.output;
                    }
                    // Whatever the run left, a restore gives the original back, or nothing
                    // was changed.
                    if (changed)
                    {
                        ASSERT_TRUE(dir.exists("LEVEL.RIB")) << outcome.output;
                        const auto restore = runIn(dir, {"LEVEL.WAD", "/R", "/Q"});
                        EXPECT_EQ(restore.status, 0) << restore.output;
                    }
                    EXPECT_EQ(dir.read("LEVEL.WAD"), pristine) << outcome.output;
                }
                // The seam reached the run: some call failed it. Not so for a medium put back,
                // where the run retries, nor for text writes without a journal, where only
                // the launcher is written and a launcher that cannot be is passed over.
                const bool journals = run.tail.find("/R") == std::string::npos &&
                                      std::string_view(run.name) != "replay";
                if ((fault != InjectedFault::noMedium && target != FaultTarget::textWrite) ||
                    (target == FaultTarget::textWrite && journals))
                {
                    EXPECT_TRUE(reported);
                }
            }
        }
    }
}

// A journal the run reads to decide whether it may go on (an unfinished run's, or one whose
// changes are still in the WAD under /Y) is no empty journal when a read of it fails: the run
// ends with a report, the WAD and the journal as they were, whichever read fails.
TEST(FailureInjection, AJournalReadThatFailsNeverLetsTheRunGoOnAsIfItHeldNothing)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::function<void(const TempDir&)> prepare;
    };
    const Case cases[] = {
        // Only a level name changed: the journal's "#E " record alone tells it.
        {"/Y over a renamed level",
         {"LEVEL.WAD", "/Y", "/Q"},
         [](const TempDir& dir)
         {
             dir.write("LEVEL.WAD", WadBuilder().level("E1M1", sideDef("-", "-", "-")).bytes());
             EXPECT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/N"}).status, 0);
         }},
        {"/Y over converted walls after /R /B",
         {"LEVEL.WAD", "/Y", "/Q"},
         [](const TempDir& dir)
         {
             convertedWithJournal(dir);
             EXPECT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/R", "/B"}).status, 0);
         }},
        {"a replay of an unfinished run",
         {"LEVEL.WAD", "/Q", "/N"},
         [](const TempDir& dir)
         {
             convertedWithJournal(dir);
             std::string journal = dir.read("LEVEL.RIB");
             const auto closing = journal.find("\r\n#C ");
             ASSERT_NE(closing, std::string::npos);
             dir.write("LEVEL.RIB", journal.substr(0, closing + 2));
             EXPECT_EQ(runIn(dir, {"LEVEL.WAD", "/R", "/Q", "/N"}).status, 0);
         }},
    };
    for (const auto& c : cases)
    {
        std::string tail;
        for (const auto& argument : c.arguments)
        {
            tail += (tail.empty() ? "" : " ") + argument;
        }
        // Far more reads than the run makes: the last ones fire nowhere, and the run is
        // refused as without a fault.
        for (long nth = 1; nth <= 16; ++nth)
        {
            SCOPED_TRACE(std::string(c.what) + ", read " + std::to_string(nth));
            TempDir dir;
            dir.write("LVLSHIFT.DAT", fixtureData);
            c.prepare(dir);
            const std::string wad = dir.read("LEVEL.WAD");
            const std::string journal = dir.read("LEVEL.RIB");
            const auto outcome =
                runWithFault(dir, tail, FaultTarget::textRead, nth, InjectedFault::io);
            EXPECT_EQ(outcome.status, 1) << outcome.output;
            EXPECT_EQ(dir.read("LEVEL.WAD"), wad) << outcome.output;
            EXPECT_EQ(dir.read("LEVEL.RIB"), journal) << outcome.output;
        }
    }
}

} // namespace
} // namespace lvlshift::testing
