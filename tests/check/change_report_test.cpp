// --changes against the converter itself: what lvlshift did, read back from its journal and
// the converted WAD, name for name.

#include "check/check_support.h"
#include "end_to_end/real_levels_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Levels whose fields meet a rule, a prefix, a label and a lower-case name (whose original
// the journal keeps apart), a DOOM II level, music and a patch.
std::string convertibleWad()
{
    WadBuilder wad;
    // SIDEDEF #0 has two fields with a rule and #2 has one, in lower case. #1 holds only the
    // label, and #3 already has a new name that no rule replaces. So the report must count 3
    // fields in 2 SIDEDEFS.
    addLevel(wad, "E1M1",
             {.sideDefs = sideDef("STARTAN1", "-", "COMPUTE2") + sideDef("-", "-", "PLANET1") +
                          sideDef("startan1", "-", "-") + sideDef("-", "-", "STARTAN3")});
    // The same name twice in one record: the report must tell 2 fields from 1 SIDEDEF.
    addLevel(wad, "E1M2", {.sideDefs = sideDef("COMPUTE2", "COMPUTE2", "PLANET1")});
    // The marker already has a DOOM II name, so the level keeps it while its wall texture is still
    // converted.
    addLevel(wad, "MAP05", {.sideDefs = sideDef("STARTAN1", "-", "-")});
    wad.lump("D_E1M1", "music").lump("WALL01", "patch");
    return wad.bytes();
}

// The tests bring their own rules, so their results do not hang on the shipped data.
constexpr const char* rules = "#T STARTAN1 STARTAN3\r\n#T COMPUTE2 COMPWERD\r\n"
                              "#L PLANET1  SHAWN2\r\n#P WALL01   WALL02\r\n";

// The part of the report for E1M1. STARTAN1 and startan1 have a row each although one rule
// replaces both, because the report gives old names in the spelling they had. Capitals sort before
// small letters.
const std::string expectedLevels = "T.WAD: changes recorded in T.RIB\n"
                                   "  E1M1 -> MAP01\n"
                                   "    wall textures: 3 fields in 2 SIDEDEFS\n"
                                   "      COMPUTE2 -> COMPWERD: 1 field in 1 SIDEDEF: #0\n"
                                   "      STARTAN1 -> STARTAN3: 1 field in 1 SIDEDEF: #0\n"
                                   "      startan1 -> STARTAN3: 1 field in 1 SIDEDEF: #2\n";

// Converts the WAD once, then compares the whole text report and parts of the JSON one with what
// the WAD and the rules lead to. After that it restores in two steps, each with its own report, so
// the order of the runs matters.
TEST(CheckChanges, EachOldNameWithItsNewOneAsTheConversionGaveThem)
{
    TempDir dir;
    dir.write("T.WAD", convertibleWad());
    dir.write("MINE.DAT", rules);
    // Under /L the label PLANET1 stays in the walls despite its rule, so the report lists it apart
    // from the replaced textures.
    ASSERT_EQ(runLvlShift(dir.path(), {"T.WAD", "/N", "/L", "/Q", "/C:MINE.DAT"}).status, 0);
    const std::string rest = "    kept under /L: PLANET1: 1 field in 1 SIDEDEF: #1\n"
                             "  E1M2 -> MAP02\n"
                             "    wall textures: 2 fields in 1 SIDEDEF\n"
                             "      COMPUTE2 -> COMPWERD: 2 fields in 1 SIDEDEF: #0\n"
                             "    kept under /L: PLANET1: 1 field in 1 SIDEDEF: #0\n"
                             "  MAP05 (kept its name)\n"
                             "    wall textures: 1 field in 1 SIDEDEF\n"
                             "      STARTAN1 -> STARTAN3: 1 field in 1 SIDEDEF: #0\n"
                             "  music: D_E1M1 -> D_RUNNIN\n"
                             "  patches: WALL01 -> WALL02\n"
                             "  the labels kept under /L need Dm1Label.WAD, which the launcher "
                             "loads\n";
    const auto human = runCheck(dir.path(), {"--changes", "T.WAD"});
    EXPECT_EQ(human.status, 0) << human.err;
    // Compared in full, so an extra line, a missing one or another order fails as well.
    EXPECT_EQ(human.out, expectedLevels + rest);

    const auto json = runCheck(dir.path(), {"--changes", "--json", "T.WAD"});
    EXPECT_EQ(json.status, 0);
    dir.write("changes.json", json.out);
    // Python serves only as an independent JSON parser. Where it cannot be started, this one check
    // is left out and the comparisons below still run.
    if (std::system("python3 -c 'import json' 2> /dev/null") == 0)
    {
        const std::string parse = "cd '" + dir.path().string() +
                                  "' && python3 -c 'import json; json.load(open(\"changes.json\", "
                                  "encoding=\"utf-8\"))'";
        EXPECT_EQ(std::system(parse.c_str()), 0) << json.out;
    }
    // Numbers the level from 1, but SIDEDEFS from 0.
    EXPECT_TRUE(contains(json.out, "{\"level\": 1, \"map\": \"E1M1\", \"renamed\": \"MAP01\", "
                                   "\"inWad\": true, \"sidedefs\": 2, \"textures\": [{\"from\": "
                                   "\"COMPUTE2\", \"to\": \"COMPWERD\", \"fields\": 1, "
                                   "\"sidedefs\": 1, \"firstSidedefs\": [0]}"))
        << json.out;
    EXPECT_TRUE(contains(json.out, "\"labelsKept\": [{\"name\": \"PLANET1\", \"fields\": 1, "
                                   "\"sidedefs\": 1, \"firstSidedefs\": [1]}]"))
        << json.out;
    EXPECT_TRUE(contains(json.out, "\"music\": [{\"from\": \"D_E1M1\", \"to\": \"D_RUNNIN\"}], "
                                   "\"demos\": [], \"patches\": [{\"from\": \"WALL01\", \"to\": "
                                   "\"WALL02\"}]}\n"))
        << json.out;

    // /R /B gives the names back and leaves the walls: the report is the same. A whole /R
    // leaves the walls as they were: the report says they no longer hold the new names.
    ASSERT_EQ(runLvlShift(dir.path(), {"T.WAD", "/R", "/B", "/Q", "/C:MINE.DAT"}).status, 0);
    EXPECT_EQ(runCheck(dir.path(), {"--changes", "T.WAD"}).out, expectedLevels + rest);
    ASSERT_EQ(runLvlShift(dir.path(), {"T.WAD", "/R", "/Q"}).status, 0);
    const auto restored = runCheck(dir.path(), {"--changes", "T.WAD"});
    // The 3 are the fields replaced in E1M1: two in #0 and one in #2. The rows themselves remain,
    // since they come from the journal, which outlasts the restore.
    EXPECT_TRUE(contains(restored.out, "      startan1 -> STARTAN3: 1 field in 1 SIDEDEF: #2\n"
                                       "    3 of the replaced fields no longer hold what the "
                                       "conversion wrote (restored, or edited since)\n"))
        << restored.out;
}

TEST(CheckChanges, NumbersTheLevelsAsTheConvertersScanDoes)
{
    // "M EDGE" holds three bytes of "E1M E2M E3M MAP": the converter's scan takes it for a
    // level and passes over the ten entries after it, so E1M2 is its journal's third level.
    TempDir dir;
    WadBuilder wad;
    addLevel(wad, "E1M1", {.sideDefs = sideDef("-", "-", "STARTAN1")});
    wad.lump("M EDGE", "odd");
    // Exactly ten, as many as the scan passes over after a marker. With nine, E1M2 itself would be
    // taken for the tenth lump, and its level would not be found.
    for (int i = 0; i < 10; ++i)
    {
        wad.lump("FILLER" + std::to_string(i), "x");
    }
    addLevel(wad, "E1M2", {.sideDefs = sideDef("COMPUTE2", "-", "-")});
    dir.write("T.WAD", wad.bytes());
    dir.write("MINE.DAT", rules);
    ASSERT_EQ(runLvlShift(dir.path(), {"T.WAD", "/N", "/Q", "/C:MINE.DAT"}).status, 0);
    const auto report = runCheck(dir.path(), {"--changes", "T.WAD"});
    EXPECT_EQ(report.status, 0) << report.err;
    // A report that counted only real level names would take E1M2 for the second level and look
    // for its fields under the wrong number.
    EXPECT_TRUE(contains(report.out, "  E1M2 -> MAP02\n"
                                     "    wall textures: 1 field in 1 SIDEDEF\n"
                                     "      COMPUTE2 -> COMPWERD: 1 field in 1 SIDEDEF: #0\n"))
        << report.out;
}

TEST(CheckChanges, RefusesWithoutTheWadsOwnJournal)
{
    TempDir dir;
    dir.write("T.WAD", convertibleWad());
    dir.write("U.WAD", convertibleWad());
    // The journal has the name that belongs to U.WAD, but its first line names another WAD.
    dir.write("U.RIB", "#INFO: OTHER.WAD converted with LvlShift on 12-25-2026\r\n");
    dir.write("V.WAD", convertibleWad());
    // Names the right WAD and holds a level rename, but nothing that marks the run as finished.
    // Its file name is in small letters, to show that the search ignores case.
    dir.write("v.rib",
              "#INFO: V.WAD converted with LvlShift on 12-25-2026\r\n#E E1M1     MAP01\r\n");
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string output;
    };
    // Each output is a part of the expected text, not the whole, and several leave out the line's
    // end. T.WAD exists in the cases with wrong arguments, so there it is the arguments that are
    // refused and not the file.
    const Case cases[] = {
        {{"--changes", "T.WAD"}, 2, "T.WAD: no journal beside it: lvlshift has not converted it\n"},
        {{"--changes", "U.WAD"},
         2,
         "U.WAD: its journal U.RIB belongs to another WAD (OTHER.WAD)\n"},
        {{"--changes", "NONE.WAD"}, 2, "NONE.WAD: ERROR: PWAD / IWAD file not found!"},
        {{"--changes", "T.WAD", "U.WAD"}, 2, "--changes takes exactly one WAD"},
        {{"--changes", "--umapinfo", "T.WAD"},
         2,
         "--changes, --umapinfo and --svg exclude each other"},
        // Found in any case, and told apart from a finished one.
        {{"--changes", "V.WAD"},
         0,
         "V.WAD: changes recorded in v.rib\n  the journal is from an "
         "unfinished run"},
    };
    // The cases share one directory, which works because the report only reads. A case that fails
    // does not stop the others, and the trace tells which arguments it had.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto result = runCheck(dir.path(), c.args);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // Both streams are joined, so the test does not fix which of them carries the message.
        EXPECT_TRUE(contains(result.out + result.err, c.output)) << result.out << result.err;
    }
}

// Every old -> new pair and its count, level by level, against the truth: the backup and the
// converted WAD compared field by field, on Freedoom's 27 DOOM I levels and the shipped data
// (prefix rules, labels, lower case and all).
TEST(CheckChanges, OnFreedoomsLevelsThePairsAreWhatTheBackupAndTheWadHold)
{
    const auto games = findGames();
    if (games.freedoomOne.empty() || !std::filesystem::exists(games.freedoomOne))
    {
        GTEST_SKIP() << "needs freedoom1.wad";
    }
    const std::string facts = std::string(LVLSHIFT_SOURCE_DIR) + "/data/facts/";
    const auto fixture = buildFreedoomFixture(readWadLumps(games.freedoomOne),
                                              readTextureFacts(facts + "doom1-textures.txt"),
                                              readTextureFacts(facts + "doom2-textures.txt"));
    TempDir dir;
    dir.write("F.WAD", fixture.wad);
    // Run without /C, so the rules come from the shipped data file, which is put beside the WAD.
    std::filesystem::copy_file(std::string(LVLSHIFT_SOURCE_DIR) + "/data/LvlShift.DAT",
                               dir.file("LvlShift.DAT"));
    ASSERT_EQ(runLvlShift(dir.path(), {"F.WAD", "/Q"}).status, 0);

    using Pairs = std::map<std::pair<std::string, std::string>, int>;
    std::vector<Pairs> truth;
    // F.DM1 is the backup, so it holds the names from before the conversion.
    const auto before = readWadLumps(dir.file("F.DM1"));
    const auto after = readWadLumps(dir.file("F.WAD"));
    // The loop below pairs lumps by index, which makes sense only if the conversion neither added
    // nor removed one.
    ASSERT_EQ(before.size(), after.size());
    // A name shorter than 8 bytes ends at its first zero byte; a full one has none, and then the
    // whole field is taken.
    const auto cut = [](const std::string& field) { return field.substr(0, field.find('\0')); };
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        // Each level marker opens a new set of pairs, and the SIDEDEFS that follow count towards
        // it. The marker must therefore come before its SIDEDEFS. That no other name starting with
        // E slipped in is checked by the level count after the loop.
        if (engineName(before[i].name).starts_with("E"))
        {
            truth.emplace_back();
        }
        if (engineName(before[i].name) != "SIDEDEFS")
        {
            continue;
        }
        // A SIDEDEF has 30 bytes: two 16-bit offsets, three names of 8 bytes at 4, 12 and 20, and
        // the sector number. A rest shorter than a record is left out.
        for (std::size_t at = 0; at + 30 <= before[i].data.size(); at += 30)
        {
            for (const std::size_t field : {4u, 12u, 20u})
            {
                const std::string old = before[i].data.substr(at + field, 8);
                const std::string now = after[i].data.substr(at + field, 8);
                if (old != now)
                {
                    // A pair not met before starts at 0, so the first find makes it 1.
                    ++truth.back()[{cut(old), cut(now)}];
                }
            }
        }
    }
    ASSERT_EQ(static_cast<int>(truth.size()), fixture.levels);

    const auto json = runCheck(dir.path(), {"--changes", "--json", "F.WAD"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<Pairs> told;
    // Catches the old name, the new name and the number of fields of one replaced texture.
    static const std::regex pair(
        "\"from\": \"([^\"]*)\", \"to\": \"([^\"]*)\", \"fields\": (\\d+)");
    std::istringstream lines(json.out);
    for (std::string line; std::getline(lines, line);)
    {
        // The JSON is read line by line: a level stands on a line of its own that starts like
        // this, and other lines are skipped.
        if (!line.starts_with("  {\"level\": "))
        {
            continue;
        }
        EXPECT_TRUE(line.find("\"notInWad\": 0") != std::string::npos) << line;
        // Cut before the kept labels, so that only replaced textures can be matched.
        const std::string textures = line.substr(0, line.find("\"labelsKept\""));
        Pairs level;
        for (std::sregex_iterator it(textures.begin(), textures.end(), pair), end; it != end; ++it)
        {
            level[{(*it)[1], (*it)[2]}] = std::stoi((*it)[3]);
        }
        told.push_back(std::move(level));
    }
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(told.size(), truth.size());
    int fields = 0;
    for (std::size_t level = 0; level < truth.size(); ++level)
    {
        SCOPED_TRACE("level " + std::to_string(level + 1));
        // Equal maps mean the same pairs with the same counts, so a pair too many in the report
        // fails just as a missing one does.
        EXPECT_EQ(told[level], truth[level]);
        for (const auto& [names, count] : truth[level])
        {
            fields += count;
        }
    }
    // Without this the test would also pass if nothing had been converted and both sides were
    // empty.
    EXPECT_GT(fields, 1000) << "the levels hold many converted fields";
}

} // namespace
} // namespace lvlshift::testing
