// Directory names a later run must still read right: a patch rule never gives a name the
// scan takes for a level, music or a demo, and a name a killed write left torn between its
// original and its new spelling is mended before the scan, so /R gives back every byte.

#include "end_to_end/e2e_fixtures.h"

#include <cstdio>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

std::string entryName(const std::string& wad, std::size_t index)
{
    return wad.substr(static_cast<std::size_t>(getInt32(wad, 8)) + 16 * index + 8, 8);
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

// Where two WADs of one size differ, by directory entry where they do: short enough to read.
std::string differences(const std::string& expected, const std::string& actual)
{
    std::string text;
    const auto directory = static_cast<std::size_t>(getInt32(expected, 8));
    for (std::size_t at = 0; at < expected.size() && text.size() < 400; ++at)
    {
        if (expected[at] == actual[at])
        {
            continue;
        }
        if (at >= directory)
        {
            const std::size_t entry = (at - directory) / 16;
            text += "entry " + std::to_string(entry) + " " +
                    ::testing::PrintToString(entryName(actual, entry)) + " not " +
                    ::testing::PrintToString(entryName(expected, entry)) + "; ";
            at = directory + 16 * entry + 15;
        }
        else
        {
            text += "byte " + std::to_string(at) + "; ";
        }
    }
    return text;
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
        {"WALL01", "MAPWALL1", false},
        {"WALL01", "MAP01", false},
        {"WALL01", "E1M9", false},
        {"WALL01", "E3MWALL", false},
        {"WALL01", "D_E1M1", false}, // free again once the music
                                     // pass renamed the music
        {"WALL01", "D_WALL", false},
        {"WALL01", "DEMO1", false},
        {"WALL01", "DEMO3X", false},
        {"WALL01", "DM1DEMO1", false}, // a demo to a restore only
        {"D_FOO1", "MAP01", false},    // music the music pass leaves alone
        {"MAP05", "WALL2A", false},    // a level marker, the map pass leaves it alone
        {"WALL01", "WALL2A", true},
        {"WALL01", "E4M1", true},
        {"WALL01", "DEMO4", true},
        {"WALL01", "XDEMO1", true},
        {"WALL01", "DM1DEMO4", true},
        {"WALL01", "MA", true},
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

// A WAD whose directory spans seven pages, with one name field across each of its first
// five page ends: the marker of E1M1, music, a patch, the marker of E1M2 and a demo, in that
// order. `before` bytes of each such field lie before its page's end.
struct PagedWad
{
    std::string bytes;
    std::int64_t directory = 0;
    std::int64_t directoryEnd = 0;
    std::vector<std::int64_t> pageEnds; // those inside the directory
    std::vector<std::size_t> across;    // the indexes of the entries whose names lie across
};

std::string fillerName(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "F%04d", n % 10000);
    return name;
}

PagedWad pagedWad(std::int64_t before)
{
    constexpr std::size_t entryCount = 1600;
    const auto build = [&](std::size_t pad, const std::vector<std::size_t>& at)
    {
        // A level takes eleven entries, the others one each; fillers take the rest.
        const std::vector<std::function<void(WadBuilder&)>> items = {
            [](WadBuilder& w) { w.level("E1M1", records(5)); },
            [](WadBuilder& w) { w.lump("D_E1M1", "MUS\x1A"); },
            [](WadBuilder& w) { w.lump("WALL01", "patch"); },
            [](WadBuilder& w) { w.level("E1M2", records(3)); },
            [](WadBuilder& w) { w.lump("DEMO1", fixtureDemo); },
        };
        const std::vector<std::size_t> sizes = {11, 1, 1, 11, 1};
        WadBuilder wad;
        wad.lump("PAD", std::string(pad, 'P'));
        std::size_t index = 1;
        int filler = 0;
        for (std::size_t item = 0; item < items.size(); ++item)
        {
            const std::size_t wanted = at.empty() ? index : at[item];
            for (; index < wanted; ++index)
            {
                wad.lump(fillerName(filler++));
            }
            items[item](wad);
            index += sizes[item];
        }
        for (; index < entryCount; ++index)
        {
            wad.lump(fillerName(filler++));
        }
        return wad.bytes();
    };
    PagedWad paged;
    // The fillers hold no data: where they stand moves no lump, only the directory's start
    // depends on the pad.
    const std::int64_t plain = getInt32(build(0, {}), 8);
    const auto pad = static_cast<std::size_t>(((-before - 8 - plain) % 16 + 16) % 16);
    paged.directory = plain + static_cast<std::int64_t>(pad);
    paged.directoryEnd = paged.directory + 16 * static_cast<std::int64_t>(entryCount);
    std::vector<std::size_t> at;
    for (std::int64_t end = (paged.directory / 4096 + 1) * 4096; end < paged.directoryEnd;
         end += 4096)
    {
        paged.pageEnds.push_back(end);
        if (at.size() < 5)
        {
            at.push_back(static_cast<std::size_t>((end - before - 8 - paged.directory) / 16));
        }
    }
    paged.across = at;
    paged.bytes = build(pad, at);
    EXPECT_EQ(getInt32(paged.bytes, 8), paged.directory);
    EXPECT_EQ(entryName(paged.bytes, at[0]), name8("E1M1"));
    EXPECT_EQ(entryName(paged.bytes, at[4]), name8("DEMO1"));
    return paged;
}

// What a kill leaves when it cuts a write of the directory at a page's end: the directory's
// bytes before it as the run was writing them, the rest as they were.
std::string cutAt(const PagedWad& paged, const std::string& before, const std::string& writing,
                  std::int64_t pageEnd)
{
    std::string torn = before;
    const auto from = static_cast<std::size_t>(paged.directory);
    const auto to = static_cast<std::size_t>(pageEnd);
    torn.replace(from, to - from, writing.substr(from, to - from));
    return torn;
}

// A restore or a replay killed while it wrote the directory (a conversion killed the same
// way leaves the same bytes), at each page the directory spans: the next /R gives back
// every byte, and a replay gives the conversion's bytes. /R /B gives back the names.
TEST(TornDirectoryName, TheNextRestoreOrReplayMendsIt)
{
    for (const std::int64_t before : {2, 1, 4, 7})
    {
        SCOPED_TRACE("bytes before the page end: " + std::to_string(before));
        const PagedWad paged = pagedWad(before);
        ASSERT_GE(paged.pageEnds.size(), 5u);
        ASSERT_EQ(paged.across.size(), 5u);
        const std::string& original = paged.bytes;
        TempDir dir;
        dir.write("LEVEL.WAD", original);
        dir.write("LVLSHIFT.DAT", dosLines({"#T STARTAN1 STARTAN3", "#P WALL01   PATCH2A"}));
        const auto run = runIn(dir, {"LEVEL.WAD", "/N", "/Q"});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string converted = dir.read("LEVEL.WAD");
        const std::string journal = dir.read("LEVEL.RIB");
        ASSERT_EQ(entryName(converted, paged.across[2]), name8("PATCH2A"));
        ASSERT_EQ(converted.find("STARTAN1"), std::string::npos);
        // Every renamed name lies across a page: each has its "#N " line.
        std::size_t originals = 0;
        for (auto at = journal.find("\r\n#N "); at != std::string::npos;
             at = journal.find("\r\n#N ", at + 1))
        {
            ++originals;
        }
        ASSERT_EQ(originals, 5u) << journal;
        struct Case
        {
            const char* what;
            bool restoreCut; // the write was a restore's, else a conversion's or a replay's
            std::vector<std::string> next; // the runs after it, each checked ("": a replay)
        };
        const Case cases[] = {
            {"restore, then /R", true, {"/R"}},
            {"restore, then a replay and /R", true, {"", "/R"}},
            {"restore, then /R /B and /R", true, {"/R /B", "/R"}},
            {"replay, then /R", false, {"/R"}},
            {"replay, then a replay and /R", false, {"", "/R"}},
        };
        for (const auto pageEnd : paged.pageEnds)
        {
            // /R /B gives back the names of all but the patch, which a cut after its
            // page's end gave back already: the rest waits for a full /R.
            std::string namesBack = converted;
            const auto directory = static_cast<std::size_t>(paged.directory);
            namesBack.replace(directory, namesBack.size() - directory, original.substr(directory));
            if (pageEnd < paged.pageEnds[2])
            {
                namesBack.replace(directory + 16 * paged.across[2] + 8, 8, name8("PATCH2A"));
            }
            for (const auto& c : cases)
            {
                SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(pageEnd));
                const std::string torn = c.restoreCut ? cutAt(paged, converted, original, pageEnd)
                                                      : cutAt(paged, original, converted, pageEnd);
                if (c.restoreCut && before == 2 && pageEnd == paged.pageEnds[0])
                {
                    // What the scan would not take for a marker.
                    ASSERT_EQ(entryName(torn, paged.across[0]), name8("E1P01"));
                }
                dir.write("LEVEL.WAD", torn);
                for (const auto& options : c.next)
                {
                    std::vector<std::string> arguments = {"LEVEL.WAD", "/Q"};
                    if (options == "/R" || options == "/R /B")
                    {
                        arguments.emplace_back("/R");
                    }
                    if (options == "/R /B")
                    {
                        arguments.emplace_back("/B");
                    }
                    const auto next = runIn(dir, arguments);
                    ASSERT_EQ(next.status, 0) << next.output;
                    const std::string after = dir.read("LEVEL.WAD");
                    const std::string& expected = options == "/R"      ? original
                                                  : options == "/R /B" ? namesBack
                                                                       : converted;
                    ASSERT_EQ(after.size(), expected.size());
                    EXPECT_TRUE(after == expected)
                        << options << ": " << differences(expected, after);
                    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
                }
            }
        }
    }
}

// A restore killed in its last write, the one of the patch's name: every other change is
// back, the patch's name is torn. /Y would throw away the only record of its original.
TEST(TornDirectoryName, IsAChangeThatRefusesY)
{
    const PagedWad paged = pagedWad(2);
    ASSERT_EQ(paged.across.size(), 5u);
    TempDir dir;
    dir.write("LEVEL.WAD", paged.bytes);
    dir.write("LVLSHIFT.DAT", dosLines({"#T STARTAN1 STARTAN3", "#P WALL01   PATCH2A"}));
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/N", "/Q"}).status, 0);
    const std::string journal = dir.read("LEVEL.RIB");
    std::string torn = paged.bytes;
    torn.replace(static_cast<std::size_t>(paged.directory) + 16 * paged.across[2] + 8, 8,
                 "WATCH2A\0"s);
    dir.write("LEVEL.WAD", torn);
    const auto fresh = runIn(dir, {"LEVEL.WAD", "/Y", "/Q"});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.output,
              "ERROR: The journal holds changes still in the WAD! Restore with /R first.\n");
    EXPECT_EQ(dir.read("LEVEL.WAD"), torn);
    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/R", "/Q"}).status, 0);
    EXPECT_EQ(dir.read("LEVEL.WAD"), paged.bytes);
}

} // namespace
} // namespace lvlshift::testing
