#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lvlshift
{

constexpr std::size_t nameSize = 8;

// The 41 characters a lump name may hold.
constexpr std::string_view lumpNameChars = "-_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789][\\";

bool isLumpNameChar(char c);
std::string storeName(std::string_view name);
std::string trimToLastAllowed(std::string_view name);
std::string trimToLeadingRun(std::string_view name);
// Blanks (only 0x20) removed at both ends.
std::string trimBlanks(std::string_view text);
std::string upperCase(std::string_view text);

// The part of a DOS path after its last "\\" (the whole path when it has none).
std::string fileNameOf(std::string_view path);

// Eight bytes as 16 upper-case hex digits, and back (nothing unless exactly 16 hex digits).
std::string hexName(std::string_view name8);
std::optional<std::string> nameFromHex(std::string_view digits);
// The same into name; false, and name unchanged, unless digits are 16 hex digits.
bool nameFromHex(std::string_view digits, std::span<std::uint8_t, nameSize> name);

} // namespace lvlshift
