#include "data/edit_session.h"

#include "support/pass_run.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using namespace std::string_literals;

const std::string record = "#R  1      1 TA -- --\r\n";

std::string journalBody(const TempDir& dir, std::size_t headerSize)
{
    return dir.read("LEVEL.RIB").substr(headerSize);
}

// A record's three names get new bytes as the replacement pass gives them: its journal text
// formatted in the session's room, then the write in place.
void rewriteRecord(EditSession& session, std::int32_t lumpOffset, int index,
                   const std::string& names, std::string_view line)
{
    std::memcpy(session.recordRoom(line.size()), line.data(), line.size());
    session.rewriteNames(static_cast<std::int64_t>(lumpOffset) +
                             static_cast<std::int64_t>(sideDefSize) * index +
                             static_cast<std::int64_t>(sideDefNamesAt),
                         reinterpret_cast<const std::uint8_t*>(names.data()), line.size());
}

// Whatever moves the WAD's bytes out (a full batch, the window moving on, the end), the
// records that describe them are in the journal file first.
TEST(EditSession, PutsEachRecordInTheJournalBeforeTheWriteItDescribes)
{
    TempDir dir;
    std::string records;
    for (int k = 0; k < 20000; ++k)
    {
        records += sideDef("STARTAN1", "-", "-");
    }
    auto run = openRun(dir, WadBuilder().level("E1M1", records).bytes(), Mode::convert);
    const std::size_t header = dir.read("LEVEL.RIB").size();
    const std::int32_t lumpOffset = run->maps[0].lumps[sidedefs].lumpOffset;
    // Names of each record's own, so that the file tells which records reached it.
    const auto replaced = [](int k)
    {
        std::string upper = std::to_string(k);
        upper.insert(0, 8 - upper.size(), 'S');
        return sideDef(upper, "-", "-").substr(sideDefNamesAt, sideDefNamesSize);
    };
    // Every other record, and from far ends of the lump, so that batches and the window
    // both force writes out.
    for (int k = 0; k < 20000; k += 2)
    {
        const int index = k % 4 == 0 ? k : 20000 - k;
        rewriteRecord(run.session(), lumpOffset, index, replaced(index),
                      "#R " + std::to_string(index) + "\r\n");
        // Any record on disk in the WAD has its line in the journal file already.
        if (k % 500 == 0)
        {
            const std::string wad = dir.read("LEVEL.WAD");
            const std::string journal = journalBody(dir, header);
            for (int j = 0; j <= k; j += 2)
            {
                const int written = j % 4 == 0 ? j : 20000 - j;
                const auto at =
                    static_cast<std::size_t>(lumpOffset) + 30u * static_cast<std::size_t>(written);
                if (wad.compare(at + sideDefNamesAt, sideDefNamesSize, replaced(written)) == 0)
                {
                    ASSERT_NE(journal.find("#R " + std::to_string(written) + "\r\n"),
                              std::string::npos)
                        << "record " << written << " is in the WAD before its journal line";
                }
            }
        }
    }
    run.close();
}

TEST(EditSession, AbandonedRunDropsWhatIsNotOnDiskAndAJournalThatCoversNothing)
{
    const std::string wad = WadBuilder().level("E1M1", sideDef("STARTAN1", "-", "-")).bytes();
    for (const bool interrupted : {false, true})
    {
        SCOPED_TRACE(interrupted ? "interrupted" : "ended by an error");
        TempDir dir;
        auto run = openRun(dir, wad, Mode::convert);
        const std::int32_t lumpOffset = run->maps[0].lumps[sidedefs].lumpOffset;
        rewriteRecord(run.session(), lumpOffset, 0,
                      sideDef("STARTAN3", "-", "-").substr(sideDefNamesAt, sideDefNamesSize),
                      record);
        run.session().abandon(interrupted);
        if (interrupted)
        {
            // The record in hand goes out whole, journal first; the journal stays.
            EXPECT_TRUE(run.session().wadChanged());
            EXPECT_NE(dir.read("LEVEL.WAD"), wad);
            EXPECT_NE(dir.read("LEVEL.RIB").find(record), std::string::npos);
        }
        else
        {
            // Nothing reached the WAD: the journal the run created goes too.
            EXPECT_FALSE(run.session().wadChanged());
            EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
            EXPECT_FALSE(dir.exists("LEVEL.RIB"));
        }
    }
}

TEST(EditSession, AnInterruptBeforeTheFirstChangeLeavesNoJournal)
{
    const std::string wad = WadBuilder().level("E1M1", sideDef("STARTAN1", "-", "-")).bytes();
    TempDir dir;
    auto run = openRun(dir, wad, Mode::convert);
    run.session().writeLine("#E E1M1 unchanged!"); // journal text that changes nothing
    run.session().abandon(true);
    EXPECT_FALSE(run.session().wadChanged());
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
    EXPECT_FALSE(dir.exists("LEVEL.RIB"));
}

TEST(EditSession, JournalsNothingInARestoreOrReplay)
{
    for (const auto mode : {Mode::restore, Mode::replay})
    {
        TempDir dir;
        dir.write("LEVEL.RIB", "as it was\r\n");
        auto run =
            openRun(dir, WadBuilder().level("E1M1", sideDef("STARTAN3", "-", "-")).bytes(), mode);
        EXPECT_FALSE(run.session().journalActive());
        run.session().beginSection("#TITLE", 6);
        run.session().writeLine("#E record");
        DirEntry entry = run->maps[0].marker;
        entry.name = storeName("MAP01");
        run.session().rename(run->maps[0].markerEntryOffset, entry, run->maps[0].marker.name, false,
                             "#E E1M1 MAP01");
        run.close();
        run.session().closeJournal();
        EXPECT_EQ(dir.read("LEVEL.RIB"), "as it was\r\n");
        EXPECT_NE(dir.read("LEVEL.WAD").find(storeName("MAP01")), std::string::npos);
    }
}

TEST(EditSession, KeepsTheOriginalOfANameThatCannotBeRebuiltOrSpansAPage)
{
    struct Case
    {
        const char* what;
        std::size_t filler; // moves the directory, and with it the marker's name
        bool restorable;
        bool kept;
    };
    // The directory follows the data: 12 bytes of header, the filler, the level's lumps.
    const std::string plain = WadBuilder().lump("FILLER").level("E1M1", "").bytes();
    const std::size_t directory = plain.size() - 12 * 16;
    const std::size_t nameAt = directory + 16 + 8; // the marker is the second entry
    const std::size_t across = (4096 + 4092 - nameAt % 4096) % 4096;
    const Case cases[] = {
        {"a plain name", 0, true, false},
        {"bytes the rules cannot give back", 0, false, true},
        {"a name across a page", across, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto run = openRun(
            dir, WadBuilder().lump("FILLER", std::string(c.filler, 'F')).level("E1M1", "").bytes(),
            Mode::convert);
        const std::size_t header = dir.read("LEVEL.RIB").size();
        const auto& map = run->maps[0];
        DirEntry entry = map.marker;
        entry.name = storeName("MAP01");
        run.session().rename(map.markerEntryOffset, entry, map.marker.name, c.restorable,
                             "#E E1M1 MAP01");
        run.close();
        const std::string kept =
            "#N " + std::to_string(map.markerEntryOffset) + " " + hexName(map.marker.name) + "\r\n";
        EXPECT_EQ(journalBody(dir, header), "#E E1M1 MAP01\r\n" + (c.kept ? kept : ""s));
    }
}

} // namespace
} // namespace lvlshift::testing
