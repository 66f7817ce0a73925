/*
 * Tests line reading, tail reading and text writing on real files, with most of the weight on edge
 * cases. On the reading side, linesOf() runs the same bytes through both forms of nextLine and
 * requires equal results, and skipLine is checked against lines that nearly fit. On the writing
 * side the tests cover refusal to write through links, the lock held while a file is open, and
 * disk space reserved ahead of writes. Calls that could block on a FIFO or read a device without
 * end run in a child process with a time limit.
 */
#include "platform/text_files.h"

#include "platform/test_support.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::platform
{
namespace
{

using namespace std::string_literals;
using lvlshift::testing::TempDir;
using testing::dos;
using testing::entriesOf;

// Holds std::string instead of C strings because some inputs and expected lines contain NUL bytes.
struct LineCase
{
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

// Reads the bytes twice, once into an owned string and once as views into the reader, and returns
// the lines after checking that both ways agree. Tests that use it therefore cover both forms of
// nextLine.
std::vector<std::string> linesOf(const std::string& bytes)
{
    TempDir dir;
    dir.write("DATA.TXT", bytes);
    TextReader reader;
    // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(reader.open(dir.file("DATA.TXT").string()), FailureKind::none);
    std::vector<std::string> lines;
    std::string line;
    while (reader.nextLine(line))
    {
        lines.push_back(line);
    }
    // The loop also ends when nextLine fails, so an empty failure tells a true end of file from a
    // read error.
    EXPECT_EQ(reader.failure(), FailureKind::none);
    EXPECT_FALSE(reader.nextLine(line)); // stays at the end
    // Lines handed out in place must be the same lines.
    TextReader inPlace;
    EXPECT_EQ(inPlace.open(dir.file("DATA.TXT").string()), FailureKind::none);
    std::vector<std::string> viewed;
    std::string_view view;
    while (inPlace.nextLine(view))
    {
        // A view does not own its bytes, so the line is copied before the next call to the reader.
        viewed.emplace_back(view);
    }
    EXPECT_EQ(viewed, lines);
    return lines;
}

TEST(TextReader, EndsLinesAtCrLfAtALoneCrAndAtALoneLf)
{
    // With the line end the first 65536 bytes are full. If that byte is a CR, whether an LF
    // belongs to it is known only after the next read.
    const std::string edge(65535, 'B'); // the line end is the last byte of the first read
    // 20 bytes long. The later cases build other lines of just this length around it.
    const std::string record = "#R  1     1 -- -- --";
    // 40 bytes; byte 20 is a space, which one case below replaces with an LF to give pieces of 20
    // and 19 bytes.
    const std::string original = "#O  1     1 -- -- --  A 4142434445464748";
    // A CR takes an LF straight after it into the same line end; any other CR or LF stands alone.
    // So "\r\n\r\r\n\n" is CR LF, CR, CR LF, LF and gives four empty lines, and "A\n\rB" has an
    // empty line between A and B. The same-length cases guard against guessing a line's end from
    // the line before: "#R  1     3\n-- -- --" is 20 bytes like record, yet must come out as two
    // lines.
    const LineCase cases[] = {
        {"empty file", "", {}},
        {"CR LF", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
        {"CR alone", "ONE\rTWO\r", {"ONE", "TWO"}},
        {"LF alone", "ONE\nTWO\n", {"ONE", "TWO"}},
        {"all three mixed", "ONE\r\nTWO\nTHREE\rFOUR", {"ONE", "TWO", "THREE", "FOUR"}},
        {"last line without line end", "ONE\r\nTWO", {"ONE", "TWO"}},
        {"empty lines", "\r\n\r\r\n\n", {"", "", "", ""}},
        {"LF after CR LF is an empty line", "A\r\n\nB\r\n", {"A", "", "B"}},
        {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}},
        {"CR CR LF is two line ends", "A\r\r\nB", {"A", "", "B"}},
        {"NUL and other control bytes are kept",
         "#T SKY1\0\0\0\0 SKY3\0\0\0\0\r\n\t\x1A\x7F\xFF\n"s,
         {"#T SKY1\0\0\0\0 SKY3\0\0\0\0"s, "\t\x1A\x7F\xFF"}},
        {"CR LF split across reads", edge + "\r\nNEXT\r\n", {edge, "NEXT"}},
        {"CR at the end of a read, no LF", edge + "\rNEXT", {edge, "NEXT"}},
        {"LF at the end of a read", edge + "\nNEXT", {edge, "NEXT"}},
        // Lines of one length, as a journal's records are, then one that only looks alike.
        {"a line end inside a line of the same length",
         record + "\r\n" + record + "\r\n" + "#R  1     3\n-- -- --\r\n" + record + "\r\n",
         {record, record, "#R  1     3", "-- -- --", record}},
        {"a lone CR where the same length would end",
         record + "\r\n" + "#R  1     2 -- -- --\rX\r\n",
         {record, "#R  1     2 -- -- --", "X"}},
        {"a line end in the middle block of a long line",
         original + "\r\n" + original + "\r\n" + original.substr(0, 20) + "\n" +
             original.substr(21) + "\r\n",
         {original, original, original.substr(0, 20), original.substr(21)}},
        {"a longer line after lines of one length",
         record + "\r\n" + record + "XYZ\r\n" + record + "\r\n",
         {record, record + "XYZ", record}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto lines = linesOf(c.bytes);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            SCOPED_TRACE(i);
            // A line may come back cut at 4096 bytes, never shorter than the columns
            // readers use.
            EXPECT_EQ(lines[i], c.lines[i].substr(0, lines[i].size()));
            // Without this lower bound a reader that returned empty lines would pass the prefix
            // check above.
            EXPECT_GE(lines[i].size(), std::min<std::size_t>(c.lines[i].size(), 4096));
        }
    }
}

// A line of a known length is passed over only when it is that long and ends in CR LF.
TEST(TextReader, SkipsALineOnlyOfTheGivenLengthWithCrLfAfterIt)
{
    const std::string record = "#R  1     1 -- -- --X"; // 21 bytes
    // 64 bytes, longer than the 21 given to skipLine and unlike the record, so a skip that ended
    // in the wrong place would show in the next line read.
    const std::string next = "NEXT" + std::string(60, 'T');
    const struct
    {
        const char* what;
        std::string line;
        std::string ends;
        bool skipped;
    } cases[] = {
        {"the length, CR LF", record, "\r\n", true},
        {"the length, LF alone", record, "\n", false},
        {"the length, CR alone", record, "\r", false},
        {"a CR inside", "#R  1\r    1 -- -- --X", "\r\n", false},
        {"an LF inside", "#R  1     1 -- --\n--X", "\r\n", false},
        {"one byte longer", record + "Y", "\r\n", false},
        {"one byte shorter", record.substr(0, 20), "\r\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("DATA.TXT", "FIRST\r\n" + c.line + c.ends + next + "\r\n");
        TextReader reader;
        ASSERT_EQ(reader.open(dir.file("DATA.TXT").string()), FailureKind::none);
        std::string_view line;
        ASSERT_TRUE(reader.nextLine(line)); // the buffer holds the rest now
        // Checked before use, since building a std::string from a null pointer is undefined.
        ASSERT_NE(reader.peek(3), nullptr);
        // This is the second peek and still shows the start of the line: peeking must not move the
        // reader, or the skip below would begin in the wrong place.
        EXPECT_EQ(std::string(reader.peek(3), 3), c.line.substr(0, 3));
        EXPECT_EQ(reader.skipLine(record.size()), c.skipped);
        // After a refused skip this reads the same line from its first byte. For the line with a
        // CR inside that is "#R  1", which the comparison accepts as a beginning of c.line.
        ASSERT_TRUE(reader.nextLine(line));
        // Passed over, or not at all: never a part of the line.
        EXPECT_EQ(std::string(line), c.skipped ? next : c.line.substr(0, line.size()));
    }
}

TEST(TextReader, CutsAVeryLongLineWithoutSpillingIntoTheNext)
{
    const std::string longLine(200000, 'A');
    for (const auto* end : {"\r\n", "\n", "\r"})
    {
        // PrintToString shows the line end as an escape; printed raw it would be invisible in the
        // message.
        SCOPED_TRACE(::testing::PrintToString(std::string(end)));
        const auto lines = linesOf(longLine + end + "END");
        ASSERT_EQ(lines.size(), 2u);
        // The first 4096 bytes are kept and the other 195904 are dropped, not returned as further
        // lines.
        EXPECT_EQ(lines[0], std::string(4096, 'A'));
        EXPECT_EQ(lines[1], "END");
    }
}

TEST(TextReader, OpensOnlyRegularFilesAndNeverWaitsOnAFifo)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("FOLDER"));
    testing::makeFifo(dir.file("FIFO.RIB"));
    struct Case
    {
        std::string name;
        FailureKind expected;
    };
    const Case cases[] = {
        {dir.file("NONE.DAT").string(), FailureKind::fileNotFound},
        {dir.file("FOLDER").string(), FailureKind::notRegularFile},
        {dir.file("FIFO.RIB").string(), FailureKind::notRegularFile},
        {"/dev/zero", FailureKind::notRegularFile}, // would never end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        // Opening a FIFO for reading can wait for a writer, and reading /dev/zero never comes to
        // an end, so both steps run under the time limit.
        const auto kind = testing::inChildWithin10Seconds(
            [&name]
            {
                TextReader reader;
                const auto opened = reader.open(name);
                std::string line;
                // A line read after a refused open gives -1, which matches none of the expected
                // kinds, so one int reports both the open result and the read.
                return reader.nextLine(line) ? -1 : static_cast<int>(opened);
            });
        ASSERT_TRUE(kind.has_value()) << "the open waited";
        EXPECT_EQ(static_cast<FailureKind>(*kind), c.expected);
    }
}

TEST(ReadFileTail, GivesTheLastBytesAndOpensOnlyRegularFiles)
{
    TempDir dir;
    dir.write("SHORT.RIB", "abc");
    dir.write("LONG.RIB", std::string(5000, 'a') + "tail");
    std::string bytes;
    bool whole = false;
    // 16 bytes are asked for and the file has 3, so it comes back entire and whole is true.
    EXPECT_EQ(readFileTail(dir.file("SHORT.RIB").string(), 16, bytes, whole), FailureKind::none);
    EXPECT_EQ(bytes, "abc");
    EXPECT_TRUE(whole);
    // The file has 5004 bytes; the last 6 are two of the a's and "tail". bytes still held "abc"
    // from the call before, so the result must replace it and not be appended.
    EXPECT_EQ(readFileTail(dir.file("LONG.RIB").string(), 6, bytes, whole), FailureKind::none);
    EXPECT_EQ(bytes, "aatail");
    EXPECT_FALSE(whole);

    std::filesystem::create_directory(dir.file("FOLDER"));
    testing::makeFifo(dir.file("FIFO.RIB"));
    const std::string names[] = {dir.file("FOLDER").string(), dir.file("FIFO.RIB").string(),
                                 "/dev/zero"};
    for (const auto& name : names)
    {
        SCOPED_TRACE(name);
        const auto kind = testing::inChildWithin10Seconds(
            [&name]
            {
                std::string tail;
                bool all = false;
                return static_cast<int>(readFileTail(name, 16, tail, all));
            });
        ASSERT_TRUE(kind.has_value()) << "the open waited";
        EXPECT_EQ(static_cast<FailureKind>(*kind), FailureKind::notRegularFile);
    }
    // A missing file has nothing to wait on, so this call needs no child process.
    EXPECT_EQ(readFileTail(dir.file("NONE.RIB").string(), 16, bytes, whole),
              FailureKind::fileNotFound);
}

TEST(TextWriter, CreateFailuresAreToldApart)
{
    TempDir dir;
    dir.write("OLD.RIB", "old");
    dir.write("RO.RIB", "read-only");
    std::filesystem::permissions(dir.file("RO.RIB"), std::filesystem::perms::owner_read);
    std::filesystem::create_directory(dir.file("FOLDER.RIB"));
    struct Case
    {
        const char* what;
        std::string name;
        bool exclusive;
        FailureKind expected;
    };
    // A directory gives two answers: an exclusive create finds the name taken, whatever holds it,
    // while a plain create looks at what is there and reports notRegularFile.
    const Case cases[] = {
        {"new file", dir.file("NEW.BAT").string(), true, FailureKind::none},
        {"existing file, exclusive", dir.file("OLD.RIB").string(), true,
         FailureKind::fileAlreadyExists},
        {"read-only attribute", dir.file("RO.RIB").string(), false, FailureKind::pathFileAccess},
        {"missing directory", dir.file("NODIR/NEW.RIB").string(), false, FailureKind::fileNotFound},
        {"directory", dir.file("FOLDER.RIB").string(), false, FailureKind::notRegularFile},
        {"directory, exclusive", dir.file("FOLDER.RIB").string(), true,
         FailureKind::fileAlreadyExists},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextWriter writer;
        EXPECT_EQ(writer.create(c.name, c.exclusive), c.expected);
        EXPECT_EQ(writer.isOpen(), c.expected == FailureKind::none);
    }
    // Refused creates must leave the contents alone; this is checked before the same file is
    // truncated on purpose below.
    EXPECT_EQ(dir.read("OLD.RIB"), "old");
    EXPECT_EQ(dir.read("RO.RIB"), "read-only");

    TextWriter writer;
    ASSERT_EQ(writer.create(dir.file("OLD.RIB").string(), false), FailureKind::none);
    EXPECT_EQ(dir.read("OLD.RIB"), ""); // truncated
    ASSERT_EQ(writer.write("A\0B\r\n"s), FailureKind::none);
    // The writer is still open, so the bytes must already have reached the file without a close.
    EXPECT_EQ(dir.read("OLD.RIB"), "A\0B\r\n"s); // straight to the file
}

// A long file has disk space reserved ahead of its writes: its length is always what was
// written, and what is reserved beyond it goes back, by releaseReserve and by close.
TEST(TextWriter, KeepsTheLengthAsWrittenAndGivesBackTheSpaceHeldAhead)
{
    TempDir dir;
    // 65535 bytes, one short of 64 KiB, so successive writes do not fall on block boundaries.
    const std::string piece = std::string(65533, 'x') + "\r\n";
    // Gives the length and the space in use as a pair. st_blocks counts units of 512 bytes
    // whatever the file system's block size, so it shows reserved space that st_size does not.
    const auto allocated = [&](const char* name)
    {
        struct stat info
        {
        };
        EXPECT_EQ(::stat(dir.file(name).c_str(), &info), 0);
        return std::pair{static_cast<std::int64_t>(info.st_size),
                         static_cast<std::int64_t>(info.st_blocks) * 512};
    };
    for (const bool released : {false, true})
    {
        SCOPED_TRACE(released ? "released, then closed" : "closed");
        const char* name = released ? "RELEASED.RIB" : "CLOSED.RIB";
        TextWriter writer;
        ASSERT_EQ(writer.create(dir.file(name).string(), false), FailureKind::none);
        for (int i = 0; i < 48; ++i) // 3 MiB
        {
            ASSERT_EQ(writer.write(piece), FailureKind::none);
            // Checked after every write, because space reserved ahead must not make the file look
            // longer to someone reading it meanwhile.
            ASSERT_EQ(allocated(name).first, static_cast<std::int64_t>(piece.size()) * (i + 1));
        }
        if (released)
        {
            writer.releaseReserve();
            // Writing must still work after the reserve has been given back.
            ASSERT_EQ(writer.write("END\r\n"), FailureKind::none);
        }
        writer.close();
        const auto [size, blocks] = allocated(name);
        // 48 * 65535 is 3145680 bytes, and the released file has 5 more for "END\r\n".
        EXPECT_EQ(size, 48 * static_cast<std::int64_t>(piece.size()) + (released ? 5 : 0));
        // The file system may round up to its blocks, never by megabytes.
        EXPECT_LT(blocks, size + (std::int64_t{1} << 20));
    }
    std::string expected;
    for (int i = 0; i < 48; ++i)
    {
        expected += piece;
    }
    // The lengths could be right while the bytes were not, so the contents are compared as well.
    EXPECT_EQ(dir.read("CLOSED.RIB"), expected);
    EXPECT_EQ(dir.read("RELEASED.RIB"), expected + "END\r\n");
}

TEST(TextWriter, NeverWritesThroughALinkOrIntoAFifo)
{
    TempDir dir;
    dir.write("OTHER.TXT", "someone else's");
    std::filesystem::create_symlink(dir.file("OTHER.TXT"), dir.file("FILE.RIB"));
    std::filesystem::create_symlink("/dev/null", dir.file("NULL.RIB"));
    std::filesystem::create_symlink(dir.file("NEW.TXT"), dir.file("DANGLING.RIB"));
    testing::makeFifo(dir.file("FIFO.RIB"));
    struct Case
    {
        const char* name;
        bool exclusive;
        FailureKind expected;
    };
    // A launcher is created exclusively: any link under its name is an existing launcher.
    // A journal is not: a link is a failure to write it, and never "not found".
    const Case cases[] = {
        {"FILE.RIB", true, FailureKind::fileAlreadyExists},
        {"NULL.RIB", true, FailureKind::fileAlreadyExists},
        {"DANGLING.RIB", true, FailureKind::fileAlreadyExists},
        {"FIFO.RIB", true, FailureKind::fileAlreadyExists},
        {"FILE.RIB", false, FailureKind::other},
        {"NULL.RIB", false, FailureKind::other},
        {"DANGLING.RIB", false, FailureKind::other},
        {"FIFO.RIB", false, FailureKind::notRegularFile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.exclusive ? " exclusive" : ""));
        const std::string name = dos(dir.file(c.name));
        const bool exclusive = c.exclusive;
        // Opening a FIFO for writing can block until a reader appears, so the create runs under
        // the time limit.
        const auto kind = testing::inChildWithin10Seconds(
            [&name, exclusive]
            {
                TextWriter writer;
                const auto created = writer.create(name, exclusive);
                // An open writer gives -1 whatever create returned, so a wrongly opened link or
                // FIFO cannot pass.
                return writer.isOpen() ? -1 : static_cast<int>(created);
            });
        ASSERT_TRUE(kind.has_value()) << "the create waited";
        EXPECT_EQ(static_cast<FailureKind>(*kind), c.expected);
    }
    EXPECT_EQ(dir.read("OTHER.TXT"), "someone else's");
    // NEW.TXT is absent from the list: the target of the dangling link was not created.
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"DANGLING.RIB", "FIFO.RIB", "FILE.RIB", "NULL.RIB",
                                        "OTHER.TXT"}));
    // Still a link, so it was not replaced by a regular file of the same name either.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("FILE.RIB")));
}

TEST(TextWriter, LeavesAFileLockedByAnotherProcessAsItIs)
{
    TempDir dir;
    dir.write("LEVEL.RIB", "a running conversion's journal");
    const std::string name = dir.file("LEVEL.RIB").string();
    // A flock lock belongs to the open file description, not to the process, so this separate open
    // conflicts with the writer just as another process would. Read-only access is enough for an
    // exclusive flock.
    const int held = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    TextWriter writer;
    EXPECT_EQ(writer.create(name, false), FailureKind::permissionDenied);
    EXPECT_FALSE(writer.isOpen());
    // create(name, false) truncates an existing file, so the lock has to be tried before the
    // truncation or the other journal would be lost.
    EXPECT_EQ(dir.read("LEVEL.RIB"), "a running conversion's journal");
    ::close(held);
}

TEST(TextWriter, HoldsItsLockUntilClosed)
{
    TempDir dir;
    const std::string name = dir.file("LEVEL.RIB").string();
    TextWriter writer;
    ASSERT_EQ(writer.create(name, false), FailureKind::none);
    const int other = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes a refused lock return at once; without it the test would wait forever on its
    // own writer.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    TextWriter second;
    // A second writer is turned away even inside the same process.
    EXPECT_EQ(second.create(name, false), FailureKind::permissionDenied);
    writer.close();
    // The same descriptor that was refused above now gets the lock, so close() has released it.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

TEST(TextWriter, NewFileTakesTheCoreSpellingInTheResolvedDirectory)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("Levels"));
    TextWriter writer;
    // Only the existing directory is matched without regard to case; the new file keeps the
    // capitals it was asked for.
    ASSERT_EQ(writer.create(dos(dir.path()) + "\\LEVELS\\LEVEL.BAT", true), FailureKind::none);
    writer.close();
    EXPECT_EQ(entriesOf(dir.file("Levels")), (std::vector<std::string>{"LEVEL.BAT"}));
}

} // namespace
} // namespace lvlshift::platform
