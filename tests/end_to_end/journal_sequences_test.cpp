// Sequences of runs over one WAD and its journal: whatever the WAD holds when a journal is
// replayed (its originals, the conversion, the names given back by /R /B), the replay leaves it
// as the conversion left it, /R then gives back the original, and /Y never throws away a
// journal whose wall changes are still in the WAD.

#include "end_to_end/e2e_fixtures.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

std::string shippedData()
{
    std::ifstream in(LVLSHIFT_SOURCE_DIR "/data/LvlShift.DAT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the WAD holds after a step.
enum class Holds
{
    original,
    converted,
    convertedWalls, // the original names, the walls as the conversion left them (/R /B)
};

struct Step
{
    std::vector<std::string> options; // after LEVEL.WAD and /N
    int status;
    Holds holds;
};

struct Sequence
{
    const char* name;
    std::vector<Step> steps;
};

// One level of records before and after the conversion, and the options of its conversion
// and of its replays.
struct Walls
{
    const char* name;
    std::string data;
    std::string records;
    std::string converted;
    std::vector<std::string> conversionOptions;
    std::vector<std::string> replayOptions;
};

std::string wadOf(const std::string& marker, const std::string& records)
{
    return WadBuilder().level(marker, records).bytes();
}

const std::string refused = lines({
    "Converting...LEVEL.WAD",
    "ERROR: The journal holds changes still in the WAD! Restore with /R first.",
});

TEST(JournalSequences, EveryRunLeavesTheWadAsItsModePromises)
{
    const Walls walls[] = {
        // STARTAN3 is a name the conversion gives and also an original it converts.
        {"rules in a chain",
         dosLines({"#T STARTAN1 STARTAN3", "#T STARTAN3 STARTAN2"}),
         sideDef("STARTAN1", "-", "-") + sideDef("STARTAN3", "-", "-") +
             sideDef("STARTAN1", "STARTAN3", "-"),
         sideDef("STARTAN3", "-", "-") + sideDef("STARTAN2", "-", "-") +
             sideDef("STARTAN3", "STARTAN2", "-"),
         {},
         {}},
        // The unresolved ZZZZ keeps the conversion's scan going past LITE2 (BRICKLIT) to
        // LITESTON (STONE2), the last rule that begins with LITE.
        {"the shipped rules, a prefix beside a name no rule has",
         shippedData(),
         sideDef("LITE", "-", "ZZZZ") + sideDef("LITE2", "-", "-"),
         sideDef("STONE2", "-", "ZZZZ") + sideDef("BRICKLIT", "-", "-"),
         {},
         {}},
        // Under /L the label rule leaves SKIN1's name; without, SKIN2's replaces it. A replay
        // scans as its conversion did, whatever its own command line says.
        {"labels kept by the conversion, not by the replay",
         dosLines({"#T SKIN1    SKINX1", "#L SKIN2    SKINX2"}),
         sideDef("SKIN", "-", "ZZZZ"),
         sideDef("SKINX1", "-", "ZZZZ"),
         {"/L"},
         {}},
        {"labels kept by the replay, not by the conversion",
         dosLines({"#T SKIN1    SKINX1", "#L SKIN2    SKINX2"}),
         sideDef("SKIN", "-", "ZZZZ"),
         sideDef("SKINX2", "-", "ZZZZ"),
         {},
         {"/L"}},
    };
    const std::vector<std::string> replay = {}; // with the case's replay options
    const Sequence sequences[] = {
        {"a replay over the converted WAD",
         {{replay, 0, Holds::converted}, {{"/R"}, 0, Holds::original}}},
        {"a replay after /R", {{{"/R"}, 0, Holds::original}, {replay, 0, Holds::converted}}},
        {"a replay after /R /B",
         {{{"/R", "/B"}, 0, Holds::convertedWalls},
          {replay, 0, Holds::converted},
          {{"/R"}, 0, Holds::original}}},
        {"/Y after /R /B",
         {{{"/R", "/B"}, 0, Holds::convertedWalls},
          {{"/Y"}, 1, Holds::convertedWalls},
          {{"/R"}, 0, Holds::original},
          {{"/Y"}, 0, Holds::converted}}},
        {"/Y over the converted walls of a /B restore, then a replay",
         {{{"/R", "/B"}, 0, Holds::convertedWalls},
          {{"/Y", "/B"}, 1, Holds::convertedWalls},
          {replay, 0, Holds::converted},
          {replay, 0, Holds::converted}}},
    };
    for (const auto& w : walls)
    {
        SCOPED_TRACE(w.name);
        const std::string original = wadOf("E1M1", w.records);
        const auto expected = [&](Holds holds)
        {
            switch (holds)
            {
            case Holds::original:
                return original;
            case Holds::converted:
                return wadOf("MAP01", w.converted);
            case Holds::convertedWalls:
                return wadOf("E1M1", w.converted);
            }
            return std::string();
        };
        for (const auto& s : sequences)
        {
            SCOPED_TRACE(s.name);
            TempDir dir;
            dir.write("LVLSHIFT.DAT", w.data);
            dir.write("LEVEL.WAD", original);
            std::vector<std::string> convert = {"LEVEL.WAD", "/N", "/Q"};
            convert.insert(convert.end(), w.conversionOptions.begin(), w.conversionOptions.end());
            ASSERT_EQ(runIn(dir, convert).status, 0);
            ASSERT_EQ(dir.read("LEVEL.WAD"), expected(Holds::converted));
            for (const auto& step : s.steps)
            {
                std::vector<std::string> arguments = {"LEVEL.WAD", "/N"};
                arguments.insert(arguments.end(), step.options.begin(), step.options.end());
                // A /Y run is a conversion of its own.
                const bool fresh =
                    std::find(step.options.begin(), step.options.end(), "/Y") != step.options.end();
                const auto& more = fresh                  ? w.conversionOptions
                                   : step.options.empty() ? w.replayOptions
                                                          : std::vector<std::string>{};
                arguments.insert(arguments.end(), more.begin(), more.end());
                SCOPED_TRACE(::testing::PrintToString(arguments));
                const std::string journal = dir.read("LEVEL.RIB");
                const auto run = runIn(dir, arguments);
                EXPECT_EQ(run.status, step.status) << run.output;
                EXPECT_EQ(dir.read("LEVEL.WAD"), expected(step.holds));
                if (step.status != 0)
                {
                    EXPECT_EQ(run.output, bannerOutput() + refused);
                    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
                }
                else if (!fresh)
                {
                    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
                }
            }
        }
    }
}

// A conversion under /L stopped before its closing record: its journal does not say that
// labels were kept, and /Y must still see that the walls hold its conversion.
TEST(JournalSequences, FreshJournalIsRefusedOverWallsOfAStoppedConversionUnderL)
{
    TempDir dir;
    dir.write("LVLSHIFT.DAT", dosLines({"#T SKIN1    SKINX1", "#L SKIN2    SKINX2"}));
    const std::string original = wadOf("E1M1", sideDef("SKIN", "-", "ZZZZ"));
    dir.write("LEVEL.WAD", original);
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/N", "/Q", "/L"}).status, 0);
    std::string journal = dir.read("LEVEL.RIB");
    journal.erase(journal.find("\r\n#COMMAND TO START") + 2);
    dir.write("LEVEL.RIB", journal);
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/N", "/Q", "/R", "/B"}).status, 0);
    const std::string walls = wadOf("E1M1", sideDef("SKINX1", "-", "ZZZZ"));
    ASSERT_EQ(dir.read("LEVEL.WAD"), walls);
    const auto run = runIn(dir, {"LEVEL.WAD", "/N", "/Y"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, bannerOutput() + refused);
    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
    EXPECT_EQ(dir.read("LEVEL.WAD"), walls);
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/N", "/Q", "/R"}).status, 0);
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
}

} // namespace
} // namespace lvlshift::testing
