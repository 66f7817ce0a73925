#pragma once

#include "model/wad_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift::testing
{

// Little-endian pieces of a WAD, for fixtures built in the test.
using lvlshift::appendInt16;
using lvlshift::appendInt32;

inline std::string name8(std::string_view name)
{
    std::string field(name.substr(0, 8));
    field.resize(8, '\0');
    return field;
}

// One 30-byte SIDEDEFS record.
inline std::string sideDef(std::string_view upper, std::string_view lower, std::string_view middle,
                           std::int16_t x = 0, std::int16_t y = 0, std::int16_t sector = 0)
{
    std::string bytes;
    appendInt16(bytes, x);
    appendInt16(bytes, y);
    bytes += name8(upper) + name8(lower) + name8(middle);
    appendInt16(bytes, sector);
    return bytes;
}

class WadBuilder
{
public:
    WadBuilder& type(std::string_view wadType)
    {
        type_ = std::string(wadType);
        return *this;
    }
    // A lump; a name of exactly 8 bytes is taken as the whole field (NULs and all).
    WadBuilder& lump(std::string_view name, std::string_view data = {})
    {
        lumps_.push_back({name8(name), std::string(data)});
        return *this;
    }
    // A level marker with its ten lumps; sideDefs is the SIDEDEFS data.
    WadBuilder& level(std::string_view marker, std::string_view sideDefs)
    {
        lump(marker);
        for (const auto& levelLump : levelLumpNames)
        {
            lump(levelLump.name, levelLump.slot == sidedefs ? sideDefs : std::string_view("data"));
        }
        return *this;
    }
    std::string bytes() const
    {
        std::string data;
        std::vector<std::int32_t> offsets;
        for (const auto& l : lumps_)
        {
            offsets.push_back(static_cast<std::int32_t>(12 + data.size()));
            data += l.data;
        }
        std::string out = type_;
        appendInt32(out, static_cast<std::int32_t>(lumps_.size()));
        appendInt32(out, static_cast<std::int32_t>(12 + data.size()));
        out += data;
        for (std::size_t i = 0; i < lumps_.size(); ++i)
        {
            appendInt32(out, offsets[i]);
            appendInt32(out, static_cast<std::int32_t>(lumps_[i].data.size()));
            out += lumps_[i].name;
        }
        return out;
    }

private:
    struct Lump
    {
        std::string name;
        std::string data;
    };
    std::string type_ = "PWAD";
    std::vector<Lump> lumps_;
};

} // namespace lvlshift::testing
