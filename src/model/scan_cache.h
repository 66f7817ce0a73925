#pragma once

#include "model/field_memo.h"
#include "model/record_scan.h"
#include "model/rule_set.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lvlshift
{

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
    const ScanOutcome& outcome(std::span<const std::uint8_t, sideDefNamesSize> names,
                               std::uint8_t marks)
    {
        const std::uint64_t a = nameBits(names.data());
        const std::uint64_t b = nameBits(names.data() + 8);
        const std::uint64_t c = nameBits(names.data() + 16);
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
            if (!composeFromParts(names, marks, slot.outcome))
            {
                ++roundMisses_;
                scan(names, marks, slot.outcome);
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
        if (!composeFromParts(names, marks, slot.outcome))
        {
            scan(names, marks, slot.outcome);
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
    const ScanOutcome& keep(Slot& slot, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                            std::uint8_t marks)
    {
        slot.used = true;
        slot.marks = marks;
        slot.key = {a, b, c};
        last_ = &slot;
        return slot.outcome;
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
    // The long way, for a record the memos cannot settle; the record line's tail included.
    void scan(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
              ScanOutcome& found);
    bool restoredAlone(const std::uint8_t* field, std::uint64_t& restored);
    FieldMemo::Part fieldPart(const std::uint8_t* field);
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
                          ScanOutcome& found) const;
    bool composeFromParts(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                          ScanOutcome& found);
    void combineParts(const std::array<const FieldMemo::Part*, sideDefFieldCount>& parts,
                      const std::array<std::uint64_t, sideDefFieldCount>& values,
                      std::uint8_t marks, ScanOutcome& found) const;
    // What a restore would lose (restore_loss.cpp): the replaced fields it would not give
    // back byte for byte, from the converted names or from the originals where the write
    // never happened.
    std::uint8_t lostFields(const std::array<std::uint64_t, sideDefFieldCount>& original,
                            const std::array<std::uint64_t, sideDefFieldCount>& converted,
                            const std::array<std::int32_t, sideDefFieldCount>& lastRule,
                            const FieldEntries& originalBack, std::uint8_t replaced) const;
    std::uint8_t fieldsNotRestored(const std::array<std::uint64_t, sideDefFieldCount>& original,
                                   const ScanOutcome& converted,
                                   const std::array<std::int32_t, sideDefFieldCount>& lastRule);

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
