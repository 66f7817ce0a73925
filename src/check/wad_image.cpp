/*
 * Reads a WAD's bytes into a checked directory and answers lookups by name from it. parse must
 * come first: it takes over the bytes and fills the lump list, from which find returns pointers
 * and data returns views into those same bytes. The two decoders at the end stand apart from the
 * image and reduce a lump's text or texture records to what the checks need.
 */
#include "check/wad_image.h"

#include "check/texture_lumps.h"
#include "model/wad_records.h"

namespace lvlshift::check
{

// Stops at the first NUL, after nameSize bytes or at the end of the input, so an offset past the
// end gives an empty name.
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

// Pointers and views handed out earlier do not outlive a new parse. On damage the lump list stays
// empty.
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
    const std::int64_t count = getInt32(bytes_, 4);
    const std::int64_t directory = getInt32(bytes_, 8);
    const auto fileSize = static_cast<std::int64_t>(bytes_.size());
    // The sum is taken in 64 bits, so large header values cannot wrap. Passing it also bounds the
    // count by the file size before memory is reserved for it. An empty directory may have any
    // offset.
    if (count < 0 ||
        (count > 0 && (directory < static_cast<std::int64_t>(headerSize) ||
                       directory + static_cast<std::int64_t>(dirEntrySize) * count > fileSize)))
    {
        return WadDamage::directoryOutside;
    }
    lumps_.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
    {
        const auto at =
            static_cast<std::size_t>(directory + static_cast<std::int64_t>(dirEntrySize) * i);
        WadLump lump;
        lump.offset = getInt32(bytes_, at);
        lump.size = getInt32(bytes_, at + 4);
        lump.name = engineName(bytes_, at + 8);
        // A lump that reaches outside is marked but kept, so the indexes still match the directory
        // and find still sees its name.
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

// Compares exactly, so the name must be given in upper case.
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

// A single problem discards the whole result; no partial list is returned.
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
    // The move is needed because a member of a local is otherwise copied on return.
    return std::move(read.names);
}

} // namespace lvlshift::check
