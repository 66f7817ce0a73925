// Names that are no regular file: a FIFO given as the WAD, and links under the names of the
// journal and the launcher. Nothing is ever written through a link.

#include "end_to_end/e2e_fixtures.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

std::string lastLineOf(const std::string& output)
{
    // One closing line end is left out, so "a\nERROR: x\n" (11 bytes) gives end 10. The search
    // back from 9 finds the line end at 1, and the 8 bytes from 2 on are the result.
    const auto end = output.size() > 0 && output.back() == '\n' ? output.size() - 1 : output.size();
    const auto start = output.rfind('\n', end == 0 ? 0 : end - 1);
    // With a single line, start is npos and start + 1 wraps to 0, so the length is still end.
    return output.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// Opening a FIFO that has no writer normally blocks, so the program has to refuse it without
// waiting. Each argument list gets a fresh directory, so no round sees what an earlier one left.
TEST(FifoAsTheWad, CannotBeOpenedAndNeverMakesTheRunWait)
{
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"LEVEL.WAD", "/Q"}, {"LEVEL.WAD", "/N"}, {"LEVEL.WAD"}})
    {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        TempDir dir;
        dir.write("LVLSHIFT.DAT", fixtureData);
        platform::testing::makeFifo(dir.file("LEVEL.WAD"));
        // A run that waits on the FIFO is killed after a minute: its status is then 137.
        RunningProgram program(dir.path(), arguments);
        EXPECT_EQ(program.finish(), 1) << program.output;
        EXPECT_EQ(lastLineOf(program.output), "ERROR: PWAD / IWAD file can't be opened!");
        // The name must still be a FIFO afterwards, not a regular file put in its place.
        EXPECT_EQ(std::filesystem::status(dir.file("LEVEL.WAD")).type(),
                  std::filesystem::file_type::fifo);
        EXPECT_FALSE(dir.exists("LEVEL.DM1"));
        EXPECT_FALSE(dir.exists("LEVEL.BAT"));
    }
}

using LinkedJournal = LevelDirectory;

// Each case puts a link where the journal goes and expects the run to stop with status 1, leaving
// the WAD, the link and its target as they were.
TEST_F(LinkedJournal, IsAFailureToWriteItAndItsTargetIsLeftAlone)
{
    dir.write("OTHER.TXT", "someone else's");
    struct Case
    {
        const char* what;
        std::filesystem::path target;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"link to a file, /Y", dir.file("OTHER.TXT"), {"LEVEL.WAD", "/Y", "/N"}},
        {"link to a device, /Y", "/dev/null", {"LEVEL.WAD", "/Y", "/N"}},
        {"dangling link, /Y", dir.file("NEW.TXT"), {"LEVEL.WAD", "/Y", "/N"}},
        {"dangling link", dir.file("NEW.TXT"), {"LEVEL.WAD", "/N"}},
        {"dangling link, passes", dir.file("NEW.TXT"), {"LEVEL.WAD", "/N", "/B"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the link of the previous round, not its target; create_symlink fails on a name
        // that exists.
        std::filesystem::remove(dir.file("LEVEL.RIB"));
        std::filesystem::create_symlink(c.target, dir.file("LEVEL.RIB"));
        const auto run = runIn(dir, c.arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(lastLineOf(run.output).starts_with("ERROR: ")) << run.output;
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
        EXPECT_EQ(dir.read("OTHER.TXT"), "someone else's");
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LEVEL.RIB")));
        // The exact list also shows that a dangling link did not get its target created: NEW.TXT
        // is not in it.
        EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"LEVEL.RIB", "LEVEL.WAD",
                                                                   "LVLSHIFT.DAT", "OTHER.TXT"}));
    }
}

using LinkedLauncher = LevelDirectory;

// A link in the launcher's place, even a dangling one, does not fail the run: the WAD is
// converted, the launcher is not written, and the start command is shown on the console instead.
TEST_F(LinkedLauncher, CountsAsAnExistingLauncher)
{
    dir.write("OTHER.TXT", "someone else's");
    for (const auto& target :
         {dir.file("OTHER.TXT"), std::filesystem::path("/dev/null"), dir.file("NEW.TXT")})
    {
        SCOPED_TRACE(target.string());
        std::filesystem::remove(dir.file("LEVEL.BAT"));
        // The previous round left a converted WAD, so the journal is removed and the original
        // written back for each target to meet an unconverted level.
        std::filesystem::remove(dir.file("LEVEL.RIB"));
        dir.write("LEVEL.WAD", original);
        std::filesystem::create_symlink(target, dir.file("LEVEL.BAT"));
        const auto run = runIn(dir, {"LEVEL.WAD", "/N"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("Creating LEVEL.BAT"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("To start at the DOS prompt:> " + fixtureLaunch),
                  std::string::npos);
        EXPECT_EQ(dir.read("OTHER.TXT"), "someone else's");
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LEVEL.BAT")));
        EXPECT_FALSE(dir.exists("NEW.TXT"));
        EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
    }
}

} // namespace
} // namespace lvlshift::testing
