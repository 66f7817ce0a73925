/*
 * Gathers the names a DOOM II game supplies, either from built-in lists or from an IWAD on disk.
 * The IWAD route reads the whole file, parses its directory, refuses a file without MAP01,
 * TEXTURE1 and PNAMES, then decodes the definitions and walks the lumps once for lump and flat
 * names. The search tries a fixed order of directories and returns the first candidate that passes
 * all those checks. There is no shared state; results are returned by value.
 */
#include "check/game_names.h"

#include "check/builtin_names.h"
#include "check/check_files.h"

namespace lvlshift::check
{

namespace
{

// Appends the non-empty parts of a colon-separated list, each with suffix. "a::b" with
// "/games/doom" adds "a/games/doom" and "b/games/doom". A trailing colon leaves at equal to the
// list's size, where substr is still valid and gives an empty part.
void splitPath(const std::string& list, std::vector<std::string>& into, const std::string& suffix)
{
    std::size_t at = 0;
    while (at <= list.size())
    {
        const auto colon = list.find(':', at);
        const std::string part =
            list.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!part.empty())
        {
            into.push_back(part + suffix);
        }
        if (colon == std::string::npos)
        {
            break;
        }
        at = colon + 1;
    }
}

} // namespace

// Judges by the file name alone, in lower case, and never opens the file; "/x/FREEDOOM2.WAD"
// matches.
bool isFreedoomTwo(const std::string& path)
{
    const auto slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name)
    {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name == "freedoom2.wad";
}

GameNames builtinGameNames()
{
    GameNames names;
    names.source = "built-in DOOM II name lists";
    names.builtIn = true;
    for (const auto name : builtinDoomTwoTextures())
    {
        // The patch list stays empty, which is why builtIn is set: a check of patch numbers has
        // nothing to work on here.
        names.texture1.push_back({std::string(name), {}});
    }
    for (const auto name : builtinDoomTwoPatches())
    {
        names.patchNames.emplace_back(name);
        names.lumps.emplace(name); // every DOOM II PNAMES entry is a patch lump of doom2.wad
    }
    for (const auto name : builtinDoomTwoFlats())
    {
        names.flats.emplace(name);
        names.lumps.emplace(name);
    }
    return names;
}

// Sets problem on every return, none included, so a caller need not clear it first.
std::optional<GameNames> iwadGameNames(const std::string& path, IwadProblem& problem)
{
    std::string bytes;
    if (readWholeFile(path, bytes) != ReadFailure::none)
    {
        problem = IwadProblem::unreadable;
        return std::nullopt;
    }
    WadImage wad;
    if (wad.parse(std::move(bytes)) != WadDamage::none)
    {
        problem = IwadProblem::damaged;
        return std::nullopt;
    }
    const WadLump* texture1 = wad.find("TEXTURE1");
    const WadLump* pnames = wad.find("PNAMES");
    if (!wad.has("MAP01") || texture1 == nullptr || pnames == nullptr)
    {
        problem = IwadProblem::notDoomTwo;
        return std::nullopt;
    }
    GameNames names;
    auto textures = decodeTextureLump(wad.data(*texture1));
    auto patches = decodePatchNames(wad.data(*pnames));
    if (!textures || !patches)
    {
        problem = IwadProblem::damaged;
        return std::nullopt;
    }
    names.texture1 = std::move(*textures);
    names.patchNames = std::move(*patches);
    if (const WadLump* texture2 = wad.find("TEXTURE2"); texture2 != nullptr)
    {
        // TEXTURE2 may be absent, but one that is there and cannot be decoded rejects the whole
        // IWAD.
        names.texture2 = decodeTextureLump(wad.data(*texture2));
        if (!names.texture2)
        {
            problem = IwadProblem::damaged;
            return std::nullopt;
        }
    }
    bool inFlats = false;
    for (const auto& lump : wad.lumps())
    {
        // Markers go into lumps too. A flat must also have bytes, so empty inner markers between
        // F_START and F_END do not count as flats.
        names.lumps.insert(lump.name);
        if (lump.name == "F_START")
        {
            inFlats = true;
        }
        else if (lump.name == "F_END")
        {
            inFlats = false;
        }
        else if (inFlats && lump.size > 0)
        {
            names.flats.insert(lump.name);
        }
    }
    names.iwadPath = path;
    names.source = "DOOM II names from " + path;
    if (isFreedoomTwo(path))
    {
        names.source += "; " + std::string(freedoomTwoNote);
    }
    problem = IwadProblem::none;
    return names;
}

// Environment variables that are unset or empty add nothing. Directories may appear twice, and
// nothing here tests whether they exist.
std::vector<std::string> iwadSearchDirectories()
{
    std::vector<std::string> directories = {"."};
    if (const auto dir = environment("DOOMWADDIR"); dir && !dir->empty())
    {
        directories.push_back(*dir);
    }
    if (const auto path = environment("DOOMWADPATH"))
    {
        splitPath(*path, directories, "");
    }
    const auto dataHome = environment("XDG_DATA_HOME");
    const auto home = environment("HOME");
    if (dataHome && !dataHome->empty())
    {
        directories.push_back(*dataHome + "/games/doom");
    }
    else if (home && !home->empty())
    {
        directories.push_back(*home + "/.local/share/games/doom");
    }
    const auto dataDirs = environment("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS falls back to the two standard directories.
    splitPath(dataDirs && !dataDirs->empty() ? *dataDirs : "/usr/local/share:/usr/share",
              directories, "/games/doom");
    for (const char* dir : {"/usr/local/share/games/doom", "/usr/share/games/doom",
                            "/usr/local/share/doom", "/usr/share/doom"})
    {
        directories.emplace_back(dir);
    }
    return directories;
}

std::optional<GameNames> findIwadGameNames()
{
    for (const auto& directory : iwadSearchDirectories())
    {
        for (const char* name : {"doom2.wad", "freedoom2.wad"})
        {
            if (const auto path = findInDirectory(directory, name))
            {
                IwadProblem problem = IwadProblem::none;
                // The reason for a refusal is dropped: the search simply goes on to the next name
                // or directory.
                if (auto names = iwadGameNames(*path, problem))
                {
                    return names;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace lvlshift::check
