/*
 * Holds the byte-level helpers for lump names: checking and trimming characters, padding to the
 * fixed eight bytes, and writing those bytes as hex and reading them back. Each works on its
 * arguments alone, and those that return text return a fresh string, so results don't depend on
 * the input's lifetime.
 */
#include "model/lump_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace lvlshift
{

bool isLumpNameChar(char c)
{
    // Lower-case letters and blanks are not in the set, so they fail here unless the caller has
    // changed them first.
    return c != '\0' && lumpNameChars.find(c) != std::string_view::npos;
}

std::string storeName(std::string_view name)
{
    // The result has eight bytes whatever the input: a longer name loses its tail, and "E1M1" gets
    // four NULs.
    std::string field(name.substr(0, std::min(name.size(), nameSize)));
    field.resize(nameSize, '\0');
    return field;
}

std::string trimToLastAllowed(std::string_view name)
{
    // A name shorter than eight bytes comes back untouched, even with characters that are not
    // allowed.
    if (name.size() < nameSize)
    {
        return std::string(name);
    }
    // Only the end is trimmed: bytes that are not allowed stay when an allowed one follows. "AB",
    // a NUL, "C" and four NULs keeps four bytes, where trimToLeadingRun would keep "AB". With no
    // allowed byte the result is empty.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < nameSize; ++i)
    {
        if (isLumpNameChar(name[i]))
        {
            keep = i + 1;
        }
    }
    return std::string(name.substr(0, keep));
}

std::string trimToLeadingRun(std::string_view name)
{
    std::size_t keep = 0;
    while (keep < name.size() && keep < nameSize && isLumpNameChar(name[keep]))
    {
        ++keep;
    }
    return std::string(name.substr(0, keep));
}

std::string trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
    {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string upperCase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
    {
        // Only ASCII a to z change, whatever the locale; NULs and high bytes pass through.
        if (c >= 'a' && c <= 'z')
        {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

std::string fileNameOf(std::string_view path)
{
    const auto slash = path.rfind('\\');
    // A path that ends in a backslash gives an empty name; a slash or a drive's colon does not
    // count as a separator.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string hexName(std::string_view name8)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * name8.size());
    for (const char c : name8)
    {
        // Where char is signed, a byte from 0x80 up would be negative and index outside digits
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

bool nameFromHex(std::string_view digits, std::span<std::uint8_t, nameSize> name)
{
    // A restore decodes one of these for every original a journal kept: a table of digit
    // values, -1 for any other byte, spares a branch per digit.
    static constexpr auto values = []
    {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        for (int c = '0'; c <= '9'; ++c)
        {
            table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
        }
        for (int c = 'A'; c <= 'F'; ++c)
        {
            table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
        }
        return table;
    }();
    // Must come before the loop, which reads 16 digits without checking bounds.
    if (digits.size() != 2 * nameSize)
    {
        return false;
    }
    std::array<std::uint8_t, nameSize> bytes{};
    int invalid = 0;
    for (std::size_t i = 0; i < nameSize; ++i)
    {
        const int high = values[static_cast<unsigned char>(digits[2 * i])];
        const int low = values[static_cast<unsigned char>(digits[2 * i + 1])];
        // A -1 from the table sets the sign bit here and no later OR clears it, so one test after
        // the loop covers all 16 digits. "4D" gives 4 and 13, hence byte 77; a lower-case "4d" is
        // refused.
        invalid |= high | low;
        bytes[i] = static_cast<std::uint8_t>((high & 15) << 4 | (low & 15));
    }
    if (invalid < 0)
    {
        return false;
    }
    // The bytes are gathered in a local array and copied only now, which leaves name as it was on
    // failure.
    std::memcpy(name.data(), bytes.data(), nameSize);
    return true;
}

std::optional<std::string> nameFromHex(std::string_view digits)
{
    std::array<std::uint8_t, nameSize> bytes{};
    if (!nameFromHex(digits, bytes))
    {
        return std::nullopt;
    }
    // The explicit length keeps NUL bytes within the name.
    return std::string(reinterpret_cast<const char*>(bytes.data()), nameSize);
}

} // namespace lvlshift
