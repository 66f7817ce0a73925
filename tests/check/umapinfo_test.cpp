// The companion's entries, pinned for a WAD with all three episodes and for one with E1M8 only.

#include "check/umapinfo.h"

#include "check/check_support.h"
#include "check/wad_image.h"

#include <string>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

// Builds small WADs in memory, turns them into UMAPINFO text and compares that text literally, so
// spacing, key order and line ends all count. Each WAD goes from WadBuilder through parsed() to
// umapinfoText(). The large test then cuts single blocks out with entry(), while the small one
// compares the whole text. The last test needs no WAD: it checks only how the companion's path is
// formed.
check::WadImage parsed(const std::string& bytes)
{
    check::WadImage wad;
    // A failed parse is recorded but does not stop the test, as the fatal ASSERT form cannot be
    // used in a function that returns a value.
    EXPECT_EQ(wad.parse(bytes), check::WadDamage::none);
    return wad;
}

std::string mapName(int map)
{
    return (map < 10 ? "MAP0" : "MAP") + std::to_string(map);
}

// Returns one block from its MAP line through the closing brace and its newline, without the blank
// line after it. The newline in the search key makes the map name match whole. A map with no block
// gives an empty string, which is what the cases for MAP10, MAP11 and MAP30 expect.
std::string entry(const std::string& text, const std::string& map)
{
    const auto at = text.find("MAP " + map + "\n");
    if (at == std::string::npos)
    {
        return {};
    }
    return text.substr(at, text.find("}\n", at) + 2 - at);
}

TEST(Umapinfo, AllThreeEpisodesPlayInDoomOneOrder)
{
    WadBuilder wad;
    // Episode 1 takes MAP01 to MAP09, episode 2 MAP12 to MAP20 and episode 3 MAP21 to MAP29. So
    // E2M5 is 11 + 5 = MAP16 and E3M6 is 20 + 6 = MAP26.
    for (const int map : {1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29})
    {
        // E1M3, E2M5 and E3M6 get the extra line, and theirs are the entries expected to carry
        // nextsecret.
        const bool secret = map == 3 || map == 16 || map == 26;
        addLevel(wad, mapName(map), {.lineDefs = lineDef(11) + (secret ? lineDef(51) : "")});
    }
    // WILV00 is the picture MAP01's levelpic names; the other entries listed below have no
    // levelpic.
    wad.lump("WILV00", "picture").lump("VICTORY2", "picture");
    const std::string text = check::umapinfoText(parsed(wad.bytes()));

    struct Case
    {
        std::string map;
        std::string expected;
    };
    // The intertext lines clear the story texts DOOM II shows after MAP06 and MAP20 and on the
    // secret exit from MAP15. Each secret level returns to the level after the one that led to it:
    // MAP20, reached from MAP16, goes on to MAP17.
    const Case cases[] = {
        {"MAP01", "MAP MAP01\n{\n    levelname = \"E1M1\"\n    label = clear\n"
                  "    levelpic = \"WILV00\"\n    episode = clear\n"
                  "    episode = \"M_EPI1\", \"Knee-Deep in the Dead\", \"k\"\n"
                  "    next = \"MAP02\"\n}\n"},
        {"MAP03", "MAP MAP03\n{\n    levelname = \"E1M3\"\n    label = clear\n"
                  "    next = \"MAP04\"\n    nextsecret = \"MAP09\"\n}\n"},
        {"MAP06", "MAP MAP06\n{\n    levelname = \"E1M6\"\n    label = clear\n"
                  "    next = \"MAP07\"\n    intertext = clear\n}\n"},
        {"MAP08", "MAP MAP08\n{\n    levelname = \"E1M8\"\n    label = clear\n"
                  "    endpic = \"CREDIT\"\n    bossaction = BaronOfHell, 23, 666\n}\n"},
        {"MAP09", "MAP MAP09\n{\n    levelname = \"E1M9\"\n    label = clear\n"
                  "    next = \"MAP04\"\n}\n"},
        {"MAP12", "MAP MAP12\n{\n    levelname = \"E2M1\"\n    label = clear\n"
                  "    episode = \"M_EPI2\", \"The Shores of Hell\", \"t\"\n"
                  "    next = \"MAP13\"\n}\n"},
        {"MAP15", "MAP MAP15\n{\n    levelname = \"E2M4\"\n    label = clear\n"
                  "    next = \"MAP16\"\n    intertextsecret = clear\n}\n"},
        {"MAP16", "MAP MAP16\n{\n    levelname = \"E2M5\"\n    label = clear\n"
                  "    next = \"MAP17\"\n    nextsecret = \"MAP20\"\n}\n"},
        {"MAP19", "MAP MAP19\n{\n    levelname = \"E2M8\"\n    label = clear\n"
                  "    endpic = \"VICTORY2\"\n    bossaction = Cyberdemon, 11, 0\n}\n"},
        {"MAP20", "MAP MAP20\n{\n    levelname = \"E2M9\"\n    label = clear\n"
                  "    next = \"MAP17\"\n    intertext = clear\n}\n"},
        {"MAP21", "MAP MAP21\n{\n    levelname = \"E3M1\"\n    label = clear\n"
                  "    episode = \"M_EPI3\", \"Inferno\", \"i\"\n    next = \"MAP22\"\n}\n"},
        {"MAP26", "MAP MAP26\n{\n    levelname = \"E3M6\"\n    label = clear\n"
                  "    next = \"MAP27\"\n    nextsecret = \"MAP29\"\n}\n"},
        {"MAP28", "MAP MAP28\n{\n    levelname = \"E3M8\"\n    label = clear\n"
                  "    endgame = true\n    bossaction = SpiderMastermind, 11, 0\n}\n"},
        {"MAP29", "MAP MAP29\n{\n    levelname = \"E3M9\"\n    label = clear\n"
                  "    next = \"MAP27\"\n}\n"},
        {"MAP10", ""}, // DOOM II's own slots get no entry
        {"MAP11", ""},
        {"MAP30", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(entry(text, c.map), c.expected);
    }
    // The cases pin 14 entries; the total shows that each of the 27 levels has one and nothing
    // else was added.
    std::size_t entries = 0;
    for (std::size_t at = text.find("MAP MAP"); at != std::string::npos;
         at = text.find("MAP MAP", at + 1))
    {
        ++entries;
    }
    EXPECT_EQ(entries, 27U);
    // The first and last match coincide, so the line occurs once; MAP01's case already proves it
    // is there.
    EXPECT_EQ(text.find("episode = clear"), text.rfind("episode = clear"));
}

TEST(Umapinfo, OnlyTheLevelTheWadHolds)
{
    WadBuilder wad;
    // As the first level present, MAP08 opens the episode here, taking the lines MAP01 carries
    // when the whole episode is there.
    addLevel(wad, "MAP08", {.lineDefs = lineDef(51)}); // no E1M9 to lead to: no nextsecret
    EXPECT_EQ(check::umapinfoText(parsed(wad.bytes())),
              "MAP MAP08\n{\n    levelname = \"E1M8\"\n    label = clear\n"
              "    episode = clear\n"
              "    episode = \"M_EPI1\", \"Knee-Deep in the Dead\", \"k\"\n"
              "    endpic = \"CREDIT\"\n    bossaction = BaronOfHell, 23, 666\n}\n\n");
    // Neither a MAP10 nor a level still named E1M1 gets an entry, so the text is wholly empty.
    WadBuilder none;
    addLevel(none, "MAP10", {});
    addLevel(none, "E1M1", {});
    EXPECT_EQ(check::umapinfoText(parsed(none.bytes())), "");
}

TEST(Umapinfo, CompanionNameFollowsTheWadsCase)
{
    // An existing extension is kept as spelled, even .Wad after a lower-case suffix. The dot in
    // My.Maps belongs to the directory, so e1 counts as having no extension and gets .wad.
    const std::pair<std::string, std::string> cases[] = {
        {"LEVELS.WAD", "LEVELS-UMAPINFO.WAD"},
        {"levels.wad", "levels-umapinfo.wad"},
        {"My.Maps/e1", "My.Maps/e1-umapinfo.wad"},
        {"dir/Mixed.Wad", "dir/Mixed-umapinfo.Wad"},
    };
    for (const auto& [wad, companion] : cases)
    {
        EXPECT_EQ(check::companionPath(wad), companion);
    }
}

} // namespace
} // namespace lvlshift::testing
