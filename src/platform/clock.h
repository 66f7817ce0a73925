#pragma once

#include <cstdint>
#include <string>

namespace lvlshift::platform
{

// Local time of day as hh:mm:ss.
std::string timeOfDay();
// Local date as mm-dd-yyyy.
std::string dateText();
// A steady clock in milliseconds, for throttling redraws.
std::int64_t steadyMilliseconds();

} // namespace lvlshift::platform
