#pragma once

#include "model/rule_set.h"
#include "model/wad_records.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lvlshift
{

// A field's 8 bytes as one word, as they lie in memory.
inline std::uint64_t nameBits(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// What one field's name meets in sorted rules, for any place the scan starts: the first rule
// at or after the name (where the field is settled) and the end of the rules that begin
// with it. A field's part in a scan follows from this, from where the scan starts and from
// where the record's last field is settled.
class FieldMemo
{
public:
    // What the field receives when the rest of its record cannot change that: kept here by
    // the cache that owns the memo, for its own mode.
    struct Part
    {
        enum Kind : std::uint8_t
        {
            unknown,
            alone,
            dependsOnRecord,
        };
        Kind kind = unknown;
        bool replaced = false;
        bool labelKept = false;
        bool keepOriginal = false;
        bool holds = false;     // replay: the field holds its conversion, not its original
        char type = ' ';        // the rule type of a replacement, else blank
        std::uint64_t bits = 0; // the field's bytes after the scan
    };
    // 32 bytes, aligned: an entry never spans two cache lines. Rule indices fit 16 bits, as
    // a run holds at most a few hundred rules.
    struct alignas(32) Entry
    {
        std::uint64_t key = 0;
        Part part;
        std::int16_t first = 0;
        std::int16_t matchEnd = 0;
        bool used = false;
        bool empty = false;   // no name: never tried against a rule
        bool settled = false; // no name or "-": settled before the scan
        char front = 0;       // the cleaned name's first character
    };
    explicit FieldMemo(const RuleSet& rules);
    // The entry lasts until the next call.
    Entry& entry(const std::uint8_t* field);
    // The entries of a record's three names (names: their 24 bytes), each name's bytes as a
    // word in values: where they lie when all three were met before; otherwise copies in
    // copies, since entry() may clear the memo for a later name.
    std::array<const Entry*, sideDefFieldCount>
    recordEntries(const std::uint8_t* names, std::array<std::uint64_t, sideDefFieldCount>& values,
                  std::array<Entry, sideDefFieldCount>& copies)
    {
        std::array<const Entry*, sideDefFieldCount> found{};
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            values[f] = nameBits(names + nameSize * f);
            found[f] = find(values[f]);
        }
        if (found[0] == nullptr || found[1] == nullptr || found[2] == nullptr)
        {
            for (std::size_t f = 0; f < sideDefFieldCount; ++f)
            {
                copies[f] = entry(names + nameSize * f);
                found[f] = &copies[f];
            }
        }
        return found;
    }
    // The entry of a name met before, when it lies in its first slot; else null. It changes
    // nothing, so entries found so stay put until the next entry().
    const Entry* find(std::uint64_t key) const
    {
        const Entry& slot = slots_[slotOf(key)];
        return slot.used && slot.key == key ? &slot : nullptr;
    }
    // The part of a name met before, found at its first slot; else null. Inline, so that the
    // three names of a record are looked up side by side.
    const Part* knownPart(std::uint64_t key) const
    {
        // A free slot's part is unknown: one test of the key and the kind serves, and no
        // branch waits on the slot's load.
        const Entry& slot = slots_[slotOf(key)];
        const unsigned known =
            (slot.key == key ? 1u : 0u) & (slot.part.kind != Part::unknown ? 1u : 0u);
        return known != 0 ? &slot.part : nullptr;
    }

private:
    static constexpr int slotBits = 12;
    static std::size_t slotOf(std::uint64_t key)
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
    }
    const RuleSet& rules_;
    // Open addressing: a name once met keeps its slot, however the names of a level mix.
    std::vector<Entry> slots_;
    std::size_t used_ = 0;
};

// A record's three memo entries, in place where they can be: a copy costs more than the scan.
using FieldEntries = std::array<const FieldMemo::Entry*, sideDefFieldCount>;

} // namespace lvlshift
