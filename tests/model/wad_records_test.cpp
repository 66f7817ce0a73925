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

} // namespace
} // namespace lvlshift
