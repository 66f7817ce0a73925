#pragma once

#include "model/texture_rules.h"
#include "model/wad_records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift
{

struct RunOptions
{
    bool showHelp = false;
    bool quiet = false;
    bool restore = false;
    bool keepLabels = false;
    bool allowIwad = false;
    bool bypassTextures = false;
    bool noBackup = false;
    bool overwriteJournal = false;
};

// A directory name as it was before the conversion renamed it, and the name the conversion
// gave it (empty when the journal does not tell).
struct OriginalName
{
    std::int64_t entryOffset = 0;
    std::string name = std::string(nameSize, '\0');
    std::string given;
    char tag = ' '; // of the record that gave it: 'E', 'M', 'D' or 'P'
};

// The progress line that is open on the console.
struct ProgressState
{
    int counterColumn = 1;
    std::string opening; // held back until the line is finished when not on a terminal
    std::int64_t lastRedraw = 0;
    unsigned redrawCalls = 0;
};

// Thrown to end the run; caught once, in runConversion.
struct RunEnded
{
    int status = 0;
    bool interrupted = false; // SIGINT or SIGTERM: the record in hand is finished first
};

// A name a journal's record gave a directory entry, with the record's tag letter.
struct GivenName
{
    char tag = ' '; // 'E', 'M', 'D' or 'P'
    std::string name;
    bool operator==(const GivenName&) const = default;
};

struct RunState
{
    RunOptions options;
    bool journalReplay = false;
    bool journalExists = false;
    bool backupExists = false;
    bool backupMade = false; // by this run: a run that ends before the WAD changes removes it
    bool batchExists = false;
    // A field kept under /L because it matched a rule of type L.
    bool labelKept = false;
    // Replay: the conversion that wrote the journal kept labels under /L (its launch command
    // names the label WAD).
    bool journalKeptLabels = false;

    std::string commandLine;
    std::string optionLine; // commandLine without the names of existing files: options only
    std::string wadPath;
    std::string dataPath;
    std::string journalPath;
    std::string batchPath;
    std::string backupPath;
    std::string wadFileName;
    std::string startTime;
    std::string warpTarget;
    std::string launchCommand;

    // While the journal is judged (before the backup), a failed WAD read gets no report of its
    // own: a missing medium is tried once more at once, without the prompt, and any other
    // failure ends the run as a read failure. The WAD is read there for the journal's test,
    // which no WAD failure answers.
    bool judgingJournal = false;
    bool defaultData = false; // dataPath is the default name, not one given with /C:
    ProgressState progress;

    WadHeader header;

    std::array<MapEntry, mapSlots> maps{};
    int mapLast = -1;
    std::array<LumpRef, musicSlots> music{};
    int musicLast = -1;
    std::array<LumpRef, demoSlots> demos{};
    std::array<DemoHeader, demoSlots> demoHeaders{};
    int demoLast = -1;

    std::array<TextureRule, textureSlots> textures{};
    int textureLast = -1;
    std::array<PatchRule, patchSlots> patches{};
    int patchLast = -1;

    // Restore: the names the journal's "#E ", "#M ", "#D " and "#P " records gave entries.
    // A restore renames only those back, and each pass only what its own records gave: a
    // MAP01 the conversion left alone stays MAP01, and a patch a "#P " rule named D_SHAWN3
    // is no music of the music pass.
    std::vector<GivenName> givenNames;
    bool givenNamesKnown = false;
    bool restoreMayRename(char tag, const std::string& name) const
    {
        if (!options.restore || !givenNamesKnown)
        {
            return true;
        }
        const std::string wanted = trimToLeadingRun(name);
        return std::any_of(givenNames.begin(), givenNames.end(),
                           [&](const GivenName& given)
                           { return given.tag == tag && given.name == wanted; });
    }

    // Restore and replay: the original bytes of directory names, from the journal's "#N "
    // records.
    std::array<OriginalName, renameSlots> originalNames{};
    int originalNameLast = -1;

    std::array<std::int32_t, mapSlots> levelChanges{};
    std::array<std::int32_t, mapSlots> levelSideDefs{};

    bool journalActive() const
    {
        return !options.restore && !journalReplay;
    }
};

} // namespace lvlshift
