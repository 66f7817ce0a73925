#pragma once

#include <string_view>

namespace lvlshift
{

// One run over one WAD; returns the exit status.
int runConversion(std::string_view commandTail);

} // namespace lvlshift
