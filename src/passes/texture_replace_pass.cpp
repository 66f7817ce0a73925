#include "passes/texture_replace_pass.h"

#include "data/journal.h"
#include "passes/progress.h"
#include "run/error_traps.h"

#include <charconv>
#include <cstring>
#include <iterator>

namespace lvlshift
{

namespace
{

// Record numbers beyond this do not fit the journal's six columns.
constexpr std::int32_t maxRecordsPerLevel = 999999;

// Right-aligned digits ending just before end; the field was filled with blanks.
void putDigits(char* end, std::int64_t value)
{
    char digits[20];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    const auto length = static_cast<std::size_t>(written - digits);
    std::memcpy(end - length, digits, length);
}

std::uint64_t load64(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

constexpr std::size_t cacheSlots = 4096; // a power of two
constexpr std::size_t namesAt = 4;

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

JournalRecord journalRecord(int level, std::int32_t number, const ScanCache::Outcome& outcome)
{
    static constexpr std::array<char, 3> marks = {'A', 'B', 'R'};
    // The same bytes as the "## ######" format gives: levels and record numbers always fit.
    JournalRecord record;
    char* line = record.bytes.data();
    std::memcpy(line, "#R                   ", record.bytes.size());
    putDigits(line + 5, level + 1);
    putDigits(line + 12, number);
    for (std::size_t f = 0; f < marks.size(); ++f)
    {
        char* group = line + 12 + 3 * f;
        group[1] = (outcome.replaced >> f & 1) != 0 ? outcome.types[f] : '-';
        group[2] = (outcome.replaced >> f & 1) != 0 ? marks[f] : '-';
    }
    return record;
}

ScanCache::ScanCache() : slots_(cacheSlots) {}

const ScanCache::Outcome& ScanCache::outcome(RunState& state, int level, const SideDefBytes& bytes,
                                             std::uint8_t marks, ScanMode mode,
                                             const std::vector<std::string>& replacements)
{
    const std::uint8_t* names = bytes.data() + namesAt;
    // Neighbouring records often repeat their names: the last outcome is tried first.
    if (last_ != nullptr && last_->used && last_->marks == marks &&
        std::memcmp(last_->key.data(), names, namesSize) == 0)
    {
        return last_->outcome;
    }
    std::uint64_t hash = (load64(names) * 0x9E3779B97F4A7C15ull) ^ load64(names + 8);
    hash = (hash * 0xC2B2AE3D27D4EB4Full) ^ load64(names + 16);
    hash = (hash * 0x165667B19E3779F9ull) ^ marks;
    hash ^= hash >> 29;
    Slot& slot = slots_[hash & (cacheSlots - 1)];
    last_ = &slot;
    if (slot.used && slot.marks == marks && std::memcmp(slot.key.data(), names, namesSize) == 0)
    {
        return slot.outcome;
    }
    SideDef read = decodeSideDef(bytes);
    RecordScan scan(read);
    for (std::size_t f = 0; f < scan.fields.size(); ++f)
    {
        scan.fields[f].marked = (marks >> f & 1) != 0;
    }
    auto& changes = state.levelChanges[static_cast<std::size_t>(level)];
    const std::int32_t before = changes;
    const bool labelKeptBefore = state.labelKept;
    state.labelKept = false;
    scanRecord(state, level, scan, mode, replacements);
    Outcome found;
    found.changes = changes - before;
    found.labelKept = state.labelKept;
    changes = before;
    state.labelKept = labelKeptBefore;
    const SideDefBytes written = encodeSideDef(scan.record);
    std::memcpy(found.names.data(), written.data() + namesAt, namesSize);
    for (std::size_t f = 0; f < scan.fields.size(); ++f)
    {
        found.types[f] = scan.fields[f].type;
        found.replaced =
            static_cast<std::uint8_t>(found.replaced | (scan.fields[f].replaced ? 1u << f : 0u));
    }
    slot.used = true;
    slot.marks = marks;
    std::memcpy(slot.key.data(), names, namesSize);
    slot.outcome = found;
    return slot.outcome;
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
    ScanCache cache;
    constexpr std::uint8_t allFields = 7;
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
        for (std::int32_t k = 0;
             static_cast<std::int64_t>(sideDefSize) * (k + 1) <= lumpSize && k < maxRecordsPerLevel;
             ++k)
        {
            if (!state.wad.sideDefInside(lumpOffset, k))
            {
                continue;
            }
            SideDefBytes bytes{};
            if (const auto kind = state.wad.readSideDefBytes(lumpOffset, k, bytes);
                kind != platform::FailureKind::none)
            {
                reportFailure(state, kind);
                continue;
            }
            ++records;
            const auto& outcome =
                cache.outcome(state, level, bytes, allFields, ScanMode::replace, replacements);
            changes += outcome.changes;
            state.labelKept = state.labelKept || outcome.labelKept;
            if (outcome.replaced != 0)
            {
                std::memcpy(bytes.data() + namesAt, outcome.names.data(), outcome.names.size());
                if (const auto kind = state.wad.writeSideDefBytes(lumpOffset, k, bytes);
                    kind != platform::FailureKind::none)
                {
                    reportFailure(state, kind);
                }
                else
                {
                    journalWriteLine(state, journalRecord(level, k + 1, outcome).text());
                }
            }
            redrawLevelLine(state, changes, records, k);
            endIfInterrupted(state);
        }
        closeLevelLine(state, changes, records);
    }
}

} // namespace lvlshift
