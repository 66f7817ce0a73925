#pragma once

#include "core/run_state.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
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

// Sorted texture rules with their letter index and what each rule puts into a field.
class RuleSet
{
public:
    // The run's own rules, sorted and indexed already.
    explicit RuleSet(const RunState& state);
    // The rules a restore reads back from the journal this run writes: each rule turned
    // round (the DOOM II name found, the DOOM I name put back), then sorted and indexed.
    static RuleSet reversed(const RunState& state);

    std::span<const TextureRule> rules() const
    {
        return rules_;
    }
    const std::string& replacement(int i) const
    {
        return replacements_[static_cast<std::size_t>(i)];
    }
    int startIndex(char start) const;
    // Sorted on fromName, as the run sorts its rules: then the rules that begin with a name
    // lie side by side, and a field can be matched without trying the rules one by one.
    bool sorted() const
    {
        return sorted_;
    }
    // The replacement of rule i as the 8 bytes of a field, for a comparison in one step.
    std::uint64_t replacementBits(int i) const
    {
        return replacementBits_[static_cast<std::size_t>(i)];
    }

private:
    RuleSet() = default;

    std::vector<TextureRule> rules_;
    std::array<std::int32_t, letterCount> letterIndex_{};
    std::vector<std::string> replacements_;
    std::vector<std::uint64_t> replacementBits_;
    bool sorted_ = false;
};

enum class ScanMode
{
    replace, // rules of type L are kept under /L
    restore, // only marked fields, and the rule type does not matter
    // Marked fields get what the conversion gave the record that a restore would give back:
    // what the conversion wrote, whether the record holds its originals or that already.
    replay,
};

// One SIDEDEFS record's names while the rules are matched against them.
struct RecordScan
{
    struct Field
    {
        std::string value;
        std::string cleaned;
        bool resolved = false;
        bool replaced = false;
        bool marked = true; // restore: the journal names this field
        char type = ' ';
        std::int32_t changes = 0; // the replacements it received
    };

    std::array<Field, sideDefFieldCount> fields;

    RecordScan(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks);
};

// What matching the rules does to one record; the same for every record with its names. A
// restore-mode cache fills in only the names, replaced and changes; a replay-mode one the
// names, rewritten, changes (what the conversion counted in the fields it rewrites), replaced
// (the fields it rewrites that the conversion counted) and holdsConversion.
struct ScanOutcome
{
    std::array<std::uint8_t, sideDefNamesSize> names{};
    std::array<char, sideDefFieldCount> types{};
    std::uint8_t replaced = 0; // bit f: field f received a replacement
    // Bit f: a restore from the journal could not give field f back byte for byte (the rules
    // give another spelling, or they would change the field had the write not happened), so
    // the journal carries its original bytes.
    std::uint8_t keepOriginal = 0;
    std::int32_t changes = 0;
    bool labelKept = false;
    // Replay, bit f: field f holds what the conversion wrote there, which is not its original.
    std::uint8_t holdsConversion = 0;
    std::uint8_t rewritten = 0; // replay, bit f: field f gets other bytes
    // Columns 12 on of the record's "#R " line, its line end included: the three field groups.
    std::array<char, 11> recordTail{};
};

// Matches the record against the rules; counts each replacement in changes and redraws the
// level's progress line while the scan runs, when state is given.
void scanRecord(const RuleSet& rules, RecordScan& scan, ScanMode mode, bool keepLabels,
                std::int32_t& changes, bool& labelKept, RunState* progress, int level);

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

// scanRecord's outcome for sorted rules, from the fields' memos; marks and outcome as there.
void scanRecordSorted(const RuleSet& rules, FieldMemo& memo,
                      std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                      ScanMode mode, bool keepLabels, ScanOutcome& outcome);

// The scan's outcome depends on the three names alone (and, in a restore, on which fields
// the journal marks): records that repeat a combination take it from here.
class ScanCache
{
public:
    // With reverse rules, replace outcomes also tell which fields must keep their originals;
    // a replay needs them for what a restore gives back. keepLabels is the /L of the
    // conversion whose outcomes these are: a replay takes it from the journal, not from its
    // own command line.
    ScanCache(const RuleSet& rules, ScanMode mode, const RuleSet* reverse = nullptr,
              bool keepLabels = false);
    const ScanOutcome& outcome(RunState& state, int level,
                               std::span<const std::uint8_t, sideDefNamesSize> names,
                               std::uint8_t marks)
    {
        const std::uint64_t a = load64(names.data());
        const std::uint64_t b = load64(names.data() + 8);
        const std::uint64_t c = load64(names.data() + 16);
        // Neighbouring records often repeat their names: the last outcome is tried first.
        if (last_ != nullptr && last_->holds(a, b, c, marks))
        {
            return last_->outcome;
        }
        if (++round_ == roundLength)
        {
            chooseWay();
        }
        if (!recordsRepeat_)
        {
            // Each record is worked out from its names' memos and kept only as the last one.
            Slot& slot = composed_;
            if (!compose(state, names, marks, slot.outcome))
            {
                ++roundMisses_;
                scan(state, level, names, marks, slot.outcome);
                describe(slot.outcome);
            }
            return keep(slot, a, b, c, marks);
        }
        // The slot comes from the top bits of a sum of products, which depend on every byte;
        // the three products do not wait for each other.
        const std::uint64_t hash = a * 0x9E3779B97F4A7C15ull + b * 0xC2B2AE3D27D4EB4Full +
                                   c * 0x165667B19E3779F9ull + marks * 0xD6E8FEB86659FD93ull;
        Slot& slot = slots_[hash >> (64 - cacheBits)];
        if (slot.used && slot.holds(a, b, c, marks))
        {
            last_ = &slot;
            return slot.outcome;
        }
        ++roundMisses_;
        if (!compose(state, names, marks, slot.outcome))
        {
            scan(state, level, names, marks, slot.outcome);
            describe(slot.outcome);
        }
        return keep(slot, a, b, c, marks);
    }

    // A replay's outcome for a record whose originals the journal kept (bit f of kept for
    // field f, its bytes in originals), which decide it: worked out afresh, not kept. It
    // lasts until the next call.
    const ScanOutcome& replayed(std::span<const std::uint8_t, sideDefNamesSize> names,
                                std::uint8_t marks,
                                std::span<const std::uint8_t, sideDefNamesSize> originals,
                                std::uint8_t kept)
    {
        if (!replayedAlone(names, marks, originals.data(), kept, replayed_))
        {
            replayScan(names, marks, originals.data(), kept, replayed_);
        }
        return replayed_;
    }

private:
    static constexpr int cacheBits = 12;
    static std::uint64_t load64(const std::uint8_t* bytes)
    {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    struct Slot
    {
        bool used = false;
        std::uint8_t marks = 0;
        std::array<std::uint64_t, sideDefFieldCount> key{}; // the three names as they lie
        ScanOutcome outcome;

        bool holds(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint8_t with) const
        {
            return ((key[0] ^ a) | (key[1] ^ b) | (key[2] ^ c)) == 0 && marks == with;
        }
    };
    static void describe(ScanOutcome& outcome);
    const ScanOutcome& keep(Slot& slot, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                            std::uint8_t marks)
    {
        slot.used = true;
        slot.marks = marks;
        slot.key = {a, b, c};
        last_ = &slot;
        return slot.outcome;
    }
    bool compose(RunState&, std::span<const std::uint8_t, sideDefNamesSize> names,
                 std::uint8_t marks, ScanOutcome& found)
    {
        return rules_.sorted() && composeFromParts(names, marks, keepLabels_, found);
    }
    // Whether the record cache or the names' memos serve a level better is seen as it goes:
    // the outcomes are the same either way.
    void chooseWay()
    {
        // Records that miss the cache go to the memos, records the memos cannot settle back.
        if (roundMisses_ >= roundLength / 2)
        {
            recordsRepeat_ = !recordsRepeat_;
        }
        round_ = 0;
        roundMisses_ = 0;
    }
    void scan(RunState& state, int level, std::span<const std::uint8_t, sideDefNamesSize> names,
              std::uint8_t marks, ScanOutcome& found);
    bool restoredAlone(const std::uint8_t* field, std::uint64_t& restored);
    FieldMemo::Part fieldPart(const std::uint8_t* field, bool keepLabels);
    FieldMemo::Part replayPart(const std::uint8_t* field);
    // A replayed field's part from its bytes and its original, when the conversion of that
    // does not depend on the rest of the record.
    bool replayedFrom(std::uint64_t held, std::uint64_t original, FieldMemo::Part& part);
    // A replay's outcome from its fields alone, originals kept or not; false when one of
    // them depends on the rest of the record.
    bool replayedAlone(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                       const std::uint8_t* originals, std::uint8_t kept, ScanOutcome& found);
    // originals: null when kept is 0.
    void replayScan(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                    const std::uint8_t* originals, std::uint8_t kept, ScanOutcome& found);
    bool composeDependent(const std::array<std::uint64_t, sideDefFieldCount>& values,
                          bool keepLabels, ScanOutcome& found) const;
    bool composeFromParts(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                          bool keepLabels, ScanOutcome& found);
    void combineParts(const std::array<const FieldMemo::Part*, sideDefFieldCount>& parts,
                      const std::array<std::uint64_t, sideDefFieldCount>& values,
                      std::uint8_t marks, ScanOutcome& found) const;
    // The replaced fields a restore would not give back byte for byte, from the converted
    // names or from the originals where the write never happened.
    std::uint8_t lostFields(const std::array<std::uint64_t, sideDefFieldCount>& original,
                            const std::array<std::uint64_t, sideDefFieldCount>& converted,
                            const std::array<std::int32_t, sideDefFieldCount>& lastRule,
                            const FieldEntries& originalBack, std::uint8_t replaced) const;
    std::uint8_t fieldsNotRestored(const std::array<std::uint64_t, sideDefFieldCount>& original,
                                   const ScanOutcome& converted,
                                   const std::array<std::int32_t, sideDefFieldCount>& lastRule);
    std::uint8_t fieldsNotRestored(std::span<const std::uint8_t, sideDefNamesSize> original,
                                   std::span<const std::uint8_t, sideDefNamesSize> names,
                                   std::uint8_t marks);

    const RuleSet& rules_;
    ScanMode mode_;
    const RuleSet* reverse_;
    bool keepLabels_;
    FieldMemo memo_;
    std::unique_ptr<FieldMemo> reverseMemo_;
    std::vector<FieldMemo::Entry> replacementsBack_; // of each rule's replacement, reversed
    std::vector<Slot> slots_;
    Slot composed_;
    ScanOutcome replayed_;
    const Slot* last_ = nullptr;
    static constexpr std::uint32_t roundLength = 4096;
    bool recordsRepeat_ = true;
    std::uint32_t round_ = 0;
    // Record cache misses, or records the memos could not settle.
    std::uint32_t roundMisses_ = 0;
};

} // namespace lvlshift
