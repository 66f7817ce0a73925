#include "check/wad_image.h"

#include "check/texture_lumps.h"

namespace lvlshift::check
{

namespace
{

constexpr std::size_t headerSize = 12;
constexpr std::size_t entrySize = 16;
constexpr std::size_t nameSize = 8;

} // namespace

std::int16_t int16At(std::string_view bytes, std::size_t at)
{
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    const auto b1 = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<std::int16_t>(b0 | b1 << 8);
}

std::int32_t int32At(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

std::string engineName(std::string_view bytes, std::size_t at)
{
    std::string name;
    for (std::size_t i = 0; i < nameSize && at + i < bytes.size() && bytes[at + i] != '\0'; ++i)
    {
        const char c = bytes[at + i];
        name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return name;
}

WadDamage WadImage::parse(std::string bytes)
{
    bytes_ = std::move(bytes);
    lumps_.clear();
    if (bytes_.size() < headerSize)
    {
        return WadDamage::directoryOutside;
    }
    type_ = bytes_.substr(0, 4);
    if (type_ != "IWAD" && type_ != "PWAD")
    {
        return WadDamage::notAWad;
    }
    const std::int64_t count = int32At(bytes_, 4);
    const std::int64_t directory = int32At(bytes_, 8);
    const auto fileSize = static_cast<std::int64_t>(bytes_.size());
    if (count < 0 ||
        (count > 0 && (directory < static_cast<std::int64_t>(headerSize) ||
                       directory + static_cast<std::int64_t>(entrySize) * count > fileSize)))
    {
        return WadDamage::directoryOutside;
    }
    lumps_.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
    {
        const auto at =
            static_cast<std::size_t>(directory + static_cast<std::int64_t>(entrySize) * i);
        WadLump lump;
        lump.offset = int32At(bytes_, at);
        lump.size = int32At(bytes_, at + 4);
        lump.name = engineName(bytes_, at + 8);
        lump.inside = lump.offset >= 0 && lump.size >= 0 && lump.offset + lump.size <= fileSize;
        lumps_.push_back(std::move(lump));
    }
    return WadDamage::none;
}

std::string_view WadImage::data(const WadLump& lump) const
{
    if (!lump.inside)
    {
        return {};
    }
    return std::string_view(bytes_).substr(static_cast<std::size_t>(lump.offset),
                                           static_cast<std::size_t>(lump.size));
}

const WadLump* WadImage::find(std::string_view name) const
{
    for (auto it = lumps_.rbegin(); it != lumps_.rend(); ++it)
    {
        if (it->name == name)
        {
            return &*it;
        }
    }
    return nullptr;
}

std::optional<std::vector<TextureDefinition>> decodeTextureLump(std::string_view lump)
{
    auto read = readTextureLump(lump);
    if (!read.problems.empty())
    {
        return std::nullopt;
    }
    std::vector<TextureDefinition> textures;
    for (auto& texture : read.textures)
    {
        TextureDefinition definition{std::move(texture.name), {}};
        for (const auto& patch : texture.patches)
        {
            definition.patches.push_back(patch.patch);
        }
        textures.push_back(std::move(definition));
    }
    return textures;
}

std::optional<std::vector<std::string>> decodePatchNames(std::string_view lump)
{
    auto read = readPatchNames(lump);
    if (!read.problems.empty())
    {
        return std::nullopt;
    }
    return std::move(read.names);
}

} // namespace lvlshift::check
