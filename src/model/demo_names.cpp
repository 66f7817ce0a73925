/*
 * Translates demo lump names in both directions through one table of pairs, and words a demo's
 * header as text for display.
 */
#include "model/demo_names.h"

#include <array>

namespace lvlshift
{

namespace
{

struct DemoPair
{
    std::string_view doomOne;
    std::string_view dummy;
};

constexpr std::array<DemoPair, 3> demoRenamePairs = {{
    {"DEMO1", "DM1DEMO1"},
    {"DEMO2", "DM1DEMO2"},
    {"DEMO3", "DM1DEMO3"},
}};

} // namespace

bool isDoomOneDemoName(std::string_view field)
{
    for (const auto& pair : demoRenamePairs)
    {
        if (field.substr(0, 5) == pair.doomOne)
        {
            return true;
        }
    }
    return false;
}

bool isDummyDemoName(std::string_view field)
{
    for (const auto& pair : demoRenamePairs)
    {
        if (field == pair.dummy)
        {
            return true;
        }
    }
    return false;
}

std::optional<std::string> translateDemoName(std::string_view field, bool restore)
{
    for (const auto& pair : demoRenamePairs)
    {
        // Converting looks at the first five bytes alone, so whatever pads or follows DEMO1 is
        // ignored; restoring needs all eight bytes to match and gives back the bare name as a
        // stored field.
        if (!restore && field.substr(0, 5) == pair.doomOne)
        {
            return std::string(pair.dummy);
        }
        if (restore && field == pair.dummy)
        {
            return storeName(pair.doomOne);
        }
    }
    return std::nullopt;
}

std::string demoVersionName(std::uint8_t version)
{
    // The byte counts from 100 for the 1.x versions: 106 gives "v1.6", and 102 or less shares
    // "v1.2-".
    if (version <= 102)
    {
        return "v1.2-";
    }
    if (version <= 109)
    {
        return "v1." + std::to_string(version - 100);
    }
    return version == 200 ? "v2.0" : "v2.0+";
}

std::string demoInfoText(const DemoHeader& header)
{
    return "Ver=" + demoVersionName(header.version()) + " Skill=" + std::to_string(header.skill()) +
           " Map=E" + std::to_string(header.episode()) + "M" + std::to_string(header.map());
}

} // namespace lvlshift
