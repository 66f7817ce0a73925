/*
 * Converts the texture and patch name lumps between bytes and structures. The readers first ask
 * readableEntries how much of the table can be read, then check each texture's offset and patch
 * count before touching its bytes, so a damaged entry costs only itself. The writers lay out the
 * same fields in the same order, and a change to one side needs the same change on the other.
 */
#include "check/texture_lumps.h"

#include "model/wad_records.h"

#include <algorithm>

namespace lvlshift::check
{

namespace
{

// The name takes 8 bytes, then come fields of 4, 2, 2, 4 and 2 bytes, 22 in all. A patch is five
// 16-bit numbers, 10 bytes.
constexpr std::size_t textureFixedSize = 22;
constexpr std::size_t patchSize = 10;

// Does no bounds check: the caller must make sure that nameSize bytes follow at. The bytes
// "door3", NUL, "xx" give DOOR3, as what follows the NUL is ignored. A name that fills the field
// has no NUL.
std::string getName(std::string_view bytes, std::size_t at)
{
    std::string name;
    for (std::size_t i = 0; i < nameSize && bytes[at + i] != '\0'; ++i)
    {
        const char c = bytes[at + i];
        name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return name;
}

// Cuts a longer name and pads a shorter one, so the field has a fixed width and the entries after
// it stay aligned. Case is left as given.
void putName(std::string& out, const std::string& name)
{
    std::string field = name.substr(0, nameSize);
    field.resize(nameSize, '\0');
    out += field;
}

// How many entries of a table of entrySize bytes after a 4-byte count fit in the lump.
std::size_t entriesThatFit(std::string_view lump, std::size_t entrySize)
{
    // The size test comes first because the unsigned subtraction would wrap around for a lump
    // under 4 bytes.
    return lump.size() < 4 ? 0 : (lump.size() - 4) / entrySize;
}

// How many entries of the table after the lump's count can be read: the count, cut to what
// fits. What is wrong with the count goes into problems, in words of what is counted.
std::size_t readableEntries(std::string_view lump, std::size_t entrySize, const char* what,
                            const char* entries, std::vector<std::string>& problems)
{
    if (lump.size() < 4)
    {
        problems.push_back("it is " + std::to_string(lump.size()) +
                           " bytes long, too short for its count");
        return 0;
    }
    const std::int32_t count = getInt32(lump, 0);
    // Must precede the cast to size_t, which would turn a negative count into a huge one.
    if (count < 0)
    {
        problems.push_back("its count is negative (" + std::to_string(count) + ")");
        return 0;
    }
    // A 44-byte lump with 8-byte entries has room for (44 - 4) / 8 = 5. If it counts 6, five are
    // read and the shortfall is reported.
    const auto readable = std::min(static_cast<std::size_t>(count), entriesThatFit(lump, entrySize));
    if (readable < static_cast<std::size_t>(count))
    {
        problems.push_back("it counts " + std::to_string(count) + " " + what + ", but only " +
                           std::to_string(readable) + entries + " fit in it");
    }
    return readable;
}

} // namespace

TextureLumpRead readTextureLump(std::string_view lump)
{
    TextureLumpRead read;
    const std::size_t readable = readableEntries(lump, 4, "textures", " offsets", read.problems);
    for (std::size_t i = 0; i < readable; ++i)
    {
        const std::int32_t at = getInt32(lump, 4 + 4 * i);
        // The offset is compared with the size before the subtraction, which could otherwise wrap.
        // In a 100-byte lump the last offset accepted is 78, leaving exactly the 22 fixed bytes.
        if (at < 0 || static_cast<std::size_t>(at) > lump.size() ||
            lump.size() - static_cast<std::size_t>(at) < textureFixedSize)
        {
            read.problems.push_back("texture number " + std::to_string(i) + " lies at offset " +
                                    std::to_string(at) + ", outside the lump");
            continue;
        }
        const auto start = static_cast<std::size_t>(at);
        Texture texture;
        texture.name = getName(lump, start);
        texture.masked = getInt32(lump, start + 8);
        texture.width = getInt16(lump, start + 12);
        texture.height = getInt16(lump, start + 14);
        texture.columnDirectory = getInt32(lump, start + 16);
        const std::int16_t patches = getInt16(lump, start + 20);
        // Divides the room left instead of multiplying the count. In a 60-byte lump with the
        // texture at 8, (60 - 8 - 22) / 10 allows 3 patches; a count of 4 drops the texture.
        if (patches < 0 || (lump.size() - start - textureFixedSize) / patchSize <
                               static_cast<std::size_t>(patches))
        {
            read.problems.push_back("texture " + texture.name + " counts " +
                                    std::to_string(patches) +
                                    " patches, which do not fit in the lump");
            continue;
        }
        for (std::size_t p = 0; p < static_cast<std::size_t>(patches); ++p)
        {
            const std::size_t entry = start + textureFixedSize + patchSize * p;
            texture.patches.push_back({getInt16(lump, entry), getInt16(lump, entry + 2),
                                       getInt16(lump, entry + 4), getInt16(lump, entry + 6),
                                       getInt16(lump, entry + 8)});
        }
        read.textures.push_back(std::move(texture));
    }
    return read;
}

PatchNamesRead readPatchNames(std::string_view lump)
{
    PatchNamesRead read;
    const std::size_t readable = readableEntries(lump, nameSize, "names", "", read.problems);
    for (std::size_t i = 0; i < readable; ++i)
    {
        // A name's position is its patch number, so empty and repeated names are kept too.
        read.names.push_back(getName(lump, 4 + nameSize * i));
    }
    return read;
}

// Builds the offset table and the definitions side by side, so each offset is known from the
// length of the body so far.
std::string writeTextureLump(const std::vector<Texture>& textures)
{
    std::string table;
    std::string body;
    const std::size_t bodyStart = 4 + 4 * textures.size();
    appendInt32(table, static_cast<std::int32_t>(textures.size()));
    for (const auto& texture : textures)
    {
        // Offsets count from the start of the lump and are taken before the definition is added.
        // With two textures the body starts at 12; if the first has one patch, it takes 32 bytes
        // and the second lies at 44.
        appendInt32(table, static_cast<std::int32_t>(bodyStart + body.size()));
        putName(body, texture.name);
        appendInt32(body, texture.masked);
        appendInt16(body, texture.width);
        appendInt16(body, texture.height);
        appendInt32(body, texture.columnDirectory);
        appendInt16(body, static_cast<std::int16_t>(texture.patches.size()));
        for (const auto& patch : texture.patches)
        {
            appendInt16(body, patch.originX);
            appendInt16(body, patch.originY);
            appendInt16(body, patch.patch);
            appendInt16(body, patch.stepDir);
            appendInt16(body, patch.colormap);
        }
    }
    return table + body;
}

std::string writePatchNames(const std::vector<std::string>& names)
{
    std::string out;
    appendInt32(out, static_cast<std::int32_t>(names.size()));
    for (const auto& name : names)
    {
        putName(out, name);
    }
    return out;
}

} // namespace lvlshift::check
