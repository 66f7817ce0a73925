#pragma once

#include "run/run_state.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift
{

// A SIDEDEFS texture field as the rules see it: blanks gone, upper case, "-" kept as the
// mark of no texture, otherwise the run of lump-name characters from the start.
std::string cleanTextureName(std::string_view field);
// What a field receives from a rule: its toName cleaned and NUL-padded.
std::string replacementName(const TextureRule& rule);

// One SIDEDEFS record while the rules are matched against it.
struct RecordScan
{
    struct Field
    {
        std::string* value = nullptr;
        std::string cleaned;
        bool resolved = false;
        bool replaced = false;
        bool marked = true; // restore: the journal names this field
        char type = ' ';
    };

    SideDef record;
    std::array<Field, 3> fields; // upper, lower, middle

    explicit RecordScan(const SideDef& read);
    RecordScan(const RecordScan&) = delete;
    RecordScan& operator=(const RecordScan&) = delete;
    bool anyReplaced() const;
};

enum class ScanMode
{
    replace, // rules of type L are kept under /L
    restore, // only marked fields, and the rule type does not matter
};

int scanStartIndex(const RunState& state, const RecordScan& scan);
// Matches the record against the sorted rules; counts each replacement in levelChanges[level].
void scanRecord(RunState& state, int level, RecordScan& scan, ScanMode mode,
                const std::vector<std::string>& replacements);
std::vector<std::string> replacementNames(const RunState& state);

void replaceWallTextures(RunState& state);

} // namespace lvlshift
