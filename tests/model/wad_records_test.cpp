#include "model/wad_records.h"

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;

// Both programs and every fixture read and write a WAD's integers through these: the byte
// order and the sign of the top bit are checked against bytes written out by hand.
TEST(LittleEndianIntegers, ReadAndWriteTheLowByteFirstWithTheSignInTheTopBit)
{
    struct Case16
    {
        std::int16_t value;
        std::string bytes;
    };
    const Case16 cases16[] = {
        {0, "\0\0"s},
        {0x1234, "\x34\x12"s},
        {-1, "\xFF\xFF"s},
        {-32768, "\x00\x80"s},
        {0x00FF, "\xFF\x00"s}, // a high low byte stays unsigned
    };
    for (const auto& c : cases16)
    {
        SCOPED_TRACE(c.value);
        std::string appended = "x";
        appendInt16(appended, c.value);
        EXPECT_EQ(appended, "x" + c.bytes);
        EXPECT_EQ(getInt16(appended, 1), c.value);
        std::array<std::uint8_t, 3> span{};
        putInt16(span, 1, c.value);
        EXPECT_EQ(getInt16(span, 1), c.value);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(span.data()) + 1, 2), c.bytes);
    }

    struct Case32
    {
        std::int32_t value;
        std::string bytes;
    };
    const Case32 cases32[] = {
        {0, "\0\0\0\0"s},
        {0x12345678, "\x78\x56\x34\x12"s},
        {-1, "\xFF\xFF\xFF\xFF"s},
        {INT32_MIN, "\0\0\0\x80"s},
        {0x00FF80FF, "\xFF\x80\xFF\x00"s},
    };
    for (const auto& c : cases32)
    {
        SCOPED_TRACE(c.value);
        std::string appended = "x";
        appendInt32(appended, c.value);
        EXPECT_EQ(appended, "x" + c.bytes);
        EXPECT_EQ(getInt32(appended, 1), c.value);
        std::array<std::uint8_t, 5> span{};
        putInt32(span, 1, c.value);
        EXPECT_EQ(getInt32(span, 1), c.value);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(span.data()) + 1, 4), c.bytes);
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
        {"THINGS\0\0"s, things},
        {"SIDEDEFS"s, sidedefs},
        {"BLOCKMAP"s, blockmap},
        {"REJECT"s, reject},    // a bare name without padding
        {"SEGS\0XYZ"s, segs},   // cut at the first NUL
        {"NODES\0\0\0"s, -1}, // the engine's, not the conversion's
        {"SECTORS\0"s, -1},
        {"sidedefs"s, -1},
        {"THINGSX\0"s, -1},
        {"\0THINGS\0"s, -1},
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
