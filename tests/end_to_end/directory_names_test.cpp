// Directory names a later run must still read right: a patch rule never gives a name the
// scan takes for a level, music or a demo, and a name a killed write left torn between its
// original and its new spelling is mended before the scan, so /R gives back every byte.

#include "end_to_end/e2e_fixtures.h"

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

std::int32_t int32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
    {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return static_cast<std::int32_t>(value);
}

std::string entryName(const std::string& wad, std::size_t index)
{
    return wad.substr(static_cast<std::size_t>(int32At(wad, 8)) + 16 * index + 8, 8);
}

std::string records(int count)
{
    std::string bytes;
    for (int k = 0; k < count; ++k)
    {
        bytes +=
            sideDef("STARTAN1", "-", k % 2 == 0 ? "STARTAN1" : "-", static_cast<std::int16_t>(k));
    }
    return bytes;
}

TEST(PatchRenaming, GivesNoNameTheScanTakesForALevelMusicOrDemo)
{
    struct Case
    {
        const char* lump; // a lump before the levels
        const char* newName;
        bool renamed;
    };
    const Case cases[] = {
        {"WALL01", "MAPWALL1", false}, {"WALL01", "MAP01", false},   {"WALL01", "E1M9", false},
        {"WALL01", "E3MWALL", false},  {"WALL01", "D_E1M1", false}, // free again once the music
                                                                    // pass renamed the music
        {"WALL01", "D_WALL", false},   {"WALL01", "DEMO1", false},   {"WALL01", "DEMO3X", false},
        {"WALL01", "DM1DEMO1", false}, // a demo to a restore only
        {"D_FOO1", "MAP01", false},    // music the music pass leaves alone
        {"WALL01", "WALL2A", true},    {"WALL01", "E4M1", true},     {"WALL01", "DEMO4", true},
        {"WALL01", "XDEMO1", true},    {"WALL01", "DM1DEMO4", true}, {"WALL01", "MA", true},
        {"D_FOO1", "WALL2A", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.lump) + " to " + c.newName);
        const std::string original = WadBuilder()
                                         .lump(c.lump, "patch")
                                         .level("E1M1", records(5))
                                         .level("E1M2", records(3))
                                         .lump("D_E1M1", "MUS\x1A")
                                         .bytes();
        TempDir dir;
        dir.write("LEVEL.WAD", original);
        dir.write(
            "LVLSHIFT.DAT",
            dosLines({"#T STARTAN1 STARTAN3",
                      "#P " + std::string(c.lump) +
                          std::string(9 - std::string_view(c.lump).size(), ' ') + c.newName}));
        const auto run = runIn(dir, {"LEVEL.WAD", "/N", "/Q"});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string converted = dir.read("LEVEL.WAD");
        EXPECT_EQ(entryName(converted, 0), name8(c.renamed ? c.newName : c.lump));
        const std::string journal = dir.read("LEVEL.RIB");
        EXPECT_EQ(journal.find("\r\n#P ") != std::string::npos, c.renamed) << journal;
        EXPECT_EQ(converted.find("STARTAN1"), std::string::npos);
        // A replay over the converted WAD and a restore read the directory again.
        const auto replay = runIn(dir, {"LEVEL.WAD", "/Q"});
        ASSERT_EQ(replay.status, 0) << replay.output;
        EXPECT_EQ(dir.read("LEVEL.WAD"), converted);
        const auto restore = runIn(dir, {"LEVEL.WAD", "/R", "/Q"});
        ASSERT_EQ(restore.status, 0) << restore.output;
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

} // namespace
} // namespace lvlshift::testing
