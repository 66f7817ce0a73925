#include "run/command_line.h"

#include "platform/console.h"
#include "core/error_traps.h"

namespace lvlshift
{

namespace
{

std::string joinLines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const auto line : lines)
    {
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

void deriveFileNames(RunState& state)
{
    const std::string& line = state.commandLine;
    const auto blank = line.find(' ');
    const std::string token =
        trimBlanks(blank == std::string::npos ? line : line.substr(0, blank + 1));
    const auto dot = token.find('.');
    const std::string base = dot == std::string::npos ? token : token.substr(0, dot);
    state.wadPath = dot == std::string::npos ? token + ".WAD" : token;
    state.batchPath = base + ".BAT";
    state.journalPath = base + ".RIB";
}

} // namespace

std::string bannerText()
{
    return joinLines({
        std::string(64, '*'),
        "*** LvlShift v1.0\xE1  (Multi-Level Doom I to Doom II Converter) **",
        "*===============*****************************==================*",
        "*   Maps, music, demos and wall textures, with a restore file  *",
        std::string(64, '*'),
    });
}

std::string helpText()
{
    return joinLines({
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
    });
}

bool hasOption(std::string_view commandLine, char letter)
{
    const char slash[] = {'/', letter, '\0'};
    const char hyphen[] = {'-', letter, '\0'};
    return commandLine.find(slash) != std::string_view::npos ||
           commandLine.find(hyphen) != std::string_view::npos;
}

void parseCommandLine(RunState& state, std::string_view tail)
{
    auto& options = state.options;
    state.commandLine = normalised(tail);
    options.showHelp = hasOption(state.commandLine, 'H');
    armTrap(state, Trap::none);
    options.quiet = hasOption(state.commandLine, 'Q');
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
        state.commandLine = normalised(platform::readAnswer());
        endIfInterrupted(state);
        if (state.commandLine.empty())
        {
            throw RunEnded{0};
        }
        options.quiet = hasOption(state.commandLine, 'Q');
    }
    else if (!options.quiet)
    {
        platform::clearScreen();
        platform::printLine(bannerText());
    }
    options.restore = hasOption(state.commandLine, 'R');
    options.keepLabels = hasOption(state.commandLine, 'L');
    options.allowIwad = hasOption(state.commandLine, 'I');
    options.bypassTextures = hasOption(state.commandLine, 'B');
    deriveFileNames(state);
    if (!options.quiet)
    {
        platform::printLine("Converting..." + state.wadPath);
    }
}

std::string dataFileName(std::string_view commandLine)
{
    const auto slash = commandLine.find("/C:");
    const auto hyphen = commandLine.find("-C:");
    const auto option = std::min(slash, hyphen); // the form written first counts
    if (option == std::string_view::npos)
    {
        return std::string(defaultDataName);
    }
    const auto start = option + 3;
    const auto blank = commandLine.find(' ', start);
    if (blank == std::string_view::npos || blank == start)
    {
        return std::string(commandLine.substr(start));
    }
    return std::string(commandLine.substr(start, blank - start));
}

} // namespace lvlshift
