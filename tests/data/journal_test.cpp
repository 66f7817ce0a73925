/*
 * Checks the journal from both ends: what a Journal puts on disk, and what the readers get back
 * from a file. The writer tests call create, write, flush and close in that order and look at the
 * file between the steps, as text stays in memory until a flush. The reader tests bypass the
 * writer and put raw bytes at the same path, so that they can hold journals that break off or were
 * edited by hand. Both kinds share one fixture with a directory and a file name; the comparison of
 * WAD names needs no file and stands apart.
 */
#include "data/journal.h"

#include "core/run_state.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;
using testing::TempDir;

class JournalWriter : public ::testing::Test
{
protected:
    std::string path() const
    {
        return dir_.file("LEVEL.RIB").string();
    }
    // Reads the file directly, past the Journal object, so that text still held in memory does not
    // show up here.
    std::string onDisk() const
    {
        return dir_.read("LEVEL.RIB");
    }

    // GoogleTest builds a new fixture object for each test, so the directory is constructed anew
    // each time.
    TempDir dir_;
};

TEST_F(JournalWriter, CreateTruncatesAnExistingFile)
{
    // Old text has to be there first: on a new file, an empty result would prove no truncation.
    dir_.write("LEVEL.RIB", "an older journal\r\n");
    Journal journal;
    ASSERT_EQ(journal.create(path()), platform::FailureKind::none);
    EXPECT_EQ(onDisk(), "");
    journal.close();
    EXPECT_EQ(onDisk(), "");
}

TEST_F(JournalWriter, LinesEndInCrLfAndKeepEveryByte)
{
    Journal journal;
    ASSERT_EQ(journal.create(path()), platform::FailureKind::none);
    // The s suffix keeps the NULs of the stored name; a plain literal would end at the first one.
    // write leaves the line open, and the writeLine after it completes the line with CR LF.
    journal.write("#E "s + "E1M1\0\0\0\0"s + " ");
    journal.writeLine("MAP01\0\0\0"s);
    // An empty line still gets its CR LF, hence the two line ends in a row in the expected text.
    journal.writeLine("");
    journal.writeLine("\xE1"s);
    EXPECT_EQ(journal.flush(), platform::FailureKind::none);
    journal.close();
    EXPECT_EQ(onDisk(), "#E E1M1\0\0\0\0 MAP01\0\0\0\r\n\r\n\xE1\r\n"s);
}

TEST_F(JournalWriter, RecordsWaitInMemoryUntilFlushedAndDropForgetsThem)
{
    Journal journal;
    ASSERT_EQ(journal.create(path()), platform::FailureKind::none);
    journal.writeLine("#C DOOM2 -FILE LEVEL.WAD ");
    EXPECT_EQ(onDisk(), "");
    EXPECT_EQ(journal.flush(), platform::FailureKind::none);
    EXPECT_EQ(onDisk(), "#C DOOM2 -FILE LEVEL.WAD \r\n");
    // The first record is on disk already, so drop takes back this one alone and the flush after
    // it has nothing to write.
    journal.writeLine("#R  1    25 TA -- --");
    journal.drop();
    EXPECT_EQ(journal.flush(), platform::FailureKind::none);
    journal.close();
    EXPECT_EQ(onDisk(), "#C DOOM2 -FILE LEVEL.WAD \r\n");
}

TEST_F(JournalWriter, SummaryTellsAFinishedJournalAndTheNamesItGave)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool finished;
        // Compared as a vector, so the names must also come in the order of their records.
        std::vector<GivenName> names;
    };
    // A journal is finished when a line starts with "#C ", blank included. The new name stands
    // second in "#E", "#M" and "#D" records but first in "#P"; "unchanged!" gives no name. WALL02
    // counts because the "#N" after it holds other bytes than the name given, while WALL01 has no
    // "#N" and WALL03 has one with the same bytes.
    const Case cases[] = {
        {"a whole conversion",
         "#E E1M1\0\0\0\0 MAP01\0\0\0\r\n#E E1M2\0\0\0\0 unchanged!\r\n"
         "#M D_E1M1\0\0 D_RUNNIN\0\0\0\0\0\0\0\0\r\n"
         "#D DEMO1 DM1DEMO1 Ver=v1.9 Skill=3 Map=E1M5\r\n"
         "#P RSKY1    SKY1     \r\n#C DOOM2 -FILE LEVEL.WAD -WARP 01\r\n"s,
         true,
         {{'E', "MAP01"}, {'M', "D_RUNNIN"}, {'D', "DM1DEMO1"}, {'P', "RSKY1"}}},
        {"stopped before its last section",
         "#E E1M1\0\0\0\0 MAP01\0\0\0\r\n#R  1     1 TA -- --\r\n"s,
         false,
         {{'E', "MAP01"}}},
        {"a title is no record", "#COMMAND TO START (Type, DOS Command Line)\r\n"s, false, {}},
        {"a patch given the name it had changed nothing, unless its original bytes follow",
         "#P WALL01   WALL01   \r\n#P WALL02   WALL02   \r\n#N 1234 77616C6C30320000\r\n"
         "#P WALL03   WALL03   \r\n#N 4096 57414C4C30330000\r\n" // across a page, same bytes
         "#P RSKY1    SKY1     \r\n"s,
         false,
         {{'P', "WALL02"}, {'P', "RSKY1"}}},
        {"lone LF line ends",
         "#P RSKY1    SKY1     \n#C DOOM2 -FILE LEVEL.WAD\n"s,
         true,
         {{'P', "RSKY1"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dir_.write("LEVEL.RIB", c.text);
        const auto summary = summariseJournal(path());
        EXPECT_TRUE(summary.readable);
        EXPECT_EQ(summary.finished, c.finished);
        EXPECT_EQ(summary.givenNames, c.names);
    }
    // readable sets a missing file apart from a journal that merely lacks its end.
    EXPECT_FALSE(summariseJournal(dir_.file("NONE.RIB").string()).readable);
}

TEST_F(JournalWriter, FinishedCheckFindsTheClosingRecordWhereverItLies)
{
    // The check reads the last 16 KB first: these journals put the "#C " line on either
    // side of that edge, and a "#C " inside a line exactly on it.
    const std::string records = "#R  1     1 TA -- --\r\n";
    // More than 40000 bytes of records, so a closing line put before them lies well outside the
    // last 16384 bytes.
    std::string many;
    while (many.size() < 40000)
    {
        many += records;
    }
    const std::string closing = "#C DOOM2 -FILE LEVEL.WAD\r\n";
    // "#C " is 3 bytes and the pad 16381, together 16384, so "#C " starts exactly that far from
    // the end. After many it begins a line and counts; after "#R " it does not, which shows only
    // in the bytes before the edge.
    const std::string pad(16384 - 3, 'x');
    struct Case
    {
        const char* what;
        std::string text;
        bool finished;
    };
    const Case cases[] = {
        {"ends with its record", many + closing, true},
        {"lone CR line ends", "#R  1\r#C DOOM2\r"s, true},
        {"no record", many, false},
        {"a title is no record", "#COMMAND TO START\r\n"s, false},
        {"record far before the end", closing + many, true},
        {"record starting the line on the edge", many + "#C " + pad, true},
        {"record text inside a line on the edge", many + "#R #C " + pad, false},
        {"empty", ""s, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dir_.write("LEVEL.RIB", c.text);
        const auto summary = checkJournalFinished(path());
        EXPECT_TRUE(summary.readable);
        EXPECT_EQ(summary.finished, c.finished);
        EXPECT_EQ(summary.finished, summariseJournal(path()).finished);
    }
    EXPECT_FALSE(checkJournalFinished(dir_.file("NONE.RIB").string()).readable);
}

// Accepts the form MM-DD-YYYY with month 1 to 12 and day 1 to 31. The length of the month is not
// looked at: 02-31-2026 passes.
bool isDate(const std::string& text)
{
    if (text.size() != 10 || text[2] != '-' || text[5] != '-')
    {
        return false;
    }
    // std::stoi throws on text that holds no number, so the digits are checked before it is
    // called. The size check above keeps these indexes in range.
    for (const std::size_t at : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    {
        if (text[at] < '0' || text[at] > '9')
        {
            return false;
        }
    }
    const int month = std::stoi(text.substr(0, 2));
    const int day = std::stoi(text.substr(3, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

TEST_F(JournalWriter, HeaderNamesTheWadAndTheDate)
{
    const std::string stars(62, '*');
    const std::string info = "#INFO: LEVEL.WAD converted with LvlShift on ";
    const std::string before = "#VERSION: LvlShift v1.0\xE1\r\n"s + stars + "\r\n" + info;
    const std::string after = "\r\n" + stars + "\r\n";
    const std::string text = formatJournalHeader("LEVEL.WAD", "12-24-2026");
    ASSERT_EQ(text, before + "12-24-2026" + after);
    EXPECT_TRUE(isDate("12-24-2026"));
}

// The header's WAD name is what tells whose journal it is: parse gives back what the header
// was written with.
TEST_F(JournalWriter, HeaderWadNameReadsBackAsWritten)
{
    // In "MY\xFFMAP.WAD" the escape ends at the M, which is no hex digit; a letter from A to F
    // there would be drawn into it.
    for (const std::string name : {"LEVEL.WAD", "MY\xFFMAP.WAD", "C:\\DOOM\\E1.WAD", "X"})
    {
        SCOPED_TRACE(name);
        const std::string header = formatJournalHeader(name, "12-24-2026");
        dir_.write("LEVEL.RIB", header + "#T STARTAN1 STARTAN3\r\n");
        EXPECT_EQ(journalWadName(path()), name);
    }
    EXPECT_EQ(parseInfoLine("#INFO: LEVEL.BAK")->wadFileName, "LEVEL.BAK"); // cut short by hand
    // The blank after the colon is part of the mark, so this line names no WAD.
    EXPECT_EQ(parseInfoLine("#INFO:LEVEL.WAD converted"), std::nullopt);
    EXPECT_EQ(parseInfoLine("#T STARTAN1 STARTAN3"), std::nullopt);
    dir_.write("LEVEL.RIB", "#T STARTAN1 STARTAN3\r\n");
    EXPECT_EQ(journalWadName(path()), std::nullopt); // names no WAD: nobody else's
    EXPECT_EQ(journalWadName(dir_.file("NONE.RIB").string()), std::nullopt);
}

TEST(SameWadFileName, ComparesTheFileNamePartWithoutRegardToCase)
{
    struct Case
    {
        std::string one;
        std::string other;
        bool same;
    };
    // What follows the last backslash or the drive's colon is compared, extension included.
    const Case cases[] = {
        {"LEVEL.WAD", "level.wad", true},
        {"C:\\DOOM\\LEVEL.WAD", "MAPS\\LEVEL.WAD", true}, // folders differ
        {"C:LEVEL.WAD", "LEVEL.WAD", true},               // a drive
        {"LEVEL.WAD", "LEVEL.BAK", false},                // one base name
        {"LEVEL.WAD", "LEVEL.WAD2", false},
        {"\xFFLEVEL.WAD", "LEVEL.WAD", false}, // a blank is a character
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.one + " " + c.other);
        EXPECT_EQ(sameWadFileName(c.one, c.other), c.same);
        // Neither argument has a special role, so swapping them must not change the answer.
        EXPECT_EQ(sameWadFileName(c.other, c.one), c.same);
    }
}

} // namespace
} // namespace lvlshift
