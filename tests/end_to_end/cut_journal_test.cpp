// A conversion killed while it writes its journal: the file ends where a page of it ends, perhaps
// inside the lines of a record whose WAD write never came. /R must give back the original
// whether or not each record the journal names was written, and /Y must not take a cut
// record's names for a conversion's.

#include "end_to_end/e2e_fixtures.h"

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

constexpr std::size_t journalPage = 4096;

// The level-1 record numbers of the "#R " lines wholly inside text.
std::vector<int> recordsNamed(std::string_view text)
{
    std::vector<int> numbers;
    for (std::size_t at = 0; at < text.size();)
    {
        const auto end = text.find("\r\n", at);
        if (end == std::string_view::npos)
        {
            break;
        }
        const auto line = text.substr(at, end - at);
        if (line.starts_with("#R  1 "))
        {
            numbers.push_back(std::stoi(std::string(line.substr(6, 6))));
        }
        at = end + 2;
    }
    return numbers;
}

// With LITE to REDWALL1 and REDWALL1 to SW1BRN1, a REDWALL1 that was never written turns
// into LITE by the rules: only its "#O " line gives it back. The WAD's name and the records'
// names move the page boundaries through every part of the records' lines.
TEST(CutJournal, RestoreGivesBackTheOriginalWhereverAPageEndsTheJournal)
{
    const std::string rules = dosLines({"#T LITE     REDWALL1", "#T REDWALL1 SW1BRN1"});
    int boundariesInsideRecords = 0;
    // The WAD's name sets the header's length, the shift the records' names.
    for (int run = 0; run < 160; ++run)
    {
        const int shift = run / 8;
        const std::string wadName =
            std::string("ABCDEFGH").substr(0, static_cast<std::size_t>(1 + run % 8)) + ".WAD";
        const std::string journalName = wadName.substr(0, wadName.size() - 4) + ".RIB";
        SCOPED_TRACE(wadName + " " + std::to_string(shift));
        std::string records;
        for (int k = shift; k < shift + 300; ++k)
        {
            records += sideDef(k % 3 == 0 ? "REDWALL1" : "LITE", k % 2 == 1 ? "REDWALL1" : "-",
                               k % 7 == 0 ? "LITE" : "-", static_cast<std::int16_t>(k));
        }
        const std::string original = WadBuilder().level("E1M1", records).bytes();
        const auto recordsAt = original.find(records);
        ASSERT_NE(recordsAt, std::string::npos);
        TempDir whole;
        whole.write(wadName, original);
        whole.write("LVLSHIFT.DAT", rules);
        ASSERT_EQ(runIn(whole, {wadName, "/N", "/Q"}).status, 0);
        const std::string converted = whole.read(wadName);
        const std::string journal = whole.read(journalName);
        const auto wallsAt = journal.find("#WALL TEXTURE CHANGES");
        const auto wallsEnd = journal.find("\r\n\r\n#COMMAND");
        ASSERT_NE(wallsEnd, std::string::npos);
        // The directory's changes went out before the walls' journal lines: a cut there finds
        // the level renamed and its records as they were.
        std::string renamedOnly = converted;
        renamedOnly.replace(recordsAt, records.size(), records);
        for (std::size_t page = journalPage; page <= wallsEnd + 2; page += journalPage)
        {
            if (page <= wallsAt)
            {
                continue;
            }
            SCOPED_TRACE(page);
            const std::string cut = journal.substr(0, page);
            // Where the page ends between two records, the journal's write may have ended
            // there and the records before it been written too.
            const bool betweenRecords =
                cut.ends_with("\r\n") && journal.compare(page, 3, "#O ") != 0;
            std::vector<std::string> states = {renamedOnly};
            if (betweenRecords)
            {
                std::string written = renamedOnly;
                for (const int number : recordsNamed(cut.substr(wallsAt)))
                {
                    const auto at = recordsAt + sideDefSize * static_cast<std::size_t>(number - 1);
                    written.replace(at, sideDefSize, converted, at, sideDefSize);
                }
                states.push_back(written);
            }
            else
            {
                ++boundariesInsideRecords;
            }
            for (std::size_t s = 0; s < states.size(); ++s)
            {
                SCOPED_TRACE(s == 0 ? "no record written" : "the records before the cut written");
                TempDir dir;
                dir.write(wadName, states[s]);
                dir.write("LVLSHIFT.DAT", rules);
                dir.write(journalName, cut);
                const auto restore = runIn(dir, {wadName, "/R", "/Q"});
                EXPECT_EQ(restore.status, 0) << restore.output;
                EXPECT_EQ(dir.read(wadName), original);
            }
            // Over the original WAD the cut journal records no change still in it: /Y may
            // start afresh (a cut record's names are no conversion's).
            TempDir fresh;
            fresh.write(wadName, original);
            fresh.write("LVLSHIFT.DAT", rules);
            fresh.write(journalName, cut);
            const auto again = runIn(fresh, {wadName, "/Y", "/N", "/Q"});
            EXPECT_EQ(again.status, 0) << again.output;
        }
    }
    EXPECT_GT(boundariesInsideRecords, 0);
}

} // namespace
} // namespace lvlshift::testing
