#include "model/wad_records.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;

// One value through each of the four: written at offset 1, read back, the bytes compared.
template <typename Int, std::size_t Size>
void expectRoundTrip(Int value, const std::string& bytes, void (*append)(std::string&, Int),
                     Int (*getText)(std::string_view, std::size_t),
                     void (*put)(std::span<std::uint8_t>, std::size_t, Int),
                     Int (*getSpan)(std::span<const std::uint8_t>, std::size_t))
{
    SCOPED_TRACE(value);
    std::string appended = "x";
    append(appended, value);
    EXPECT_EQ(appended, "x" + bytes);
    EXPECT_EQ(getText(appended, 1), value);
    std::array<std::uint8_t, 1 + Size> span{};
    put(span, 1, value);
    EXPECT_EQ(getSpan(span, 1), value);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(span.data()) + 1, Size), bytes);
}

// Both programs and every fixture read and write a WAD's integers through these: the byte
// order and the sign of the top bit are checked against bytes written out by hand.
TEST(LittleEndianIntegers, ReadAndWriteTheLowByteFirstWithTheSignInTheTopBit)
{
    const std::pair<std::int16_t, std::string> cases16[] = {
        {0, "\0\0"s},          {0x1234, "\x34\x12"s}, {-1, "\xFF\xFF"s},
        {-32768, "\x00\x80"s}, {0x00FF, "\xFF\x00"s}, // a high low byte stays unsigned
    };
    for (const auto& [value, bytes] : cases16)
    {
        expectRoundTrip<std::int16_t, 2>(value, bytes, appendInt16, getInt16, putInt16, getInt16);
    }
    const std::pair<std::int32_t, std::string> cases32[] = {
        {0, "\0\0\0\0"s},           {0x12345678, "\x78\x56\x34\x12"s}, {-1, "\xFF\xFF\xFF\xFF"s},
        {INT32_MIN, "\0\0\0\x80"s}, {0x00FF80FF, "\xFF\x80\xFF\x00"s},
    };
    for (const auto& [value, bytes] : cases32)
    {
        expectRoundTrip<std::int32_t, 4>(value, bytes, appendInt32, getInt32, putInt32, getInt32);
    }
}

TEST(LevelLumps, AMarkerKeepsEightOfItsTenLumpsByName)
{
    struct Case
    {
        std::string name;
        int slot;
    };
    const Case cases[] = {
        {"THINGS\0\0"s, things}, {"SIDEDEFS"s, sidedefs},
        {"BLOCKMAP"s, blockmap}, {"REJECT"s, reject}, // a bare name without padding
        {"SEGS\0XYZ"s, segs},                         // cut at the first NUL
        {"NODES\0\0\0"s, -1},                         // the engine's, not the conversion's
        {"SECTORS\0"s, -1},      {"sidedefs"s, -1},
        {"THINGSX\0"s, -1},      {"\0THINGS\0"s, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(levelLumpSlot(c.name), c.slot);
    }
    // The engine reads them at these places after the marker.
    EXPECT_EQ(levelLumpDistance("THINGS"), 1u);
    EXPECT_EQ(levelLumpDistance("SIDEDEFS"), 3u);
    EXPECT_EQ(levelLumpDistance("SECTORS"), 8u);
    EXPECT_EQ(levelLumpDistance("BLOCKMAP"), 10u);
}

} // namespace
} // namespace lvlshift
