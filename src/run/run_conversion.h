#pragma once

#include "platform/command_tail.h"

#include <string>
#include <string_view>

namespace lvlshift
{

// One run over one WAD; returns the exit status.
int runConversion(const platform::CommandTail& commandTail);

// A command line whose every part counts for options, as on DOS.
inline int runConversion(std::string_view commandTail)
{
    return runConversion(platform::CommandTail{std::string(commandTail), std::string(commandTail)});
}

} // namespace lvlshift
