/*
 * Checks how single lines of a data file or journal become texture rules, patch rules and
 * original-name records in a RunState, and how a whole file is loaded into the same tables. The
 * first tests pass one line at a time to takeRuleLine; the ConversionDataFile tests write a file
 * into a temporary directory and run loadConversionData on it. The restore option and the
 * journalReplay flag must be set before the lines are taken, because they decide which name is
 * searched for and whether original names are kept. The counters textureLast, patchLast and
 * originalNameLast hold the index of the last used entry, so -1 means an empty table.
 */
#include "data/conversion_data.h"

#include "data/journal.h"
#include "data/texture_order.h"
#include "platform/fault_injection.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;
using testing::TempDir;

// One line and the texture rule it must give. Both expected names are spelled out to all eight
// bytes, because blanks found in the line stay blanks while columns the line doesn't have become
// NUL. ruleType is upper case even for a "#t " line.
struct TextureCase
{
    std::string line;
    std::string fromName;
    std::string toName;
    char ruleType;
};

// The first name is taken from columns 4 to 11 and the second from columns 13 to 20, whatever
// stands between or after them. In "#L   SW1    SW2     " the first field is two blanks, SW1 and
// three blanks; dropping the leading two moves the name left, and two NULs fill the end.
TEST(TextureRuleLine, ColumnsGiveTypeAndBothNames)
{
    const TextureCase cases[] = {
        {"#T STARTAN1 STARTAN3", "STARTAN1", "STARTAN3", 'T'},
        // Trailing blanks within the first field stay; the last name ends the line.
        {"#t abc      def", "ABC     "s, "DEF\0\0\0\0\0"s, 'T'},
        {"#L   SW1    SW2     ", "SW1   \0\0"s, "SW2     "s, 'L'}, // leading blanks go
        {"#T ", std::string(8, '\0'), std::string(8, '\0'), 'T'},
        {"#T STARTAN1", "STARTAN1", std::string(8, '\0'), 'T'}, // shorter than 20 columns
        {"#T STARTAN1 S", "STARTAN1", "S\0\0\0\0\0\0\0"s, 'T'},
        // Column 12 is never examined, nor anything from column 21 on.
        {"#T STARTAN1XSTARTAN3 trailing text", "STARTAN1", "STARTAN3", 'T'},
        // NUL bytes from a journal are bytes like any other, and keep the columns.
        {"#T BROWN1\0\0 BROWN96\0"s, "BROWN1\0\0"s, "BROWN96\0"s, 'T'},
        {"#T \xE1x       y"s, "\xE1X      "s, "Y\0\0\0\0\0\0\0"s, 'T'}, // only a-z change
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        // A fresh state for each case starts with both tables empty, so the rule has to land at
        // index 0 and the patch counter has to stay at -1.
        auto state = std::make_unique<RunState>();
        takeRuleLine(*state, c.line);
        ASSERT_EQ(state->textureLast, 0);
        ASSERT_EQ(state->patchLast, -1);
        const auto& rule = state->textures[0];
        EXPECT_EQ(rule.fromName, c.fromName);
        EXPECT_EQ(rule.toName, c.toName);
        EXPECT_EQ(rule.ruleType, c.ruleType);
    }
}

// Patch names use the same columns as texture names, but nothing is moved to the left. In "#p
// w13_1   w13_a" column 4 is blank, so the stored name is a blank, W13_1 and two more blanks.
TEST(PatchRuleLine, NamesKeepTheirLeadingBlanks)
{
    struct Case
    {
        std::string line;
        std::string fromName;
        std::string toName;
    };
    const Case cases[] = {
        {"#P WALL00_1 RW1_1", "WALL00_1", "RW1_1\0\0\0"s},
        {"#p  w13_1   w13_a", " W13_1  "s, "W13_A\0\0\0"s},
        {"#P ", std::string(8, '\0'), std::string(8, '\0')},
        {"#P NEWNAME  OLDNAME  ", "NEWNAME  "s.substr(0, 8), "OLDNAME "s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        auto state = std::make_unique<RunState>();
        // A leftover offset in the slot about to be filled: taking the rule must set it back to 0,
        // or the new rule would carry the position of an earlier entry.
        state->patches[0].entryOffset = 44;
        takeRuleLine(*state, c.line);
        ASSERT_EQ(state->patchLast, 0);
        ASSERT_EQ(state->textureLast, -1);
        EXPECT_EQ(state->patches[0].fromName, c.fromName);
        EXPECT_EQ(state->patches[0].toName, c.toName);
        EXPECT_EQ(state->patches[0].entryOffset, 0);
    }
}

// A rule needs '#', one of the letters T, L or P, and then a blank. Headings such as "#TEXTURES
// USED" fail on the third character, which is what lets a journal be read with the same function
// as a data file.
TEST(RuleLine, OnlyTheThreeCharacterTagsAreRules)
{
    const std::string ignored[] = {
        "#T",
        "",
        "#X ABC      DEF",
        "#T\tABC      DEF", // a tab is no blank
        " #T ABC      DEF",
        "#TEXTURES USED (Sorted on Doom I) - (Type, Doom II, Doom I)",
        "#PATCH CHANGES (Type, Doom II, Doom I)",
        "#R  1    25 TA -- --",
        "#E E1M1\0\0\0\0 MAP01\0\0\0"s,
        "#C DOOM2 -FILE LEVEL.WAD -WARP 01",
        "; a comment",
    };
    for (const auto& line : ignored)
    {
        SCOPED_TRACE(::testing::PrintToString(line));
        auto state = std::make_unique<RunState>();
        takeRuleLine(*state, line);
        EXPECT_EQ(state->textureLast, -1);
        EXPECT_EQ(state->patchLast, -1);
    }
}

// A journal lists the new name first and the old name second, the reverse of a data file. A replay
// converts again from old to new, so the two columns must be swapped. A restore searches for the
// new name and puts back the old one, which is already the journal's order.
TEST(RuleLine, ReplaySwapsTheNamesAndRestoreDoesNot)
{
    struct Case
    {
        const char* what;
        bool restore;
        bool replay;
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {"data file", false, false, "FIRST   "s, "SECOND\0\0"s},
        {"replay", false, true, "SECOND\0\0"s, "FIRST   "s},
        {"restore", true, false, "FIRST   "s, "SECOND\0\0"s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto state = std::make_unique<RunState>();
        state->options.restore = c.restore;
        state->journalReplay = c.replay;
        // With FIRST in the first column and SECOND in the second, a replay must store SECOND as
        // the name to look for. Padding travels with its name: FIRST keeps its three blanks and
        // SECOND its two NULs on either side.
        takeRuleLine(*state, "#T FIRST    SECOND");
        takeRuleLine(*state, "#P FIRST    SECOND");
        EXPECT_EQ(state->textures[0].fromName, c.from);
        EXPECT_EQ(state->textures[0].toName, c.to);
        EXPECT_EQ(state->patches[0].fromName, c.from);
        EXPECT_EQ(state->patches[0].toName, c.to);
    }
}

// Each "#N " line follows the record of its entry: with the original bytes it keeps the name
// the record gave, by which a restore or replay tells a name torn between the two.
TEST(OriginalNameLine, KeepsTheNameItsRecordGave)
{
    const std::string lines[] = {
        "#E E1M1\0\0\0\0 MAP01\0\0\0"s,
        "#N 4092 45314D3100000000",
        "#M D_E1M1\0\0 D_RUNNIN"s + std::string(8, '\0'),
        "#N 8188 445F45314D310000",
        "#D DEMO1 DM1DEMO1 Ver=v1.9 Skill=3 Map=E1M5",
        "#N 12284 44454D4F31000000",
        "#P PATCH2A  WALL01   ",
        "#N 16380 57414C4C30310000",
        "#E E1M2\0\0\0\0 unchanged!"s, // an edited journal: no name was given
        "#N 20476 45314D3200000000",
    };
    // What one "#N " line must leave behind: its decimal offset, the eight bytes its sixteen hex
    // digits spell (45314D31 and four zero bytes give E1M1 and four NULs), and the name and tag
    // letter of the record just before it.
    struct Expected
    {
        std::int64_t entryOffset;
        std::string name;
        std::string given;
        char tag;
    };
    // The given name is the second one in E, M and D records but the first one in a P record,
    // since patch records put the new name in front. The last record gives no name, so its entry
    // is still kept, with an empty given name.
    const Expected expected[] = {
        {4092, "E1M1\0\0\0\0"s, "MAP01\0\0\0"s, 'E'}, {8188, "D_E1M1\0\0"s, "D_RUNNIN"s, 'M'},
        {12284, "DEMO1\0\0\0"s, "DM1DEMO1"s, 'D'},    {16380, "WALL01\0\0"s, "PATCH2A\0"s, 'P'},
        {20476, "E1M2\0\0\0\0"s, ""s, 'E'},
    };
    for (const bool restore : {false, true})
    {
        for (const bool replay : {false, true})
        {
            // Restore and replay are separate modes, so the combination of both is left out and
            // three modes remain.
            if (restore && replay)
            {
                continue;
            }
            SCOPED_TRACE(restore ? "restore" : replay ? "replay" : "conversion");
            auto state = std::make_unique<RunState>();
            state->options.restore = restore;
            state->journalReplay = replay;
            for (const auto& line : lines)
            {
                takeRuleLine(*state, line);
            }
            // A conversion reads a data file: it has no originals to keep.
            ASSERT_EQ(state->originalNameLast, restore || replay ? 4 : -1);
            for (int i = 0; i <= state->originalNameLast; ++i)
            {
                const auto& original = state->originalNames[static_cast<std::size_t>(i)];
                const auto& e = expected[i];
                EXPECT_EQ(original.entryOffset, e.entryOffset);
                EXPECT_EQ(original.name, e.name);
                EXPECT_EQ(original.given, e.given);
                EXPECT_EQ(original.tag, e.tag);
            }
        }
    }
}

// The texture table ends at index 200 and the patch table at index 400, so 201 and 401 rules fit.
// Further lines are dropped without replacing earlier entries, and a full texture table must not
// stop patch rules from being taken.
TEST(RuleLine, FullTableDropsOnlyItsOwnKind)
{
    auto state = std::make_unique<RunState>();
    for (int i = 0; i < 250; ++i)
    {
        takeRuleLine(*state, "#T TEX" + std::to_string(i));
    }
    for (int i = 0; i < 403; ++i)
    {
        takeRuleLine(*state, "#P PAT" + std::to_string(i));
    }
    // An "#L " rule shares the table of the "#T " rules, so it is dropped here too and textureLast
    // stays at 200.
    takeRuleLine(*state, "#L LAST     NEW");
    EXPECT_EQ(state->textureLast, 200);
    EXPECT_EQ(state->patchLast, 400);
    EXPECT_EQ(state->textures[200].fromName, storeName("TEX200"));
    EXPECT_EQ(state->patches[400].fromName, storeName("PAT400"));
}

class ConversionDataFile : public ::testing::Test
{
protected:
    // Loads the given bytes as the data file, quietly.
    void load(const std::string& bytes)
    {
        dir_.write("RULES.DAT", bytes);
        state_->dataPath = dir_.file("RULES.DAT").string();
        loadQuietly();
    }
    // Leaves the data path as the test set it, so a test can point at a missing file, a directory
    // or a journal. Quiet mode keeps the "Using..." line out of the test output.
    void loadQuietly()
    {
        state_->options.quiet = true;
        loadConversionData(*state_);
    }

    TempDir dir_;
    // One state serves every load within a test, so values left by an earlier load would show up
    // in the next one.
    std::unique_ptr<RunState> state_ = std::make_unique<RunState>();
};

// The CR LF pair must count as a single line end, and no end character may slip into a name: DDD
// is followed by a lone CR and must still be padded with NULs.
TEST_F(ConversionDataFile, LineEndsAreCrLfCrOrLf)
{
    load("#T AAA      BBB\r\n"
         "#T CCC      DDD\r" // CR alone ends a line
         "#T EEE      FFF\n" // so does an LF alone, as a Linux editor saves it
         "#T GGG      HHH\r\n"
         "#P PPP      QQQ"); // the last line has no line end
    ASSERT_EQ(state_->textureLast, 3);
    EXPECT_EQ(state_->textures[0].fromName, storeName("AAA     "));
    EXPECT_EQ(state_->textures[1].fromName, storeName("CCC     "));
    EXPECT_EQ(state_->textures[1].toName, storeName("DDD"));
    EXPECT_EQ(state_->textures[2].fromName, storeName("EEE     "));
    EXPECT_EQ(state_->textures[2].toName, storeName("FFF"));
    EXPECT_EQ(state_->textures[3].fromName, storeName("GGG     "));
    EXPECT_EQ(state_->textures[3].toName, storeName("HHH"));
    ASSERT_EQ(state_->patchLast, 0);
    EXPECT_EQ(state_->patches[0].toName, storeName("QQQ"));
}

// Lines are cut only at their line ends, so NULs inside a name don't shorten the line. The s
// suffix on the literals is needed for this, as a plain C string would stop at the first NUL.
TEST_F(ConversionDataFile, BlankAndNulBytesCountAsColumns)
{
    load("\r\n"
         "   \r\n"
         "#T SKY1\0\0\0\0 SKY3\0\0\0\0\r\n"s
         "#T  SKY2    F_SKY1  \r\n");
    ASSERT_EQ(state_->textureLast, 1);
    EXPECT_EQ(state_->textures[0].fromName, "SKY1\0\0\0\0"s);
    EXPECT_EQ(state_->textures[0].toName, "SKY3\0\0\0\0"s);
    EXPECT_EQ(state_->textures[1].fromName, "SKY2    "s.substr(0, 7) + '\0');
    EXPECT_EQ(state_->textures[1].toName, "F_SKY1  "s);
}

// The counters are set to used values first, so the load itself has to reset them. An empty file
// is no error and simply leaves the tables empty.
TEST_F(ConversionDataFile, CountersStartEmptyForEveryLoad)
{
    state_->textureLast = 7;
    state_->patchLast = 3;
    load("just a comment\r\n");
    EXPECT_EQ(state_->textureLast, -1);
    EXPECT_EQ(state_->patchLast, -1);
    load("");
    EXPECT_EQ(state_->textureLast, -1);
}

// The same limit seen through a file: 250 texture lines fill the table up to index 200, and the
// three patch lines after them must still be read.
TEST_F(ConversionDataFile, LongFileKeepsLimitsPerTable)
{
    std::string bytes;
    for (int i = 0; i < 250; ++i)
    {
        bytes += "#T TEX" + std::to_string(i) + "\r\n";
    }
    bytes += "#P A        B\r\n#P C        D\r\n#P E        F\r\n";
    load(bytes);
    EXPECT_EQ(state_->textureLast, 200);
    EXPECT_EQ(state_->patchLast, 2);
}

TEST_F(ConversionDataFile, TellsWhichFileItUses)
{
    dir_.write("RULES.DAT", "#T A        B\r\n");
    state_->dataPath = dir_.file("RULES.DAT").string();
    ::testing::internal::CaptureStdout();
    loadConversionData(*state_);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Using..." + state_->dataPath + " for conversion!\n");
    EXPECT_EQ(state_->textureLast, 0);
}

// Each failure must print its message to stderr even in quiet mode and throw RunEnded with status
// 1. A file that exists but can't be read gets a different message from one that isn't there.
TEST_F(ConversionDataFile, MissingOrUnreadableFileEndsTheRun)
{
    struct Case
    {
        const char* what;
        std::string path;
        std::string message;
        long failingRead = 0; // of the file's reader: 1 is the open, 2 the first read
    };
    std::filesystem::create_directory(dir_.file("FOLDER.DAT"));
    dir_.write("RULES.DAT", "#T A        B\r\n");
    const Case cases[] = {
        {"missing", dir_.file("NONE.DAT").string(), "ERROR: Conversion file not found!\n"},
        {"a directory", dir_.file("FOLDER.DAT").string(),
         "ERROR: Conversion file can't be opened!\n"},
        // The rest of the file is not known: no run goes on with some of its rules.
        {"a read fails", dir_.file("RULES.DAT").string(),
         "ERROR: Conversion file can't be opened!\n", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        state_->dataPath = c.path;
        state_->textureLast = 4;
        // For the last case the open succeeds and the first read fails, so the error comes from a
        // file that was found and opened.
        platform::injectFault(platform::FaultTarget::textRead, c.failingRead,
                              platform::InjectedFault::io);
        ::testing::internal::CaptureStderr();
        // No expected status is -1, so a load that returns normally instead of throwing is caught
        // by the check below.
        int status = -1;
        try
        {
            loadQuietly();
        }
        catch (const RunEnded& ended)
        {
            status = ended.status;
        }
        // Cleared before the checks, so that the fault can't reach the next case or another test.
        platform::clearInjectedFaults();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(status, 1);
        // Only asked where the file could not be opened at all: the old counter must then be
        // untouched. Once a read has begun, the counter's value is left open.
        if (c.failingRead == 0)
        {
            EXPECT_EQ(state_->textureLast, 4); // nothing was loaded
        }
    }
}

// The file is written in lower case and asked for in upper case, so on a file system that tells
// the two apart the loader has to search for the matching name.
TEST_F(ConversionDataFile, NamesAreFoundWhateverTheirCase)
{
    dir_.write("rules.dat", "#T A        B\r\n");
    state_->dataPath = (dir_.path() / "RULES.DAT").string();
    loadQuietly();
    EXPECT_EQ(state_->textureLast, 0);
}

// A conversion writes its rules into the journal; reading that journal back must give
// the same table, in a replay as it was, in a restore the other way round.
TEST_F(ConversionDataFile, JournalReadBackGivesTheSameRules)
{
    auto writer = std::make_unique<RunState>();
    writer->options.quiet = true;
    for (const auto* line : {"#T STARTAN1 STARTAN3", "#L SW1BRCOM SW1BRN1", "#T SKY1     SKY3",
                             "#T SKY1     SKY4", "#T BROWN1   BROWN96"})
    {
        takeRuleLine(*writer, line);
    }
    takeRuleLine(*writer, "#P WALL00_1 RW1_1");
    // The tables are compared index by index further down, so the rules are sorted before the
    // journal text is made from them. SKY1 appears twice with different targets to show that rules
    // sharing a source both survive the trip.
    sortTextureRules(*writer);
    writer->journalPath = dir_.file("LEVEL.RIB").string();
    // A patch record: new name, then old name, each cut and blank-padded to nine columns.
    dir_.write("LEVEL.RIB", texturesUsed(*writer) + "\r\n#PATCH CHANGES (Type, Doom II, Doom I)\r\n" +
                                std::string(38, '=') + "\r\n#P RW1_1    WALL00_1 \r\n");

    state_->journalReplay = true;
    state_->dataPath = writer->journalPath;
    loadQuietly();
    ASSERT_EQ(state_->textureLast, writer->textureLast);
    for (int i = 0; i <= writer->textureLast; ++i)
    {
        SCOPED_TRACE(i);
        const auto& written = writer->textures[static_cast<std::size_t>(i)];
        const auto& read = state_->textures[static_cast<std::size_t>(i)];
        EXPECT_EQ(read.fromName, written.fromName);
        EXPECT_EQ(read.toName, written.toName);
        EXPECT_EQ(read.ruleType, written.ruleType);
    }
    ASSERT_EQ(state_->patchLast, 0);
    // The journal pads patch names with blanks, so RW1_1 comes back with three blanks where the
    // writer's own rule held NULs. That is why the patch names are compared with literals and not
    // with the writer's table.
    EXPECT_EQ(state_->patches[0].fromName, "WALL00_1"s);
    EXPECT_EQ(state_->patches[0].toName, "RW1_1   "s);

    // The same journal read for a restore: each rule now searches for what the conversion wrote
    // and gives back what it replaced, so both names are expected the other way round.
    auto restore = std::make_unique<RunState>();
    restore->options.restore = true;
    restore->options.quiet = true;
    restore->dataPath = writer->journalPath;
    loadConversionData(*restore);
    ASSERT_EQ(restore->textureLast, writer->textureLast);
    EXPECT_EQ(restore->textures[0].fromName, writer->textures[0].toName);
    EXPECT_EQ(restore->textures[0].toName, writer->textures[0].fromName);
    EXPECT_EQ(restore->patches[0].fromName, "RW1_1   "s);
    EXPECT_EQ(restore->patches[0].toName, "WALL00_1"s);
}

} // namespace
} // namespace lvlshift
