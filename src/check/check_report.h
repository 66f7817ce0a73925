#pragma once

#include "check/level_check.h"

#include <string>
#include <vector>

namespace lvlshift::check
{

// The findings of one WAD for a person: short, grouped by level, closed by the verdict line.
std::string humanReport(const WadReport& report);
// The closing line alone.
std::string verdictLine(const WadReport& report);

// The same findings as one JSON object.
std::string jsonReport(const WadReport& report);
// The object for a WAD that could not be checked.
std::string jsonFailure(const std::string& file, const std::string& error);

} // namespace lvlshift::check
