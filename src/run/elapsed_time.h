#pragma once

#include <string>
#include <string_view>

namespace lvlshift
{

// "## Minute(s) and ## Second(s)." (with hours when there are any) from two hh:mm:ss times;
// a run past midnight counts from the day before.
std::string elapsedTimeText(std::string_view startTime, std::string_view endTime);

} // namespace lvlshift
