// What each report makes of each kind of failure: the lines it prints, whether it ends the run,
// the existence flag it sets. Every kind a report does not name is skipped without a word.

#include "core/error_traps.h"

#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using platform::FailureKind;

const FailureKind everyKind[] = {
    FailureKind::fileNotFound,     FailureKind::fileAlreadyExists,
    FailureKind::permissionDenied, FailureKind::driveNotReady,
    FailureKind::pathFileAccess,   FailureKind::notRegularFile,
    FailureKind::nameTooLong,      FailureKind::other,
};

const std::string mediumPrompt =
    "ERROR: Drive is not ready!!\n INFO: Place media into drive and press enter.? ";
const std::string readOnlyReport =
    "ERROR: PWAD / IWAD has a Read-Only Attribute and can't be edited!\n"
    " INFO: Files from CD-ROM, are always set to Read-Only.\n"
    "\n"
    "ACTIONS: \n"
    "    1) If file is currently on CD-ROM, copy the file to your Hard-Drive.\n"
    "    2) If file is already on your Hard-Drive do the following.\n"
    "       At the DOS Prompt key the following to turn this attribute off.\n"
    "       Attrib -r MyWad.WAD\n"
    "       ...and rerun LvlShift.EXE.\n";
const std::string inUseReport =
    "ERROR: PWAD / IWAD access to file is denied!!\n"
    "       File is open for Editing / Viewing on a Network and/or a\n"
    "       Local Multi-Tasking Environment!! (Windows, NT, OS/2, & Etc.)\n"
    "\n"
    "ACTIONS: \n"
    "    1) If file is currently being edited on a network, try later.\n"
    "    2) If file is currently open in another task window, close it and retry.\n";

struct Outcome
{
    std::string errors;
    std::optional<int> ended; // the exit status, when the run ended
    bool answered = false;    // the line waiting on standard input was read
};

// Runs the call with one answered line waiting on standard input (the prompt for the medium
// reads it) and standard error captured.
template <typename Call> Outcome outcomeOf(Call call)
{
    int answer[2];
    EXPECT_EQ(::pipe(answer), 0);
    EXPECT_EQ(::write(answer[1], "\n", 1), 1);
    ::close(answer[1]);
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(answer[0], STDIN_FILENO);
    ::close(answer[0]);
    Outcome outcome;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try
    {
        call();
    }
    catch (const RunEnded& ended)
    {
        outcome.ended = ended.status;
    }
    outcome.errors = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    char left = 0;
    outcome.answered = ::read(STDIN_FILENO, &left, 1) == 0;
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    return outcome;
}

const char* nameOf(Report report)
{
    switch (report)
    {
    case Report::journalTest:
        return "journal test";
    case Report::dataFile:
        return "data file";
    case Report::wad:
        return "WAD";
    case Report::batchTest:
        return "launcher test";
    }
    return "?";
}

TEST(Reports, EachReportGivesEachKindOfFailureItsOutcome)
{
    struct Row
    {
        Report report;
        FailureKind kind;
        Outcome outcome;
        std::optional<bool> journalExists; // set to this; left as it was when empty
        std::optional<bool> batchExists;
    };
    // The kinds each report names; any other kind is skipped silently.
    const std::vector<Row> named = {
        {Report::journalTest, FailureKind::fileNotFound, {}, false, {}},
        {Report::journalTest, FailureKind::nameTooLong, {}, false, {}},
        {Report::dataFile,
         FailureKind::fileNotFound,
         {"ERROR: Conversion file not found!\n", 1},
         {},
         {}},
        {Report::wad, FailureKind::driveNotReady, {mediumPrompt, {}}, {}, {}},
        {Report::wad,
         FailureKind::fileNotFound,
         {"ERROR: PWAD / IWAD file not found!\n", 1},
         {},
         {}},
        {Report::wad, FailureKind::pathFileAccess, {readOnlyReport, 1}, {}, {}},
        {Report::wad, FailureKind::permissionDenied, {inUseReport, 1}, {}, {}},
        {Report::batchTest, FailureKind::fileNotFound, {}, {}, false},
        {Report::batchTest, FailureKind::fileAlreadyExists, {}, {}, true},
    };
    for (const auto report :
         {Report::journalTest, Report::dataFile, Report::wad, Report::batchTest})
    {
        for (const auto kind : everyKind)
        {
            Row expected{report, kind, {}, {}, {}};
            for (const auto& row : named)
            {
                if (row.report == report && row.kind == kind)
                {
                    expected = row;
                }
            }
            // Both values before: a flag the report does not set keeps either.
            for (const bool before : {false, true})
            {
                SCOPED_TRACE(std::string(nameOf(report)) + ", kind " +
                             std::to_string(static_cast<int>(kind)) + ", flags " +
                             (before ? "on" : "off"));
                auto state = std::make_unique<RunState>();
                state->journalExists = before;
                state->batchExists = before;
                const auto outcome = outcomeOf([&] { reportFailure(*state, report, kind); });
                EXPECT_EQ(outcome.errors, expected.outcome.errors);
                EXPECT_EQ(outcome.ended, expected.outcome.ended);
                EXPECT_EQ(outcome.answered, expected.outcome.errors == mediumPrompt);
                EXPECT_EQ(state->journalExists, expected.journalExists.value_or(before));
                EXPECT_EQ(state->batchExists, expected.batchExists.value_or(before));
            }
        }
        // An operation that did not fail has nothing to report.
        auto state = std::make_unique<RunState>();
        state->journalExists = true;
        state->batchExists = true;
        const auto outcome = outcomeOf([&] { reportFailure(*state, report, FailureKind::none); });
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.ended, std::nullopt);
        EXPECT_TRUE(state->journalExists);
        EXPECT_TRUE(state->batchExists);
    }
}

// A WAD operation the run cannot do without: the WAD's report first, then, unless a medium put
// back lets the one retry through, the report of what was lost.
TEST(Reports, AWadOperationThatStillFailsEndsTheRun)
{
    const std::string lostRead = "ERROR: PWAD / IWAD file can't be read!\n";
    const std::string lostWrite = "ERROR: PWAD / IWAD file can't be written! Restore with /R.\n";
    struct Case
    {
        WadAccess access;
        FailureKind first;
        FailureKind retried; // what the retry gives, when there is one
        Outcome outcome;
        int retries;
        bool judging = false; // the journal is being judged
    };
    const Case cases[] = {
        {WadAccess::read, FailureKind::none, FailureKind::other, {}, 0},
        {WadAccess::read, FailureKind::driveNotReady, FailureKind::none, {mediumPrompt, {}}, 1},
        {WadAccess::read,
         FailureKind::driveNotReady,
         FailureKind::other,
         {mediumPrompt + lostRead, 1},
         1},
        {WadAccess::write,
         FailureKind::driveNotReady,
         FailureKind::driveNotReady,
         {mediumPrompt + lostWrite, 1},
         1},
        {WadAccess::read, FailureKind::other, FailureKind::none, {lostRead, 1}, 0},
        {WadAccess::write, FailureKind::other, FailureKind::none, {lostWrite, 1}, 0},
        {WadAccess::write, FailureKind::pathFileAccess, FailureKind::none, {readOnlyReport, 1}, 0},
        // Judging the journal, the WAD's report is not given: no prompt before the retry.
        {WadAccess::read, FailureKind::driveNotReady, FailureKind::none, {}, 1, true},
        {WadAccess::read, FailureKind::driveNotReady, FailureKind::other, {lostRead, 1}, 1, true},
        {WadAccess::read, FailureKind::fileNotFound, FailureKind::none, {lostRead, 1}, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.access == WadAccess::read ? "read" : "write") + ", kind " +
                     std::to_string(static_cast<int>(c.first)) + (c.judging ? ", judging" : ""));
        auto state = std::make_unique<RunState>();
        state->judgingJournal = c.judging;
        int retries = 0;
        const auto outcome = outcomeOf(
            [&]
            {
                insist(*state, c.access, c.first,
                       [&]
                       {
                           ++retries;
                           return c.retried;
                       });
            });
        EXPECT_EQ(outcome.errors, c.outcome.errors);
        EXPECT_EQ(outcome.ended, c.outcome.ended);
        EXPECT_EQ(outcome.answered, c.first == FailureKind::driveNotReady && !c.judging);
        EXPECT_EQ(retries, c.retries);
    }
}

} // namespace
} // namespace lvlshift
