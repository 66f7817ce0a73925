#include "passes/texture_replace_pass.h"

#include "data/journal.h"
#include "passes/progress.h"
#include "run/error_traps.h"

namespace lvlshift
{

namespace
{

// Record numbers beyond this do not fit the journal's six columns.
constexpr std::int32_t maxRecordsPerLevel = 999999;

std::string journalRecord(int level, std::int32_t number, const RecordScan& scan)
{
    static constexpr std::array<char, 3> marks = {'A', 'B', 'R'};
    std::string line = "#R " + formatFields("## ######", {level + 1, number});
    for (std::size_t f = 0; f < scan.fields.size(); ++f)
    {
        const auto& field = scan.fields[f];
        line += field.replaced ? std::string{' ', field.type, marks[f]} : std::string(" --");
    }
    return line;
}

} // namespace

std::string cleanTextureName(std::string_view field)
{
    const std::string text = upperCase(trimBlanks(field));
    if (!text.empty() && text.front() == '-')
    {
        return "-";
    }
    return trimToLeadingRun(text);
}

std::string replacementName(const TextureRule& rule)
{
    return storeName(trimToLeadingRun(upperCase(trimBlanks(rule.toName))));
}

std::vector<std::string> replacementNames(const RunState& state)
{
    std::vector<std::string> names;
    for (int i = 0; i <= state.textureLast; ++i)
    {
        names.push_back(replacementName(state.textures[static_cast<std::size_t>(i)]));
    }
    return names;
}

RecordScan::RecordScan(const SideDef& read) : record(read)
{
    std::array<std::string*, 3> values = {&record.upperTexture, &record.lowerTexture,
                                          &record.middleTexture};
    for (std::size_t f = 0; f < fields.size(); ++f)
    {
        auto& field = fields[f];
        field.value = values[f];
        field.cleaned = cleanTextureName(*values[f]);
        // An empty name is no texture: it is left alone rather than matching every rule.
        field.resolved = field.cleaned == "-" || field.cleaned.empty();
    }
}

bool RecordScan::anyReplaced() const
{
    for (const auto& field : fields)
    {
        if (field.replaced)
        {
            return true;
        }
    }
    return false;
}

int scanStartIndex(const RunState& state, const RecordScan& scan)
{
    const std::string* smallest = nullptr;
    for (const auto& field : scan.fields)
    {
        if (!field.cleaned.empty() && (smallest == nullptr || field.cleaned < *smallest))
        {
            smallest = &field.cleaned;
        }
    }
    const char start = (smallest == nullptr || smallest->front() == '-') ? 'A' : smallest->front();
    if (start >= 'A' && start <= 'Z')
    {
        return state.letterIndex[static_cast<std::size_t>(start - 'A')];
    }
    return 0; // digits and the signs after Z have no entry: nothing before can be skipped
}

void scanRecord(RunState& state, int level, RecordScan& scan, ScanMode mode,
                const std::vector<std::string>& replacements)
{
    const bool keepLabels = state.options.keepLabels;
    if (mode == ScanMode::restore)
    {
        for (auto& field : scan.fields)
        {
            field.resolved = field.resolved || !field.marked;
        }
    }
    auto& changes = state.levelChanges[static_cast<std::size_t>(level)];
    const auto& records = state.levelSideDefs[static_cast<std::size_t>(level)];
    for (int i = scanStartIndex(state, scan); i <= state.textureLast; ++i)
    {
        redrawLevelLine(state, changes, records, i);
        const auto& rule = state.textures[static_cast<std::size_t>(i)];
        const std::string& replacement = replacements[static_cast<std::size_t>(i)];
        bool allResolved = true;
        for (auto& field : scan.fields)
        {
            // Resolved fields are tested too: a later rule that begins with the same name
            // replaces the field again while the scan goes on for another field.
            if (field.cleaned.empty() || !field.marked)
            {
                continue;
            }
            const int order = rule.fromName.compare(0, field.cleaned.size(), field.cleaned);
            if (order == 0)
            {
                field.resolved = true;
                if (mode == ScanMode::replace && rule.ruleType == 'L' && keepLabels)
                {
                    state.labelKept = true;
                }
                else if (replacement != *field.value)
                {
                    *field.value = replacement;
                    ++changes;
                    field.replaced = true;
                    field.type = rule.ruleType;
                }
            }
            else if (order > 0)
            {
                field.resolved = true;
            }
        }
        for (const auto& field : scan.fields)
        {
            allResolved = allResolved && field.resolved;
        }
        if (allResolved)
        {
            return;
        }
    }
}

void replaceWallTextures(RunState& state)
{
    beginSection(state,
                 "#WALL TEXTURE CHANGES ('#R ', Level Index, SideDEFS#, Type, Abv, Blw, Reg)", 75);
    const auto replacements = replacementNames(state);
    for (int level = 0; level <= state.mapLast; ++level)
    {
        const auto slot = static_cast<std::size_t>(level);
        auto& changes = state.levelChanges[slot];
        auto& records = state.levelSideDefs[slot];
        changes = 0;
        records = 0;
        const auto& map = state.maps[slot];
        openLevelLine(state, "Replacing Level ", trimToLeadingRun(map.marker.name), 0, 0);
        const std::int32_t lumpOffset = map.lumps[sidedefs].lumpOffset;
        const std::int64_t lumpSize = map.lumps[sidedefs].lumpSize;
        for (std::int32_t k = 0; static_cast<std::int64_t>(sideDefSize) * (k + 1) <= lumpSize &&
                                 k < maxRecordsPerLevel;
             ++k)
        {
            if (!state.wad.sideDefInside(lumpOffset, k))
            {
                continue;
            }
            SideDef read;
            if (const auto kind = state.wad.readSideDef(lumpOffset, k, read);
                kind != platform::FailureKind::none)
            {
                reportFailure(state, kind);
                continue;
            }
            ++records;
            RecordScan scan(read);
            scanRecord(state, level, scan, ScanMode::replace, replacements);
            if (scan.anyReplaced())
            {
                if (const auto kind = state.wad.writeSideDef(lumpOffset, k, scan.record);
                    kind != platform::FailureKind::none)
                {
                    reportFailure(state, kind);
                }
                else
                {
                    journalWriteLine(state, journalRecord(level, k + 1, scan));
                }
            }
            redrawLevelLine(state, changes, records, k);
            endIfInterrupted(state);
        }
        closeLevelLine(state, changes, records);
    }
}

} // namespace lvlshift
