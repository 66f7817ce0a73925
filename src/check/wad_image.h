#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift::check
{

// A directory entry; name is the lump name as the engine looks it up: up to the first NUL,
// upper case.
struct WadLump
{
    std::string name;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    bool inside = true; // the data lies wholly inside the file
};

enum class WadDamage
{
    none,
    directoryOutside, // no whole header, a negative count, or a directory not inside the file
    notAWad,          // the header starts with neither "IWAD" nor "PWAD"
};

// A whole WAD read into memory, looked at but never changed.
class WadImage
{
public:
    WadDamage parse(std::string bytes);

    bool isIwad() const
    {
        return type_ == "IWAD";
    }
    const std::vector<WadLump>& lumps() const
    {
        return lumps_;
    }
    // The data of a lump; empty when it lies outside the file.
    std::string_view data(const WadLump& lump) const;
    // The last lump of the name, as the engine finds it.
    const WadLump* find(std::string_view name) const;
    bool has(std::string_view name) const
    {
        return find(name) != nullptr;
    }

private:
    std::string bytes_;
    std::string type_;
    std::vector<WadLump> lumps_;
};

// The 8-byte name field at the offset as the engine compares it.
std::string engineName(std::string_view bytes, std::size_t at);

// Texture definitions of a TEXTURE1/TEXTURE2 lump: the name and the PNAMES index of each
// patch. Nothing when the lump is cut short.
struct TextureDefinition
{
    std::string name;
    std::vector<int> patches;
};
std::optional<std::vector<TextureDefinition>> decodeTextureLump(std::string_view lump);
std::optional<std::vector<std::string>> decodePatchNames(std::string_view lump);

} // namespace lvlshift::check
