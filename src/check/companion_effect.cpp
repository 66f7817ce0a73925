/*
 * Compares the UMAPINFO text in a companion WAD with the text umapinfoText produces for the WAD
 * now, and records the outcome in the report. Both texts are cut into entries by map name and
 * compared as strings. Where a level's two entries agree, its findings are tested against the keys
 * of that entry and flagged; the maps that differ are gathered into one finding on the whole file.
 * The level findings must therefore be in the report before applyCompanion runs, and the report be
 * rendered after it.
 */
#include "check/companion_effect.h"

#include "check/umapinfo.h"

#include <map>

namespace lvlshift::check
{

namespace
{

// The entries of a UMAPINFO text by map name, each as its lines from "MAP" to "}".
std::map<std::string, std::string> entriesOf(std::string_view text)
{
    std::map<std::string, std::string> entries;
    // Points at the entry being filled and is null between entries; lines met while it is null are
    // dropped.
    std::string* open = nullptr;
    std::size_t at = 0;
    while (at < text.size())
    {
        const auto end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        // Dropping the carriage return makes texts with CRLF and LF line ends compare equal.
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        if (open == nullptr && line.starts_with("MAP "))
        {
            open = &entries[std::string(line.substr(4))];
            open->clear(); // a later entry of the same map is the one a port keeps
        }
        if (open != nullptr)
        {
            *open += line;
            *open += '\n';
            if (line == "}")
            {
                open = nullptr;
            }
        }
    }
    return entries;
}

// The line break and four spaces tie the key to the start of an indented line, so the same word
// inside a value does not match. Callers pass "next = " with its equals sign because a bare "next"
// would also match "nextsecret".
bool has(const std::string& entry, std::string_view key)
{
    return entry.find("\n    " + std::string(key)) != std::string::npos;
}

// Whether the entry makes the finding play as in DOOM I.
bool fixes(const std::string& entry, const Finding& finding)
{
    const std::string& kind = finding.kind;
    if (kind == "episodeEnd")
    {
        return has(entry, "endgame") || has(entry, "endpic") || has(entry, "endbunny");
    }
    if (kind == "bossDeath" || kind == "noExit")
    {
        return has(entry, "bossaction = ");
    }
    if (kind == "secretExit")
    {
        return has(entry, "nextsecret = ");
    }
    if (kind == "storyScreen")
    {
        return has(entry, "intertext = clear");
    }
    if (kind == "exitOrder")
    {
        return has(entry, "next = ");
    }
    return false;
}

Finding companionFinding(std::string kind, std::string text)
{
    Finding f;
    f.kind = std::move(kind);
    f.text = std::move(text);
    return f;
}

} // namespace

void applyCompanion(WadReport& report, const WadImage& wad, const std::string& companionBytes)
{
    WadImage companion;
    const WadLump* lump = nullptr;
    // A companion that cannot be parsed and one without the lump both leave lump null and share
    // the finding below.
    if (companion.parse(companionBytes) == WadDamage::none)
    {
        lump = companion.find("UMAPINFO");
    }
    const std::string rewrite = "lvlshift-check --umapinfo --force " + shellWord(report.file);
    if (lump == nullptr)
    {
        report.findings.push_back(
            companionFinding("companionUnreadable", "the companion " + report.companion +
                                                        " holds no UMAPINFO lump: rewrite it "
                                                        "with " +
                                                        rewrite));
        return;
    }
    const auto expected = entriesOf(umapinfoText(wad));
    const auto held = entriesOf(companion.data(*lump));
    std::string differing;
    // Two passes are needed: this one finds maps that are missing or changed, the next one maps
    // only the companion has. If MAP01 and MAP02 are expected and the companion holds a changed
    // MAP02 and a MAP05, differing becomes "MAP01, MAP02, MAP05".
    for (const auto& [map, entry] : expected)
    {
        const auto found = held.find(map);
        if (found == held.end() || found->second != entry)
        {
            differing += (differing.empty() ? "" : ", ") + map;
        }
    }
    for (const auto& [map, entry] : held)
    {
        if (expected.count(map) == 0)
        {
            differing += (differing.empty() ? "" : ", ") + map;
        }
    }
    if (!differing.empty())
    {
        auto f = companionFinding("companionOutdated",
                                  "the companion's entries for " + differing +
                                      " are not what --umapinfo writes for this WAD now: "
                                      "rewrite it with " +
                                      rewrite);
        // Encoded here because jsonFindings inserts field values unquoted.
        f.fields.emplace_back("maps", jsonString(differing));
        report.findings.push_back(std::move(f));
    }
    for (auto& level : report.levels)
    {
        const auto entry = expected.find(mapName(level.slot));
        const auto found = held.find(mapName(level.slot));
        // A level is passed over unless it already bears its slot's name and both texts hold the
        // same entry for it. A difference in another map's entry does not matter here.
        if (level.map != mapName(level.slot) || entry == expected.end() || found == held.end() ||
            found->second != entry->second)
        {
            continue;
        }
        for (auto& f : level.findings)
        {
            // A secretExit finding, for example, is flagged if the entry has a "nextsecret = "
            // line; kinds that fixes does not know get false.
            f.fixedByCompanion = fixes(entry->second, f);
        }
    }
}

} // namespace lvlshift::check
