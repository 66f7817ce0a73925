/*
 * Renames the demo lumps of small WADs and compares the whole file and the journal with what each
 * mode should leave. The first three tests call the pass on a state from `openRun` and close it
 * before they read the WAD back. The last one runs the whole program, first converting and then
 * restoring, and looks for its progress lines.
 */
#include "passes/demo_pass.h"

#include "support/pass_run.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"
#include "wad/directory_scan.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using namespace std::string_literals;
using platform::FailureKind;

// The rule of 40 signs is as long as the heading above it.
const std::string demoFrame =
    "\r\n#DEMO CHANGES (Type, Doom I, Dummy Name)\r\n" + std::string(40, '=') + "\r\n";
// A v1.9 demo: version, skill 3, episode 1, map 5, then the rest of the header.
const std::string newDemo = "\x6D\x03\x01\x05\x00\x01\x00\x00\x00\x00\x00\x00\x00 tics"s;
// A demo without a version byte: skill 3, episode 2, map 7.
const std::string oldDemo = "\x03\x02\x07\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00 tics"s;

// The contents belong to the position, not to the name: a v1.9 demo, plain data, an old demo. Two
// WADs built here with names of equal length thus differ in nothing but the names, and a
// comparison of all bytes also shows that no data moved.
WadBuilder demoWad(const char* first, const char* second, const char* third)
{
    return WadBuilder().lump(first, newDemo).lump(second, "data").lump(third, oldDemo);
}

TEST(DemoRenaming, GivesEachDemoItsDummyNameAndJournalsItsHeader)
{
    TempDir dir;
    auto state = openRun(dir, demoWad("DEMO1", "DEMO4", "DEMO3").bytes(), Mode::convert);
    renameDemos(*state, state.session());
    state.close();
    // Only the two names change; the old demo's data stays as it was.
    EXPECT_EQ(dir.read("LEVEL.WAD"), demoWad("DM1DEMO1", "DEMO4", "DM1DEMO3").bytes());
    // The first demo's bytes 6D 03 01 05 give v1.9, skill 3 and E1M5. The other starts with its
    // skill, 3, so it has no version to show and is journalled as v1.2-, with E2M7 from the next
    // two bytes. DEMO4 gets no line.
    EXPECT_EQ(state.journal(), demoFrame +
                                         "#D DEMO1 DM1DEMO1 Ver=v1.9 Skill=3 Map=E1M5\r\n"
                                         "#D DEMO3 DM1DEMO3 Ver=v1.2- Skill=3 Map=E2M7\r\n");
}

TEST(DemoRenaming, WritesNothingWithoutDemos)
{
    TempDir dir;
    // Both lumps hold a real demo header, so it is the name that decides: DEMO4 is not among the
    // renamed names, and DM1DEMO1 already has its dummy name.
    const std::string wad = WadBuilder().lump("DEMO4", newDemo).lump("DM1DEMO1", newDemo).bytes();
    auto state = openRun(dir, wad, Mode::convert);
    renameDemos(*state, state.session());
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
    // Not even the frame is written when there is nothing to rename.
    EXPECT_EQ(state.journal(), "");
}

struct ModeCase
{
    const char* name;
    Mode mode;
    std::string before;
    std::string after;
};

TEST(DemoRenaming, JournalsNothingInARestoreOrAReplay)
{
    // The second lump holds no demo header, yet it is renamed in both modes.
    const ModeCase cases[] = {
        // A demo still named DEMO1 is recorded in a restore but keeps its name.
        {"a restore", Mode::restore, demoWad("DEMO1", "DM1DEMO2", "DM1DEMO3").bytes(),
         demoWad("DEMO1", "DEMO2", "DEMO3").bytes()},
        {"a replay", Mode::replay, demoWad("DEMO1", "DEMO2", "DEMO3").bytes(),
         demoWad("DM1DEMO1", "DM1DEMO2", "DM1DEMO3").bytes()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto state = openRun(dir, c.before, c.mode);
        // Three recorded demos give 2, the index of the last. This shows that the restore did
        // record DEMO1, so its unchanged name is the pass's doing and not a lump the scan passed
        // over.
        ASSERT_EQ(state->demoLast, 2);
        renameDemos(*state, state.session());
        state.close();
        EXPECT_EQ(dir.read("LEVEL.WAD"), c.after);
        EXPECT_EQ(state.journal(), "");
    }
}

TEST(DemoRenaming, ShowsOneLinePerDemoWithItsHeader)
{
    TempDir dir;
    dir.write("LEVEL.WAD", demoWad("DEMO1", "DEMO4", "DEMO3").bytes());
    const auto converted = runLvlShift(dir.path(), {"level.wad", "/b", "/n"});
    EXPECT_EQ(converted.status, 0) << converted.output;
    for (const char* line :
         {"\nChecking Demo DEMO1...changed to DM1DEMO1...Ver=v1.9 Skill=3 Map=E1M5\n",
          "\nChecking Demo DEMO3...changed to DM1DEMO3...Ver=v1.2- Skill=3 Map=E2M7\n"})
    {
        // The line breaks at both ends of the text make it match a whole line, not part of a
        // longer one.
        EXPECT_NE(converted.output.find(line), std::string::npos) << line << converted.output;
    }

    // A mixed WAD, so that one restore shows both outcomes: DEMO1 has no dummy name to take back,
    // DM1DEMO3 has.
    dir.write("LEVEL.WAD", demoWad("DEMO1", "DEMO4", "DM1DEMO3").bytes());
    const auto restored = runLvlShift(dir.path(), {"level.wad", "/b", "/n", "/r"});
    EXPECT_EQ(restored.status, 0) << restored.output;
    for (const char* line :
         {"\nChecking Demo DEMO1...remains unchanged!!..Ver=v1.9 Skill=3 Map=E1M5\n",
          "\nChecking Demo DM1DEMO3...changed to DEMO3...Ver=v1.2- Skill=3 Map=E2M7\n"})
    {
        EXPECT_NE(restored.output.find(line), std::string::npos) << line << restored.output;
    }
    EXPECT_EQ(dir.read("LEVEL.WAD"), demoWad("DEMO1", "DEMO4", "DEMO3").bytes());
}

} // namespace
} // namespace lvlshift::testing
