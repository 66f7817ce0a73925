/*
 * Feeds command tails to the parser and checks the run state, the text on standard output and
 * whether the run was ended. The string form of parse wraps its text in a CommandTail and hands it
 * to the other form, which puts a pipe in place of standard input, captures standard output and
 * turns a thrown RunEnded into a status. Most tests loop over a table of cases through these
 * helpers; the rest call the option search, the data file name and the banner and help texts
 * directly. Standard input and output belong to the whole process, so two parses must not overlap.
 */
#include "run/command_line.h"

#include "platform/console.h"

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;

// The state is made before the parser runs, so a test can still read it after RunEnded was thrown,
// as EmptyAnswerEndsTheRun does with wadPath.
struct Parsed
{
    std::unique_ptr<RunState> state = std::make_unique<RunState>();
    std::string output;
    int endedWith = -1; // the status of RunEnded, -1 when the run went on
};

// Standard input fed from a string for the length of one parse.
class TypedInput
{
public:
    // The whole text is written before anyone reads, so it must fit in the pipe's buffer or the
    // write would block. Closing the write end gives the reader end of input after the last
    // character, at once when the text is empty.
    explicit TypedInput(const std::string& typed)
    {
        int fds[2];
        if (::pipe(fds) != 0)
        {
            // saved_ is still -1 here, so the destructor leaves standard input alone.
            return;
        }
        (void)!::write(fds[1], typed.data(), typed.size());
        ::close(fds[1]);
        // The real standard input must be duplicated before dup2 replaces it, or there would be
        // nothing to go back to. After dup2 the pipe stays open as descriptor 0, so fds[0] can be
        // closed.
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    // A copy would hold the same saved descriptor, and both destructors would restore and close
    // it.
    TypedInput(const TypedInput&) = delete;
    TypedInput& operator=(const TypedInput&) = delete;
    ~TypedInput()
    {
        if (saved_ >= 0)
        {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        }
    }

private:
    int saved_ = -1;
};

Parsed parse(const platform::CommandTail& tail, const std::string& typed = {})
{
    Parsed parsed;
    // Lives until the function returns, so standard input is restored whether or not the run was
    // ended.
    TypedInput input(typed);
    ::testing::internal::CaptureStdout();
    try
    {
        parseCommandLine(*parsed.state, tail);
    }
    catch (const RunEnded& ended)
    {
        parsed.endedWith = ended.status;
    }
    // Placed after the catch so that the capture is finished on both paths; GoogleTest allows one
    // capture of standard output at a time.
    parsed.output = ::testing::internal::GetCapturedStdout();
    return parsed;
}

// A tail read as on DOS: every part of it counts for options.
Parsed parse(std::string_view tail, const std::string& typed = {})
{
    // Building the CommandTail by name selects the overload above instead of calling this one
    // again.
    return parse(platform::CommandTail{std::string(tail), std::string(tail)}, typed);
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the subtraction is unsigned: with a shorter text it would
    // wrap to a huge position and compare would throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The batch and journal names swap whatever follows the last dot of the file name, so "A.B.C"
// keeps its own extension as the WAD but gives "A.B.BAT" and "A.B.RIB". Each tail holds "/Q" in
// some place, which is why the output must be empty even where "/Q" is also part of the name.
TEST(CommandLineNames, FileNamesComeFromTheTextBeforeTheFirstBlank)
{
    struct Case
    {
        std::string tail;
        std::string wadPath;
        std::string batchPath;
        std::string journalPath;
    };
    // A colon ends the directory part just as a backslash does: in "D.X:LEVEL" the dot stands
    // before the colon, so ".WAD" is still added. The escape \xFF may be followed directly by
    // "MAP" because M is not a hexadecimal digit; a letter from A to F there would be read into
    // the escape.
    const Case cases[] = {
        {"LEVEL /Q", "LEVEL.WAD", "LEVEL.BAT", "LEVEL.RIB"},
        {"  level.wad   /q  ", "LEVEL.WAD", "LEVEL.BAT", "LEVEL.RIB"},
        {"LEVEL.PWD /Q", "LEVEL.PWD", "LEVEL.BAT", "LEVEL.RIB"}, // any extension is kept
        {"LEVEL.WAD/Q", "LEVEL.WAD/Q", "LEVEL.BAT", "LEVEL.RIB"},
        {"/Q LEVEL.WAD", "/Q.WAD", "/Q.BAT", "/Q.RIB"}, // an option written first is the name
        // The last dot of the file name decides, never a dot of a directory.
        {"C:\\DOOM.V19\\LEVEL.WAD /Q", "C:\\DOOM.V19\\LEVEL.WAD", "C:\\DOOM.V19\\LEVEL.BAT",
         "C:\\DOOM.V19\\LEVEL.RIB"},
        {"..\\LEVEL.WAD /Q", "..\\LEVEL.WAD", "..\\LEVEL.BAT", "..\\LEVEL.RIB"},
        {".\\LEVELS\\MYMAP.WAD /Q", ".\\LEVELS\\MYMAP.WAD", ".\\LEVELS\\MYMAP.BAT",
         ".\\LEVELS\\MYMAP.RIB"},
        {"MAP.V1.WAD /Q", "MAP.V1.WAD", "MAP.V1.BAT", "MAP.V1.RIB"},
        {"A.B.C /Q", "A.B.C", "A.B.BAT", "A.B.RIB"},
        {"DOOM.V19\\LEVEL /Q", "DOOM.V19\\LEVEL.WAD", "DOOM.V19\\LEVEL.BAT",
         "DOOM.V19\\LEVEL.RIB"}, // a dot only in a directory: ".WAD" is added
        {"D:LEVEL /Q", "D:LEVEL.WAD", "D:LEVEL.BAT", "D:LEVEL.RIB"},
        {"D.X:LEVEL /Q", "D.X:LEVEL.WAD", "D.X:LEVEL.BAT", "D.X:LEVEL.RIB"},
        {"MY\xFFMAP.WAD /Q", "MY\xFFMAP.WAD", "MY\xFFMAP.BAT", "MY\xFFMAP.RIB"}, // a held blank
        {"LEVEL\t/Q", "LEVEL\t/Q.WAD", "LEVEL\t/Q.BAT", "LEVEL\t/Q.RIB"}, // a tab is no blank
    };
    for (const auto& c : cases)
    {
        // PrintToString shows the tab and the \xFF byte as escapes, so a failing case can be told
        // apart in the log.
        SCOPED_TRACE(::testing::PrintToString(c.tail));
        const auto parsed = parse(c.tail);
        EXPECT_EQ(parsed.endedWith, -1);
        EXPECT_EQ(parsed.output, ""); // quiet
        EXPECT_EQ(parsed.state->wadPath, c.wadPath);
        EXPECT_EQ(parsed.state->batchPath, c.batchPath);
        EXPECT_EQ(parsed.state->journalPath, c.journalPath);
    }
}

TEST(CommandLineOptions, AnOptionCountsWhereverItsFormOccurs)
{
    struct Case
    {
        std::string tail;
        std::string on; // letters of the options that are on: Q R L I B H
    };
    const Case cases[] = {
        {"LEVEL /Q", "Q"},
        {"LEVEL -q", "Q"},
        {"LEVEL /QUIET", "Q"},
        {"LEVEL /BYPASS /Q", "BQ"},
        {"LEVEL /QR", "Q"}, // holds no "/R"
        {"X-RAY.WAD /Q", "QR"},
        {"MY-LEVEL.WAD /Q", "QL"},
        {"LEVEL /q /r /l /i /b", "QRLIB"},
        {"LEVEL -Q -R -L -I -B", "QRLIB"},
        {"LEVEL.WAD/Q/R", "QR"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tail);
        const auto parsed = parse(c.tail);
        const auto& options = parsed.state->options;
        // Gives the expected value for each letter, so an option missing from the case's string is
        // checked to be off, not skipped.
        const auto on = [&](char letter) { return c.on.find(letter) != std::string::npos; };
        EXPECT_EQ(options.quiet, on('Q'));
        EXPECT_EQ(options.restore, on('R'));
        EXPECT_EQ(options.keepLabels, on('L'));
        EXPECT_EQ(options.allowIwad, on('I'));
        EXPECT_EQ(options.bypassTextures, on('B'));
        EXPECT_FALSE(options.showHelp);
    }
}

// The second text of each tail is what the option search may see, with file names blanked out.
// "ICE-BREAKER.WAD" holds "-B", yet bypassTextures stays off because the second text is all
// blanks.
TEST(CommandLineOptions, OnlyTheOptionTextCounts)
{
    struct Case
    {
        platform::CommandTail tail;
        std::string on;
        std::string wadPath;
        std::string dataPath;
    };
    const Case cases[] = {
        {{"ICE-BREAKER.WAD", "               "}, "", "ICE-BREAKER.WAD", "LvlShift.DAT"},
        {{"my-level.wad /q", "             /q"}, "Q", "MY-LEVEL.WAD", "LvlShift.DAT"},
        {{"  x-ray.wad -b ", "           -b "}, "B", "X-RAY.WAD", "LvlShift.DAT"},
        {{"LEVEL /C:DEEP-ROCK.DAT", "LEVEL /C:             "}, "", "LEVEL.WAD", "DEEP-ROCK.DAT"},
        // A file whose name holds "-C:" gives no data file name.
        {{"A-C:B.WAD /C:X.DAT", "          /C:X.DAT"}, "", "A-C:B.WAD", "X.DAT"},
        {{"A-C:B.WAD", "         "}, "", "A-C:B.WAD", "LvlShift.DAT"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tail.text);
        auto parsed = parse(c.tail);
        const auto& options = parsed.state->options;
        const auto on = [&c](char letter) { return c.on.find(letter) != std::string::npos; };
        EXPECT_EQ(options.quiet, on('Q'));
        EXPECT_EQ(options.restore, on('R'));
        EXPECT_EQ(options.keepLabels, on('L'));
        EXPECT_EQ(options.allowIwad, on('I'));
        EXPECT_EQ(options.bypassTextures, on('B'));
        EXPECT_EQ(parsed.state->wadPath, c.wadPath);
        // The option is located in the option line, but the name is read from the command line:
        // for "/C:DEEP-ROCK.DAT" the option line has just blanks after the colon, and the full
        // name still comes back.
        EXPECT_EQ(dataFileName(parsed.state->commandLine, parsed.state->optionLine), c.dataPath);
    }
}

// Both characters must be present and adjacent. A slash at the very end of the line has no letter
// after it and matches nothing, and an empty line gives false.
TEST(CommandLineOptions, SearchIsForTheTwoCharacterForms)
{
    struct Case
    {
        std::string commandLine;
        char letter;
        bool found;
    };
    const Case cases[] = {
        {"MY-NEW.WAD", 'N', true}, {"LEVEL /Y", 'Y', true}, {"LEVEL -Y", 'Y', true},
        {"LEVEL Y", 'Y', false},   {"LEVEL /", 'N', false}, {"LEVEL /N", 'N', true},
        {"", 'N', false},          {"LEVEL/N", 'N', true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.commandLine + " " + c.letter);
        EXPECT_EQ(hasOption(c.commandLine, c.letter), c.found);
    }
}

// Blanks at both ends go, while those between the parts stay.
TEST(CommandLine, TextIsTrimmedAndUpperCased)
{
    const auto parsed = parse("  level.wad /c:my.dat /q ");
    EXPECT_EQ(parsed.state->commandLine, "LEVEL.WAD /C:MY.DAT /Q");
}

TEST(CommandLine, NotQuietShowsTheBannerAndTheWadName)
{
    const auto parsed = parse("level");
    EXPECT_EQ(parsed.endedWith, -1);
    EXPECT_NE(parsed.output.find("LvlShift v1.0ß  (Multi-Level Doom I to Doom II Converter)"),
              std::string::npos);
    // Checks the end of the output, so nothing may follow the name, which already has its added
    // ".WAD".
    EXPECT_TRUE(endsWith(parsed.output, std::string(64, '*') + "\nConverting...LEVEL.WAD\n"))
        << parsed.output;
    EXPECT_EQ(parsed.output.find("Please enter"), std::string::npos);
}

// The answer takes the place of the whole first line: LEVEL.WAD is forgotten, and "  other.wad /q
// /h" is trimmed and upper-cased like a tail.
TEST(CommandLineHelp, AnswerAtThePromptReplacesTheCommandLine)
{
    const auto parsed = parse("/H LEVEL.WAD", "  other.wad /q /h\n");
    EXPECT_EQ(parsed.endedWith, -1);
    EXPECT_TRUE(parsed.state->options.showHelp);
    EXPECT_TRUE(parsed.state->options.quiet); // tested again on the answer
    EXPECT_EQ(parsed.state->commandLine, "OTHER.WAD /Q /H");
    EXPECT_EQ(parsed.state->wadPath, "OTHER.WAD");
    // One help screen: the "/H" in the answer shows no second one.
    const auto& out = parsed.output;
    const std::string prompt = "Please enter your parameters below and press enter.\n"
                               "(PRESS the ENTER KEY ONLY!!, to QUIT)\n"
                               "LvlShift.EXE ? \n";
    const auto first = out.find(prompt);
    // Must stop the test on failure, because the next search starts from this position. Starting
    // it behind the first prompt means that a match there would be a second prompt.
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("LvlShift.EXE ? ", first + prompt.size()), std::string::npos);
    EXPECT_NE(out.find(" /R or -R    Restore Doom I PWad changes"), std::string::npos);
    EXPECT_EQ(out.find("Converting..."), std::string::npos); // quiet after the answer
}

// Options are set anew from the answer and not added to the earlier ones, so the "/Q" of the tail
// does not last.
TEST(CommandLineHelp, QuietAnswerLosesQuietWhenTheAnswerHasNone)
{
    const auto parsed = parse("/Q /H", "level\n");
    EXPECT_FALSE(parsed.state->options.quiet);
    EXPECT_TRUE(endsWith(parsed.output, "Converting...LEVEL.WAD\n")) << parsed.output;
}

// The prompt appears even with "/Q" on the tail. An answer of blanks and a carriage return counts
// as empty, and so does end of input. The run then ends with status 0 before wadPath is set.
TEST(CommandLineHelp, EmptyAnswerEndsTheRun)
{
    struct Case
    {
        const char* what;
        std::string tail;
        std::string typed;
    };
    const Case cases[] = {
        {"no parameters, Enter", "", "\n"},
        {"no parameters, end of input", "", ""},
        {"blanks only", "   ", "   \r\n"},
        {"help asked for, Enter", "/H /Q", "\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto parsed = parse(c.tail, c.typed);
        EXPECT_EQ(parsed.endedWith, 0);
        EXPECT_NE(parsed.output.find("(PRESS the ENTER KEY ONLY!!, to QUIT)"), std::string::npos);
        EXPECT_EQ(parsed.state->wadPath, "");
    }
}

TEST(CommandLineHelp, HelpAndVersionEndTheRunWithoutAPrompt)
{
    struct Case
    {
        std::string tail;
        std::string output;
    };
    // The expected text is built from bannerText and helpText themselves, so these cases check how
    // the two are joined and that nothing else is printed; their wording is checked further down.
    const Case cases[] = {
        {"--help", platform::toUtf8(bannerText() + '\r' + helpText()) + "\n"},
        {" --Help ", platform::toUtf8(bannerText() + '\r' + helpText()) + "\n"},
        {"--VERSION", "LvlShift v1.0ß\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tail);
        const auto parsed = parse(c.tail);
        EXPECT_EQ(parsed.endedWith, 0);
        EXPECT_EQ(parsed.output, c.output);
    }
    // Anything beside them makes them an ordinary command line: "--help" holds "-H".
    EXPECT_NE(parse("--help level.wad", "\n").output.find("LvlShift.EXE ? "), std::string::npos);
}

// The name runs from the colon to the next blank or the end of the line. Without a colon the
// default name is used, but "/C:" at the end of the line gives an empty name, not the default.
TEST(DataFileName, FollowsTheColonOption)
{
    struct Case
    {
        std::string commandLine;
        std::string expected;
    };
    const Case cases[] = {
        {"LEVEL /C:MY.DAT /Q", "MY.DAT"},
        {"LEVEL -C:MY.DAT", "MY.DAT"},
        {"LEVEL", "LvlShift.DAT"},
        {"LEVEL /C", "LvlShift.DAT"},
        {"LEVEL /C:", ""},
        {"LEVEL /C: MY.DAT", " MY.DAT"}, // a blank right after the colon: the rest of the line
        {"LEVEL /C:A.DAT /C:B.DAT", "A.DAT"},
        {"LEVEL -C:A.DAT /C:B.DAT", "A.DAT"}, // the form written first counts
        {"LEVEL /C:B.DAT -C:A.DAT", "B.DAT"},
        {"/C:MY.DAT", "MY.DAT"},
        {"LEVEL /C:DIR\\MY.DAT/Q", "DIR\\MY.DAT/Q"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(dataFileName(c.commandLine), c.expected);
    }
}

// Splits at carriage returns. A text ending in one yields an extra empty last line, so the line
// counts below also notice a stray return at the end.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;)
    {
        const auto cr = text.find('\r', start);
        lines.push_back(
            text.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
        if (cr == std::string::npos)
        {
            return lines;
        }
        start = cr + 1;
    }
}

TEST(BannerText, IsFiveLinesOfSixtyFourCharacters)
{
    const auto lines = linesOf(bannerText());
    // Stops the test on a wrong count, since lines[4] is read below.
    ASSERT_EQ(lines.size(), 5u);
    for (const auto& line : lines)
    {
        EXPECT_EQ(line.size(), 64u) << line;
    }
    EXPECT_EQ(lines[0], std::string(64, '*'));
    EXPECT_EQ(lines[1], "*** LvlShift v1.0\xE1  (Multi-Level Doom I to Doom II Converter) **");
    EXPECT_EQ(lines[2], "*===============*****************************==================*");
    EXPECT_EQ(lines[4], std::string(64, '*'));
}

TEST(HelpText, NamesEveryOptionButHAndY)
{
    const std::vector<std::string> expected = {
        " LvlShift.EXE MyLevel.WAD [/N] [/C:LvlShift.DAT] [/L] [/I] [/B] [/Q] [/R]",
        " /C:<FN.DAT> Conversion Data File to use, instead LvlShift.DAT.",
        " /N or -N    Do not create a Backup of .WAD to a .DM1 File.",
        " /L or -L    IF Dm1Label.WAD is to used, these Texture",
        "             labels will remain unchanged.",
        "             (DOOM2 -FILE Dm1Label.WAD <Your.WAD>",
        " /I or -I    Allows changes on all IWADs (BEWARE), but DOOM I Shareware.",
        " /B or -B    Bypass changing Wall Textures and Patches,",
        " /Q or -Q    Quiet / Batch File Mode (Prints nothing to the screen)",
        " /R or -R    Restore Doom I PWad changes with the '.RIB' (Restore It Back) file.",
    };
    // Compares the whole list, so an added, missing or moved line fails, as does a change in the
    // blanks.
    EXPECT_EQ(linesOf(helpText()), expected);
}

} // namespace
} // namespace lvlshift
