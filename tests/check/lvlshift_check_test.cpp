// The program as a user runs it: findings, exit statuses, name sources and the companion.

#include "check/check_support.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

// Runs lvlshift-check on small WADs built in a temporary directory and examines its exit status,
// text and JSON. Outputs are searched for exact fragments, and levelJson narrows a search to one
// level so that a neighbour's finding can't satisfy it. The tests expect status 0 when nothing is
// left to complain of, 1 for findings, and 2 when the run or one of its WADs fails. Several tests
// change the files between runs, so their steps depend on the order they stand in.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The JSON object of one level, from its "map" key to the next level's.
std::string levelJson(const std::string& json, const std::string& map)
{
    // The opening brace is part of the search, so a map name inside a finding, such as the value
    // of "becomes", is not taken for the start of a level.
    const auto at = json.find("{\"map\": \"" + map + "\"");
    if (at == std::string::npos)
    {
        return {};
    }
    // Searching from at + 1 skips this object's own start. For the last level find returns npos,
    // and substr cuts the huge length down to the rest of the text.
    return json.substr(at, json.find("{\"map\": ", at + 1) - at);
}

TEST(CheckFindings, CountsEachMissingWallTextureAndFlatWithItsFirstRecord)
{
    TempDir dir;
    WadBuilder wad;
    // NOSUCH stands in SIDEDEFs 1 and 2, twice in the latter and once in lower case, yet counts as
    // 2 SIDEDEFs with 1 as the first. STARTAN1 is in 1 and 3. NOFLAT is both floor and ceiling of
    // sector 1 and counts as one sector.
    addLevel(wad, "MAP01",
             {.sideDefs = sideDef("-", "-", "STARTAN3") + sideDef("STARTAN1", "-", "NOSUCH") +
                          sideDef("-", "nosuch", "NOSUCH") + sideDef("STARTAN1", "-", "-"),
              .sectors = sector("FLOOR4_8", "CEIL3_5") + sector("NOFLAT", "NOFLAT")});
    addLevel(wad, "MAP02", {});
    dir.write("W.WAD", wad.bytes());

    const auto json = runCheck(dir.path(), {"--builtin-names", "--json", "W.WAD"});
    EXPECT_EQ(json.status, 1) << json.err;
    const std::string map01 = levelJson(json.out, "MAP01");
    EXPECT_TRUE(contains(map01, "\"loads\": false")) << map01;
    EXPECT_TRUE(contains(map01, "\"name\": \"NOSUCH\", \"sidedefs\": 2, \"firstSidedef\": 1"))
        << map01;
    EXPECT_TRUE(contains(map01, "\"name\": \"STARTAN1\", \"sidedefs\": 2, \"firstSidedef\": 1"))
        << map01;
    EXPECT_TRUE(contains(map01, "\"name\": \"NOFLAT\", \"sectors\": 1, \"firstSector\": 1"))
        << map01;
    EXPECT_FALSE(contains(map01, "STARTAN3"));
    // The verdict is kept per level as well as per file: MAP02 loads although MAP01 makes the file
    // as a whole fail.
    EXPECT_TRUE(contains(levelJson(json.out, "MAP02"), "\"loads\": true, \"findings\": []"));
    EXPECT_TRUE(contains(json.out, "\"file\": \"W.WAD\", \"names\": \"built-in DOOM II name "
                                   "lists\", \"loads\": false"))
        << json.out;

    const auto human = runCheck(dir.path(), {"--builtin-names", "W.WAD"});
    EXPECT_EQ(human.status, 1);
    EXPECT_TRUE(contains(human.out, "built-in DOOM II name lists\n")) << human.out;
    EXPECT_TRUE(contains(human.out, "  MAP01: does not load\n    wall texture NOSUCH: 2 SIDEDEFS, "
                                    "first #1\n"))
        << human.out;
    EXPECT_FALSE(contains(human.out, "MAP02")) << "a level without findings is not listed";
    EXPECT_TRUE(contains(human.out, "W.WAD: does not load in a vanilla DOOM II engine (1 of 2 "
                                    "levels stops it); play: chocolate-doom -iwad doom2.wad -file "
                                    "W.WAD -warp 1\n"))
        << human.out;
}

TEST(CheckFindings, NotConvertedLevelsGetWhatTheConversionWouldLeave)
{
    TempDir dir;
    WadBuilder wad;
    // The shipped rules are expected to replace COMPUTE2 and PLANET1, while OWNTEX1 stays and
    // keeps the converted level from loading.
    addLevel(wad, "E1M1",
             {.sideDefs = sideDef("COMPUTE2", "-", "OWNTEX1") + sideDef("-", "-", "PLANET1")});
    dir.write("D1.WAD", wad.bytes());
    const auto plain = runCheck(dir.path(), {"--builtin-names", "--json", "D1.WAD"});
    EXPECT_EQ(plain.status, 1);
    const std::string level = levelJson(plain.out, "E1M1");
    EXPECT_TRUE(contains(level, "\"slot\": \"MAP01\", \"loads\": false")) << level;
    EXPECT_TRUE(contains(level, "\"kind\": \"notConverted\", \"becomes\": \"MAP01\""));
    // Cut here so that names mentioned earlier in the object don't count as left over. Without the
    // key, find gives npos and substr throws std::out_of_range, which fails the test.
    const std::string after = level.substr(level.find("afterConversion"));
    EXPECT_TRUE(contains(after, "\"name\": \"OWNTEX1\"")) << after;
    EXPECT_FALSE(contains(after, "COMPUTE2")) << after;
    EXPECT_FALSE(contains(after, "PLANET1")) << after;

    const auto labels =
        runCheck(dir.path(), {"--builtin-names", "--json", "--keep-labels", "D1.WAD"});
    // With labels kept, the rule for PLANET1 is not applied, so the name remains among the
    // findings after conversion.
    const std::string kept = levelJson(labels.out, "E1M1");
    EXPECT_TRUE(contains(kept.substr(kept.find("afterConversion")), "\"name\": \"PLANET1\""))
        << kept;

    // Conversion data of the user's own, given or found in the current directory.
    dir.write("MINE.DAT", "#T OWNTEX1  STARTAN3\n#T COMPUTE2 COMPSTA1\n#T PLANET1  SHAWN2\n");
    // MINE.DAT has a rule for each of the three names in the level, OWNTEX1 included, so the same
    // WAD would now load once converted.
    const auto mine =
        runCheck(dir.path(), {"--builtin-names", "--json", "--data", "MINE.DAT", "D1.WAD"});
    EXPECT_TRUE(contains(levelJson(mine.out, "E1M1"),
                         "\"afterConversion\": {\"loads\": true, \"findings\": []}"))
        << mine.out;
    // Conversion data that was asked for but can't be opened ends the run with status 2; the check
    // does not fall back to other rules.
    const auto missing = runCheck(dir.path(), {"--builtin-names", "--data", "NONE.DAT", "D1.WAD"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, "ERROR: Conversion file can't be opened!")) << missing.err;
}

TEST(CheckFindings, OwnTexture1NamingAMissingPatchStopsEveryLevel)
{
    TempDir dir;
    WadBuilder wad;
    addLevel(wad, "MAP01", {.sideDefs = sideDef("-", "-", "MYWALL")});
    // The numbers are indexes into the PNAMES below: MYWALL is made of patch 1, MYPATCH, and patch
    // 2, GONE. Of DOOM II's 428 textures this list repeats only AASHITTY, which leaves 427 hidden.
    wad.lump("TEXTURE1", textureLump({{"AASHITTY", {0}}, {"MYWALL", {1, 2}}}));
    wad.lump("PNAMES", patchNamesLump({"BODIES", "MYPATCH", "GONE"}));
    wad.lump("MYPATCH", "patch");
    dir.write("T.WAD", wad.bytes());
    const auto result = runCheck(dir.path(), {"--builtin-names", "T.WAD"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.out, "ships its own TEXTURE1, which replaces DOOM II's: 427 of "
                                     "DOOM II's 428 textures are hidden"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "patch GONE is in neither the WAD nor DOOM II: 1 texture "
                                     "patch of TEXTURE1 use it, first MYWALL"))
        << result.out;
    EXPECT_FALSE(contains(result.out, "patch MYPATCH")) << "the WAD holds it";
    EXPECT_FALSE(contains(result.out, "patch BODIES")) << "DOOM II holds it";
    EXPECT_TRUE(contains(result.out, "T.WAD: does not load in a vanilla DOOM II engine (it stops "
                                     "at start-up)"))
        << result.out;
    const auto json = runCheck(dir.path(), {"--builtin-names", "--json", "T.WAD"});
    // The level's one wall texture is in the WAD's own TEXTURE1, but an engine that stops at
    // start-up reaches no level, so MAP01 is reported as not loading.
    EXPECT_TRUE(contains(levelJson(json.out, "MAP01"), "\"loads\": false")) << json.out;
}

TEST(CheckFindings, GameplayThatDoomTwoChangesOnConvertedSlots)
{
    TempDir dir;
    WadBuilder wad;
    const std::string exitLine = lineDef(11);
    // The line with special 51 comes second, so the finding names it as linedef 1, counted from 0.
    // MAP06 gets the ordinary exit alone and must not report a secret one.
    addLevel(wad, "MAP03", {.lineDefs = exitLine + lineDef(51)});
    addLevel(wad, "MAP06", {.lineDefs = exitLine});
    // Two things of type 3003 and two sectors with tag 666 give the counts of 2 barons and 2
    // sectors expected below.
    addLevel(
        wad, "MAP08",
        {.things = thing(3003) + thing(3003),
         .sectors = sector("FLOOR4_8", "CEIL3_5", 0, 666) + sector("FLOOR4_8", "CEIL3_5", 0, 666)});
    addLevel(wad, "MAP09", {.lineDefs = exitLine});
    addLevel(wad, "MAP19", {.things = thing(16)});
    dir.write("G.WAD", wad.bytes());
    dir.write("G.RIB", "#"); // lvlshift's journal: these are converted DOOM I levels
    const auto result = runCheck(dir.path(), {"--builtin-names", "--json", "G.WAD"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.out, "\"fromDoomOne\": true"));
    struct Expected
    {
        std::string map;
        std::string kind;
    };
    // MAP08 is listed twice because its slot yields two separate findings: the episode that no
    // longer ends there, and the bosses whose death has no effect.
    const Expected expected[] = {
        {"MAP03", "\"kind\": \"secretExit\", \"linedef\": 1"},
        {"MAP06", "\"kind\": \"storyScreen\""},
        {"MAP08", "\"kind\": \"episodeEnd\""},
        {"MAP08", "\"kind\": \"bossDeath\", \"sectors\": 2, \"barons\": 2"},
        {"MAP09", "\"kind\": \"exitOrder\""},
        {"MAP19", "\"kind\": \"noExit\", \"bosses\": 1"},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.map + " " + e.kind);
        const std::string level = levelJson(result.out, e.map);
        EXPECT_TRUE(contains(level, e.kind)) << level;
        EXPECT_TRUE(contains(level, "\"loads\": true")) << "gameplay does not stop loading";
    }
    EXPECT_FALSE(contains(levelJson(result.out, "MAP06"), "secretExit"));

    // Without the journal nothing says these were DOOM I levels: DOOM II's own story and
    // MAP08 are theirs.
    std::filesystem::remove(dir.file("G.RIB"));
    // Same WAD, second run: the difference in the findings comes from the removed journal alone.
    const auto plain = runCheck(dir.path(), {"--builtin-names", "--json", "G.WAD"});
    EXPECT_FALSE(contains(levelJson(plain.out, "MAP06"), "storyScreen"));
    EXPECT_FALSE(contains(levelJson(plain.out, "MAP08"), "bossDeath"));
    // This finding depends on what the level holds and not on where it came from, so it stays
    // without the journal.
    EXPECT_TRUE(contains(levelJson(plain.out, "MAP19"), "noExit")) << "the Cyberdemon is there";
}

TEST(CheckFindings, TheCompanionMakesGameplayFindingsPlayAsInDoomOne)
{
    // The test takes one companion through its states in turn: absent, fresh, outdated, rewritten
    // for fewer levels, short of a regained level, and unreadable. Each run reads the files the
    // steps before it left behind, so no step can be moved or dropped alone.
    TempDir dir;
    WadBuilder wad;
    const std::string exitLine = lineDef(11);
    addLevel(wad, "MAP03", {.lineDefs = exitLine + lineDef(51)});
    addLevel(wad, "MAP06", {.lineDefs = exitLine});
    addLevel(wad, "MAP08",
             {.things = thing(3003), .sectors = sector("FLOOR4_8", "CEIL3_5", 0, 666)});
    addLevel(wad, "MAP09", {.lineDefs = exitLine});
    dir.write("G.WAD", wad.bytes());
    dir.write("G.RIB", "#");
    const auto before = runCheck(dir.path(), {"--builtin-names", "--json", "G.WAD"});
    EXPECT_EQ(before.status, 1);
    EXPECT_FALSE(contains(before.out, "\"fixedByCompanion\": true")) << before.out;

    // Writes G-UMAPINFO.WAD beside G.WAD. The rest of the test builds on that file, hence an
    // assertion that ends the test on failure.
    ASSERT_EQ(runCheck(dir.path(), {"--builtin-names", "--umapinfo", "G.WAD"}).status, 0);
    const auto json = runCheck(dir.path(), {"--builtin-names", "--json", "G.WAD"});
    // The findings are still listed, but once each of them is mended the status falls from 1 to 0.
    EXPECT_EQ(json.status, 0) << "only what the companion mends was found" << json.out;
    const std::pair<std::string, std::string> mended[] = {
        {"MAP03", "secretExit"}, {"MAP06", "storyScreen"}, {"MAP08", "episodeEnd"},
        {"MAP08", "bossDeath"},  {"MAP09", "exitOrder"},
    };
    for (const auto& [map, kind] : mended)
    {
        SCOPED_TRACE(map + " " + kind);
        const std::string level = levelJson(json.out, map);
        // The search runs from this finding's kind to the brace that closes it. MAP08 has two
        // findings, and one that is mended must not vouch for the other.
        const auto at = level.find("\"kind\": \"" + kind + "\"");
        ASSERT_NE(at, std::string::npos) << level;
        EXPECT_TRUE(
            contains(level.substr(at, level.find('}', at) - at), "\"fixedByCompanion\": true"))
            << level;
    }
    const auto human = runCheck(dir.path(), {"--builtin-names", "G.WAD"});
    EXPECT_TRUE(contains(human.out, "    the episode no longer ends here: DOOM II goes on to "
                                    "MAP09; the companion makes it play as in DOOM I\n"))
        << human.out;

    // The WAD has lost its secret level since: MAP03's entry sends its secret exit there, and
    // the one for MAP09 is left over; MAP08's still holds.
    WadBuilder fewer;
    addLevel(fewer, "MAP03", {.lineDefs = exitLine + lineDef(51)});
    addLevel(fewer, "MAP08",
             {.things = thing(3003), .sectors = sector("FLOOR4_8", "CEIL3_5", 0, 666)});
    // Only the WAD is replaced; the journal and the companion stay as written for four levels.
    // MAP06 and MAP09 now have entries but no level, and MAP03's entry leads to the missing MAP09,
    // so these three are named.
    dir.write("G.WAD", fewer.bytes());
    const auto outdated = runCheck(dir.path(), {"--builtin-names", "--json", "G.WAD"});
    EXPECT_EQ(outdated.status, 1);
    EXPECT_TRUE(contains(outdated.out, "\"kind\": \"companionOutdated\", \"maps\": \"MAP03, "
                                       "MAP06, MAP09\""))
        << outdated.out;
    // An entry that no longer fits the WAD mends nothing, while the entry for MAP08 is judged by
    // itself and still counts.
    EXPECT_FALSE(contains(levelJson(outdated.out, "MAP03"), "\"fixedByCompanion\": true"));
    EXPECT_TRUE(contains(levelJson(outdated.out, "MAP08"), "\"fixedByCompanion\": true"));
    // Rewritten, it is up to date, but without the secret level no entry mends the secret exit.
    ASSERT_EQ(runCheck(dir.path(), {"--builtin-names", "--umapinfo", "--force", "G.WAD"}).status,
              0);
    const auto noSecret = runCheck(dir.path(), {"--builtin-names", "--json", "G.WAD"});
    EXPECT_EQ(noSecret.status, 1);
    // Up to date and mended are separate matters: the companion now fits the WAD, yet the secret
    // exit keeps the status at 1.
    EXPECT_FALSE(contains(noSecret.out, "companionOutdated")) << noSecret.out;
    EXPECT_FALSE(contains(levelJson(noSecret.out, "MAP03"), "\"fixedByCompanion\": true"));
    // The secret level back, the companion without it: MAP03's secret exit is still DOOM II's.
    dir.write("G.WAD", wad.bytes());
    // The companion was last written from the two-level WAD, so its entry for MAP03 knows of no
    // secret level even though MAP09 is back.
    const auto regained = runCheck(dir.path(), {"--builtin-names", "--json", "G.WAD"});
    EXPECT_EQ(regained.status, 1);
    EXPECT_FALSE(contains(levelJson(regained.out, "MAP03"), "\"fixedByCompanion\": true"))
        << regained.out;

    // A companion that is no WAD with UMAPINFO mends nothing.
    dir.write("G.WAD", wad.bytes());
    // Four bytes are too few for a WAD header. The status is 1 and not 2, because G.WAD itself can
    // still be read and checked; the bad companion becomes a finding.
    dir.write("G-UMAPINFO.WAD", "mine");
    const auto broken = runCheck(dir.path(), {"--builtin-names", "--json", "G.WAD"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(contains(broken.out, "\"kind\": \"companionUnreadable\"")) << broken.out;
    EXPECT_FALSE(contains(broken.out, "\"fixedByCompanion\": true")) << broken.out;
}

TEST(CheckStatus, CleanFindingsAndCannotRun)
{
    TempDir dir;
    WadBuilder clean;
    addLevel(clean, "MAP01", {});
    dir.write("OK.WAD", clean.bytes());
    WadBuilder iwad;
    iwad.type("IWAD");
    addLevel(iwad, "E1M1", {});
    dir.write("IW.WAD", iwad.bytes());
    // Five bytes: the type is complete, but the 12-byte header breaks off inside the entry count.
    dir.write("SHORT.WAD", "PWAD\x01");
    std::string outside = WadBuilder().lump("A", "x").bytes();
    // Byte 4 is the lowest byte of the little-endian entry count that follows the four type
    // letters. Nine entries of 16 bytes need 144 bytes, more than the file has after its directory
    // offset.
    outside[4] = 9; // nine entries, the directory holds one
    dir.write("OUTSIDE.WAD", outside);
    std::filesystem::create_directory(dir.file("DIR.WAD"));
    ASSERT_EQ(::mkfifo(dir.file("FIFO.WAD").c_str(), 0644), 0); // no writer: an open would wait
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string output; // in standard output or standard error
    };
    // Where one WAD is damaged and the next is fine, the expected status is 2: a good WAD does not
    // hide the failure of another.
    const Case cases[] = {
        {{"--builtin-names", "OK.WAD"},
         0,
         "OK.WAD: loads in a vanilla DOOM II engine; play: "
         "chocolate-doom -iwad doom2.wad -file OK.WAD -warp 1"},
        {{"--builtin-names", "IW.WAD"},
         1,
         "engine (it stops at start-up); play: chocolate-doom "
         "-iwad IW.WAD\n"}, // lvlshift refuses an IWAD
        {{"--builtin-names", "NONE.WAD"}, 2, "NONE.WAD: ERROR: PWAD / IWAD file not found!"},
        {{"--builtin-names", "SHORT.WAD"},
         2,
         "SHORT.WAD: ERROR: PWAD / IWAD file is damaged, its directory lies outside the file!"},
        {{"--builtin-names", "OUTSIDE.WAD", "OK.WAD"},
         2,
         "OUTSIDE.WAD: ERROR: PWAD / IWAD file is damaged, its directory lies outside the file!"},
        {{"--builtin-names", "DIR.WAD"}, 2, "DIR.WAD: ERROR: PWAD / IWAD file can't be opened!"},
        {{"--builtin-names", "FIFO.WAD"}, 2, "FIFO.WAD: ERROR: PWAD / IWAD file can't be opened!"},
        {{"--bogus", "OK.WAD"}, 2, "unknown option '--bogus'"},
        {{"--iwad"}, 2, "option '--iwad' needs a value"},
        {{}, 2, "no WAD given"},
        {{"--help"}, 0, "Usage: lvlshift-check [OPTION]... WAD..."},
        {{"--version"}, 0, "lvlshift-check 1.0\n"},
        {{"--iwad", "OK.WAD", "OK.WAD"}, 2, "OK.WAD is no DOOM II IWAD"},
        {{"--umapinfo", "OK.WAD", "OK.WAD"}, 2, "--umapinfo takes exactly one WAD"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto result = runCheck(dir.path(), c.args);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // Verdicts and help go to standard output and errors to standard error, so both are joined
        // and one table can serve for either.
        EXPECT_TRUE(contains(result.out + result.err, c.output)) << result.out << result.err;
    }
    // The good WAD after a damaged one is still checked.
    const auto both = runCheck(dir.path(), {"--builtin-names", "--json", "OUTSIDE.WAD", "OK.WAD"});
    // In JSON a WAD that can't be read still gets an entry, with an error in place of the
    // findings.
    EXPECT_TRUE(contains(both.out, "{\"file\": \"OUTSIDE.WAD\", \"error\": ")) << both.out;
    EXPECT_TRUE(contains(both.out, "{\"file\": \"OK.WAD\", \"names\"")) << both.out;
}

// Runs the check through the shell, its standard output sent where the redirection says.
int runRedirected(const TempDir& dir, const std::string& args, const std::string& redirect,
                  std::string& err)
{
    // These settings apply to this one command and keep an IWAD on the test machine from being
    // found through the user's environment. Standard error goes to a file in the test's directory,
    // as the caller's redirection takes up standard output.
    const std::string command = "cd '" + dir.path().string() +
                                "' && HOME=. DOOMWADDIR= " + "DOOMWADPATH= XDG_DATA_DIRS=. '" +
                                LVLSHIFT_CHECK_BINARY + "' " + args + " " + redirect +
                                " 2> check.err";
    const int status = std::system(command.c_str());
    err = dir.read("check.err");
    // std::system returns a wait status, whose exit code is defined only after a normal exit. The
    // -1 for other endings equals no status the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CheckOutput, AWriteThatFailsEndsWithAMessageAndStatusTwo)
{
    TempDir dir;
    WadBuilder wad;
    addLevel(wad, "MAP01", {.sideDefs = sideDef("-", "-", "NOSUCH")});
    dir.write("W.WAD", wad.bytes());
    dir.write("W.RIB",
              "#INFO: W.WAD converted with LvlShift on 12-25-2026\r\n#E E1M1     MAP01\r\n");
    // /dev/full can be opened but refuses each write with "No space left on device". Short
    // buffered output such as that of --version may meet the error only when it is flushed, so the
    // program has to look at the stream after that too. Status 2 takes the place of the 0 or 1 the
    // run would otherwise give.
    for (const std::string args : {"--builtin-names --json W.WAD", "--builtin-names W.WAD",
                                   "--help", "--version", "--changes W.WAD"})
    {
        SCOPED_TRACE(args);
        std::string err;
        EXPECT_EQ(runRedirected(dir, args, "> /dev/full", err), 2);
        EXPECT_TRUE(contains(err, "lvlshift-check: standard output: write error: No space left "
                                  "on device\n"))
            << err;
    }
    std::string err;
    // The counterpart with a writable file: the same WAD gives its usual status 1 and no message,
    // so the 2 above came from the failed write.
    EXPECT_EQ(runRedirected(dir, "--builtin-names W.WAD", "> out.txt", err), 1) << err;
    EXPECT_TRUE(err.empty()) << err;
}

// The JSON of file names that are UTF-8 and of bytes that are not, read back by a strict
// parser: python's json module over text decoded as strict UTF-8.
TEST(CheckOutput, JsonKeepsUtf8NamesAndEscapesOtherBytes)
{
    if (std::system("python3 -c 'import json' 2> /dev/null") != 0)
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    TempDir dir;
    WadBuilder wad;
    addLevel(wad, "MAP01", {});
    // Two names are valid UTF-8. The others hold a lone byte E9, an encoded surrogate (ED A0 80),
    // an overlong form (C0 AF), which strict UTF-8 forbids although the bit patterns look regular,
    // and a tab, which JSON wants escaped.
    const std::string names[] = {"\xC3\xBC.wad",     "caf\xE9.wad",  "\xF0\x9F\x98\x80 \"q\".wad",
                                 "\xED\xA0\x80.wad", "\xC0\xAF.wad", "tab\t.wad"};
    std::vector<std::string> args = {"--builtin-names", "--json"};
    for (const auto& name : names)
    {
        dir.write(name, wad.bytes());
        args.push_back(name);
    }
    // This file is never written, so the entry for a WAD that fails is tested with an odd byte
    // too; it is also the reason for status 2.
    args.push_back("missing\xFF.wad");
    const auto result = runCheck(dir.path(), args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_TRUE(contains(result.out, "\"file\": \"\xC3\xBC.wad\"")) << result.out;
    dir.write("out.json", result.out);
    const std::string script =
        "import json,sys\n"
        "data = json.load(open(sys.argv[1], encoding='utf-8', errors='strict'))\n"
        "sys.stdout.buffer.write(('|'.join(w['file'] for w in data) + '\\n').encode())\n";
    dir.write("read.py", script);
    std::string err;
    const std::string command = "python3 read.py out.json > files.txt";
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + command).c_str()), 0);
    // A byte outside valid UTF-8 comes back as the character with that number: E9 as U+00E9, and
    // ED A0 80 as three characters. Valid sequences come back as the single character they encode.
    EXPECT_EQ(dir.read("files.txt"), "\u00fc.wad|caf\u00e9.wad|\U0001F600 \"q\".wad|"
                                     "\u00ed\u00a0\u0080.wad|\u00c0\u00af.wad|tab\t.wad|"
                                     "missing\u00ff.wad\n");
}

// A DOOM II IWAD whose only texture is the one given.
std::string tinyIwad(const std::string& texture)
{
    WadBuilder iwad;
    iwad.type("IWAD");
    addLevel(iwad, "MAP01", {});
    // The DOOM engine takes texture number 0 to mean no texture, so AASHITTY fills that place and
    // the given texture gets number 1.
    iwad.lump("TEXTURE1", textureLump({{"AASHITTY", {0}}, {texture, {0}}}));
    iwad.lump("PNAMES", patchNamesLump({"PATCH1"}));
    iwad.lump("PATCH1", "patch");
    iwad.lump("F_START").lump("FLOOR4_8", "flat").lump("CEIL3_5", "flat").lump("F_END");
    return iwad.bytes();
}

TEST(CheckNameSource, GivenIwadThenWhereChocolateDoomLooksThenBuiltIn)
{
    TempDir dir;
    WadBuilder wad;
    // Of the three IWADs below only waddir's has ONLYHERE. Status 0 therefore shows that this one
    // supplied the names, and the other sources give 1.
    addLevel(wad, "MAP01", {.sideDefs = sideDef("-", "-", "ONLYHERE")});
    dir.write("L.WAD", wad.bytes());
    std::filesystem::create_directories(dir.file("waddir"));
    std::filesystem::create_directories(dir.file("wadpath"));
    dir.write("waddir/DOOM2.WAD", tinyIwad("ONLYHERE"));
    dir.write("wadpath/freedoom2.wad", tinyIwad("ELSEWHERE"));
    dir.write("given.wad", tinyIwad("GIVEN"));
    const std::string waddir = dir.file("waddir").string();
    const std::string wadpath = dir.file("wadpath").string();
    struct Case
    {
        std::vector<std::string> args;
        std::map<std::string, std::string> environment;
        std::string source;
        int status;
    };
    // Each case sets a source against the next in rank: --iwad wins over DOOMWADDIR, and
    // DOOMWADDIR over DOOMWADPATH. A directory in DOOMWADPATH that does not exist is passed over,
    // and --builtin-names ignores an IWAD that could be found.
    const Case cases[] = {
        {{"--iwad", "given.wad", "L.WAD"},
         {{"DOOMWADDIR", waddir}},
         "DOOM II names from given.wad",
         1},
        {{"L.WAD"},
         {{"DOOMWADDIR", waddir}, {"DOOMWADPATH", wadpath}},
         "DOOM II names from " + waddir + "/DOOM2.WAD",
         0},
        {{"L.WAD"},
         {{"DOOMWADPATH", "/nonexistent:" + wadpath}},
         "DOOM II names from " + wadpath +
             "/freedoom2.wad; freedoom2.wad holds DOOM I's textures too: the verdict holds for "
             "Freedoom, not for DOOM II",
         1},
        {{"--builtin-names", "L.WAD"}, {{"DOOMWADDIR", waddir}}, "built-in DOOM II name lists", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        const auto result = runCheck(dir.path(), c.args, c.environment);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // The line end belongs to the comparison: the source must be the whole first line, so a
        // note added to given.wad or DOOM2.WAD would fail here.
        EXPECT_TRUE(result.out.starts_with(c.source + "\n")) << result.out;
    }
    const auto play = runCheck(dir.path(), {"L.WAD"}, {{"DOOMWADDIR", waddir}});
    EXPECT_TRUE(contains(play.out, "play: chocolate-doom -iwad DOOM2.WAD -file L.WAD -warp 1"))
        << play.out;
}

TEST(CheckCompanion, WritesBesideTheWadNeverOverOneWithoutForce)
{
    TempDir dir;
    WadBuilder wad;
    addLevel(wad, "MAP01", {});
    addLevel(wad, "MAP08", {});
    std::filesystem::create_directories(dir.file("sub dir"));
    dir.write("sub dir/My Levels.WAD", wad.bytes());
    // Beside a stem in mixed case the suffix is in lower case, whereas G.WAD has G-UMAPINFO.WAD.
    // The extension is taken over as it stands.
    const std::string companion = "sub dir/My Levels-umapinfo.WAD";

    const auto first =
        runCheck(dir.path(), {"--builtin-names", "--umapinfo", "sub dir/My Levels.WAD"});
    EXPECT_EQ(first.status, 0) << first.err;
    // Paths with a blank are quoted so that the line can be pasted into a shell.
    EXPECT_EQ(first.out, "wrote " + companion +
                             "; play as designed: dsda-doom -iwad doom2.wad "
                             "-file 'sub dir/My Levels.WAD' '" +
                             companion + "' -warp 1\n");
    const std::string written = dir.read(companion);
    // 28 bytes are the 12-byte header and one 16-byte directory entry; anything beyond that is
    // lump content.
    ASSERT_GT(written.size(), 28U);
    EXPECT_EQ(written.substr(0, 4), "PWAD");
    // The directory ends the file and an entry ends with its 8-byte name, so the last eight bytes
    // name the last lump.
    EXPECT_EQ(written.substr(written.size() - 8), "UMAPINFO");

    // Replacing the companion with a known text makes an unwanted overwrite visible when it is
    // read again.
    dir.write(companion, "mine");
    const auto again = runCheck(dir.path(), {"--umapinfo", "sub dir/My Levels.WAD"});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(contains(again.err, "exists already; --force replaces it")) << again.err;
    EXPECT_EQ(dir.read(companion), "mine");
    // The play line names the IWAD the check was given or found, as the check's own does.
    std::filesystem::create_directories(dir.file("waddir"));
    dir.write("waddir/DOOM2.WAD", tinyIwad("STARTAN3"));
    dir.write("given.wad", tinyIwad("STARTAN3"));
    const std::string waddir = dir.file("waddir").string();
    // DOOMWADDIR is set in both runs: without an option its DOOM2.WAD is named, and --iwad takes
    // precedence over it.
    const std::pair<std::vector<std::string>, std::string> iwads[] = {
        {{}, "-iwad DOOM2.WAD -file"},
        {{"--iwad", "given.wad"}, "-iwad given.wad -file"},
    };
    for (const auto& [options, named] : iwads)
    {
        SCOPED_TRACE(named);
        auto args = options;
        args.insert(args.end(), {"--umapinfo", "--force", "sub dir/My Levels.WAD"});
        const auto forced = runCheck(dir.path(), args, {{"DOOMWADDIR", waddir}});
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_TRUE(contains(forced.out, "; play as designed: dsda-doom " + named)) << forced.out;
        // Equal to the first companion byte for byte: the choice of IWAD shows in the play line
        // but not in the file.
        EXPECT_EQ(dir.read(companion), written);
    }

    const auto check = runCheck(dir.path(), {"--builtin-names", "sub dir/My Levels.WAD"});
    EXPECT_TRUE(contains(check.out, "; as designed, with the companion: dsda-doom -iwad doom2.wad "
                                    "-file 'sub dir/My Levels.WAD' '" +
                                        companion + "' -warp 1\n"))
        << check.out;

    WadBuilder doomOne;
    addLevel(doomOne, "E1M1", {});
    dir.write("D1.WAD", doomOne.bytes());
    const auto refused = runCheck(dir.path(), {"--umapinfo", "D1.WAD"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "not converted yet")) << refused.err;
    EXPECT_FALSE(dir.exists("D1-UMAPINFO.WAD"));
}

} // namespace
} // namespace lvlshift::testing
