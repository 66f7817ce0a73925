#include "data/conversion_data.h"

#include "core/error_traps.h"
#include "data/journal.h"
#include "model/rule_set.h"
#include "platform/console.h"
#include "platform/files.h"

namespace lvlshift
{

namespace
{

void readRuleLines(RunState& state, platform::TextReader& reader, bool originalsOnly)
{
    std::string_view line;
    for (;;)
    {
        // A journal's record lines hold no rule: millions of them are passed over here, the
        // lines as a conversion writes them by their lengths alone, as the two kinds mix.
        if (const char* next = reader.peek(3); next != nullptr)
        {
            const std::string_view tag(next, 3);
            if ((isRecordLine(tag) || isOriginalLine(tag)) &&
                reader.skipLine(isRecordLine(tag) ? recordLineLength : originalLineLength))
            {
                continue;
            }
        }
        if (!reader.nextLine(line))
        {
            break;
        }
        if (isRecordLine(line) || isOriginalLine(line))
        {
            continue;
        }
        if (originalsOnly)
        {
            if (line.size() >= 3 && line[0] == '#' && line[2] == ' ')
            {
                takeOriginalNameLine(state, line);
            }
            continue;
        }
        takeRuleLine(state, line);
    }
}

} // namespace

void takeRuleLine(RunState& state, std::string_view rawLine)
{
    // Most lines of a journal are records: the tag decides before the line is upper-cased.
    if (rawLine.size() < 3 || rawLine[0] != '#' || rawLine[2] != ' ')
    {
        return;
    }
    if ((state.options.restore || state.journalReplay) && takeOriginalNameLine(state, rawLine))
    {
        return;
    }
    if (const auto command = parseCommandRecord(rawLine); command && state.journalReplay)
    {
        // The launch command names the label WAD when the conversion kept a label under /L.
        // Without a kept label its /L changed nothing: a replay may then scan as without it.
        state.journalKeptLabels = commandKeepsLabels(*command);
        return;
    }
    // A restore renames back only what the journal's records say the conversion renamed.
    if (state.options.restore && state.givenNamesKnown)
    {
        if (const auto record = parseDirectoryRecord(rawLine))
        {
            if (auto name = givenName(*record);
                !name.empty() && state.givenNames.size() < journalGivenNamesLimit)
            {
                state.givenNames.push_back({record->tag, std::move(name)});
            }
        }
    }
    // A replay reads the journal's lines, which stand as (new name, old name).
    const bool swap = state.journalReplay;
    if (auto rule = textureRuleOfLine(rawLine); rule && state.textureLast < textureSlots - 1)
    {
        if (swap)
        {
            std::swap(rule->fromName, rule->toName);
        }
        state.textures[static_cast<std::size_t>(++state.textureLast)] = std::move(*rule);
    }
    else if (auto patch = patchRuleOfLine(rawLine); patch && state.patchLast < patchSlots - 1)
    {
        if (swap)
        {
            std::swap(patch->fromName, patch->toName);
        }
        state.patches[static_cast<std::size_t>(++state.patchLast)] = std::move(*patch);
    }
}

void loadConversionData(RunState& state)
{
    std::string shownName = state.dataPath;
    std::string openName = state.dataPath;
    if (state.dataPath == defaultDataName &&
        platform::probeRead(state.dataPath) == platform::FailureKind::fileNotFound)
    {
        // No data file of the user's own: the copy installed with the program serves.
        if (const auto installed = platform::installedDataFile(defaultDataName); !installed.empty())
        {
            openName = installed;
            shownName = installed;
        }
    }
    platform::TextReader reader;
    if (const auto kind = reader.open(openName); kind != platform::FailureKind::none)
    {
        reportFailure(state, Report::dataFile, kind);
        platform::printErrorLine("ERROR: Conversion file can't be opened!");
        throw RunEnded{1};
    }
    if (!state.options.quiet)
    {
        platform::printLine("Using..." + shownName + " for conversion!");
    }
    state.textureLast = -1;
    state.patchLast = -1;
    state.originalNameLast = -1;
    state.journalKeptLabels = false;
    state.givenNames.clear();
    state.givenNamesKnown = state.options.restore;
    readRuleLines(state, reader, false);
    if (reader.failure() != platform::FailureKind::none)
    {
        // The lines after a failed read are not known: going on would convert, restore or
        // replay with some of the rules or names left out.
        reportFailure(state, Report::dataFile, reader.failure());
        platform::printErrorLine("ERROR: Conversion file can't be opened!");
        throw RunEnded{1};
    }
}

void loadOriginalNames(RunState& state)
{
    state.originalNameLast = -1;
    platform::TextReader reader;
    if (reader.open(state.journalPath) != platform::FailureKind::none)
    {
        return; // nothing to mend or put back: the run goes on as it would without them
    }
    readRuleLines(state, reader, true);
    if (reader.failure() != platform::FailureKind::none)
    {
        endForUnreadableJournal(reader.failure());
    }
}

} // namespace lvlshift
