#include "data/journal.h"

#include "run/run_state.h"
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

class JournalWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state_->journalPath = dir_.file("LEVEL.RIB").string();
    }
    std::string onDisk() const
    {
        return dir_.read("LEVEL.RIB");
    }

    TempDir dir_;
    std::unique_ptr<RunState> state_ = std::make_unique<RunState>();
};

TEST_F(JournalWriter, OpenTruncatesAnExistingFile)
{
    dir_.write("LEVEL.RIB", "an older journal\r\n");
    openJournal(*state_);
    EXPECT_EQ(onDisk(), "");
    closeJournal(*state_);
    EXPECT_EQ(onDisk(), "");
}

TEST_F(JournalWriter, LinesEndInCrLfAndKeepEveryByte)
{
    openJournal(*state_);
    journalWrite(*state_, "#E "s + "E1M1\0\0\0\0"s + " ");
    journalWriteLine(*state_, "MAP01\0\0\0"s);
    journalWriteLine(*state_, "");
    journalWriteLine(*state_, "\xE1"s);
    closeJournal(*state_);
    EXPECT_EQ(onDisk(), "#E E1M1\0\0\0\0 MAP01\0\0\0\r\n\r\n\xE1\r\n"s);
}

TEST_F(JournalWriter, SectionFrameIsEmptyLineTitleAndRule)
{
    openJournal(*state_);
    beginSection(*state_, "#MAP CHANGES (Type, Doom I, Doom II)", 36);
    beginSection(*state_, "#WALL TEXTURE CHANGES", 75);
    closeJournal(*state_);
    EXPECT_EQ(onDisk(), "\r\n#MAP CHANGES (Type, Doom I, Doom II)\r\n" + std::string(36, '=') +
                            "\r\n\r\n#WALL TEXTURE CHANGES\r\n" + std::string(75, '=') + "\r\n");
}

TEST_F(JournalWriter, WritesNothingUnlessActive)
{
    for (const bool restore : {true, false})
    {
        SCOPED_TRACE(restore ? "restore" : "replay");
        dir_.write("LEVEL.RIB", "kept\r\n");
        auto state = std::make_unique<RunState>();
        state->journalPath = state_->journalPath;
        state->options.restore = restore;
        state->journalReplay = !restore;
        ASSERT_FALSE(state->journalActive());
        journalWrite(*state, "#E ");
        journalWriteLine(*state, "record");
        beginSection(*state, "#TITLE", 6);
        writeJournalHeader(*state);
        EXPECT_EQ(state->journal.buffer, "");
        flushJournal(*state);
        closeJournal(*state);
        EXPECT_EQ(dir_.read("LEVEL.RIB"), "kept\r\n");
    }
}

TEST_F(JournalWriter, RecordsWaitInMemoryUntilFlushed)
{
    openJournal(*state_);
    journalWriteLine(*state_, "#C DOOM2 -FILE LEVEL.WAD ");
    EXPECT_EQ(onDisk(), "");
    flushJournal(*state_);
    EXPECT_EQ(onDisk(), "#C DOOM2 -FILE LEVEL.WAD \r\n");
    journalWrite(*state_, "#R ");
    flushJournal(*state_); // an unfinished record goes out as far as it is written
    EXPECT_EQ(onDisk(), "#C DOOM2 -FILE LEVEL.WAD \r\n#R ");
    journalWriteLine(*state_, " 1    25 TA -- --");
    closeJournal(*state_);
    EXPECT_EQ(onDisk(), "#C DOOM2 -FILE LEVEL.WAD \r\n#R  1    25 TA -- --\r\n");
}

TEST_F(JournalWriter, LongJournalGoesOutWithoutWaitingForTheEnd)
{
    openJournal(*state_);
    const std::string record = "#R  1" + std::string(16, ' ');
    std::string expected;
    for (int i = 0; i < 10000; ++i)
    {
        journalWriteLine(*state_, record);
        expected += record + "\r\n";
    }
    const std::string early = onDisk();
    EXPECT_FALSE(early.empty());
    EXPECT_EQ(early, expected.substr(0, early.size())); // whole lines, in order
    EXPECT_EQ(early.size() % (record.size() + 2), 0u);
    closeJournal(*state_);
    EXPECT_EQ(onDisk(), expected);
}

bool isDate(const std::string& text)
{
    if (text.size() != 10 || text[2] != '-' || text[5] != '-')
    {
        return false;
    }
    for (const std::size_t at : {0, 1, 3, 4, 6, 7, 8, 9})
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
    state_->wadFileName = "LEVEL.WAD";
    openJournal(*state_);
    writeJournalHeader(*state_);
    closeJournal(*state_);
    const std::string stars(62, '*');
    const std::string info = "#INFO: LEVEL.WAD converted with LvlShift on ";
    const std::string before = "#VERSION: LvlShift v1.0\xE1\r\n"s + stars + "\r\n" + info;
    const std::string after = "\r\n" + stars + "\r\n";
    const std::string text = onDisk();
    ASSERT_EQ(text.size(), before.size() + 10 + after.size()) << ::testing::PrintToString(text);
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_TRUE(isDate(text.substr(before.size(), 10))) << text.substr(before.size(), 10);
    EXPECT_EQ(text.substr(before.size() + 10), after);
}

TEST_F(JournalWriter, UnwritableJournalEndsTheRunWhenItsRecordsAreDue)
{
    struct Case
    {
        const char* what;
        Trap trap;
        std::string message;
    };
    const Case cases[] = {
        {"while the WAD is changed", Trap::wad, "ERROR: Journal can't be written!\n"},
        {"while no trap is armed", Trap::none, "ERROR: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto state = std::make_unique<RunState>();
        state->journalPath = dir_.file("MISSING/LEVEL.RIB").string(); // no such directory
        ::testing::internal::CaptureStderr();
        state->trap = Trap::journalTest; // as when the run creates it: the open is let pass
        openJournal(*state);
        journalWriteLine(*state, "#E record");
        state->trap = c.trap;
        int status = -1;
        try
        {
            flushJournal(*state);
        }
        catch (const RunEnded& ended)
        {
            status = ended.status;
        }
        const std::string output = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output.substr(0, c.message.size()), c.message);
    }
}

} // namespace
} // namespace lvlshift
