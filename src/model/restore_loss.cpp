// What a restore from the journal would not give back byte for byte: the fields whose
// original bytes the journal must carry.

#include "model/scan_cache.h"

#include <cstring>

namespace lvlshift
{

std::uint8_t
ScanCache::fieldsNotRestored(const std::array<std::uint64_t, sideDefFieldCount>& original,
                             const ScanOutcome& converted,
                             const std::array<std::int32_t, sideDefFieldCount>& lastRule)
{
    // A restore meets the converted names, or the original ones where a run stopped before
    // its write: both must come back as the original. What a converted name meets in the
    // reverse rules is known from the rule that gave it.
    std::array<std::uint64_t, sideDefFieldCount> convertedValues{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        convertedValues[f] = nameBits(converted.names.data() + nameSize * f);
    }
    std::array<std::uint8_t, sideDefNamesSize> originalBytes{};
    std::memcpy(originalBytes.data(), original.data(), sideDefNamesSize);
    std::array<std::uint64_t, sideDefFieldCount> originalValues{};
    std::array<FieldMemo::Entry, sideDefFieldCount> copies;
    const FieldEntries originalBack =
        reverseMemo_->recordEntries(originalBytes.data(), originalValues, copies);
    return lostFields(original, convertedValues, lastRule, originalBack, converted.replaced);
}

// A conversion calls it for every record whose names depend on each other.
std::uint8_t
ScanCache::lostFields(const std::array<std::uint64_t, sideDefFieldCount>& original,
                      const std::array<std::uint64_t, sideDefFieldCount>& converted,
                      const std::array<std::int32_t, sideDefFieldCount>& lastRule,
                      const FieldEntries& originalBack, std::uint8_t replaced) const
{
    FieldEntries convertedBack{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        convertedBack[f] = lastRule[f] >= 0
                               ? &replacementsBack_[static_cast<std::size_t>(lastRule[f])]
                               : originalBack[f];
    }
    const auto fromConverted = scan::restoredNames(*reverse_, convertedBack, converted, replaced);
    const auto fromOriginal = scan::restoredNames(*reverse_, originalBack, original, replaced);
    unsigned lost = 0;
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const std::uint64_t differs =
            (fromConverted[f] ^ original[f]) | (fromOriginal[f] ^ original[f]);
        lost |= (differs != 0 ? 1u : 0u) << f;
    }
    return static_cast<std::uint8_t>(lost & replaced);
}
bool ScanCache::restoredAlone(const std::uint8_t* field, std::uint64_t& restored)
{
    std::int32_t rule = -1;
    if (!scan::ruleAlone(*reverseMemo_, field, rule))
    {
        return false;
    }
    restored = rule < 0 ? nameBits(field) : reverse_->replacementBits(rule);
    return true;
}

} // namespace lvlshift
