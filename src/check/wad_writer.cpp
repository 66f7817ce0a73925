#include "check/wad_writer.h"

#include <cstdint>

namespace lvlshift::check
{

namespace
{

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

std::string pwadBytes(const std::vector<NewLump>& lumps)
{
    std::string data;
    std::string directory;
    constexpr std::uint32_t headerSize = 12;
    for (const auto& lump : lumps)
    {
        put32(directory, static_cast<std::uint32_t>(headerSize + data.size()));
        put32(directory, static_cast<std::uint32_t>(lump.data.size()));
        std::string name = lump.name.substr(0, 8);
        name.resize(8, '\0');
        directory += name;
        data += lump.data;
    }
    std::string out = "PWAD";
    put32(out, static_cast<std::uint32_t>(lumps.size()));
    put32(out, static_cast<std::uint32_t>(headerSize + data.size()));
    return out + data + directory;
}

} // namespace lvlshift::check
