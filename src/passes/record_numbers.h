#pragma once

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
// records mostly come one after the other.
class RecordNumberText
{
public:
    // Numbers outside 0-999999 do not fit the columns: they are left blank.
    static constexpr std::int32_t largest = 999999;

    const char* text(std::int32_t number)
    {
        if (number < 0 || number > largest)
        {
            std::memset(digits_, ' ', sizeof digits_);
            number_ = -1;
            return digits_;
        }
        if (number != number_ + 1 || !step())
        {
            std::memset(digits_, ' ', sizeof digits_);
            putDigits(digits_ + sizeof digits_, number);
        }
        number_ = number;
        return digits_;
    }

private:
    bool step()
    {
        for (auto at = static_cast<int>(sizeof digits_) - 1; at >= 0; --at)
        {
            char& c = digits_[at];
            if (c == ' ')
            {
                c = '1';
                return true;
            }
            if (c != '9')
            {
                ++c;
                return true;
            }
            c = '0';
        }
        return false; // past six digits: not reached, numbers stop at 999999
    }

    char digits_[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    std::int32_t number_ = -1;
};

} // namespace lvlshift
