// Converts Freedoom's DOOM I levels with the shipped data and starts each one in a real
// engine whose texture set is cut to exactly DOOM II's names: a wall name the conversion
// leaves behind stops the level with "R_TextureNumForName: X not found", as in DOOM II.

#include "end_to_end/real_levels_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#ifndef LVLSHIFT_SOURCE_DIR
#error "LVLSHIFT_SOURCE_DIR must be the repository root as a string literal"
#endif

namespace lvlshift::testing
{
namespace
{

// A level loads in a fraction of a second; once running, the engine idles between tics,
// so eight at a time fit a machine of two cores.
constexpr int secondsPerLevel = 3;
constexpr int levelsAtOnce = 8;
constexpr const char* levelWad = "LEVELS.WAD";
constexpr const char* textureWad = "D2TEX.WAD";
// The trailing space is part of the match: UnconvertedLevelStopsTheStrictEngine adds this text's
// length to the place where it was found and so lands on the first letter of the texture name.
constexpr const char* missingTexture = "R_TextureNumForName: ";

// Describes a mismatch in a few words, where printing two whole WADs would bury it. For "abc" and
// "abd" it gives sizes 3 and 3 and byte 2; when one string is the start of the other, the byte is
// the shorter one's size.
std::string firstDifference(const std::string& actual, const std::string& expected)
{
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
    {
        ++at;
    }
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at byte " + std::to_string(at);
}

// A file that can't be opened gives an empty string, so the caller's search for a command line in
// it fails instead of this function.
std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pads to two digits as the markers do: 7 gives MAP07, 12 gives MAP12.
std::string mapName(int map)
{
    return (map < 10 ? "MAP0" : "MAP") + std::to_string(map);
}

// The lines an engine stopped with: its missing-texture error, or any other "Error:".
std::vector<std::string> errorLines(const std::string& output)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.find(missingTexture) != std::string::npos ||
            line.find("Error:") != std::string::npos)
        {
            found.push_back(line);
        }
    }
    return found;
}

// GoogleTest builds a new fixture object for each test, so SetUp writes a fresh LEVELS.WAD every
// time. The tests depend on that, because convert() rewrites the file in place and none of them
// puts the unconverted one back for the next.
class RealLevels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        games_ = findGames();
        if (!games_.missing.empty())
        {
            // Returns from SetUp at once, and GoogleTest then leaves out the test body, so no test
            // sees the half-filled members.
            GTEST_SKIP() << "needs the real games, not installed: " << games_.missing;
        }
        const std::string facts = std::string(LVLSHIFT_SOURCE_DIR) + "/data/facts/";
        doomOne_ = readTextureFacts(facts + "doom1-textures.txt");
        doomTwo_ = readTextureFacts(facts + "doom2-textures.txt");
        // Both the cut texture set and doomOneOnly_ come from this list. With entries missing,
        // names that both games share would count as DOOM I-only, and the engine would stop on
        // names that are valid in DOOM II.
        ASSERT_EQ(doomTwo_.order.size(), 428U);
        // A one-way difference: names that only DOOM II has are not collected, since they need no
        // conversion.
        for (const auto& name : doomOne_.order)
        {
            if (!doomTwo_.has(name))
            {
                doomOneOnly_.insert(name);
            }
        }

        fixture_ = buildFreedoomFixture(readWadLumps(games_.freedoomOne), doomOne_, doomTwo_);
        dir_.write(levelWad, fixture_.wad);
        dir_.write(textureWad, doomTwoTextures());
    }

    // freedoom2.wad defines every DOOM II texture and many more: a PWAD whose TEXTURE1 holds
    // just DOOM II's, in DOOM II's order, hides the rest. It keeps the IWAD's PNAMES.
    std::string doomTwoTextures() const
    {
        // Must outlive `lumps`, whose views point into the data of these lumps. The loop below
        // takes each lump by reference for the same reason: a view into a copy would dangle after
        // its turn.
        const auto iwad = readWadLumps(games_.freedoomTwo);
        std::vector<std::string_view> lumps;
        bool hasTexture2 = false;
        for (const auto& lump : iwad)
        {
            const std::string name = engineName(lump.name);
            if (name == "TEXTURE1" || name == "TEXTURE2")
            {
                lumps.push_back(lump.data);
                hasTexture2 = hasTexture2 || name == "TEXTURE2";
            }
        }
        WadBuilder builder;
        builder.lump("TEXTURE1", cutTextureLump(lumps, doomTwo_.order));
        // The engine looks lumps up by name, so replacing TEXTURE1 alone would leave the IWAD's
        // TEXTURE2 in use and bring its extra textures back. The four zero bytes are a texture
        // count of 0.
        if (hasTexture2)
        {
            builder.lump("TEXTURE2", std::string(4, '\0')); // no textures
        }
        return builder.bytes();
    }

    // Rewrites LEVELS.WAD in place, so anything needed from the unconverted levels has to be read
    // first. A failed ASSERT here leaves only this helper; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void convert()
    {
        // No LvlShift.DAT in the directory: the binary takes the one installed beside it.
        const auto result = runLvlShift(dir_.path(), {levelWad, "/N", "/Q"});
        ASSERT_EQ(result.status, 0) << result.output;
    }

    // The texture WAD has to be in every strict run: without it the engine would take the larger
    // texture set of freedoom2.wad, and a name left unconverted could go unnoticed.
    std::vector<std::filesystem::path> pwads() const
    {
        return {dir_.file(textureWad), dir_.file(levelWad)};
    }

    // Fields naming a texture DOOM II lacks, as "LEVEL NAME xCOUNT".
    std::vector<std::string> namesDoomTwoLacks(const NameUses& uses) const
    {
        std::vector<std::string> left;
        for (const auto& [level, names] : uses)
        {
            for (const auto& [name, count] : names)
            {
                // "-" means no texture on that part of a wall. It is not a texture name, so
                // without this exception it would be reported as missing.
                if (name != "-" && !doomTwo_.has(name))
                {
                    left.push_back(level + " " + name + " x" + std::to_string(count));
                }
            }
        }
        return left;
    }

    // Levels whose SIDEDEFS name at least one DOOM I-only texture.
    int levelsUsingDoomOneOnlyNames(const NameUses& uses) const
    {
        int levels = 0;
        for (const auto& [level, names] : uses)
        {
            // Wraps the one level in a map of its own to reuse doomOneOnlyNames; a level counts
            // once however many such names it uses.
            levels += doomOneOnlyNames({{level, names}}).empty() ? 0 : 1;
        }
        return levels;
    }

    // Distinct names over all the levels given, without their counts. A name that neither game has
    // is not found here; namesDoomTwoLacks does report it.
    std::set<std::string> doomOneOnlyNames(const NameUses& uses) const
    {
        std::set<std::string> found;
        for (const auto& [level, names] : uses)
        {
            for (const auto& [name, count] : names)
            {
                if (doomOneOnly_.count(name) != 0)
                {
                    found.insert(name);
                }
            }
        }
        return found;
    }

    Games games_;
    TextureFacts doomOne_;
    TextureFacts doomTwo_;
    std::set<std::string> doomOneOnly_;
    FreedoomFixture fixture_;
    TempDir dir_;
};

// Without this the other tests could pass on an engine that finds every name.
TEST_F(RealLevels, UnconvertedLevelStopsTheStrictEngine)
{
    auto lumps = readWadLumps(dir_.file(levelWad));
    // resize() would fill a shorter list up with empty lumps and hide that the level is
    // incomplete.
    ASSERT_GE(lumps.size(), 11U);
    lumps.resize(11); // E1M1 and its ten lumps
    // The engine runs with a DOOM II style IWAD, which finds its levels by MAPxx markers, so E1M1
    // has to be renamed before map 1 can start. The wall names stay as they are.
    lumps[0].name = name8("MAP01");
    dir_.write("E1M1.WAD", wadBytes("PWAD", lumps));
    // The level must use at least one DOOM I-only name, or the engine would have nothing to stop
    // on.
    ASSERT_FALSE(doomOneOnlyNames(sideDefNamesByLevel(lumps)).empty());

    const auto runs = runLevels(games_, dir_.path(), {dir_.file(textureWad), dir_.file("E1M1.WAD")},
                                {1}, secondsPerLevel, 1);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_FALSE(runs[0].stillRunning);
    const auto at = runs[0].output.find(missingTexture);
    ASSERT_NE(at, std::string::npos) << runs[0].output;
    // The name runs from here to the next space: "ABCDEF not found" gives the 6 letters ABCDEF. If
    // there is no space, the rest of the output is taken and then cut to 8.
    const auto start = at + std::string(missingTexture).size();
    // The engine prints the 8-byte field as a string: a name of 8 runs on into what follows.
    const std::string missing =
        runs[0].output.substr(start, runs[0].output.find(' ', start) - start).substr(0, 8);
    EXPECT_EQ(doomOneOnly_.count(missing), 1U) << missing << " is not a DOOM I-only name";
}

TEST_F(RealLevels, ConvertedSideDefsNameOnlyDoomTwoTextures)
{
    // Read before convert() overwrites the file.
    const auto before = sideDefNamesByLevel(readWadLumps(dir_.file(levelWad)));
    ASSERT_NO_FATAL_FAILURE(convert());
    const auto lumps = readWadLumps(dir_.file(levelWad));
    const auto after = sideDefNamesByLevel(lumps);

    EXPECT_EQ(doomTwoMaps(lumps).size(), static_cast<std::size_t>(fixture_.levels));
    // Shows that there was something to convert; otherwise an empty result below would prove
    // nothing.
    EXPECT_FALSE(doomOneOnlyNames(before).empty());
    for (const auto& left : namesDoomTwoLacks(after))
    {
        ADD_FAILURE() << "still in SIDEDEFS: " << left;
    }
}

TEST_F(RealLevels, EveryConvertedLevelLoadsInTheEngine)
{
    const auto uses = sideDefNamesByLevel(readWadLumps(dir_.file(levelWad)));
    const auto before = doomOneOnlyNames(uses);
    const int levelsWithDoomOneOnlyNames = levelsUsingDoomOneOnlyNames(uses);
    ASSERT_NO_FATAL_FAILURE(convert());
    const auto lumps = readWadLumps(dir_.file(levelWad));
    // Only reported at the end; ConvertedSideDefsNameOnlyDoomTwoTextures is the test that fails on
    // leftover names.
    const auto after = doomOneOnlyNames(sideDefNamesByLevel(lumps));
    const auto maps = doomTwoMaps(lumps);
    EXPECT_EQ(maps.size(), static_cast<std::size_t>(fixture_.levels));

    const auto runs = runLevels(games_, dir_.path(), pwads(), maps, secondsPerLevel, levelsAtOnce);
    int loaded = 0;
    for (const auto& run : runs)
    {
        const auto errors = errorLines(run.output);
        // Both conditions are needed: an engine that printed an error but had not exited when its
        // time was up does not count as loaded.
        if (run.stillRunning && errors.empty())
        {
            ++loaded;
            continue;
        }
        std::string why;
        for (const auto& line : errors)
        {
            why += line + "\n";
        }
        // When no line matched as an error, the whole output is shown, so that a silent or unusual
        // exit can still be traced.
        ADD_FAILURE() << mapName(run.map)
                      << (run.stillRunning
                              ? " ran, but printed:\n"
                              : " ended with status " + std::to_string(run.status) + ":\n")
                      << (why.empty() ? run.output : why);
    }

    // These go into GoogleTest's XML or JSON report; the line printed below gives the same figures
    // on the console.
    RecordProperty("levelsConverted", static_cast<int>(maps.size()));
    RecordProperty("levelsThatLoad", loaded);
    RecordProperty("levelsWithDoomOneOnlyNames", levelsWithDoomOneOnlyNames);
    RecordProperty("doomOneOnlyNamesBefore", static_cast<int>(before.size()));
    RecordProperty("doomOneOnlyNamesAfter", static_cast<int>(after.size()));
    std::cout << "real levels: " << fixture_.levels << " in the fixture ("
              << fixture_.replaced.size() << " Freedoom-only names replaced), " << maps.size()
              << " converted (" << levelsWithDoomOneOnlyNames << " of them with DOOM I-only "
              << "names), " << loaded << " load; DOOM I-only names " << before.size() << " before, "
              << after.size() << " after\n";
}

TEST_F(RealLevels, RestoreGivesBackTheFixtureByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(convert());
    const std::string converted = dir_.read(levelWad);
    // Compared inside EXPECT_FALSE, because EXPECT_NE would print both WADs in full on failure.
    EXPECT_FALSE(converted == fixture_.wad) << "the conversion changed nothing";
    EXPECT_EQ(converted.size(), fixture_.wad.size());

    const auto restored = runLvlShift(dir_.path(), {levelWad, "/Q", "/R"});
    ASSERT_EQ(restored.status, 0) << restored.output;
    const std::string after = dir_.read(levelWad);
    EXPECT_TRUE(after == fixture_.wad) << firstDifference(after, fixture_.wad);
}

// The command lines the README and the man page give for playing a converted WAD.
const std::vector<std::vector<std::string>> playCommands = {
    {"chocolate-doom", "-iwad", "freedoom2.wad", "-file", "SAMPLE.WAD", "-warp", "1"},
    {"dsda-doom", "-iwad", "freedoom2.wad", "-file", "SAMPLE.WAD", "-warp", "1"},
};

// Builds one command line with each hyphen replaced, those inside words too. With "\\-", the way a
// man page source writes it, chocolate-doom -iwad becomes chocolate\-doom \-iwad.
std::string joined(const std::vector<std::string>& words, std::string_view hyphen)
{
    std::string line;
    for (const auto& word : words)
    {
        line += (line.empty() ? "" : " ");
        for (const char c : word)
        {
            line += c == '-' ? std::string(hyphen) : std::string(1, c);
        }
    }
    return line;
}

TEST_F(RealLevels, TheSampleLoadsOnceConvertedAndStopsTheEngineBefore)
{
    const auto made = std::system(
        (std::string(LVLSHIFT_MAKE_SAMPLE) + " " + dir_.file("SAMPLE.WAD").string()).c_str());
    ASSERT_EQ(made, 0);
    // A copy of the same sample, so that the two conversions start from equal bytes and differ
    // only by the /B switch.
    dir_.write("NAMES.WAD", dir_.read("SAMPLE.WAD"));
    // Only the names converted: the walls keep their DOOM I textures.
    ASSERT_EQ(runLvlShift(dir_.path(), {"NAMES.WAD", "/B", "/N", "/Q"}).status, 0);
    ASSERT_EQ(runLvlShift(dir_.path(), {"SAMPLE.WAD", "/N", "/Q"}).status, 0);

    const auto before =
        runLevels(games_, dir_.path(), {dir_.file(textureWad), dir_.file("NAMES.WAD")}, {1, 2},
                  secondsPerLevel, 2);
    const auto after =
        runLevels(games_, dir_.path(), {dir_.file(textureWad), dir_.file("SAMPLE.WAD")}, {1, 2},
                  secondsPerLevel, 2);
    // Pairs the runs by index, which works because both calls were given maps 1 and 2 in the same
    // order.
    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(mapName(after[i].map));
        EXPECT_FALSE(before[i].stillRunning);
        EXPECT_NE(before[i].output.find(missingTexture), std::string::npos) << before[i].output;
        EXPECT_TRUE(after[i].stillRunning) << after[i].output;
        EXPECT_EQ(errorLines(after[i].output), std::vector<std::string>{}) << after[i].output;
    }

    // Each documented way to play it starts the level and keeps running.
    const std::string source = LVLSHIFT_SOURCE_DIR;
    const std::string readme = readTextFile(source + "/README.md");
    const std::string manual = readTextFile(source + "/doc/lvlshift.6");
    for (const auto& command : playCommands)
    {
        SCOPED_TRACE(command[0]);
        // The newlines at both ends make the command match only as a whole line, so a documented
        // line with an extra or missing argument fails.
        EXPECT_NE(readme.find(joined(command, "-").insert(0, 1, '\n').append(1, '\n')),
                  std::string::npos);
        EXPECT_NE(manual.find(joined(command, "\\-").insert(0, 1, '\n').append(1, '\n')),
                  std::string::npos);
        // The documentation has been checked by now, so a missing engine skips only the run.
        if (findEngine(command[0]).empty())
        {
            std::cout << command[0] << " is not installed: its command line is not run\n";
            continue;
        }
        // Runs without the cut texture WAD, as a player would, so this checks the command line and
        // not the strict set of names. SAMPLE.WAD has been converted by now.
        const auto run = runCommandLine(command, dir_.path(), secondsPerLevel);
        EXPECT_TRUE(run.stillRunning) << run.output;
        EXPECT_EQ(errorLines(run.output), std::vector<std::string>{}) << run.output;
    }
}

} // namespace
} // namespace lvlshift::testing
