/*
 * Checks that sixteen upper-case hex digits decode to an eight-byte name, that other text gives no
 * name, and that decoding undoes hexName.
 */
#include "model/lump_names.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;

TEST(NameFromHex, DecodesSixteenUpperCaseDigitsAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::string digits;
        std::optional<std::string> name;
    };
    // The high-byte case joins its last digit separately, because \xC60 in one literal would read
    // the 0 as part of the escape.
    const Case cases[] = {
        {"every digit", "0123456789ABCDEF", "\x01\x23\x45\x67\x89\xAB\xCD\xEF"s},
        {"NUL padding", "5354415254000000", "START\0\0\0"s},
        {"lower case", "0123456789abcdef", std::nullopt},
        {"a blank", "53544152 4000000", std::nullopt},
        {"a letter after F", "535441525400000G", std::nullopt},
        {"a high byte", "53544152540000"s + "\xC6" + "0", std::nullopt},
        {"too short", "535441525400000", std::nullopt},
        {"too long", "53544152540000000", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nameFromHex(c.digits), c.name);
    }
    // Includes NUL, a blank, a carriage return and bytes above 0x7F, which must all survive.
    const std::string everyByte = "\x00\x7F\x80\xFF\x20\x41\x61\x0D"s;
    EXPECT_EQ(nameFromHex(hexName(everyByte)), everyByte);
}

} // namespace
} // namespace lvlshift
