// The UMAPINFO companion in the ports it is written for: played from a demo, a converted
// WAD goes through its levels in the DOOM I order (a secret exit to the episode's secret
// level, and back from there) and ExM8's boss action opens the way to the exit; without the
// companion the same demo plays DOOM II's order and the level never ends. Each port writes
// the levels it finished, in order, to levelstat.txt.

#include "check/check_support.h"
#include "check/corridor_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

namespace fs = std::filesystem;

const fs::path freedoomTwo = "/usr/share/games/doom/freedoom2.wad";
constexpr int demoTics = 2000; // a minute of play, played back at once
constexpr int secondsPerRun = 60;

constexpr std::int16_t walkOverExit = 52;
constexpr std::int16_t walkOverSecretExit = 124;
constexpr std::int16_t walkOverTeleport = 39;
constexpr std::int16_t teleportDestination = 14;
constexpr std::int16_t baronOfHell = 3003;
constexpr std::int16_t ambush = 8;

// Two rooms, the line between them the exit.
void addExitLevel(WadBuilder& wad, std::string_view marker, std::int16_t exit)
{
    addCorridor(wad, marker, {{}, {.entrySpecial = exit}}, {{.x = 64}});
}

// The player steps into a teleporter that lands on a Baron of Hell, who dies of it, behind
// a closed door he cannot see through. Between the landing room and the exit lies a step
// 64 units high, the floor tagged 666: E1M8's boss action (a Baron's death lowers tag 666
// to its lowest neighbour) is the only way past it.
void addBossLevel(WadBuilder& wad)
{
    addCorridor(wad, "E1M8",
                {{.width = 96},
                 {.width = 64, .entrySpecial = walkOverTeleport, .entryTag = 1},
                 {.width = 64, .ceiling = 0},
                 {.width = 128, .tag = 1},
                 {.width = 64, .floor = 64, .tag = 666},
                 {.entrySpecial = walkOverExit}},
                {{.x = 48},
                 {.x = 288, .type = teleportDestination},
                 {.x = 288, .type = baronOfHell, .flags = 7 | ambush}});
}

// The first word of each line: the level, with "s" after it when left by a secret exit.
std::vector<std::string> levelsFinished(const fs::path& levelstat)
{
    std::ifstream in(levelstat);
    std::vector<std::string> levels;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string word;
        if (words >> word)
        {
            levels.push_back(word);
        }
    }
    return levels;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CompanionInPorts : public ::testing::TestWithParam<const char*>
{
};

TEST_P(CompanionInPorts, PlaysTheDoomOneExitOrderAndBossAction)
{
    const fs::path engine = findEngine(GetParam());
    if (engine.empty())
    {
        GTEST_SKIP() << "needs " << GetParam() << " (package "
                     << (std::string(GetParam()) == "woof" ? "woof-doom" : GetParam()) << ")";
    }
    if (!fs::exists(freedoomTwo))
    {
        GTEST_SKIP() << "needs " << freedoomTwo << " (package freedoom)";
    }
    TempDir dir;
    WadBuilder wad;
    addExitLevel(wad, "E1M3", walkOverSecretExit);
    addExitLevel(wad, "E1M4", walkOverExit);
    addBossLevel(wad);
    addExitLevel(wad, "E1M9", walkOverExit);
    dir.write("LEVELS.WAD", wad.bytes());
    const auto converted = runLvlShift(dir.path(), {"LEVELS.WAD", "/N", "/Q"});
    ASSERT_EQ(converted.status, 0) << converted.output;
    const auto written = runCheck(dir.path(), {"--umapinfo", "LEVELS.WAD"});
    ASSERT_EQ(written.status, 0) << written.err;
    dir.write("MAP03.LMP", walkingDemo(3, demoTics));
    dir.write("MAP08.LMP", walkingDemo(8, demoTics));

    struct Case
    {
        const char* demo;
        bool companion;
        std::vector<std::string> finished;
    };
    const Case cases[] = {
        // E1M3's secret exit leads to E1M9, which leads back to E1M4.
        {"MAP03.LMP", true, {"MAP03s", "MAP09", "MAP04"}},
        // DOOM II: a secret exit of MAP03 leads to MAP01 (here the IWAD's).
        {"MAP03.LMP", false, {"MAP03s"}},
        // The Baron's death lowers the step and the player walks out.
        {"MAP08.LMP", true, {"MAP08"}},
        // DOOM II's MAP08 has no boss action: the player never gets past the step.
        {"MAP08.LMP", false, {}},
    };
    std::vector<EngineRun> runs;
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = {engine.string(), "-iwad", freedoomTwo.string(),
                                              "-file", dir.file("LEVELS.WAD").string()};
        if (c.companion)
        {
            arguments.push_back(dir.file("LEVELS-UMAPINFO.WAD").string());
        }
        arguments.insert(arguments.end(), {"-timedemo", dir.file(c.demo).string(), "-nodraw",
                                           "-nosound", "-levelstat"});
        runs.push_back({arguments});
    }
    runEngines(runs, dir.path(), secondsPerRun, 4);
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.demo) + (c.companion ? " with the companion" : " without"));
        EXPECT_FALSE(runs[i].stillRunning) << runs[i].output;
        const fs::path levelstat = engineHome(dir.path(), i) / "levelstat.txt";
        EXPECT_EQ(levelsFinished(levelstat), c.finished) << runs[i].output;
        if (std::string(c.demo) == "MAP08.LMP" && c.companion)
        {
            EXPECT_NE(readText(levelstat).find("K: 1/1"), std::string::npos) << readText(levelstat);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, CompanionInPorts, ::testing::Values("dsda-doom", "woof"),
                         [](const auto& port)
                         {
                             std::string name = port.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace lvlshift::testing
