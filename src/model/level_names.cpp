#include "model/level_names.h"

#include "model/demo_names.h"
#include "model/wad_records.h"

#include <array>

namespace lvlshift
{

namespace
{

struct NameRow
{
    std::string_view doomOne;
    std::string_view doomTwo;
    bool bothWays; // false: known only on the way back to DOOM I
};

constexpr std::array<NameRow, 32> mapRows = {{
    {"E1M1", "MAP01", true},  {"E1M2", "MAP02", true},  {"E1M3", "MAP03", true},
    {"E1M4", "MAP04", true},  {"E1M5", "MAP05", true},  {"E1M6", "MAP06", true},
    {"E1M7", "MAP07", true},  {"E1M8", "MAP08", true},  {"E1M9", "MAP09", true},
    {"E1M8", "MAP10", false}, {"E1M9", "MAP11", false}, {"E2M1", "MAP12", true},
    {"E2M2", "MAP13", true},  {"E2M3", "MAP14", true},  {"E2M4", "MAP15", true},
    {"E2M5", "MAP16", true},  {"E2M6", "MAP17", true},  {"E2M7", "MAP18", true},
    {"E2M8", "MAP19", true},  {"E2M9", "MAP20", true},  {"E3M1", "MAP21", true},
    {"E3M2", "MAP22", true},  {"E3M3", "MAP23", true},  {"E3M4", "MAP24", true},
    {"E3M5", "MAP25", true},  {"E3M6", "MAP26", true},  {"E3M7", "MAP27", true},
    {"E3M8", "MAP28", true},  {"E3M9", "MAP29", true},  {"E3M7", "MAP30", false},
    {"E3M8", "MAP31", false}, {"E3M9", "MAP32", false},
}};

constexpr std::array<NameRow, 35> musicRows = {{
    {"D_E1M1", "D_RUNNIN", true},  {"D_E1M2", "D_STALKS", true},  {"D_E1M3", "D_COUNTD", true},
    {"D_E1M4", "D_BETWEE", true},  {"D_E1M5", "D_DOOM", true},    {"D_E1M6", "D_THE_DA", true},
    {"D_E1M7", "D_SHAWN", true},   {"D_E1M8", "D_DDTBLU", true},  {"D_E1M9", "D_IN_CIT", true},
    {"D_E1M8", "D_DEAD", false},   {"D_E1M9", "D_STLKS2", false}, {"D_E2M1", "D_THEDA2", true},
    {"D_E2M2", "D_DOOM2", true},   {"D_E2M3", "D_DDTBL2", true},  {"D_E2M4", "D_RUNNI2", true},
    {"D_E2M5", "D_DEAD2", true},   {"D_E2M6", "D_STLKS3", true},  {"D_E2M7", "D_ROMERO", true},
    {"D_E2M8", "D_SHAWN2", true},  {"D_E2M9", "D_MESSAG", true},  {"D_E3M1", "D_COUNT2", true},
    {"D_E3M2", "D_DDTBL3", true},  {"D_E3M3", "D_AMPIE", true},   {"D_E3M4", "D_THEDA3", true},
    {"D_E3M5", "D_ADRIAN", true},  {"D_E3M6", "D_MESSG2", true},  {"D_E3M7", "D_ROMER2", true},
    {"D_E3M8", "D_TENSE", true},   {"D_E3M9", "D_SHAWN3", true},  {"D_E3M7", "D_OPENIN", false},
    {"D_E3M8", "D_EVIL", false},   {"D_E3M9", "D_ULTIMA", false}, {"D_VICTOR", "D_READ_M", true},
    {"D_INTRO", "D_DM2TTL", true}, {"D_INTER", "D_DM2INT", true},
}};

enum class Direction
{
    convert,
    restore,
    // Reached only through mapNameConvertedTo: MAP10 gives nothing here, though a plain restore
    // gives E1M8.
    convertedFrom, // a restore of only the names a conversion gives
};

template <std::size_t N>
std::optional<std::string> lookUp(const std::array<NameRow, N>& rows, std::string_view name,
                                  Direction direction)
{
    // The key is made once and compared byte for byte with no case folding, so a lower-case name
    // finds no row.
    const std::string key = translationKey(name);
    for (const auto& row : rows)
    {
        if (direction == Direction::restore && key == row.doomTwo)
        {
            return std::string(row.doomOne);
        }
        if (direction == Direction::convertedFrom && row.bothWays && key == row.doomTwo)
        {
            return std::string(row.doomOne);
        }
        if (direction == Direction::convert && row.bothWays && key == row.doomOne)
        {
            return std::string(row.doomTwo);
        }
    }
    return std::nullopt;
}

Direction directionOf(bool restore)
{
    return restore ? Direction::restore : Direction::convert;
}

} // namespace

std::string translationKey(std::string_view name)
{
    // Blanks go before the NUL cut, so a blank standing just before a NUL stays in the key:
    // "MAP01" and three NULs gives "MAP01", but "MAP01", a blank and two NULs keeps the blank and
    // matches no row.
    const std::string trimmed = trimBlanks(name);
    const auto nul = trimmed.find('\0');
    // A NUL at index 0 gives an empty key, which no row holds.
    if (nul != std::string::npos && nul < 7)
    {
        return trimmed.substr(0, nul);
    }
    return trimmed.substr(0, std::min<std::size_t>(trimmed.size(), 8));
}

std::optional<std::string> translateMapName(std::string_view name, bool restore)
{
    return lookUp(mapRows, name, directionOf(restore));
}

std::optional<std::string> mapNameConvertedTo(std::string_view name)
{
    return lookUp(mapRows, name, Direction::convertedFrom);
}

std::optional<std::string> translateMusicName(std::string_view name, bool restore)
{
    return lookUp(musicRows, name, directionOf(restore));
}

namespace
{

constexpr std::string_view markerStarts = "E1M E2M E3M MAP";

} // namespace

bool isMapMarkerName(std::string_view field)
{
    // Any three bytes of the text count, as they always have: "M E" and " MA" too.
    return field.size() >= 3 && markerStarts.find(field.substr(0, 3)) != std::string_view::npos;
}

bool isMusicName(std::string_view field)
{
    return field.substr(0, 2) == "D_";
}

bool isDemoLumpName(std::string_view field, bool restore)
{
    // "DEMO" may stand anywhere in the field; without it neither of the demo name tests is asked.
    if (field.find("DEMO") == std::string_view::npos)
    {
        return false;
    }
    // Dummy demo names count in a restore only; a conversion passes them by.
    return isDoomOneDemoName(field) || (restore && isDummyDemoName(field));
}

bool scanTakesForMapMusicOrDemo(std::string_view field)
{
    return isMapMarkerName(field) || isMusicName(field) || isDemoLumpName(field, false) ||
           isDemoLumpName(field, true);
}

} // namespace lvlshift
