#include "check/level_check.h"

#include "check/companion_effect.h"
#include "check/wad_writer.h"
#include "model/level_names.h"
#include "model/wad_records.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace lvlshift::check
{

namespace
{

// Distances count from the marker itself, so lumps[marker + thingsAt] is the THINGS lump. They may
// only be used after readLevel has found the level's lumps in their expected places.
constexpr std::size_t thingsAt = levelLumpDistance("THINGS");
constexpr std::size_t linedefsAt = levelLumpDistance("LINEDEFS");
constexpr std::size_t sidedefsAt = levelLumpDistance("SIDEDEFS");
constexpr std::size_t sectorsAt = levelLumpDistance("SECTORS");
constexpr std::size_t thingSize = 10;
constexpr std::size_t lineDefSize = 14;
constexpr std::size_t sectorSize = 26;

// The first three are compared with the type in THINGS records, exitSector with a sector's special
// and bossTag with its tag.
constexpr int baronOfHell = 3003;
constexpr int cyberdemon = 16;
constexpr int spiderMastermind = 7;
constexpr int exitSector = 11;
constexpr int bossTag = 666;

// The secret exits are included, so code that keeps the two kinds apart must ask isSecretExit
// first.
bool isExit(int special)
{
    return special == 11 || special == 52 || special == 51 || special == 124;
}

bool isSecretExit(int special)
{
    return special == 51 || special == 124;
}

// first stays -1 until a record is counted; after that it is the lowest record number, as records
// are visited in ascending order.
struct Uses
{
    int count = 0;
    int first = -1;
};

// Each name of one record (SIDEDEF or sector) counts once, and the first record is kept.
void countUses(std::map<std::string, Uses>& missing, const std::set<std::string>& here,
               std::size_t record)
{
    for (const auto& name : here)
    {
        auto& uses = missing[name];
        // The test sees the count before the increment, so only the first record to miss the name
        // sets first.
        if (uses.count++ == 0)
        {
            uses.first = static_cast<int>(record);
        }
    }
}

// The level as the engine reads it: its lumps by position after the marker.
struct LevelData
{
    // When this is false, lumpProblem tells why and the fields below are still empty, because
    // readLevel returns before it decodes anything.
    bool lumpsInOrder = true;
    std::string lumpProblem;
    std::vector<SideDefNames> sideDefs;
    std::vector<std::array<std::string, 2>> sectorFlats; // raw 8-byte floor, ceiling
    int taggedBossSectors = 0;
    int exitSectors = 0;
    std::vector<int> exitLines;
    std::vector<int> secretExitLines;
    std::map<int, int> things; // type, count
};

// Checks the position and bounds of all the level's lumps before decoding, so the decoding below
// can index by distance from the marker. Decoding goes by fixed record sizes and does not judge
// the values.
LevelData readLevel(const WadImage& wad, std::size_t marker)
{
    LevelData level;
    const auto& lumps = wad.lumps();
    for (std::size_t k = 0; k < levelLumpNames.size(); ++k)
    {
        const std::size_t at = marker + 1 + k;
        // The bound is tested before the name, since a marker near the end of the directory may
        // have too few lumps after it.
        if (at >= lumps.size() || lumps[at].name != levelLumpNames[k].name)
        {
            level.lumpsInOrder = false;
            level.lumpProblem = "its lump " + std::string(levelLumpNames[k].name) +
                                " is not where the engine reads it (" + std::to_string(k + 1) +
                                " after the marker)";
            return level;
        }
        if (!lumps[at].inside)
        {
            level.lumpsInOrder = false;
            level.lumpProblem =
                "its lump " + std::string(levelLumpNames[k].name) + " lies outside the file";
            return level;
        }
    }
    const std::string_view sideDefs = wad.data(lumps[marker + sidedefsAt]);
    // Only whole records are read, here and in the loops below. A SECTORS lump of 60 bytes holds
    // two records of 26, and the last 8 bytes are ignored.
    for (std::size_t at = 0; at + sideDefSize <= sideDefs.size(); at += sideDefSize)
    {
        SideDefNames names;
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            names[f] = std::string(sideDefs.substr(at + sideDefNameAt(f), nameSize));
        }
        level.sideDefs.push_back(std::move(names));
    }
    const std::string_view sectors = wad.data(lumps[marker + sectorsAt]);
    for (std::size_t at = 0; at + sectorSize <= sectors.size(); at += sectorSize)
    {
        // Within a sector record the floor name is at byte 4, the ceiling name at 12, the special
        // at 22 and the tag at 24. The names stay raw here; missingFlats turns them into engine
        // names.
        level.sectorFlats.push_back(
            {std::string(sectors.substr(at + 4, 8)), std::string(sectors.substr(at + 12, 8))});
        level.taggedBossSectors += getInt16(sectors, at + 24) == bossTag ? 1 : 0;
        level.exitSectors += getInt16(sectors, at + 22) == exitSector ? 1 : 0;
    }
    const std::string_view lineDefs = wad.data(lumps[marker + linedefsAt]);
    for (std::size_t at = 0, index = 0; at + lineDefSize <= lineDefs.size();
         at += lineDefSize, ++index)
    {
        const int special = getInt16(lineDefs, at + 6);
        // Asked before isExit, which is true for secret exits as well; the other way round
        // secretExitLines would stay empty.
        if (isSecretExit(special))
        {
            level.secretExitLines.push_back(static_cast<int>(index));
        }
        else if (isExit(special))
        {
            level.exitLines.push_back(static_cast<int>(index));
        }
    }
    const std::string_view things = wad.data(lumps[marker + thingsAt]);
    for (std::size_t at = 0; at + thingSize <= things.size(); at += thingSize)
    {
        // A type not seen before starts at 0 in the map, so the count is right from its first
        // thing on.
        ++level.things[getInt16(things, at + 6)];
    }
    return level;
}

// The textures in force, and what their definitions do to the engine's start-up.
struct TextureSet
{
    std::set<std::string> names;
    bool startupStops = false;
};

// stops is false unless given, so a finding is only a remark until its maker says that it keeps
// the level from loading.
Finding finding(std::string kind, std::string text, bool stops = false)
{
    Finding f;
    f.kind = std::move(kind);
    f.text = std::move(text);
    f.stopsLoading = stops;
    return f;
}

// Field values are stored as finished JSON text: strings are quoted and escaped here, while the
// overload for numbers stores bare digits. Whoever writes them out must not quote them again.
void addField(Finding& f, std::string key, const std::string& value)
{
    f.fields.emplace_back(std::move(key), jsonString(value));
}

void addField(Finding& f, std::string key, long long value)
{
    f.fields.emplace_back(std::move(key), std::to_string(value));
}

// Works out which texture names the engine will know and appends to out what is wrong with their
// definitions. An own TEXTURE1 or TEXTURE2 replaces the game's lump of that name as a whole, and
// an own PNAMES replaces the game's patch list. Sets startupStops for faults that stop the engine
// before it reaches a level.
TextureSet texturesInForce(const WadImage& wad, const GameNames& game, std::vector<Finding>& out)
{
    TextureSet set;
    const WadLump* ownTexture1 = wad.find("TEXTURE1");
    const WadLump* ownTexture2 = wad.find("TEXTURE2");
    const WadLump* ownPatchNames = wad.find("PNAMES");
    struct Source
    {
        std::string lump;
        bool own;
        std::vector<TextureDefinition> textures;
    };
    std::vector<Source> sources;
    // Both tuples must have the same type for this list to compile. fromGame is null when the game
    // has no TEXTURE2, and then a WAD without one adds no source for it.
    for (const auto& [lump, own, fromGame] :
         {std::tuple{"TEXTURE1", ownTexture1, &game.texture1},
          std::tuple{"TEXTURE2", ownTexture2, game.texture2 ? &*game.texture2 : nullptr}})
    {
        if (own != nullptr)
        {
            auto decoded = decodeTextureLump(wad.data(*own));
            if (!decoded)
            {
                out.push_back(finding(
                    "damagedTextureLump",
                    std::string("its ") + lump + " is cut short: the engine cannot read it", true));
                set.startupStops = true;
                // The game's lump does not step in for a damaged one, so its names are missing
                // from the set unless the other texture lump defines them.
                continue;
            }
            sources.push_back({lump, true, std::move(*decoded)});
        }
        else if (fromGame != nullptr)
        {
            sources.push_back({lump, false, *fromGame});
        }
    }
    std::vector<std::string> patchNames = game.patchNames;
    if (ownPatchNames != nullptr)
    {
        auto decoded = decodePatchNames(wad.data(*ownPatchNames));
        if (!decoded)
        {
            out.push_back(finding("damagedPatchNames",
                                  "its PNAMES is cut short: the engine cannot read it", true));
            set.startupStops = true;
            // Goes on with an empty patch list, so that the loop below still runs. Every patch
            // number in the textures it checks is then reported as out of range too.
            decoded.emplace();
        }
        patchNames = std::move(*decoded);
    }
    std::set<std::string> pwadLumps;
    for (const auto& lump : wad.lumps())
    {
        pwadLumps.insert(lump.name);
    }
    if (ownTexture1 != nullptr)
    {
        std::set<std::string> own;
        for (const auto& source : sources)
        {
            for (const auto& t : source.textures)
            {
                // Gathers the names from all sources, not just the WAD's TEXTURE1: a texture that
                // another lump still defines is not hidden. If the game's TEXTURE1 has A, B and C,
                // the WAD's has A and D, and a TEXTURE2 in force has C, only B is counted.
                own.insert(t.name);
            }
        }
        int hidden = 0;
        for (const auto& t : game.texture1)
        {
            hidden += own.count(t.name) == 0 ? 1 : 0;
        }
        auto f = finding("ownTexture1", "ships its own TEXTURE1, which replaces DOOM II's: " +
                                            std::to_string(hidden) + " of DOOM II's " +
                                            std::to_string(game.texture1.size()) +
                                            " textures are hidden from every level");
        addField(f, "hiddenDoomTwoTextures", hidden);
        if (hidden > 0) // a companion loaded after it may bring them all back
        {
            out.push_back(std::move(f));
        }
    }
    struct Missing
    {
        int textures = 0;
        std::string first;
        std::string lump;
    };
    std::map<std::string, Missing> missing;
    std::vector<Finding> badIndexes;
    for (const auto& source : sources)
    {
        // The game's own definitions with its own PNAMES are known to be whole.
        const bool checkable = source.own || ownPatchNames != nullptr;
        if (!checkable)
        {
            continue;
        }
        // Built-in definitions have no patch lists, so the loop below would find nothing wrong.
        // Reporting that the check is impossible avoids a false all-clear.
        if (!source.own && game.builtIn)
        {
            out.push_back(finding(
                "unverifiedPatchNames",
                "ships its own PNAMES, which DOOM II's textures then index: the built-in name "
                "lists cannot tell whether they still find their patches (give --iwad)"));
            continue;
        }
        for (const auto& texture : source.textures)
        {
            for (const int index : texture.patches)
            {
                // The sign is tested first, because a negative number cast to size_t would become
                // huge. With 350 names in PNAMES, 349 is the last good index.
                if (index < 0 || static_cast<std::size_t>(index) >= patchNames.size())
                {
                    auto f = finding("badPatchIndex",
                                     "texture " + shownName(texture.name) + " of " + source.lump +
                                         " names patch number " + std::to_string(index) +
                                         ", but PNAMES holds " + std::to_string(patchNames.size()),
                                     true);
                    addField(f, "texture", texture.name);
                    badIndexes.push_back(std::move(f));
                    set.startupStops = true;
                    continue;
                }
                const std::string& patch = patchNames[static_cast<std::size_t>(index)];
                // Patches are looked up by name among all lumps of the WAD and of the game,
                // wherever they lie.
                if (pwadLumps.count(patch) == 0 && game.lumps.count(patch) == 0)
                {
                    auto& m = missing[patch];
                    // Counts uses rather than textures: a texture that places the same missing
                    // patch twice adds 2. The name and lump of the first user are kept for the
                    // message.
                    if (m.textures++ == 0)
                    {
                        m.first = texture.name;
                        m.lump = source.lump;
                    }
                }
            }
        }
    }
    // One finding for each patch, in name order, however many textures need it.
    for (const auto& [patch, m] : missing)
    {
        auto f = finding("missingPatch",
                         "patch " + shownName(patch) + " is in neither the WAD nor DOOM II: " +
                             std::to_string(m.textures) + " texture patch" +
                             (m.textures == 1 ? "" : "es") + " of " + m.lump + " use it, first " +
                             shownName(m.first) + " (the engine stops at start-up: R_InitTextures)",
                         true);
        addField(f, "patch", patch);
        addField(f, "uses", m.textures);
        addField(f, "firstTexture", m.first);
        addField(f, "lump", m.lump);
        out.push_back(std::move(f));
        set.startupStops = true;
    }
    // Held back until now so that bad indexes come after the missing patches in the report.
    out.insert(out.end(), badIndexes.begin(), badIndexes.end());
    for (const auto& source : sources)
    {
        for (const auto& t : source.textures)
        {
            // Names are collected even when start-up stops, so the levels can still be checked for
            // other missing textures.
            set.names.insert(t.name);
        }
    }
    return set;
}

// The WAD with the companion loaded after it, as one directory: what the engine then sees.
WadImage withCompanion(const WadImage& wad, const WadImage& companion)
{
    // The companion's lumps are appended after the WAD's, in load order. The bytes are copied, so
    // the merged image does not depend on either source staying alive.
    std::vector<NewLump> lumps;
    for (const WadImage* part : {&wad, &companion})
    {
        for (const auto& lump : part->lumps())
        {
            lumps.push_back({lump.name, std::string(part->data(lump))});
        }
    }
    WadImage merged;
    merged.parse(pwadBytes(lumps));
    return merged;
}

// Returns text to append to a finding, or nothing without rules or a match. ruleFor expects a
// clean name, hence the cleaning first. Label rules get their own hint, because a label kept under
// /L needs another WAD to be loaded.
std::string ruleHint(const ConversionRules* rules, const std::string& name)
{
    if (rules == nullptr)
    {
        return {};
    }
    const TextureRule* rule = rules->ruleFor(cleanTextureName(name));
    if (rule == nullptr)
    {
        return {};
    }
    return rule->ruleType == 'L' ? " (a label: kept under /L, it needs the label WAD Dm1Label.WAD: "
                               "lvlshift-check --label-wad makes it)"
                             : " (the conversion data has a rule for it)";
}

// The wall names the engine would not find, in name order.
std::vector<Finding> missingTextures(const std::vector<SideDefNames>& sideDefs,
                                     const TextureSet& textures, const ConversionRules* rules)
{
    // The map is keyed by name, which gives the name order and one finding per name.
    std::map<std::string, Uses> missing;
    for (std::size_t i = 0; i < sideDefs.size(); ++i)
    {
        // A set for each SIDEDEF, so that a name in both its upper and lower field counts as one
        // SIDEDEF. If only SIDEDEF 4 has it, the finding says 1 SIDEDEF, first #4.
        std::set<std::string> here;
        for (const auto& field : sideDefs[i])
        {
            // Only the first byte decides, so "-" followed by anything else also means no texture.
            if (field[0] == '-')
            {
                continue; // no texture
            }
            // The lookup needs the name in the engine's form, as the raw field is 8 bytes and may
            // have padding.
            const std::string name = engineName(field, 0);
            if (textures.names.count(name) == 0)
            {
                here.insert(name);
            }
        }
        countUses(missing, here, i);
    }
    std::vector<Finding> out;
    for (const auto& [name, uses] : missing)
    {
        auto f = finding("missingTexture",
                         "wall texture " + shownName(name) + ": " + std::to_string(uses.count) +
                             " SIDEDEF" + (uses.count == 1 ? "" : "S") + ", first #" +
                             std::to_string(uses.first) + ruleHint(rules, name),
                         true);
        addField(f, "name", name);
        addField(f, "sidedefs", uses.count);
        addField(f, "firstSidedef", uses.first);
        out.push_back(std::move(f));
    }
    return out;
}

// Works like missingTextures, but on the floor and ceiling of each sector. There is no exception
// for "-" here: a sector must name a lump that exists.
std::vector<Finding> missingFlats(const LevelData& level, const std::set<std::string>& pwadLumps,
                                  const GameNames& game)
{
    std::map<std::string, Uses> missing;
    for (std::size_t i = 0; i < level.sectorFlats.size(); ++i)
    {
        std::set<std::string> here;
        for (const auto& field : level.sectorFlats[i])
        {
            // The engine takes any lump of the name, wherever it lies.
            const std::string name = engineName(field, 0);
            if (pwadLumps.count(name) == 0 && game.lumps.count(name) == 0 &&
                game.flats.count(name) == 0)
            {
                here.insert(name);
            }
        }
        countUses(missing, here, i);
    }
    std::vector<Finding> out;
    for (const auto& [name, uses] : missing)
    {
        auto f =
            finding("missingFlat",
                    "flat " + shownName(name) + ": " + std::to_string(uses.count) + " sector" +
                        (uses.count == 1 ? "" : "s") + ", first #" + std::to_string(uses.first),
                    true);
        addField(f, "name", name);
        addField(f, "sectors", uses.count);
        addField(f, "firstSector", uses.first);
        out.push_back(std::move(f));
    }
    return out;
}

std::string doomOneName(int slot)
{
    const auto [episode, map] = doomOneOfSlot(slot);
    return "E" + std::to_string(episode) + "M" + std::to_string(map);
}

// Names at most three lines: 5, 9, 12 and 40 become "linedefs #5, #9, #12, ...". Callers make sure
// that the list is not empty.
std::string lineList(const std::vector<int>& lines)
{
    std::string text = lines.size() == 1 ? "linedef #" : "linedefs #";
    for (std::size_t i = 0; i < lines.size() && i < 3; ++i)
    {
        text += (i == 0 ? "" : ", #") + std::to_string(lines[i]);
    }
    return text + (lines.size() > 3 ? ", ..." : "");
}

// Reports what changes in play, not in loading: none of these findings is marked as stopping, so
// they leave the loads verdicts alone. Most tests hang on the DOOM II slot and on whether the WAD
// comes from DOOM I.
std::vector<Finding> gameplay(const LevelData& level, int slot, bool fromDoomOne)
{
    std::vector<Finding> out;
    const auto [episode, map] = doomOneOfSlot(slot);
    const bool doomOneSlot = fromDoomOne && episode != 0;
    // Indexed by episode number; entry 0 only fills the place of the episode that does not exist.
    const int returnSlot[] = {0, 4, 17, 27}; // E1M4, E2M6, E3M7
    if (doomOneSlot && map == 8)
    {
        auto f = finding("episodeEnd", "the episode no longer ends here: DOOM II goes on to " +
                                           mapName(slot + 1));
        out.push_back(std::move(f));
    }
    // Slot 8 is E1M8, the only map for which the lost effect of the Barons' death is reported.
    if (doomOneSlot && slot == 8 && level.taggedBossSectors > 0)
    {
        const auto found = level.things.find(baronOfHell);
        const int barons = found == level.things.end() ? 0 : found->second;
        auto f =
            finding("bossDeath", std::to_string(level.taggedBossSectors) + " sector" +
                                     (level.taggedBossSectors == 1 ? "" : "s") +
                                     " tagged 666: in DOOM I the death of the Barons of Hell (" +
                                     std::to_string(barons) +
                                     " here) lowered them; on DOOM II's MAP08 it does nothing");
        addField(f, "sectors", level.taggedBossSectors);
        addField(f, "barons", barons);
        out.push_back(std::move(f));
    }
    // All three ways out must be absent: normal exit lines, secret exit lines and sectors whose
    // special ends the level.
    if ((slot == 19 || slot == 28) && level.exitLines.empty() && level.secretExitLines.empty() &&
        level.exitSectors == 0)
    {
        const int boss = slot == 19 ? cyberdemon : spiderMastermind;
        const auto found = level.things.find(boss);
        const int bosses = found == level.things.end() ? 0 : found->second;
        // Without a sign that the WAD comes from DOOM I, the boss itself must be present before
        // the missing exit is blamed on its death.
        if (fromDoomOne || bosses > 0)
        {
            auto f = finding("noExit",
                             std::string("no exit at all: in DOOM I the death of the ") +
                                 (slot == 19 ? "Cyberdemon" : "Spider Mastermind") + " (" +
                                 std::to_string(bosses) +
                                 " here) ended the level; under DOOM II it cannot be finished");
            addField(f, "bosses", bosses);
            out.push_back(std::move(f));
        }
    }
    // MAP15 and MAP31 are left out because DOOM II has real secret exits there; a converted level
    // on MAP15 gets its own finding below.
    if (!level.secretExitLines.empty() && slot != 15 && slot != 31)
    {
        std::string text = "secret exit (" + lineList(level.secretExitLines) +
                           ") does not lead to a secret level: DOOM II has them only on MAP15 "
                           "and MAP31";
        if (doomOneSlot && map != 8)
        {
            // slot - map is the offset of the episode, and adding 9 gives its secret level. For
            // E2M6 on MAP17 that is 17 - 6 + 9 = 20, the slot of E2M9.
            text += "; in DOOM I it led to " + doomOneName(slot - map + 9) + " (" +
                    mapName(slot - map + 9) + ")";
        }
        auto f = finding("secretExit", text);
        addField(f, "linedef", level.secretExitLines.front());
        out.push_back(std::move(f));
    }
    if (doomOneSlot && slot == 15 && !level.secretExitLines.empty())
    {
        auto f = finding("secretExit", "secret exit (" + lineList(level.secretExitLines) +
                                           ") leads to DOOM II's own MAP31, not to E2M9 (MAP20)");
        addField(f, "linedef", level.secretExitLines.front());
        out.push_back(std::move(f));
    }
    if (fromDoomOne && (slot == 6 || slot == 11 || slot == 20))
    {
        out.push_back(
            finding("storyScreen", "DOOM II shows its own story text after " + mapName(slot)));
    }
    if (doomOneSlot && map == 9)
    {
        std::string text = "the secret level is played in turn: DOOM I returned to " +
                           doomOneName(returnSlot[episode]) + " (" + mapName(returnSlot[episode]) +
                           ") after it";
        if (slot == 9)
        {
            text += "; DOOM II goes on to its own MAP10 and MAP11, then MAP12";
        }
        else if (slot == 29)
        {
            text += "; DOOM II goes on to its own MAP30, then the game ends";
        }
        out.push_back(finding("exitOrder", text));
    }
    return out;
}

} // namespace

// Makes a lump or texture name printable: bytes up to 0x20 and from 0x7F on are written as \x and
// two hex digits, so a space shows as \x20. An empty name gets a placeholder, to keep messages
// readable.
std::string shownName(std::string_view name)
{
    std::string out;
    for (const char c : name)
    {
        // Made unsigned before the comparisons and shifts, since a plain char may be negative from
        // 0x80 on and would then give a wrong index into hex.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u >= 0x7F)
        {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
        else
        {
            out += c;
        }
    }
    return out.empty() ? "(empty name)" : out;
}

// Length in bytes, 1 to 4, of the valid UTF-8 sequence that starts at at, or 0 if there is none.
// C3 A9 gives 2, while C0 80 and a lone A9 give 0. The caller must keep at inside the text,
// because at its end the result would be 1.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    // Positions past the end read as 0, which is no continuation byte, so a sequence cut off by
    // the end of the text is refused without a separate length test.
    const auto byte = [&](std::size_t i)
    { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    const auto continuation = [&](std::size_t i, unsigned low, unsigned high)
    { return byte(i) >= low && byte(i) <= high; };
    if (lead < 0x80)
    {
        return 1;
    }
    // The ranges of the second byte leave out overlong forms, surrogates and what lies
    // beyond U+10FFFF, which a strict reader refuses.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        return continuation(at + 1, 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        // For example ED A0 80, which would be the surrogate U+D800, fails because the second byte
        // may reach only 9F after ED.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(at + 1, low, high) && continuation(at + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(at + 1, low, high) && continuation(at + 2, 0x80, 0xBF) &&
                       continuation(at + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();)
    {
        const char c = text[at];
        const auto u = static_cast<unsigned char>(c);
        const std::size_t length = utf8SequenceLength(text, at);
        // Must come before the copying branch, since both characters are valid sequences of length
        // 1 and would otherwise go out unescaped.
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20 || u == 0x7F || length == 0)
        {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
        else
        {
            out.append(text.substr(at, length));
            at += length;
            // at has already moved past the whole sequence, so the step of one byte below must be
            // skipped.
            continue;
        }
        ++at;
    }
    return out + "\"";
}

// Findings that the companion fixes do not count. The predictions in afterConversion are not
// looked at, only the findings of the WAD and of its levels as they stand.
bool WadReport::anyFinding() const
{
    const auto counts = [](const std::vector<Finding>& list)
    {
        return std::any_of(list.begin(), list.end(),
                           [](const Finding& f) { return !f.fixedByCompanion; });
    };
    return counts(findings) ||
           std::any_of(levels.begin(), levels.end(),
                       [&](const LevelReport& level) { return counts(level.findings); });
}

// The findings made on the way are thrown away; only the names are wanted here.
std::set<std::string> wallTexturesInForce(const WadImage& wad, const GameNames& game)
{
    std::vector<Finding> unused;
    return texturesInForce(wad, game, unused).names;
}

// Also false when the level's lumps are out of place, as readLevel then returns before it reads
// any linedefs.
bool hasSecretExit(const WadImage& wad, std::size_t marker)
{
    return !readLevel(wad, marker).secretExitLines.empty();
}

int doomTwoSlot(int episode, int map)
{
    // Appended piece by piece: g++ 12 at -O3 takes "E" + std::string for an overlapping copy.
    std::string doomOne = "E";
    doomOne += std::to_string(episode);
    doomOne += 'M';
    doomOne += std::to_string(map);
    const auto doomTwo = translateMapName(doomOne, false);
    int none = 0;
    int slot = 0;
    if (!doomTwo || !parseMarker(*doomTwo, none, slot))
    {
        return 0;
    }
    return slot;
}

std::pair<int, int> doomOneOfSlot(int slot)
{
    int episode = 0;
    int map = 0;
    const auto doomOne = mapNameConvertedTo(mapName(slot));
    if (!doomOne || !parseMarker(*doomOne, episode, map))
    {
        return {0, 0};
    }
    return {episode, map};
}

// Accepts just ExMy and MAPxx, in capitals and at exactly that length. Episode 0 stands for a
// MAPxx name, and checkWad relies on this to tell the two games apart. On false, episode and map
// are left untouched. The number is not checked against the maps that exist: MAP99 gives 99.
bool parseMarker(const std::string& name, int& episode, int& map)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() == 4 && name[0] == 'E' && digit(name[1]) && name[2] == 'M' && digit(name[3]))
    {
        episode = name[1] - '0';
        map = name[3] - '0';
        return true;
    }
    if (name.size() == 5 && name.starts_with("MAP") && digit(name[3]) && digit(name[4]))
    {
        episode = 0;
        map = (name[3] - '0') * 10 + (name[4] - '0');
        return true;
    }
    return false;
}

// Pads to two digits, 7 to MAP07 and 12 to MAP12, so that parseMarker can read the result back for
// 0 to 99.
std::string mapName(int map)
{
    return (map < 10 ? "MAP0" : "MAP") + std::to_string(map);
}

// Quotes a word for a POSIX shell unless it holds only characters from the list. An empty word
// becomes '', so that it still counts as an argument.
std::string shellWord(const std::string& word)
{
    constexpr std::string_view safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "0123456789_./+-=:,@%";
    if (!word.empty() && word.find_first_not_of(safe) == std::string::npos)
    {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word)
    {
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote is added and the string is opened again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the whole check in a fixed order: textures first, then all markers, then level by level,
// and the commands last. Each step uses what the one before it found. settings.names must be set,
// as it is dereferenced at once; settings.rules may be null, which leaves out hints and
// predictions.
WadReport checkWad(const std::string& file, const WadImage& wad, const CheckSettings& settings,
                   const Surroundings& surroundings)
{
    const GameNames& game = *settings.names;
    WadReport report;
    report.file = file;
    report.names = game.source;
    report.companion = surroundings.companion;
    if (wad.isIwad())
    {
        report.findings.push_back(finding(
            "iwad", "is an IWAD: the engine takes it as the game, not as levels to add", true));
    }
    // Kept only when the texture WAD itself was handed over. A non-empty report.textures therefore
    // guarantees that texturesWad can be dereferenced below.
    report.textures = surroundings.texturesWad != nullptr ? surroundings.textures : "";
    std::optional<WadImage> merged;
    if (!report.textures.empty())
    {
        merged = withCompanion(wad, *surroundings.texturesWad);
    }
    // Only the texture lookup sees the merged image. Markers and levels are read from the WAD
    // alone, so the indexes kept below refer to wad.lumps().
    const TextureSet textures = texturesInForce(merged ? *merged : wad, game, report.findings);
    std::set<std::string> pwadLumps;
    for (const auto& lump : wad.lumps())
    {
        pwadLumps.insert(lump.name);
    }

    struct Marker
    {
        std::size_t index;
        int episode;
        int map;
    };
    // All markers are collected before any level is checked, because the hidden test needs the
    // later ones and gameplay needs to know whether the WAD comes from DOOM I.
    std::vector<Marker> markers;
    bool anyDoomOne = false;
    bool anyDoomTwo = false;
    const auto& lumps = wad.lumps();
    for (std::size_t i = 0; i < lumps.size(); ++i)
    {
        int episode = 0;
        int map = 0;
        if (parseMarker(lumps[i].name, episode, map))
        {
            markers.push_back({i, episode, map});
            anyDoomOne = anyDoomOne || episode != 0;
            anyDoomTwo = anyDoomTwo || episode == 0;
        }
    }
    // A WAD with both kinds of marker, or with none, does not count as converted.
    report.converted = anyDoomTwo && !anyDoomOne;
    // A converted WAD has only MAPxx markers left, so a journal or a companion also serves as
    // evidence that its levels come from DOOM I.
    report.fromDoomOne = anyDoomOne || surroundings.journal || !surroundings.companion.empty();

    // Without markers the loop below never runs and this remains the verdict, so a WAD of textures
    // alone can still pass.
    bool allLoad = !textures.startupStops && !wad.isIwad();
    int firstSlot = 0;
    for (std::size_t m = 0; m < markers.size(); ++m)
    {
        const auto& marker = markers[m];
        LevelReport level;
        level.map = lumps[marker.index].name;
        level.slot = marker.episode == 0 ? marker.map : doomTwoSlot(marker.episode, marker.map);
        // Looks only at markers after this one, so of two MAP01 the first is hidden and the last
        // is the one that gets played.
        const bool hidden =
            std::any_of(markers.begin() + static_cast<std::ptrdiff_t>(m) + 1, markers.end(),
                        [&](const Marker& later) { return lumps[later.index].name == level.map; });
        const LevelData data = readLevel(wad, marker.index);
        // An ExMy marker always adds a stopping finding, so such a level never counts as loading
        // before its conversion, even if all its textures are found.
        if (marker.episode != 0)
        {
            auto f =
                finding("notConverted",
                        level.slot != 0
                            ? "not converted yet: DOOM II knows no " + level.map +
                                  "; lvlshift makes it " + mapName(level.slot)
                            : "not converted yet, and lvlshift has no DOOM II map for " + level.map,
                        true);
            if (level.slot != 0)
            {
                addField(f, "becomes", mapName(level.slot));
            }
            level.findings.push_back(std::move(f));
        }
        if (hidden)
        {
            level.findings.push_back(
                finding("hidden", "a later " + level.map + " of the WAD takes its place", true));
        }
        // Nothing was decoded in this case, so the texture, flat and gameplay checks are left out
        // rather than run on empty data.
        if (!data.lumpsInOrder)
        {
            level.findings.push_back(finding("levelLumps", data.lumpProblem, true));
        }
        else
        {
            auto walls = missingTextures(data.sideDefs, textures, settings.rules);
            auto flats = missingFlats(data, pwadLumps, game);
            level.findings.insert(level.findings.end(), walls.begin(), walls.end());
            level.findings.insert(level.findings.end(), flats.begin(), flats.end());
            // Predicts the conversion on copies of the wall names; data.sideDefs stays as it was
            // read.
            if (marker.episode != 0 && settings.rules != nullptr)
            {
                std::vector<SideDefNames> converted;
                converted.reserve(data.sideDefs.size());
                for (const auto& names : data.sideDefs)
                {
                    converted.push_back(settings.rules->convert(names, settings.keepLabels).names);
                }
                AfterConversion after;
                after.findings = missingTextures(converted, textures, settings.rules);
                // The rules change only SIDEDEF names, so the missing flats are the same before
                // and after.
                after.findings.insert(after.findings.end(), flats.begin(), flats.end());
                // Judged by its own findings alone. The notConverted finding is not among them, so
                // a level can fail now and still be predicted to load.
                after.loads = level.slot != 0 && !textures.startupStops && after.findings.empty();
                level.afterConversion = std::move(after);
            }
            auto play = gameplay(data, level.slot, report.fromDoomOne);
            level.findings.insert(level.findings.end(), play.begin(), play.end());
        }
        // One stopping finding is enough to fail the level, and through allLoad the whole WAD.
        // That includes a level which is merely hidden by a later one.
        level.loads = !textures.startupStops && !wad.isIwad() &&
                      std::none_of(level.findings.begin(), level.findings.end(),
                                   [](const Finding& f) { return f.stopsLoading; });
        allLoad = allLoad && level.loads;
        // Keeps the lowest slot for -warp and passes over levels without one: slots 17, 0 and 12
        // give 12.
        if (level.slot != 0 && (firstSlot == 0 || level.slot < firstSlot))
        {
            firstSlot = level.slot;
        }
        report.levels.push_back(std::move(level));
    }
    report.loads = allLoad;

    // Empty when no level has a slot; the commands then start the game without a warp.
    const std::string warp = firstSlot != 0 ? " -warp " + std::to_string(firstSlot) : "";
    const std::string iwad = shellWord(settings.iwadForCommand);
    // The texture WAD goes after the checked one, the same order in which withCompanion merged
    // them.
    const std::string files =
        shellWord(file) + (report.textures.empty() ? "" : " " + shellWord(report.textures));
    report.command = "chocolate-doom -iwad " + iwad + " -file " + files + warp;
    if (wad.isIwad())
    {
        // An IWAD is the game itself, and lvlshift refuses to convert one.
        report.command = "chocolate-doom -iwad " + shellWord(file);
    }
    else if (anyDoomOne)
    {
        report.command = "lvlshift " + shellWord(file) + " && " + report.command;
    }
    if (!report.companion.empty())
    {
        // Comes after the level loop, so that the report it is given already holds the levels and
        // their findings.
        applyCompanion(report, wad, surroundings.companionBytes);
        // The companion gets a command of its own, with dsda-doom as the engine; report.command
        // stays without it.
        report.companionCommand = "dsda-doom -iwad " + iwad + " -file " + files + " " +
                                  shellWord(report.companion) + warp;
    }
    return report;
}

} // namespace lvlshift::check
