#pragma once

#include "core/run_state.h"

#include <string>
#include <string_view>

namespace lvlshift
{

std::string bannerText();
std::string helpText();

// Options found anywhere in the text, in either the "/" or the "-" form.
bool hasOption(std::string_view commandLine, char letter);
// Sets the options and file names from the command tail; shows the banner, or the help
// screen and the prompt. An empty answer at the prompt ends the run.
void parseCommandLine(RunState& state, std::string_view tail);
// The name given with /C: (or -C:), or the default data file.
std::string dataFileName(std::string_view commandLine);

} // namespace lvlshift
