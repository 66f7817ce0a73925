/*
 * Checks the text made from two clock times, which carry no date, so the result always lies below
 * 24 hours.
 */
#include "run/elapsed_time.h"

#include <string>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

TEST(ElapsedTime, ReportsMinutesAndSecondsAndHoursWhenThereAreAny)
{
    struct Case
    {
        std::string start;
        std::string end;
        std::string expected;
    };
    // An end before the start counts as the next day: 23:59:50 is second 86390 and 00:00:10 is
    // second 10, so 10 - 86390 + 86400 = 20. Numbers are padded with a blank to two places, and
    // the hours are left out when zero.
    const Case cases[] = {
        {"10:00:50", "10:01:10", " 0 Minute(s) and 20 Second(s)."},
        {"23:59:50", "00:00:10", " 0 Minute(s) and 20 Second(s)."}, // past midnight
        {"10:00:00", "10:45:30", "45 Minute(s) and 30 Second(s)."},
        {"10:00:00", "11:05:09", " 1 Hour(s)  5 Minute(s) and  9 Second(s)."},
        {"10:00:00", "10:00:00", " 0 Minute(s) and  0 Second(s)."},
        {"10:00:00", "09:59:59", "23 Hour(s) 59 Minute(s) and 59 Second(s)."}, // modulo a day
        {"00:00:00", "23:59:59", "23 Hour(s) 59 Minute(s) and 59 Second(s)."},
        {"12:30:00", "13:30:00", " 1 Hour(s)  0 Minute(s) and  0 Second(s)."},
        {"08:59:59", "09:00:00", " 0 Minute(s) and  1 Second(s)."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start + " to " + c.end);
        EXPECT_EQ(elapsedTimeText(c.start, c.end), c.expected);
    }
}

} // namespace
} // namespace lvlshift
