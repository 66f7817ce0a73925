#pragma once

#include "core/run_state.h"
#include "platform/command_tail.h"

#include <span>
#include <string>
#include <string_view>

namespace lvlshift
{

// One option: how it is written, its lines on the help screen (none for the two the DOS
// help screen never listed) and the one-line meaning the README and the man page give.
struct OptionInfo
{
    std::string_view form;
    std::string_view helpLines;
    std::string_view meaning;
};

std::span<const OptionInfo> optionTable();

std::string bannerText();
std::string helpText();
// The line --version prints.
std::string versionText();

// Options found anywhere in the text, in either the "/" or the "-" form.
bool hasOption(std::string_view commandLine, char letter);
// Sets the options and file names from the command tail; shows the banner, or the help
// screen and the prompt. An empty answer at the prompt ends the run, and so do --help and
// --version after their text.
void parseCommandLine(RunState& state, const platform::CommandTail& tail);
// The name given with /C: (or -C:), or the default data file. The option is looked for in
// optionLine (commandLine without the names of existing files, position for position).
std::string dataFileName(std::string_view commandLine, std::string_view optionLine);
std::string dataFileName(std::string_view commandLine);
// The WAD path up to the last dot of its file name (what follows the last "\" or ":"), the
// whole path when the file name has none: the other files of the run take this name.
std::string baseName(std::string_view wadPath);

} // namespace lvlshift
