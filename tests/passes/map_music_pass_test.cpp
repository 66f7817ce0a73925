/*
 * Renames level markers and music lumps between their DOOM and DOOM II names and checks the WAD,
 * the journal and the level to warp to. Where both passes run, the maps come first, which is also
 * the order of their sections in the journal. The warp target comes from the map pass alone. The
 * last test runs the whole program for its progress lines.
 */
#include "passes/map_music_pass.h"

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

using namespace std::string_literals;
using platform::FailureKind;

// The rule is as long as its heading, 36 signs here and 38 for the music.
const std::string mapFrame =
    "\r\n#MAP CHANGES (Type, Doom I, Doom II)\r\n" + std::string(36, '=') + "\r\n";
const std::string musicFrame =
    "\r\n#MUSIC CHANGES (Type, Doom I, Doom II)\r\n" + std::string(38, '=') + "\r\n";

// Adds the levels in the order given, all with the same side data, and returns the builder so that
// a test can append music. Expected files come from here too, with the new names, so equal bytes
// mean that nothing but names changed.
WadBuilder levels(const std::vector<std::string>& markers)
{
    WadBuilder builder;
    for (const auto& marker : markers)
    {
        builder.level(marker, "sides");
    }
    return builder;
}

TEST(MapAndMusicRenaming, JournalsEachLumpInItsLineForm)
{
    TempDir dir;
    // One lump of each kind has a counterpart and one has none: MAP05 is a DOOM II name already
    // and D_FOO is no known music. Both still get a journal line, marked as unchanged.
    auto state =
        openRun(dir, levels({"E1M1", "MAP05"}).lump("D_E1M5", "mus").lump("D_FOO", "mus").bytes(),
                Mode::convert);
    renameMaps(*state, state.session());
    renameMusic(*state, state.session());
    state.close();
    // Only the names change; every entry keeps its offset and size.
    EXPECT_EQ(dir.read("LEVEL.WAD"),
              levels({"MAP01", "MAP05"}).lump("D_DOOM", "mus").lump("D_FOO", "mus").bytes());
    // A map line ends in the 8-byte field, a music line in the bare name and eight NULs.
    EXPECT_EQ(state.journal(), mapFrame +
                                         "#E E1M1\0\0\0\0 MAP01\0\0\0\r\n"
                                         "#E MAP05\0\0\0 unchanged!\r\n"s +
                                         musicFrame +
                                         "#M D_E1M5\0\0 D_DOOM\0\0\0\0\0\0\0\0\r\n"
                                         "#M D_FOO\0\0\0 unchanged!\r\n"s);
}

TEST(MapAndMusicRenaming, WritesNoSectionForAnEmptyTable)
{
    TempDir dir;
    auto state = openRun(dir, WadBuilder().lump("STARTAN3", "patch").bytes(), Mode::convert);
    // The map pass has to clear an old target even when it finds no level; otherwise this value
    // would survive.
    state->warpTarget = "stale";
    renameMaps(*state, state.session());
    renameMusic(*state, state.session());
    EXPECT_EQ(state->warpTarget, "");
    EXPECT_EQ(state.journal(), "");
}

// `renamed` lists the markers in the same order as `markers`, since a rename never moves a lump.
// The target is in the form of the resulting game: two digits for DOOM II, episode and map with a
// blank between for DOOM.
struct WarpCase
{
    const char* name;
    Mode mode;
    std::vector<std::string> markers;
    std::vector<std::string> renamed;
    std::string warpTarget;
};

TEST(MapAndMusicRenaming, RenamesMarkersAndFindsTheLowestLevel)
{
    // In these rows E1Mn becomes level n, E2Mn 11 + n and E3Mn 20 + n: E2M3 gives MAP14 and E3M9
    // gives MAP29. MAP10 falls between the episodes and is restored as E1M8. The lowest level is
    // chosen by the new names, not by place: E1M9 with MAP05 gives "05".
    const WarpCase cases[] = {
        {"two episodes", Mode::convert, {"E1M1", "E2M3"}, {"MAP01", "MAP14"}, "01"},
        {"one level", Mode::convert, {"E2M3"}, {"MAP14"}, "14"},
        {"the lowest level comes last", Mode::convert, {"E3M9", "E1M2"}, {"MAP29", "MAP02"}, "02"},
        {"an unchanged MAP marker counts too",
         Mode::convert,
         {"E1M9", "MAP05"},
         {"MAP09", "MAP05"},
         "05"},
        {"a restore", Mode::restore, {"MAP12", "MAP01"}, {"E2M1", "E1M1"}, "1 1"},
        {"a restore of a DOOM II only level", Mode::restore, {"MAP10"}, {"E1M8"}, "1 8"},
        {"a restore of a DOOM I name", Mode::restore, {"E1M4", "MAP22"}, {"E1M4", "E3M2"}, "1 4"},
        {"a replay converts", Mode::replay, {"E1M1"}, {"MAP01"}, "01"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto state = openRun(dir, levels(c.markers).bytes(), c.mode);
        renameMaps(*state, state.session());
        EXPECT_EQ(state->warpTarget, c.warpTarget);
        state.close();
        EXPECT_EQ(dir.read("LEVEL.WAD"), levels(c.renamed).bytes());
    }
}

TEST(MapAndMusicRenaming, JournalsNothingInARestoreOrAReplay)
{
    for (const Mode mode : {Mode::restore, Mode::replay})
    {
        SCOPED_TRACE(mode == Mode::restore ? "restore" : "replay");
        TempDir dir;
        // The music starts with the name that the mode changes, so both modes have a real rename
        // to keep out of the journal. The marker is MAP01 in both: the restore turns it into E1M1,
        // the replay leaves it.
        const char* music = mode == Mode::restore ? "D_RUNNIN" : "D_E1M1";
        auto state = openRun(dir, levels({"MAP01"}).lump(music, "mus").bytes(), mode);
        renameMaps(*state, state.session());
        renameMusic(*state, state.session());
        EXPECT_EQ(state.journal(), "");
        state.close();
        const char* renamed = mode == Mode::restore ? "D_E1M1" : "D_RUNNIN";
        const char* marker = mode == Mode::restore ? "E1M1" : "MAP01";
        EXPECT_EQ(dir.read("LEVEL.WAD"), levels({marker}).lump(renamed, "mus").bytes());
    }
}

TEST(MapAndMusicRenaming, ShowsOneLinePerLump)
{
    TempDir dir;
    // The same lumps as in the journal test, so a renamed and an unchanged one of each kind show
    // up in a single run.
    dir.write("LEVEL.WAD",
              levels({"E1M1", "MAP05"}).lump("D_E1M5", "mus").lump("D_FOO", "mus").bytes());
    const auto result = runLvlShift(dir.path(), {"level.wad", "/b", "/n"});
    EXPECT_EQ(result.status, 0) << result.output;
    // The new field is shown with its NULs, which the console shows as blanks.
    for (const char* line : {"\nChecking Map E1M1...changed to MAP01   \n",
                             "\nChecking Map MAP05...remains unchanged!!\n",
                             "\nChecking Music D_E1M5...changed to D_DOOM  \n",
                             "\nChecking Music D_FOO...remains unchanged!!\n"})
    {
        EXPECT_NE(result.output.find(line), std::string::npos) << line << result.output;
    }
}

} // namespace
} // namespace lvlshift::testing
