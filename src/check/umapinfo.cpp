#include "check/umapinfo.h"

#include "check/level_check.h"
#include "check/wad_writer.h"

#include <array>
#include <map>

namespace lvlshift::check
{

namespace
{

struct Episode
{
    const char* patch;
    const char* name;
    const char* key;
    int returnSlot; // where DOOM I goes on after the secret level
};

// Indexed by episode - 1, so the order of the rows matters.
constexpr std::array<Episode, 3> episodes = {{
    {"M_EPI1", "Knee-Deep in the Dead", "k", 4},
    {"M_EPI2", "The Shores of Hell", "t", 17},
    {"M_EPI3", "Inferno", "i", 27},
}};

// Adds no escaping, so the text must hold no quotation mark of its own.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

std::string umapinfoText(const WadImage& wad)
{
    // The level the engine plays for each converted slot: the last marker of its name.
    std::map<int, std::size_t> levels;
    const auto& lumps = wad.lumps();
    for (std::size_t i = 0; i < lumps.size(); ++i)
    {
        int episode = 0;
        int map = 0;
        if (parseMarker(lumps[i].name, episode, map) && episode == 0 &&
            doomOneOfSlot(map).first != 0)
        {
            levels[map] = i;
        }
    }
    std::string text;
    bool first = true;
    std::array<bool, 4> episodeListed{};
    for (const auto& [slot, marker] : levels)
    {
        const auto [episode, map] = doomOneOfSlot(slot);
        const Episode& e = episodes[static_cast<std::size_t>(episode - 1)];
        // Appended piece by piece: g++ 12 at -O3 takes "E" + std::string for an overlapping copy.
        std::string doomOne = "E";
        doomOne += std::to_string(episode);
        doomOne += 'M';
        doomOne += std::to_string(map);
        const int secretSlot = doomTwoSlot(episode, 9);
        text += "MAP " + mapName(slot) + "\n{\n";
        text += "    levelname = " + quoted(doomOne) + "\n";
        text += "    label = clear\n";
        // Both digits count from 0: E2M3 looks for WILV12.
        const std::string picture = "WILV" + std::to_string(episode - 1) + std::to_string(map - 1);
        if (wad.has(picture))
        {
            text += "    levelpic = " + quoted(picture) + "\n";
        }
        // The clear empties the port's episode menu, so it must come once and before the first
        // entry is added; in a later block it would wipe the entries already made.
        if (first)
        {
            text += "    episode = clear\n";
            first = false;
        }
        // The lowest slot present opens its episode, so a WAD without the first level of an
        // episode still gets a menu entry for it.
        if (!episodeListed[static_cast<std::size_t>(episode)])
        {
            episodeListed[static_cast<std::size_t>(episode)] = true;
            text += "    episode = " + quoted(e.patch) + ", " + quoted(e.name) + ", " +
                    quoted(e.key) + "\n";
        }
        if (map == 8)
        {
            // DOOM I ends the episode here; its end picture where DOOM II or the WAD has one.
            if (episode == 1)
            {
                text += "    endpic = \"CREDIT\"\n";
            }
            else if (episode == 2 && wad.has("VICTORY2"))
            {
                text += "    endpic = \"VICTORY2\"\n";
            }
            else if (episode == 3 && wad.has("PFUB1") && wad.has("PFUB2"))
            {
                text += "    endbunny = true\n";
            }
            else
            {
                text += "    endgame = true\n";
            }
            // Thing type, line special and tag, picked by episode - 1.
            static constexpr std::array<const char*, 3> bosses = {
                "BaronOfHell, 23, 666", "Cyberdemon, 11, 0", "SpiderMastermind, 11, 0"};
            text +=
                "    bossaction = " + std::string(bosses[static_cast<std::size_t>(episode - 1)]) +
                "\n";
        }
        else
        {
            // The secret level returns to its episode's fixed slot: after E1M9 comes slot 4. The
            // target is named whether or not the WAD holds it.
            text += "    next = " +
                    quoted(mapName(map == 9 ? e.returnSlot : doomTwoSlot(episode, map + 1))) + "\n";
            if (levels.count(secretSlot) != 0 && hasSecretExit(wad, marker))
            {
                text += "    nextsecret = " + quoted(mapName(secretSlot)) + "\n";
            }
        }
        if (slot == 6 || slot == 20)
        {
            text += "    intertext = clear\n";
        }
        if (slot == 15)
        {
            text += "    intertextsecret = clear\n";
        }
        text += "}\n\n";
    }
    return text;
}

std::string companionWad(const std::string& umapinfo)
{
    return pwadBytes({{"UMAPINFO", umapinfo}});
}

std::string companionPath(const std::string& wadPath)
{
    return companionPath(wadPath, "umapinfo");
}

std::string companionPath(const std::string& wadPath, const std::string& kind)
{
    const auto slash = wadPath.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = wadPath.rfind('.');
    // A dot in a directory name or at the start of the file name begins no extension:
    // "maps.d/doom" becomes "maps.d/doom-umapinfo.wad".
    const bool hasExtension = dot != std::string::npos && dot > nameAt;
    const std::string stem = hasExtension ? wadPath.substr(0, dot) : wadPath;
    const std::string extension = hasExtension ? wadPath.substr(dot) : ".wad";
    bool upper = false;
    bool lower = false;
    // Only the file name's stem decides the case, not the directories or the extension:
    // "DOOM1.wad" gives "DOOM1-UMAPINFO.wad", while a mixed-case name, or one without letters,
    // keeps the suffix as given.
    for (std::size_t i = nameAt; i < stem.size(); ++i)
    {
        upper = upper || (stem[i] >= 'A' && stem[i] <= 'Z');
        lower = lower || (stem[i] >= 'a' && stem[i] <= 'z');
    }
    std::string suffix = "-" + kind;
    for (char& c : suffix)
    {
        c = static_cast<char>(upper && !lower && c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return stem + suffix + extension;
}

} // namespace lvlshift::check
