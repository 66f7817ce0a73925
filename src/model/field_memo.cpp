/*
 * Looks up a name field's entry by its raw eight bytes, and on a first meeting cleans the name and
 * finds the sorted rules that begin with it. Later meetings cost only the probe.
 */
#include "model/field_memo.h"

#include <algorithm>

namespace lvlshift
{

static_assert(textureSlots <= INT16_MAX, "rule indices of a memo entry are 16 bits");

FieldMemo::FieldMemo(const RuleSet& rules) : rules_(rules), slots_(std::size_t{1} << slotBits) {}

FieldMemo::Entry& FieldMemo::entry(const std::uint8_t* field)
{
    const std::uint64_t key = nameBits(field);
    constexpr std::size_t mask = (std::size_t{1} << slotBits) - 1;
    std::size_t at = slotOf(key);
    // The probe ends because at least half of the 4096 slots stay free.
    for (; slots_[at].used; at = (at + 1) & mask)
    {
        if (slots_[at].key == key)
        {
            return slots_[at];
        }
    }
    // Half full: a file of ever new names starts afresh rather than probing long runs.
    if (used_ >= slots_.size() / 2)
    {
        // Clearing ends every entry handed out before, so the slot is worked out anew.
        std::fill(slots_.begin(), slots_.end(), Entry{});
        used_ = 0;
        at = slotOf(key);
    }
    ++used_;
    Entry& slot = slots_[at];
    const std::string cleaned =
        cleanTextureName(std::string_view(reinterpret_cast<const char*>(field), nameSize));
    slot = Entry{};
    slot.key = key;
    slot.used = true;
    slot.empty = cleaned.empty();
    slot.settled = slot.empty || cleaned == "-";
    slot.front = slot.empty ? '\0' : cleaned.front();
    if (!slot.empty)
    {
        const auto all = rules_.rules();
        // Only the rule's first cleaned.size() characters are compared, so longer names count as
        // equal. With BRICK, STONE, STONE2 and WOOD, "STONE" gets first 1 and matchEnd 3.
        const auto order = [&cleaned](const TextureRule& rule)
        { return rule.fromName.compare(0, cleaned.size(), cleaned); };
        const auto first = std::partition_point(all.begin(), all.end(),
                                                [&](const TextureRule& r) { return order(r) < 0; });
        const auto end = std::partition_point(first, all.end(),
                                              [&](const TextureRule& r) { return order(r) == 0; });
        slot.first = static_cast<std::int16_t>(first - all.begin());
        slot.matchEnd = static_cast<std::int16_t>(end - all.begin());
    }
    return slot;
}

} // namespace lvlshift
