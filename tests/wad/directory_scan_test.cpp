/*
 * Checks what scanDirectory records in RunState from a WAD's directory: levels with their lumps,
 * music, demos with their headers, and the entries that patch rules claim. Most tests build the
 * WAD in memory, put rules or options into state_, call scan() and compare the tables with offsets
 * worked out from the same bytes. The members ending in Last hold the index of the last filled
 * element, -1 for an empty table, so one recorded level means mapLast is 0. The last test checks
 * the key under which names are compared, without a WAD.
 */
#include "wad/directory_scan.h"

#include "platform/fault_injection.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;
using testing::name8;
using testing::TempDir;
using testing::WadBuilder;

// The WAD of each test, open as the run has it when the scan starts.
class DirectoryScan : public ::testing::Test
{
protected:
    // Rules and options must be in state_ before the call. The header is read first, as in a run,
    // because the directory's place comes from it. A failed ASSERT here leaves this helper but not
    // the calling test, which goes on to its own checks.
    void scan(const std::string& wadBytes)
    {
        dir_.write("LEVEL.WAD", wadBytes);
        WadFile wad;
        ASSERT_EQ(wad.openReadWrite(dir_.file("LEVEL.WAD").string()), platform::FailureKind::none);
        std::size_t count = 0;
        ASSERT_EQ(wad.readHeader(state_->header, count), platform::FailureKind::none);
        scanDirectory(*state_, wad);
        wad.close();
        EXPECT_EQ(dir_.read("LEVEL.WAD"), wadBytes); // the scan writes nothing
    }
    void addPatchRule(std::string_view from)
    {
        // patchLast starts at -1, so the first rule added lands in patches[0] and the tests can
        // number rules in the order they add them.
        auto& rule = state_->patches[static_cast<std::size_t>(++state_->patchLast)];
        rule.fromName = storeName(from);
        rule.toName = storeName("NEW");
    }
    // The directory entry offset of entry i of a WAD built by WadBuilder.
    static std::int32_t entryOffset(const std::string& wadBytes, int i)
    {
        // Bytes 8 to 11 of the header hold the directory's offset, and an entry takes 16 bytes. A
        // level built by WadBuilder fills 11 entries, a marker and ten lumps, so the entry after a
        // first level is number 11, 176 bytes into the directory.
        return getInt32(wadBytes, 8) + 16 * i;
    }

    TempDir dir_;
    std::unique_ptr<RunState> state_ = std::make_unique<RunState>();
};

// The directory is read from the file once: a second scan, and every later look at the
// directory, read nothing, so a failure of the next read touches neither. (The WAD is larger
// than the read-ahead window, which moves away from the directory to the level's records.)
TEST_F(DirectoryScan, ReadsTheDirectoryFromTheFileOnce)
{
    // WadBuilder puts the directory behind all lump data, so BIG lies between the level's records
    // near the start of the file and the directory.
    dir_.write("LEVEL.WAD", WadBuilder()
                                .level("E1M1", testing::sideDef("A", "B", "C"))
                                .lump("BIG", std::string(1100000, 'x'))
                                .bytes());
    WadFile wad;
    ASSERT_EQ(wad.openReadWrite(dir_.file("LEVEL.WAD").string()), platform::FailureKind::none);
    std::size_t count = 0;
    ASSERT_EQ(wad.readHeader(state_->header, count), platform::FailureKind::none);
    scanDirectory(*state_, wad);
    SideDefBytes record;
    // This read pulls the window back to the start of the file. Without it the second scan might
    // be served from bytes still buffered, and the test would prove nothing.
    ASSERT_EQ(wad.readSideDefBytes(state_->maps[0].lumps[sidedefs].lumpOffset, 0, record),
              platform::FailureKind::none);
    // The next binary read is to fail. The second scan and directoryOf must leave the fault
    // unspent, and the failing readHeader at the end shows that it was still waiting.
    platform::injectFault(platform::FaultTarget::binaryRead, 1, platform::InjectedFault::io);
    EXPECT_NO_THROW(scanDirectory(*state_, wad));
    EXPECT_EQ(state_->mapLast, 0);
    // Eleven entries for the level and one for BIG.
    EXPECT_EQ(directoryOf(*state_, wad).size(), 12);
    wad.close(); // the fault was armed: the next read of the file fails
    ASSERT_EQ(wad.openReadWrite(dir_.file("LEVEL.WAD").string()), platform::FailureKind::none);
    EXPECT_NE(wad.readHeader(state_->header, count), platform::FailureKind::none);
    // The fault is not part of the fixture, so it is cleared here lest it reach a later test.
    platform::clearInjectedFaults();
}

TEST_F(DirectoryScan, RecordsLevelsWithTheirLumps)
{
    const std::string wad =
        WadBuilder()
            .level("E1M1", testing::sideDef("A", "B", "C"))
            .level("E1M2", testing::sideDef("D", "E", "F") + testing::sideDef("G", "H", "I"))
            .bytes();
    scan(wad);
    ASSERT_EQ(state_->mapLast, 1);
    const auto& first = state_->maps[0];
    EXPECT_EQ(first.marker.name, name8("E1M1"));
    EXPECT_EQ(first.markerEntryOffset, entryOffset(wad, 0));
    for (int slot = 0; slot < levelLumpCount; ++slot)
    {
        SCOPED_TRACE(slot);
        // Lump data starts behind the 12-byte header, so a filled slot cannot have offset 0.
        EXPECT_GT(first.lumps[static_cast<std::size_t>(slot)].lumpOffset, 0);
    }
    EXPECT_EQ(first.lumps[things].name, name8("THINGS"));
    EXPECT_EQ(first.lumps[reject].name, name8("REJECT")); // NODES and SECTORS have no slot
    EXPECT_EQ(first.lumps[blockmap].name, name8("BLOCKMAP"));
    EXPECT_EQ(first.lumps[sidedefs].lumpSize, 30);
    const auto& second = state_->maps[1];
    EXPECT_EQ(second.marker.name, name8("E1M2"));
    // The first level takes entries 0 to 10.
    EXPECT_EQ(second.markerEntryOffset, entryOffset(wad, 11));
    EXPECT_EQ(second.lumps[sidedefs].lumpSize, 60);
    EXPECT_EQ(state_->musicLast, -1);
    EXPECT_EQ(state_->demoLast, -1);
}

TEST_F(DirectoryScan, MarkerNamesAreTheThreeLetterStartsOnly)
{
    struct MarkerCase
    {
        std::string marker;
        bool recorded;
    };
    // The match is case-sensitive, and E4M is not among the starts. The THINGS case has all ten
    // level lumps but no marker that counts, which shows that the lumps alone do not open a level.
    const MarkerCase cases[] = {
        {"E2M9", true},  {"E3M1", true},  {"MAP01", true}, // a DOOM II marker counts as well
        {"E4M1", false}, {"e1m1", false}, {"EXM1", false}, {"THINGS", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.marker);
        state_ = std::make_unique<RunState>();
        scan(WadBuilder().level(c.marker, testing::sideDef("A", "B", "C")).bytes());
        EXPECT_EQ(state_->mapLast, c.recorded ? 0 : -1);
    }
}

TEST_F(DirectoryScan, LevelSlotsTakeTheLastOfTwoLumpsOfOneName)
{
    // The two lumps differ in length, 5 and 7 bytes, so the size tells which one the slot kept.
    // NODES has no slot and must leave the others untouched.
    const std::string wad = WadBuilder()
                                .lump("E1M1")
                                .lump("SIDEDEFS", "first")
                                .lump("SIDEDEFS", "second!")
                                .lump("NODES")
                                .bytes();
    scan(wad);
    ASSERT_EQ(state_->mapLast, 0);
    EXPECT_EQ(state_->maps[0].lumps[sidedefs].lumpSize, 7);
    EXPECT_EQ(state_->maps[0].lumps[things].lumpOffset, 0); // an unfilled slot is all zeros
    EXPECT_EQ(state_->maps[0].lumps[things].lumpSize, 0);
}

TEST_F(DirectoryScan, ShortLevelSwallowsTheNextMarker)
{
    // A marker takes the ten entries after it whatever their names. Here those are nine lumps,
    // BLOCKMAP being left out, and then E1M2 itself, so the second level is not recorded.
    WadBuilder builder;
    builder.lump("E1M1");
    for (const auto* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                             "NODES", "SECTORS", "REJECT"})
    {
        builder.lump(name, "x");
    }
    builder.level("E1M2", testing::sideDef("A", "B", "C"));
    scan(builder.bytes());
    ASSERT_EQ(state_->mapLast, 0);
    // Only the ten entries after E1M2 remain, and they hold no marker.
    EXPECT_EQ(state_->maps[0].lumps[blockmap].lumpSize, 0);
}

TEST_F(DirectoryScan, LastConsumedEntryIsStillTestedForMusicButNotForPatches)
{
    // The marker is entry 0 and the nine lumps are 1 to 9, which makes D_E1M1 the tenth and last
    // entry the level takes. It still counts as music, while SEGS from the middle of the level is
    // not given to its rule. WALL00_1 at entry 11 lies past the level and is claimed as usual.
    WadBuilder builder;
    builder.lump("E1M1");
    for (const auto* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                             "NODES", "SECTORS", "REJECT"})
    {
        builder.lump(name, "x");
    }
    builder.lump("D_E1M1", "MUS");
    builder.lump("WALL00_1", "patch");
    const std::string wad = builder.bytes();
    addPatchRule("SEGS"); // a consumed entry takes part in no patch test
    addPatchRule("WALL00_1");
    scan(wad);
    ASSERT_EQ(state_->mapLast, 0);
    ASSERT_EQ(state_->musicLast, 0);
    EXPECT_EQ(state_->music[0].entry.name, name8("D_E1M1"));
    EXPECT_EQ(state_->music[0].entryOffset, entryOffset(wad, 10));
    // 0 means that the rule found no entry; no real entry can have that offset, since the header
    // is there.
    EXPECT_EQ(state_->patches[0].entryOffset, 0);
    EXPECT_EQ(state_->patches[1].entryOffset, entryOffset(wad, 11));
}

TEST_F(DirectoryScan, DirectoryEndingInsideALevel)
{
    // Only two entries follow the marker, so the level stops at the end of the directory instead
    // of taking ten.
    const std::string wad =
        WadBuilder().lump("E1M1").lump("SIDEDEFS", "s").lump("D_E1M1", "MUS").bytes();
    scan(wad);
    ASSERT_EQ(state_->mapLast, 0);
    EXPECT_EQ(state_->maps[0].lumps[sidedefs].lumpSize, 1);
    ASSERT_EQ(state_->musicLast, 0); // the last entry consumed is still a music lump
    EXPECT_EQ(state_->music[0].entryOffset, entryOffset(wad, 2));

    state_ = std::make_unique<RunState>();
    // The level is recorded although no lump follows it, and the music before it is kept.
    scan(WadBuilder().lump("D_E1M1", "MUS").lump("E1M1").bytes()); // a marker as last entry
    EXPECT_EQ(state_->mapLast, 0);
    EXPECT_EQ(state_->musicLast, 0);
}

TEST_F(DirectoryScan, MusicFollowingALevelIsRecorded)
{
    const std::string wad = WadBuilder()
                                .level("E1M1", testing::sideDef("A", "B", "C"))
                                .lump("D_E1M1", "MUS")
                                .lump("D_INTRO", "MUS")
                                .lump("DSPISTOL", "snd") // a sound: no "D_"
                                .bytes();
    scan(wad);
    ASSERT_EQ(state_->musicLast, 1);
    EXPECT_EQ(state_->music[0].entry.name, name8("D_E1M1"));
    // Entry 11 is the first one after the level, so the scan must resume right there and not skip
    // an entry.
    EXPECT_EQ(state_->music[0].entryOffset, entryOffset(wad, 11));
    EXPECT_EQ(state_->music[1].entry.name, name8("D_INTRO"));
}

TEST_F(DirectoryScan, TableLimitsAreSilent)
{
    // The tables hold 61 levels, 61 music lumps and 4 demos. One more of each is offered, and the
    // surplus is dropped without an error: the 62nd level, D_M61 and the second DEMO2.
    WadBuilder many;
    for (int i = 0; i < 62; ++i)
    {
        many.level("E1M" + std::to_string(i % 9 + 1), testing::sideDef("A", "B", "C"));
    }
    for (int i = 0; i < 62; ++i)
    {
        many.lump("D_M" + std::to_string(i));
    }
    for (const auto* demo : {"DEMO1", "DEMO2", "DEMO3", "DEMO1", "DEMO2"})
    {
        many.lump(demo, std::string(13, '\x6D'));
    }
    const std::string wad = many.bytes();
    scan(wad);
    EXPECT_EQ(state_->mapLast, 60);
    EXPECT_EQ(state_->musicLast, 60);
    EXPECT_EQ(state_->demoLast, 3);
    EXPECT_EQ(state_->music[60].entry.name, name8("D_M60"));
    EXPECT_EQ(state_->demos[3].entry.name, name8("DEMO1"));
}

TEST_F(DirectoryScan, SixtySecondMarkerLeavesItsLumpsToTheOtherTests)
{
    // The 61 levels fill the level table and entries 0 to 670. E1M2 at 671 then finds no room and
    // does not take the entries after it. If it did, WALL00_1 at 673, which is 61 * 11 + 2, would
    // lie inside a level and its rule would get nothing.
    WadBuilder builder;
    for (int i = 0; i < 61; ++i)
    {
        builder.level("E1M1", testing::sideDef("A", "B", "C"));
    }
    builder.lump("E1M2").lump("D_E1M2", "MUS").lump("WALL00_1", "patch");
    const std::string wad = builder.bytes();
    addPatchRule("WALL00_1");
    scan(wad);
    EXPECT_EQ(state_->mapLast, 60);
    ASSERT_EQ(state_->musicLast, 0);
    EXPECT_EQ(state_->music[0].entry.name, name8("D_E1M2"));
    EXPECT_EQ(state_->patches[0].entryOffset, entryOffset(wad, 61 * 11 + 2));
}

TEST_F(DirectoryScan, DemoNamesDependOnTheRunKind)
{
    struct DemoCase
    {
        std::string name;
        bool inConversion;
        bool inRestore;
    };
    // DEMO1 to DEMO3 count in both kinds of run, with any characters after them ignored, as
    // DEMO2ABC shows. The DM1DEMO names count in a restore alone.
    const DemoCase cases[] = {
        {"DEMO1", true, true},     {"DEMO3", true, true},     {"DEMO2ABC", true, true},
        {"DM1DEMO1", false, true}, {"DM1DEMO3", false, true}, {"DEMO4", false, false},
        {"demo1", false, false},   {"XDEMO1", false, false},  {"DM1DEMO4", false, false},
    };
    for (const auto& c : cases)
    {
        for (const bool restore : {false, true})
        {
            SCOPED_TRACE(c.name + (restore ? " restore" : " conversion"));
            // A fresh state keeps a demo found in one round from satisfying the next.
            state_ = std::make_unique<RunState>();
            state_->options.restore = restore;
            scan(WadBuilder().lump(c.name, std::string(13, '\x6D')).bytes());
            EXPECT_EQ(state_->demoLast, (restore ? c.inRestore : c.inConversion) ? 0 : -1);
        }
    }
}

TEST_F(DirectoryScan, DemoHeaderWithoutVersionByteIsShifted)
{
    const std::string old = "\x03\x01\x05\x01\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\xFF"s;
    const std::string current = "\x6D\x02\x01\x09\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C"s;
    const std::string wad = WadBuilder().lump("DEMO1", old).lump("DEMO2", current).bytes();
    scan(wad);
    ASSERT_EQ(state_->demoLast, 1);
    EXPECT_EQ(state_->demos[0].entryOffset, entryOffset(wad, 0));
    // Not a plain shift: 102 goes in front, the first three bytes move up one place over the
    // fourth, and bytes 4 to 12 stay where they are. So 3, 1, 5, 1, 4 becomes 102, 3, 1, 5, 4, and
    // the second 1 is lost. The 0xFF is the 14th byte and is not part of the header.
    const std::array<std::uint8_t, 13> shifted = {102, 3, 1, 5, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(state_->demoHeaders[0].bytes, shifted);
    const std::array<std::uint8_t, 13> asRead = {109, 2, 1, 9, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(state_->demoHeaders[1].bytes, asRead);
}

TEST_F(DirectoryScan, DemoHeaderOutsideTheFileReadsAsZeros)
{
    // The data starts at 12 and the directory at 14, so the file is 30 bytes long and the 13
    // header bytes end at 25, inside it.
    scan(WadBuilder().lump("DEMO1", "\x6D\x02").bytes()); // 2 bytes of data, then the directory
    ASSERT_EQ(state_->demoLast, 0);
    // The lump's 13 bytes run into the directory, which is inside the file: read as they are.
    EXPECT_EQ(state_->demoHeaders[0].bytes[0], 109);

    state_ = std::make_unique<RunState>();
    // Built by hand because WadBuilder works out true offsets itself. The directory follows the
    // header directly, and its single entry points far outside the 28-byte file.
    std::string wad = "PWAD";
    testing::appendInt32(wad, 1);
    testing::appendInt32(wad, 12);
    testing::appendInt32(wad, 1000000); // lump data far beyond the end of the file
    testing::appendInt32(wad, 13);
    wad += name8("DEMO1");
    scan(wad);
    ASSERT_EQ(state_->demoLast, 0);
    // The zeros are treated like a header without the version byte, which is why 102 stands in
    // front of them.
    const std::array<std::uint8_t, 13> zeros = {102, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(state_->demoHeaders[0].bytes, zeros);
}

TEST_F(DirectoryScan, PatchRulesTakeOneEntryEachInTableOrder)
{
    const std::string wad = WadBuilder()
                                .lump("WALL00_1", "a")
                                .lump("W13_1", "b")
                                .lump("WALL00_1", "c")
                                .lump(" w13_1  ", "d") // blanks and case do not matter
                                .bytes();
    // Rules are served in table order, and an entry claimed by one rule is not given to another.
    // The first two WALL00_1 rules get entries 0 and 2 and the third gets none; the two W13_1
    // rules get entries 1 and 3, although the spelling differs on both sides.
    addPatchRule("WALL00_1");
    addPatchRule("WALL00_1");
    addPatchRule("WALL00_1"); // a third rule finds no third entry
    addPatchRule("w13_1");
    addPatchRule(" W13_1  "); // as a data file's columns give it
    addPatchRule("DOOR2_1");
    state_->patches[10].entryOffset = 1234; // beyond patchLast: cleared all the same
    scan(wad);
    EXPECT_EQ(state_->patches[0].entryOffset, entryOffset(wad, 0));
    EXPECT_EQ(state_->patches[1].entryOffset, entryOffset(wad, 2));
    EXPECT_EQ(state_->patches[2].entryOffset, 0);
    EXPECT_EQ(state_->patches[3].entryOffset, entryOffset(wad, 1));
    EXPECT_EQ(state_->patches[4].entryOffset, entryOffset(wad, 3));
    EXPECT_EQ(state_->patches[5].entryOffset, 0);
    EXPECT_EQ(state_->patches[10].entryOffset, 0);
}

TEST_F(DirectoryScan, PatchKeyIgnoresBytesAfterTheLastAllowedCharacter)
{
    // The name is a full 8-byte field with a stray byte behind the first NUL. The s suffix is
    // needed, as a plain literal would end at that NUL.
    const std::string wad = WadBuilder().lump("SW1\0\x01\0\0\0"s, "a").bytes();
    addPatchRule("SW1");
    scan(wad);
    EXPECT_EQ(state_->patches[0].entryOffset, entryOffset(wad, 0));
}

TEST_F(DirectoryScan, BypassAssignsNoPatchEntries)
{
    const std::string wad = WadBuilder().lump("WALL00_1", "a").bytes();
    addPatchRule("WALL00_1");
    // A stale offset shows that the scan clears the field even when it assigns nothing.
    state_->patches[0].entryOffset = 99;
    state_->options.bypassTextures = true;
    scan(wad);
    EXPECT_EQ(state_->patches[0].entryOffset, 0);
}

TEST_F(DirectoryScan, EmptyDirectoryGivesEmptyTables)
{
    // Leftovers from an earlier scan: the tables must be reset even if there is no entry to look
    // at.
    state_->mapLast = 3;
    state_->musicLast = 3;
    state_->demoLast = 2;
    scan(WadBuilder().bytes());
    EXPECT_EQ(state_->mapLast, -1);
    EXPECT_EQ(state_->musicLast, -1);
    EXPECT_EQ(state_->demoLast, -1);
}

// The patch pass refuses the names this predicate names: it must say exactly what the scan
// of a conversion, a replay or a restore takes for a level, music or a demo.
TEST_F(DirectoryScan, SharedPredicateNamesWhatSomeScanTakesForALevelMusicOrDemo)
{
    struct NameCase
    {
        std::string name;
        bool taken;
    };
    // For a level the first three characters decide, so MAPWALL1 and E3MX are taken, and so are
    // the odd starts of "M E1" and " MAP". D_ is enough for music, while D or MA alone is too
    // short.
    const NameCase cases[] = {
        {"MAPWALL1", true},  {"E1M1", true},     {"E3MX", true},    {"M E1", true},
        {" MAP", true},      {"D_", true},       {"D_WALL", true},  {"DEMO1", true},
        {"DEMO3XY", true},   {"DM1DEMO2", true}, {"E4M1", false},   {"map01", false},
        {"d_wall", false},   {"MA", false},      {"DEMO4", false},  {"XDEMO1", false},
        {"DM1DEMO4", false}, {"demo1", false},   {"WALL01", false}, {"D", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool taken = false;
        for (const bool restore : {false, true})
        {
            state_ = std::make_unique<RunState>();
            state_->options.restore = restore;
            scan(WadBuilder().lump(c.name, std::string(13, '\x6D')).bytes());
            // The predicate is not told the kind of run, so it has to match the union of both
            // scans. DM1DEMO2 is taken by the restore alone and must still be named.
            taken =
                taken || state_->mapLast >= 0 || state_->musicLast >= 0 || state_->demoLast >= 0;
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(scanTakesForMapMusicOrDemo(name8(c.name)), c.taken);
    }
}

TEST(EntryKey, TrimsUpperCasesAndCuts)
{
    struct Case
    {
        std::string name;
        std::string expected;
    };
    // In the first case a NUL follows the blanks, so they do not end the field and stay, along
    // with that NUL. In the third the NULs come straight after the name and are cut, and a field
    // of NULs gives an empty key.
    const Case cases[] = {
        {"  sw1  \0"s, "SW1  \0"s}, // trailing blanks go only at the very end of the field
        {"wall00_1"s, "WALL00_1"s},
        {"SW1\0\0\0\0\0"s, "SW1"s},
        {"\0\0\0\0\0\0\0\0"s, ""s},
    };
    for (const auto& c : cases)
    {
        // Prints the NULs as escapes, so that a failing case can be told from the others.
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(entryKey(c.name), c.expected);
    }
}

} // namespace
} // namespace lvlshift
