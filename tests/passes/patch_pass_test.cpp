#include "passes/patch_pass.h"

#include "data/conversion_data.h"
#include "data/journal.h"
#include "support/pass_run.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"
#include "wad/directory_scan.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using platform::FailureKind;

const std::string patchFrame =
    "\r\n#PATCH CHANGES (Type, Doom II, Doom I)\r\n" + std::string(38, '=') + "\r\n";

WadBuilder patchWad(const char* first, const char* second, const char* third)
{
    return WadBuilder()
        .lump(first, "patch one")
        .lump(second, "patch two")
        .lump(third, "patch three")
        .lump("OTHER", "not a patch");
}

TEST(PatchRenaming, LeavesALumpWhoseNewNameTheWadAlreadyHolds)
{
    // A WAD with both names (an IWAD does) would end with two lumps of one name, and the
    // restore would rename the wrong one: the lump keeps its name instead.
    TempDir dir;
    const std::string original = patchWad("RW22_1", "W104_1", "SKY1").bytes();
    auto state = openRun(dir, original, Mode::convert, {"#P W104_1   RW22_1", "#P SKY1     RSKY1"});
    renamePatches(*state, state.session());
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), patchWad("RW22_1", "W104_1", "RSKY1").bytes());
    EXPECT_EQ(state.journal(), patchFrame + "#P RSKY1    SKY1     \r\n");

    auto restore = openRun(dir, dir.read("LEVEL.WAD"), Mode::restore, {"#P RSKY1    SKY1     "});
    renamePatches(*restore, restore.session());
    restore.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
}

// A name the pass gave is held from then on; a rename the pass left out gives no name.
TEST(PatchRenaming, CountsTheNamesItGaveAndNoneItLeftOut)
{
    const auto build = [](const char* first, const char* second, const char* third)
    {
        return WadBuilder()
            .level("E1M1", sideDef("-", "-", "-"))
            .lump(first, "patch one")
            .lump(second, "patch two")
            .lump(third, "patch three")
            .bytes();
    };
    TempDir dir;
    auto state =
        openRun(dir, build("PA", "PB", "PC"), Mode::convert,
                {"#P PA       NEWP", "#P PB       newp", "#P E1M1     OTHER", "#P PC       OTHER"});
    renamePatches(*state, state.session());
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), build("NEWP", "PB", "OTHER"));
    EXPECT_EQ(state.journal(), patchFrame + "#P NEWP     PA       \r\n"
                                            "#P OTHER    PC       \r\n");
}

TEST(PatchRenaming, RenamesTheFoundLumpsAndJournalsEach)
{
    TempDir dir;
    auto state = openRun(
        dir, patchWad("PATCH", "W94_1", "SAME").bytes(), Mode::convert,
        {"#P PATCH    NEWPAT", "#P ABSENT   GONE", "#P W94_1    wall24_1", "#P SAME     SAME"});
    renamePatches(*state, state.session());
    state.close();
    // Offsets and sizes stay; an 8-character name fills its field without a NUL.
    EXPECT_EQ(dir.read("LEVEL.WAD"), patchWad("NEWPAT", "WALL24_1", "SAME").bytes());
    // New name, then old name, each padded with blanks to 9; a rule that keeps the name counts.
    EXPECT_EQ(state.journal(), patchFrame + "#P NEWPAT   PATCH    \r\n"
                                            "#P WALL24_1 W94_1    \r\n"
                                            "#P SAME     SAME     \r\n");
}

TEST(PatchRenaming, LeavesALumpWhoseNewNameNoLumpCanHave)
{
    // A NUL or a sign inside the new name: no restore would find the lump again.
    using namespace std::string_literals;
    TempDir dir;
    const std::string wad = patchWad("PATCH", "W94_1", "SAME").bytes();
    auto state = openRun(dir, wad, Mode::convert,
                         {"#P PATCH    \xFF NEWPAT"s, "#P W94_1    NEW\0PAT"s, "#P SAME     ;"});
    renamePatches(*state, state.session());
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
    EXPECT_EQ(state.journal(), patchFrame);
}

TEST(PatchRenaming, WritesTheFrameAloneWhenNoPatchIsFound)
{
    TempDir dir;
    const std::string wad = patchWad("PATCH", "W94_1", "SAME").bytes();
    auto state = openRun(dir, wad, Mode::convert, {"#P ABSENT   GONE"});
    renamePatches(*state, state.session());
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
    EXPECT_EQ(state.journal(), patchFrame);
}

struct JournalCase
{
    const char* name;
    Mode mode;
    std::string before;
    std::string after;
};

TEST(PatchRenaming, TakesItsDirectionFromTheJournal)
{
    // The journal's patch lines as a conversion wrote them: blanks pad both names.
    const std::vector<std::string> lines = {"#P NEWPAT   PATCH    ", "#P WALL24_1 W94_1    "};
    const JournalCase cases[] = {
        {"a restore puts the old names back", Mode::restore,
         patchWad("NEWPAT", "WALL24_1", "SAME").bytes(),
         patchWad("PATCH", "W94_1", "SAME").bytes()},
        {"a replay gives the new names again", Mode::replay,
         patchWad("PATCH", "W94_1", "SAME").bytes(),
         patchWad("NEWPAT", "WALL24_1", "SAME").bytes()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto state = openRun(dir, c.before, c.mode, lines);
        renamePatches(*state, state.session());
        state.close();
        // The blanks do not reach the entry: the names are NUL-padded there.
        EXPECT_EQ(dir.read("LEVEL.WAD"), c.after);
        EXPECT_EQ(state.journal(), "");
    }
}

struct RunCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string data;
    std::string line; // the progress line, empty when the pass does not run
    bool block;
};

TEST(PatchRenaming, RunsOnlyWithPatchRulesAndWithoutB)
{
    const RunCase cases[] = {
        {"patch rules",
         {"level.wad"},
         "#P PATCH    NEWPAT\r\n#P ABSENT   GONE\r\n",
         "Replacing Patch Labels...(    1)...( done! )\n",
         true},
        {"no patch found",
         {"level.wad"},
         "#P ABSENT   GONE\r\n",
         "Replacing Patch Labels...(    0)...( done! )\n",
         true},
        {"no patch rule", {"level.wad"}, "#T STARTAN3 STARTAN1\r\n", "", false},
        {"textures bypassed", {"level.wad", "/b"}, "#P PATCH    NEWPAT\r\n", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string wad = patchWad("PATCH", "W94_1", "SAME").bytes();
        dir.write("LEVEL.WAD", wad);
        dir.write("LVLSHIFT.DAT", c.data);
        auto arguments = c.arguments;
        arguments.push_back("/n");
        const auto result = runLvlShift(dir.path(), arguments);
        EXPECT_EQ(result.status, 0) << result.output;
        if (c.line.empty())
        {
            EXPECT_EQ(result.output.find("Patch Labels"), std::string::npos) << result.output;
            EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
        }
        else
        {
            EXPECT_NE(result.output.find("\n" + c.line), std::string::npos) << result.output;
        }
        EXPECT_EQ(dir.read("LEVEL.RIB").find("#PATCH CHANGES") != std::string::npos, c.block);
    }
}

} // namespace
} // namespace lvlshift::testing
