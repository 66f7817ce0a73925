#pragma once

#include "core/text.h"

#include <string>
#include <string_view>

namespace lvlshift
{

// Whether an entry of the table other than `self` already has `name` (as an engine compares
// names: up to the first character a name cannot hold, without regard to case). A rename to
// such a name would leave two entries that no restore could tell apart.
template <typename Table, typename NameOf>
bool namedInTable(const Table& table, int last, int self, std::string_view name, NameOf nameOf)
{
    const std::string wanted = trimToLeadingRun(upperCase(name));
    for (int i = 0; i <= last; ++i)
    {
        if (i != self &&
            trimToLeadingRun(upperCase(nameOf(table[static_cast<std::size_t>(i)]))) == wanted)
        {
            return true;
        }
    }
    return false;
}

} // namespace lvlshift
