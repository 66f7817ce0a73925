/*
 * Turns two clock times into seconds of the day and words their difference for the closing
 * message.
 */
#include "run/elapsed_time.h"

#include "passes/progress.h"

namespace lvlshift
{

namespace
{

int secondOfDay(std::string_view time)
{
    const auto number = [&](std::size_t at)
    {
        // A field the text is too short for counts as 0.
        if (time.size() < at + 2)
        {
            return 0;
        }
        return (time[at] - '0') * 10 + (time[at + 1] - '0');
    };
    return number(0) * 3600 + number(3) * 60 + number(6);
}

} // namespace

std::string elapsedTimeText(std::string_view startTime, std::string_view endTime)
{
    int elapsed = secondOfDay(endTime) - secondOfDay(startTime);
    // From 23:59:50 to 00:00:10 the difference is -86380, and a day's 86400 seconds make it 20.
    // Whole days cannot be seen.
    if (elapsed < 0)
    {
        elapsed += 86400;
    }
    const std::int64_t hours = elapsed / 3600;
    const std::int64_t minutes = elapsed % 3600 / 60;
    const std::int64_t seconds = elapsed % 60;
    if (hours != 0)
    {
        return formatFields("## Hour(s) ## Minute(s) and ## Second(s).", {hours, minutes, seconds});
    }
    return formatFields("## Minute(s) and ## Second(s).", {minutes, seconds});
}

} // namespace lvlshift
