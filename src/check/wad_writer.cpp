/*
 * Builds a PWAD in memory by growing the data and the directory side by side, then joining them
 * behind the header.
 */
#include "check/wad_writer.h"

#include "model/wad_records.h"

#include <cstdint>

namespace lvlshift::check
{

std::string pwadBytes(const std::vector<NewLump>& lumps)
{
    std::string data;
    std::string directory;
    for (const auto& lump : lumps)
    {
        // Taken before this lump's data is added: lumps of 5 and 3 bytes start at 12 and 17, the
        // directory at 20.
        appendInt32(directory, static_cast<std::int32_t>(headerSize + data.size()));
        appendInt32(directory, static_cast<std::int32_t>(lump.data.size()));
        std::string name = lump.name.substr(0, nameSize);
        name.resize(nameSize, '\0');
        directory += name;
        data += lump.data;
    }
    std::string out = "PWAD";
    appendInt32(out, static_cast<std::int32_t>(lumps.size()));
    appendInt32(out, static_cast<std::int32_t>(headerSize + data.size()));
    return out + data + directory;
}

} // namespace lvlshift::check
