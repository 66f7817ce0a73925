/*
 * Formats the local time and date as text, and gives a separate steady count for measuring
 * intervals.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace lvlshift::platform
{

namespace
{

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

} // namespace

std::string timeOfDay()
{
    const std::tm now = localNow();
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    return text;
}

std::string dateText()
{
    const std::tm now = localNow();
    char text[48];
    // tm_mon counts from 0 and tm_year from 1900, so 0 and 95 come out as 01 and 1995.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.tm_mon + 1, now.tm_mday,
                  now.tm_year + 1900);
    return text;
}

std::int64_t steadyMilliseconds()
{
    using namespace std::chrono;
    // The clock's starting point is unspecified, so only differences between two results mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace lvlshift::platform
