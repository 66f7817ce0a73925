/*
 * Decides from the WAD type in the header, the path and the options whether the run may go on. The
 * shareware test comes first, so /I does not lift it; a refusal prints its message and leaves by
 * throwing RunEnded with status 1.
 */
#include "wad/iwad_guard.h"

#include "platform/console.h"
#include "wad/directory_scan.h"

#include <string_view>

namespace lvlshift
{

namespace
{

[[noreturn]] void refuse(std::string_view message)
{
    platform::printErrorLine(message);
    throw RunEnded{1};
}

// The shareware IWAD holds only episode 1; a registered IWAD under its name holds E2M or E3M.
bool holdsLaterEpisodes(RunState& state, WadFile& wad)
{
    constexpr std::string_view laterEpisodes = "E2M E3M";
    const auto& directory = directoryOf(state, wad);
    for (std::int32_t i = 0; i < directory.size(); ++i)
    {
        const DirEntry& entry = directory.entry(i);
        if (i > 0 && entry.name[0] == '\0')
        {
            break;
        }
        // The first three characters are looked up in the one string: E2M1 gives "E2M", found at
        // position 0.
        if (laterEpisodes.find(std::string_view(entry.name).substr(0, 3)) != std::string_view::npos)
        {
            return true;
        }
    }
    return false;
}

} // namespace

void guardIwad(RunState& state, WadFile& wad)
{
    const bool iwad = state.header.wadType == "IWAD";
    if (iwad && state.wadPath.find("DOOM1.WAD") != std::string::npos)
    {
        if (!holdsLaterEpisodes(state, wad))
        {
            refuse("ERROR: Not allowed to use against the DOOM I Shareware IWAD!");
        }
        // Only a notice: the file must still pass the /I test below.
        platform::printLine(
            "INFO: IWAD has the same file name as DOOM I Shareware, it should be renamed.");
    }
    if (iwad && !state.options.allowIwad)
    {
        refuse("ERROR: File is a IWAD Type! Restart with the /I option.");
    }
}

} // namespace lvlshift
