#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace lvlshift
{

// Right-aligned digits of a positive value ending just before end.
inline void putDigits(char* end, std::int32_t value)
{
    do
    {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
}

// The record number's six columns; the next number is one step on in the text itself, as
// records mostly come one after the other. The text is held in a register, as the 8 bytes
// that start with it: a reader that copied it from memory right after a byte of it changed
// would wait until that store was done.
class RecordNumberText
{
public:
    // Numbers outside 0-999999 do not fit the columns: they are left blank.
    static constexpr std::int32_t largest = 999999;

    // The six columns of number, then two NULs, as the bytes of a word lie in memory.
    std::uint64_t columns(std::int32_t number)
    {
        if (number < 0 || number > largest)
        {
            number_ = -1;
            word_ = wordOf("      ");
            return word_;
        }
        if (number == number_)
        {
            return word_;
        }
        if (number != number_ + 1 || number_ < 0 || !step())
        {
            char text[8] = {' ', ' ', ' ', ' ', ' ', ' ', 0, 0};
            putDigits(text + 6, number);
            word_ = wordOf(text);
        }
        number_ = number;
        return word_;
    }
    // The same, as text.
    const char* text(std::int32_t number)
    {
        const std::uint64_t word = columns(number);
        std::memcpy(text_, &word, sizeof word);
        return text_;
    }
    // Whether the record number's columns (6-11) of a line of 12 bytes or more hold the
    // text of number. The line's bytes are read as one word: six bytes put together in
    // memory and read back whole would wait for their stores.
    bool heldBy(const char* line, std::int32_t number)
    {
        if constexpr (std::endian::native == std::endian::little)
        {
            std::uint64_t eight = 0;
            std::memcpy(&eight, line + 4, sizeof eight);
            return eight >> 16 == columns(number);
        }
        else
        {
            return std::memcmp(line + 6, text(number), 6) == 0;
        }
    }

private:
    static std::uint64_t wordOf(const char* text)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, text, 6);
        return word;
    }
    // One more, in the word: mostly the last digit alone goes up.
    bool step()
    {
        if constexpr (std::endian::native == std::endian::little)
        {
            constexpr unsigned lastShift = 40;
            const auto last = static_cast<unsigned>(word_ >> lastShift & 0xFFu);
            if (last >= '0' && last < '9')
            {
                word_ += std::uint64_t{1} << lastShift;
                return true;
            }
        }
        char text[8];
        std::memcpy(text, &word_, sizeof text);
        for (auto at = 5; at >= 0; --at)
        {
            char& c = text[at];
            if (c == ' ')
            {
                c = '1';
                word_ = wordOf(text);
                return true;
            }
            if (c != '9')
            {
                ++c;
                word_ = wordOf(text);
                return true;
            }
            c = '0';
        }
        return false; // past six digits: not reached, numbers stop at 999999
    }

    std::uint64_t word_ = 0;
    char text_[8] = {};
    std::int32_t number_ = -1;
};

} // namespace lvlshift
