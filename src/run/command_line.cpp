/*
 * Turns the raw command tail into the options and file names of the run, and holds the option
 * table the help text is built from. parseCommandLine stores two upper-cased lines in the run
 * state: options are looked for in one, names are read from the other. It shows the banner, or the
 * help screen and a prompt whose answer replaces both lines, and sets options and paths from the
 * lines then in force. Later steps search the stored lines again through hasOption and
 * dataFileName, so they must stay as stored.
 */
#include "run/command_line.h"

#include "core/error_traps.h"
#include "platform/console.h"
#include "lvlshift_version.h"

#include <algorithm>

namespace lvlshift
{

namespace
{

std::string joinLines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const auto line : lines)
    {
        // The '\r' goes between lines, not after the last one.
        if (!text.empty())
        {
            text += '\r';
        }
        text += line;
    }
    return text;
}

std::string normalised(std::string_view text)
{
    return upperCase(trimBlanks(text));
}

std::size_t fileNameStart(std::string_view path)
{
    const auto separator = path.find_last_of("\\:");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

void deriveFileNames(RunState& state)
{
    const std::string& line = state.commandLine;
    const auto blank = line.find(' ');
    // The line is already trimmed, so the WAD is whatever stands before the first blank: "MYLEVEL
    // /N" gives MYLEVEL.WAD, MYLEVEL.BAT and MYLEVEL.RIB.
    const std::string token =
        trimBlanks(blank == std::string::npos ? line : line.substr(0, blank + 1));
    // Only a dot in the file name counts: C:\MAPS.1\E1 still gets .WAD, because its dot belongs to
    // the directory.
    const bool hasDot = token.find('.', fileNameStart(token)) != std::string::npos;
    state.wadPath = hasDot ? token : token + ".WAD";
    const std::string base = baseName(state.wadPath);
    state.batchPath = base + ".BAT";
    state.journalPath = base + ".RIB";
}

// The option line is cut where the command line is, so that a position in one is the same
// position in the other.
void readCommandLine(RunState& state, const platform::CommandTail& tail)
{
    state.commandLine = normalised(tail.text);
    const auto first = tail.text.find_first_not_of(' ');
    // Trimming the option text by itself would shift it when a name blanked out at its front
    // leaves blanks there. So it is cut by the offset and length of the command line: "  my.wad
    // /n" gives offset 2 and length 9 for both. With texts of different sizes, or only blanks,
    // there is no common position to keep.
    state.optionLine = first == std::string::npos || tail.optionText.size() != tail.text.size()
                           ? normalised(tail.optionText)
                           : upperCase(tail.optionText.substr(first, state.commandLine.size()));
}

// The DOS help screen names these options; /Y and /H it never listed.
constexpr OptionInfo optionRows[] = {
    {"/C:FILE", " /C:<FN.DAT> Conversion Data File to use, instead LvlShift.DAT.",
     "the conversion data file to use instead of `LvlShift.DAT`"},
    {"/N", " /N or -N    Do not create a Backup of .WAD to a .DM1 File.", "no backup copy `.DM1`"},
    {"/L",
     " /L or -L    IF Dm1Label.WAD is to used, these Texture\r"
     "             labels will remain unchanged.\r"
     "             (DOOM2 -FILE Dm1Label.WAD <Your.WAD>",
     "wall textures whose rule is of type L stay unchanged (for use with the label WAD "
     "`Dm1Label.WAD`, which the launch command then names; `lvlshift-check --label-wad` makes "
     "it from your own DOOM I IWAD)"},
    {"/I", " /I or -I    Allows changes on all IWADs (BEWARE), but DOOM I Shareware.",
     "allow changing an IWAD (never the DOOM I shareware IWAD)"},
    {"/B", " /B or -B    Bypass changing Wall Textures and Patches,",
     "bypass wall textures and patches: only map, music and demo names change"},
    {"/Q", " /Q or -Q    Quiet / Batch File Mode (Prints nothing to the screen)",
     "quiet: prints nothing but error reports (for scripts and batch files)"},
    {"/R", " /R or -R    Restore Doom I PWad changes with the '.RIB' (Restore It Back) file.",
     "restore the DOOM I names from the journal"},
    {"/Y", "", "write a fresh journal even when one exists"},
    {"/H", "", "help screen and prompt"},
};

} // namespace

std::string bannerText()
{
    return joinLines({
        std::string(64, '*'),
        "*** " LVLSHIFT_TITLE "  (Multi-Level Doom I to Doom II Converter) **",
        "*===============*****************************==================*",
        "*   Maps, music, demos and wall textures, with a restore file  *",
        std::string(64, '*'),
    });
}

std::span<const OptionInfo> optionTable()
{
    return optionRows;
}

std::string helpText()
{
    std::string text = " LvlShift.EXE MyLevel.WAD [/N] [/C:LvlShift.DAT] [/L] [/I] [/B] [/Q] [/R]";
    for (const auto& option : optionRows)
    {
        if (!option.helpLines.empty())
        {
            text += '\r';
            text += option.helpLines;
        }
    }
    return text;
}

std::string versionText()
{
    return LVLSHIFT_TITLE;
}

// The letter must be upper case, as the stored lines are. No blank is needed around a match, so
// "/N/Q" sets both options.
bool hasOption(std::string_view commandLine, char letter)
{
    const char slash[] = {'/', letter, '\0'};
    const char hyphen[] = {'-', letter, '\0'};
    return commandLine.find(slash) != std::string_view::npos ||
           commandLine.find(hyphen) != std::string_view::npos;
}

void parseCommandLine(RunState& state, const platform::CommandTail& tail)
{
    auto& options = state.options;
    readCommandLine(state, tail);
    // Tested before the options, since "--HELP" contains "-H" and would otherwise lead to the
    // prompt. Either word counts only when it is the whole line.
    if (state.commandLine == "--HELP" || state.commandLine == "--VERSION")
    {
        platform::printLine(state.commandLine == "--HELP" ? bannerText() + '\r' + helpText()
                                                          : versionText());
        throw RunEnded{0};
    }
    options.showHelp = hasOption(state.optionLine, 'H');
    options.quiet = hasOption(state.optionLine, 'Q');
    if (state.commandLine.empty() || options.showHelp)
    {
        platform::clearScreen();
        platform::printLine(bannerText());
        platform::printLine(helpText());
        platform::printLine("");
        platform::printLine("Please enter your parameters below and press enter.");
        platform::printLine("(PRESS the ENTER KEY ONLY!!, to QUIT)");
        platform::print("LvlShift.EXE ");
        platform::print("? ");
        readCommandLine(state, platform::answerTail(platform::readAnswer()));
        // Comes before the test for an empty answer, so that a signal at the prompt is not taken
        // for a plain ENTER, which ends with status 0.
        endIfInterrupted(state);
        if (state.commandLine.empty())
        {
            throw RunEnded{0};
        }
        // The answer replaces the first line entirely, so /Q is read again; options typed next to
        // /H are gone. An /H in the answer does not bring the prompt back.
        options.quiet = hasOption(state.optionLine, 'Q');
    }
    else if (!options.quiet)
    {
        platform::clearScreen();
        platform::printLine(bannerText());
    }
    // These wait until the prompt is over, so that they come from the line that names the WAD.
    options.restore = hasOption(state.optionLine, 'R');
    options.keepLabels = hasOption(state.optionLine, 'L');
    options.allowIwad = hasOption(state.optionLine, 'I');
    options.bypassTextures = hasOption(state.optionLine, 'B');
    deriveFileNames(state);
    if (!options.quiet)
    {
        platform::printLine("Converting..." + state.wadPath);
    }
}

std::string baseName(std::string_view wadPath)
{
    const auto dot = wadPath.rfind('.');
    if (dot == std::string_view::npos || dot < fileNameStart(wadPath))
    {
        return std::string(wadPath);
    }
    return std::string(wadPath.substr(0, dot));
}

std::string dataFileName(std::string_view commandLine)
{
    return dataFileName(commandLine, commandLine);
}

std::string dataFileName(std::string_view commandLine, std::string_view optionLine)
{
    const auto slash = optionLine.find("/C:");
    const auto hyphen = optionLine.find("-C:");
    // npos is the largest value, so the minimum is the form that was found, and npos only when
    // both are missing.
    const auto option = std::min(slash, hyphen); // the form written first counts
    if (option == std::string_view::npos)
    {
        return std::string(defaultDataName);
    }
    // Found in one line but read from the other, because the option line lacks the names of
    // existing files; this holds only while positions match. In "MY.WAD /C:A.DAT /N" the option is
    // at 7, the name starts at 10 and the blank at 15 ends it: A.DAT.
    const auto start = option + 3;
    const auto blank = commandLine.find(' ', start);
    if (blank == std::string_view::npos || blank == start)
    {
        return std::string(commandLine.substr(start));
    }
    return std::string(commandLine.substr(start, blank - start));
}

} // namespace lvlshift
