/*
 * Runs the program on a pseudo-terminal and on a pipe with the same input and compares what the
 * two receive. The terminal's bytes are checked first as they came, one progress line at a time,
 * to see that a redraw touches the counters alone. They are then played into rows of text, which
 * must equal the rows from the pipe. The fixture and the rules are large so that counters are
 * redrawn before a level is finished, and the fixture's numbers reappear in the expected finished
 * lines.
 */
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <cerrno>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

const std::string clearScreen = "\x1b[H\x1b[2J";
const std::string cursorOff = "\x1b[?25l";
const std::string cursorOn = "\x1b[?25h";

// Runs the built lvlshift in a directory with a pseudo-terminal as its console.
ProgramResult runInTerminal(const std::filesystem::path& directory,
                            const std::vector<std::string>& arguments)
{
    int master = -1;
    winsize size{};
    size.ws_row = 40;
    // shownRows does not model line wrapping, so the terminal is made wider than the lines it
    // checks: a finished level line takes 80 columns.
    size.ws_col = 200;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
    {
        return {};
    }
    if (pid == 0)
    {
        if (::chdir(directory.c_str()) != 0)
        {
            ::_exit(127);
        }
        std::string program = LVLSHIFT_BINARY;
        // execv wants writable strings, so the arguments are copied. The copies must not be
        // resized once argv points into them.
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv = {program.data()};
        for (auto& argument : copies)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramResult result;
    char buffer[4096];
    // The output is read to its end before waitpid: a program blocked on a full terminal buffer
    // would never exit.
    for (;;)
    {
        const auto got = ::read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0) // EIO once the program has closed its side
        {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed by a signal gets 128 plus the signal number, as in a shell, so signal 9
    // gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The rows the terminal ends up showing: column moves and carriage returns overwrite what
// the row holds, other escapes change no text. Each cell holds one UTF-8 character.
std::vector<std::string> shownRows(const std::string& bytes)
{
    std::vector<std::string> rows;
    std::vector<std::string> row;
    std::size_t column = 0;
    const auto endRow = [&]
    {
        std::string text;
        for (const auto& cell : row)
        {
            text += cell;
        }
        rows.push_back(text);
        row.clear();
        column = 0;
    };
    for (std::size_t at = 0; at < bytes.size();)
    {
        const char c = bytes[at];
        if (c == '\x1b')
        {
            const auto end = bytes.find_first_of("GHJhl", at);
            if (bytes[end] == 'G')
            {
                // Columns in the escape count from 1 and here from 0: "\x1b[45G" gives column 44.
                // The first two bytes, the escape and the bracket, are skipped.
                column = std::stoul(bytes.substr(at + 2, end - at - 2)) - 1;
            }
            else if (bytes[end] == 'H')
            {
                column = 0;
            }
            at = end + 1;
            continue;
        }
        // A carriage return only moves back to the first column and keeps the cells; a line feed
        // is what ends the row, so "\r\n" gives one row.
        if (c == '\r' || c == '\n')
        {
            if (c == '\n')
            {
                endRow();
            }
            column = 0;
            ++at;
            continue;
        }
        std::size_t length = 1;
        // UTF-8 continuation bytes have 10 as their top bits. The two bytes of Θ therefore fill
        // one cell, and the columns after it stay right.
        while (at + length < bytes.size() && (bytes[at + length] & 0xC0) == 0x80)
        {
            ++length;
        }
        // A move past the end of the row fills the gap with blanks; a move back leaves the row
        // long enough, and the cell is overwritten.
        if (row.size() <= column)
        {
            row.resize(column + 1, " ");
        }
        row[column++] = bytes.substr(at, length);
        at += length;
    }
    // Output that does not end in a line feed still gives its last row.
    if (!row.empty())
    {
        endRow();
    }
    return rows;
}

std::vector<std::string> progressRows(const std::vector<std::string>& rows)
{
    std::vector<std::string> progress;
    for (const auto& row : rows)
    {
        if (row.find("Replacing ") == 0 || row.find("Restoring ") == 0)
        {
            progress.push_back(row);
        }
    }
    return progress;
}

// A level long enough to be redrawn on the way: every record holds a name of its own, which
// stays open through all the rules.
std::string fixture()
{
    std::string records;
    for (int k = 0; k < 90000; ++k)
    {
        const std::string own = std::to_string(100000 + k).insert(0, 1, 'Z');
        // Records 0, 1000 and so on up to 89000 hold STARTAN3, so 90 of the 90,000 change, the two
        // counters expected for the first level. The others are named Z100001 and up, which no
        // rule matches.
        records += sideDef(k % 1000 == 0 ? "STARTAN3" : own, "-", "-");
    }
    return WadBuilder()
        .level("E1M1", records)
        .level("E1M2", sideDef("STARTAN3", "-", "-"))
        .lump("PATCH", "patch")
        .bytes();
}

std::string rules()
{
    std::string lines = "#T STARTAN3 STARTAN1\r\n#P PATCH    NEWPAT\r\n";
    // Adds 199 rules, R100 to R298, that match nothing in the fixture and only make the
    // replacement work longer.
    for (int i = 100; i < 299; ++i)
    {
        const std::string number = std::to_string(i);
        lines += "#T R" + number + "     X" + number + "\r\n";
    }
    return lines;
}

// The raw bytes of the progress line that begins with opening, up to its line end.
std::string rawLine(const std::string& output, const std::string& opening)
{
    const auto start = output.find(opening);
    // An opening that is not found gives an empty line, which checkRedraws then rejects for having
    // too few texts.
    if (start == std::string::npos)
    {
        return {};
    }
    const auto end = output.find('\n', start);
    return output.substr(start, end - start);
}

// Checks that a progress line is rewritten only from its counter column on: every escape
// is a move to that column followed by one whole counter text.
void checkRedraws(const std::string& line, const std::string& opening, const std::regex& redraw,
                  const std::string& finished)
{
    SCOPED_TRACE(opening);
    // The column right after the opening, counted from 1: the 44 characters up to "CHGS=(" give
    // "\x1b[45G". This works on bytes because the openings are plain ASCII.
    const std::string move = "\x1b[" + std::to_string(opening.size() + 1) + "G";
    std::vector<std::string> texts;
    std::size_t at = opening.size();
    while (at < line.size())
    {
        const auto next = line.find('\x1b', at);
        texts.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
        {
            break;
        }
        ASSERT_EQ(line.compare(next, move.size(), move), 0) << line.substr(next, 12);
        at = next + move.size();
    }
    // The text before the first move counts as one, so two texts mean at least one redraw.
    ASSERT_GE(texts.size(), 2u);
    std::string last = texts.back();
    // rawLine cuts at the line feed, and a terminal by default sends a carriage return before it.
    if (!last.empty() && last.back() == '\r')
    {
        last.pop_back();
    }
    EXPECT_EQ(last, finished);
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
    {
        if (i == 0 && texts[i].empty())
        {
            continue; // the patch line opens without counters
        }
        EXPECT_TRUE(std::regex_match(texts[i], redraw)) << texts[i];
    }
}

TEST(TerminalConsole, RedrawsProgressInPlaceAndRestoresTheCursor)
{
    TempDir onTerminal;
    TempDir onPipe;
    for (const auto* dir : {&onTerminal, &onPipe})
    {
        dir->write("LEVEL.WAD", fixture());
        dir->write("LVLSHIFT.DAT", rules());
    }
    const auto terminal = runInTerminal(onTerminal.path(), {"level.wad", "/n"});
    const auto pipe = runLvlShift(onPipe.path(), {"level.wad", "/n"});
    ASSERT_EQ(terminal.status, 0) << terminal.output;
    ASSERT_EQ(pipe.status, 0) << pipe.output;
    const std::string& out = terminal.output;

    // The screen is never cleared: the command the user typed stays in view.
    EXPECT_EQ(out.find(clearScreen), std::string::npos);
    // Searching back from position 0 can match only at the start, so the output must open with the
    // stars and no escape may come before them.
    EXPECT_EQ(out.rfind(std::string(64, '*'), 0), 0u) << out.substr(0, 80);
    const auto firstProgress = out.find("Replacing Level ");
    ASSERT_NE(firstProgress, std::string::npos) << out;
    EXPECT_LT(out.find(cursorOff), firstProgress);
    // The first match is also the last bytes of the output, so the cursor is turned on exactly
    // once, after everything else.
    EXPECT_EQ(out.find(cursorOn), out.size() - cursorOn.size());

    // Θ is two bytes, so the spinner signs are alternatives; a bracket set would match only one
    // byte of it.
    const std::string spinner = "(\\\\|\\||/|Θ|\\+|\\*|0)";
    const std::regex levelRedraw("[ 0-9,]{6}\\)\\.\\.\\.SDEFS=\\([ 0-9,]{6}\\)\\.\\.\\.\\( " +
                                 spinner + " \\)");
    const std::regex patchRedraw("[ 0-9,]{5}\\)\\.\\.\\.\\( " + spinner + " \\)");
    const std::string level1 = "Replacing Level MAP01 Wall Textures...CHGS=(";
    const std::string level2 = "Replacing Level MAP02 Wall Textures...CHGS=(";
    const std::string patches = "Replacing Patch Labels...(";
    checkRedraws(rawLine(out, level1), level1, levelRedraw, "    90)...SDEFS=(90,000)...( done! )");
    checkRedraws(rawLine(out, level2), level2, levelRedraw, "     1)...SDEFS=(     1)...( done! )");
    checkRedraws(rawLine(out, patches), patches, patchRedraw, "    1)...( done! )");

    // What the terminal shows in the end is the line a pipe gets.
    const auto shown = progressRows(shownRows(out));
    const auto piped = progressRows(shownRows(pipe.output));
    EXPECT_EQ(shown, piped);
    EXPECT_EQ(piped.size(), 3u);
    EXPECT_EQ(pipe.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(onTerminal.read("LEVEL.WAD"), onPipe.read("LEVEL.WAD"));
}

TEST(TerminalConsole, WritesNoEscapesOnAPipe)
{
    TempDir dir;
    dir.write("LEVEL.WAD", WadBuilder().level("E1M1", sideDef("STARTAN3", "-", "-")).bytes());
    dir.write("LVLSHIFT.DAT", "#T STARTAN3 STARTAN1\r\n");
    // The order matters: the second run restores what the first converted in the same directory.
    for (const auto& arguments :
         {std::vector<std::string>{"level.wad"}, std::vector<std::string>{"level.wad", "/r"},
          std::vector<std::string>{}})
    {
        const auto result = runLvlShift(dir.path(), arguments);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
    }
}

} // namespace
} // namespace lvlshift::testing
