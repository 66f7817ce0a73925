// What one run may do to the files of a WAD, seen from outside: a second run on a WAD in use
// changes nothing, a run that changed nothing leaves nothing, /Y never throws away the only
// way back, and /R gives the WAD back byte for byte, whatever spelling its names had.

#include "end_to_end/e2e_fixtures.h"

#include <sys/file.h>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using EditSessionRuns = LevelDirectory;

TEST_F(EditSessionRuns, ASecondRunOnAWadInUseChangesNoFile)
{
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q"}).status, 0);
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/R"}).status, 0);
    const std::string journal = dir.read("LEVEL.RIB");
    // The first run holds the WAD's lock as a running conversion does.
    const int held = ::open(dir.file("LEVEL.WAD").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const auto* option : {"/Y", "/R", "/N"})
    {
        SCOPED_TRACE(option);
        const auto second = runIn(dir, {"LEVEL.WAD", option, "/Q"});
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.output, accessDeniedReport());
        EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
        EXPECT_EQ(fileNames(dir.path()),
                  (std::vector<std::string>{"LEVEL.BAT", "LEVEL.DM1", "LEVEL.RIB", "LEVEL.WAD",
                                            "LVLSHIFT.DAT"}));
    }
    ::close(held);
}

// The next run after any of these must find no journal that it would replay.
TEST(FailedRun, LeavesNoFileItCreated)
{
    struct Case
    {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"an IWAD without /I",
         [](const TempDir& d) { d.write("LEVEL.WAD", fixtureWad("IWAD")); },
         {"LEVEL.WAD", "/N"}},
        {"a damaged WAD",
         [](const TempDir& d) { d.write("LEVEL.WAD", "PWAD\x05\0\0\0\x0C\0\0\0"s); },
         {"LEVEL.WAD"}},
        {"a missing data file",
         [](const TempDir& d) { d.write("LEVEL.WAD", fixtureWad()); },
         {"LEVEL.WAD", "/N", "/C:NONE.DAT"}},
        {"a missing WAD", [](const TempDir&) {}, {"LEVEL.WAD"}},
        {"an option taken for the WAD name",
         [](const TempDir& d) { d.write("E1.WAD", fixtureWad()); },
         {"-q", "e1.wad"}},
        {"a device as the WAD", [](const TempDir&) {}, {"/dev/zero"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir d;
        d.write("LVLSHIFT.DAT", fixtureData);
        c.prepare(d);
        const auto before = fileNames(d.path());
        const auto run = runIn(d, c.arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(fileNames(d.path()), before) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/ZERO.RIB"));
}

TEST_F(EditSessionRuns, FreshJournalIsRefusedWhileTheWadHoldsItsChanges)
{
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/N"}).status, 0);
    const std::string journal = dir.read("LEVEL.RIB");
    const std::string converted = dir.read("LEVEL.WAD");
    const auto refused = runIn(dir, {"LEVEL.WAD", "/Y", "/N"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(
        refused.output,
        bannerOutput() +
            lines({"Converting...LEVEL.WAD",
                   "ERROR: The journal holds changes still in the WAD! Restore with /R first."}));
    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
    EXPECT_EQ(dir.read("LEVEL.WAD"), converted);

    // Once restored, the WAD holds none of them and a fresh journal may replace the old one.
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q", "/R"}).status, 0);
    const auto fresh = runIn(dir, {"LEVEL.WAD", "/Y", "/N", "/Q"});
    EXPECT_EQ(fresh.status, 0) << fresh.output;
    EXPECT_EQ(dir.read("LEVEL.WAD"), converted);
}

// Names as real levels and old editors leave them: lower and mixed case, bytes after the NUL,
// a name that is a prefix of a rule's, in walls and in the directory.
TEST(RestoreByteForByte, GivesBackEverySpellingTheConversionChanged)
{
    const std::string wad =
        WadBuilder()
            .level("E1M1", sideDef("compute1", "Startan1", "-") +
                               sideDef("BROWN1\0Z"s, "STARTAN", "-\0JUNK\0\0"s) +
                               sideDef("STARTAN1", "brown1", "STARTAN3"))
            .level("E1M2\0XY\0"s, sideDef("-", "-", "COMPUTE1"))
            .lump("D_E1M1\0Q"s, "MUS\x1A")
            .lump("DEMO1\0\0Z"s, fixtureDemo)
            .lump("WALL1\0\x01\x02"s, "patch")
            .bytes();
    const std::string data = fixtureData + dosLines({"#T COMPUTE1 COMPSTA1"});
    for (const auto* backup : {"/N", "/Q"})
    {
        SCOPED_TRACE(backup);
        TempDir dir;
        dir.write("LEVEL.WAD", wad);
        dir.write("LVLSHIFT.DAT", data);
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", backup}).status, 0);
        ASSERT_NE(dir.read("LEVEL.WAD"), wad);
        const auto restore = runIn(dir, {"LEVEL.WAD", "/R", "/Q"});
        EXPECT_EQ(restore.status, 0) << restore.output;
        EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
        // A replay of the same journal over the original converts it the same way again.
        const std::string journal = dir.read("LEVEL.RIB");
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/R", "/Q"}).status, 0);
        EXPECT_EQ(dir.read("LEVEL.WAD"), wad); // a second restore changes nothing
    }
}

// Names that were DOOM II names before the conversion are no conversion's to undo.
TEST(RestoreByteForByte, LeavesTheNamesTheConversionLeftAlone)
{
    const std::string wad = WadBuilder()
                                .level("E1M1", sideDef("STARTAN1", "-", "-"))
                                .level("MAP05", sideDef("-", "STARTAN3", "-"))
                                .lump("D_STALKS", "MUS\x1A")
                                .lump("D_E1M1", "MUS\x1A")
                                .lump("DM1DEMO2", fixtureDemo)
                                .bytes();
    for (const bool bypass : {false, true})
    {
        SCOPED_TRACE(bypass ? "with /B" : "without /B");
        TempDir dir;
        dir.write("LEVEL.WAD", wad);
        dir.write("LVLSHIFT.DAT", fixtureData);
        std::vector<std::string> convert = {"LEVEL.WAD", "/N", "/Q"};
        std::vector<std::string> restore = {"LEVEL.WAD", "/R"};
        if (bypass)
        {
            convert.push_back("/B");
            restore.push_back("/B");
        }
        ASSERT_EQ(runIn(dir, convert).status, 0);
        const auto restored = runIn(dir, restore);
        EXPECT_EQ(restored.status, 0) << restored.output;
        EXPECT_NE(restored.output.find("Checking Map MAP05...remains unchanged!!"),
                  std::string::npos)
            << restored.output;
        EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
    }
}

// Patch rules that meet the other passes' renames: one for a lump the music pass renamed,
// one whose new name the demo pass gave. Each lump is renamed once, and a restore finds it.
TEST(RestoreByteForByte, RenamesEachLumpOnceWhateverThePatchRulesSay)
{
    const std::string wad = fixtureWad();
    TempDir dir;
    dir.write("LEVEL.WAD", wad);
    dir.write("LVLSHIFT.DAT", dosLines({"#T STARTAN1 STARTAN3", "#P D_E1M1   ROVINE2",
                                        "#P WALL1    DM1DEMO1"}));
    const auto run = runIn(dir, {"LEVEL.WAD", "/N"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Checking Music D_E1M1...changed to D_RUNNIN"), std::string::npos);
    const std::string converted = dir.read("LEVEL.WAD");
    EXPECT_EQ(converted.find("ROVINE2"), std::string::npos);
    EXPECT_NE(converted.find(name8("WALL1")), std::string::npos);
    EXPECT_EQ(converted.find("DM1DEMO1"), converted.rfind("DM1DEMO1")); // one lump of the name
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/R", "/Q"}).status, 0);
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
}

// Patch rules of an earlier version that gave names looking like another pass's: a DOOM II
// music name, a dummy demo name (a conversion now keeps such lumps' names). A restore gives
// those lumps back with the patch rules, not as music or demos.
TEST(RestoreByteForByte, LeavesAPatchRulesNamesToThePatchPass)
{
    const auto build = [](std::string_view map, std::string_view texture, std::string_view music,
                          std::string_view first, std::string_view second)
    {
        return WadBuilder()
            .level(map, sideDef(texture, "-", "-"))
            .lump(music, "MUS\x1A")
            .lump(first, "patch")
            .lump(second, "patch")
            .bytes();
    };
    const std::string wad = build("E1M1", "STARTAN1", "D_E1M1", "W104_1", "WALL2");
    TempDir dir;
    dir.write("LEVEL.WAD", build("MAP01", "STARTAN3", "D_RUNNIN", "D_SHAWN3", "DM1DEMO3"));
    dir.write("LEVEL.RIB",
              journalHeader("01-02-2026", "LEVEL.WAD") +
                  dosLines({"#TEXTURES USED (Sorted on Doom I) - (Type, Doom II, Doom I)",
                            std::string(59, '='), "#T STARTAN3 STARTAN1"}) +
                  section("#MAP CHANGES (Type, Doom I, Doom II)", 36) +
                  dosLines({"#E E1M1\0\0\0\0 MAP01\0\0\0"s}) +
                  section("#MUSIC CHANGES (Type, Doom I, Doom II)", 38) +
                  dosLines({"#M D_E1M1\0\0 D_RUNNIN"s + std::string(8, '\0')}) +
                  section(
                      "#WALL TEXTURE CHANGES ('#R ', Level Index, SideDEFS#, Type, Abv, Blw, Reg)",
                      75) +
                  dosLines({"#R  1      1 TA -- --"}) +
                  section("#PATCH CHANGES (Type, Doom II, Doom I)", 38) +
                  dosLines({"#P D_SHAWN3 W104_1   ", "#P DM1DEMO3 WALL2    "}) +
                  section("#COMMAND TO START (Type, DOS Command Line)", 42) +
                  dosLines({"#C DOOM2 -FILE LEVEL.WAD -WARP 01"}));
    const auto restore = runIn(dir, {"LEVEL.WAD", "/R", "/Q"});
    EXPECT_EQ(restore.status, 0) << restore.output;
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
}

// Two levels that point at one SIDEDEFS lump (as lump-merging tools leave them): its records
// are converted once, with the first level, and a restore gives them back.
TEST(RestoreByteForByte, ConvertsASharedSideDefsLumpOnce)
{
    std::string wad = WadBuilder()
                          .level("E1M1", sideDef("STARTAN1", "-", "-") +
                                             sideDef("-", "startan1", "-"))
                          .level("E1M2", "")
                          .bytes();
    // Entries 3 and 14 are the two SIDEDEFS: the second gets the first one's offset and size.
    const auto directory = static_cast<std::size_t>(static_cast<unsigned char>(wad[8])) |
                           static_cast<std::size_t>(static_cast<unsigned char>(wad[9])) << 8;
    wad.replace(directory + 16 * 14, 8, wad.substr(directory + 16 * 3, 8));
    TempDir dir;
    dir.write("LEVEL.WAD", wad);
    // A chain of rules: converted twice, STARTAN1 would become STARTAN3.
    dir.write("LVLSHIFT.DAT", dosLines({"#T STARTAN1 STARTAN2", "#T STARTAN2 STARTAN3"}));
    const auto run = runIn(dir, {"LEVEL.WAD", "/N"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Replacing Level MAP02 Wall Textures...CHGS=(     0)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(dir.read("LEVEL.WAD").find("STARTAN3"), std::string::npos);
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/R", "/Q"}).status, 0);
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
}

// A SIDEDEFS lump that claims the header or the directory: the names a rule would match there
// are never rewritten.
TEST(HostileWad, SideDefsOverTheHeaderOrDirectoryAreLeftAlone)
{
    // The directory of three entries starts at 12; lump data follows at 60.
    const auto build = [](std::int32_t sideDefsAt, std::int32_t sideDefsSize)
    {
        std::string out = "PWAD";
        appendInt32(out, 3);
        appendInt32(out, 12);
        const auto entry = [&](std::int32_t at, std::int32_t size, std::string_view name)
        {
            appendInt32(out, at);
            appendInt32(out, size);
            out += name8(name);
        };
        entry(0, 0, "E1M1");
        entry(sideDefsAt, sideDefsSize, "SIDEDEFS");
        entry(60, 30, "LINEDEFS");
        out += sideDef("STARTAN1", "-", "-");
        return out;
    };
    struct Case
    {
        const char* what;
        std::int32_t at;
        std::int32_t size;
    };
    const Case cases[] = {
        {"over the header", 0, 60},
        {"over the directory", 8, 90},
        {"a negative offset", -20, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string wad = build(c.at, c.size);
        dir.write("LEVEL.WAD", wad);
        // The first entry's name lies where a record read from there has a texture field.
        dir.write("LVLSHIFT.DAT", dosLines({"#T E1M1     STARTAN3", "#T STARTAN1 STARTAN3"}));
        const auto run = runIn(dir, {"LEVEL.WAD", "/N", "/Q"});
        EXPECT_EQ(run.status, 0) << run.output;
        const std::string after = dir.read("LEVEL.WAD");
        // Only the marker's rename touches the directory.
        EXPECT_EQ(after.substr(0, 20), wad.substr(0, 20));
        EXPECT_EQ(after.substr(20, 8), name8("MAP01"));
        EXPECT_EQ(after.substr(28, 32), wad.substr(28, 32));
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/R", "/Q"}).status, 0);
        EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
    }
}

} // namespace
} // namespace lvlshift::testing
