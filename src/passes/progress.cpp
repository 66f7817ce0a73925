/*
 * Shows a pass's progress as one console line. Opening it prints the fixed text and notes the
 * column where the counters begin; redraws write over them from that column, and closing writes
 * the final counters and ends the line. Off a terminal the opening text is only kept, then printed
 * together with the final counters. A line must therefore be opened before it is redrawn or
 * closed, and state.progress holds one line at a time.
 */
#include "passes/progress.h"

#include "platform/clock.h"
#include "platform/console.h"

namespace lvlshift
{

bool progressRedrawn(const RunState& state)
{
    return !state.options.quiet && platform::consoleIsTerminal();
}

namespace
{

constexpr std::string_view levelFormat = "##,###)...SDEFS=(##,###)...( \\\\)";
// The text field is six columns wide, for "done!" and a blank, against two for the spinner. With
// the same counters the final text thus covers all of the running one.
constexpr std::string_view levelEndFormat = "##,###)...SDEFS=(##,###)...( \\    \\)";
constexpr std::string_view patchFormat = "#,###)...( \\\\)";
constexpr std::string_view patchEndFormat = "#,###)...( \\    \\)";
// Seven signs, three times each: 21 characters, the divisor in spinnerChar, so both must change
// together.
constexpr std::string_view spinnerChars = "\\\\\\|||///\xE9\xE9\xE9+++***000";
// In milliseconds, which allows at most about 20 redraws a second.
constexpr std::int64_t redrawInterval = 50;
// The clock is asked only every so many redraw calls: the scan asks for one per rule.
constexpr unsigned clockStride = 64;

std::string numberText(std::int64_t value, bool grouped)
{
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    if (grouped)
    {
        // Works from the right: 1234567 gets commas at 4 and then 1, giving 1,234,567. The index
        // is signed because it drops below zero, and stopping at 0 keeps 123 from becoming ",123".
        for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        {
            digits.insert(static_cast<std::size_t>(at), 1, ',');
        }
    }
    return negative ? "-" + digits : digits;
}

void openLine(RunState& state, const std::string& opening, const std::string& counters)
{
    if (state.options.quiet)
    {
        return;
    }
    if (!platform::consoleIsTerminal())
    {
        state.progress.opening = opening;
        return;
    }
    platform::cursorOff();
    platform::print(opening);
    // Read between the two prints, so that a redraw leaves the opening text alone.
    state.progress.counterColumn = platform::cursorColumn();
    platform::print(counters);
    state.progress.lastRedraw = platform::steadyMilliseconds();
    state.progress.redrawCalls = 0;
}

// On a terminal, whether a redraw is due; never off one, where only the finished line shows.
bool redrawDue(RunState& state)
{
    if (!progressRedrawn(state))
    {
        return false;
    }
    if (++state.progress.redrawCalls % clockStride != 0)
    {
        return false;
    }
    const auto now = platform::steadyMilliseconds();
    // A call that comes too early leaves lastRedraw as it is; the clock is next read 64 calls
    // later.
    if (now - state.progress.lastRedraw < redrawInterval)
    {
        return false;
    }
    state.progress.lastRedraw = now;
    return true;
}

void redraw(RunState& state, const std::string& counters)
{
    // Nothing is erased first: counters shorter than the last ones would leave old characters
    // behind.
    platform::moveToColumn(state.progress.counterColumn);
    platform::cursorOff();
    platform::print(counters);
}

void closeLine(RunState& state, const std::string& counters)
{
    if (state.options.quiet)
    {
        return;
    }
    if (platform::consoleIsTerminal())
    {
        redraw(state, counters);
    }
    else
    {
        platform::print(state.progress.opening + counters);
    }
    platform::endLine();
}

} // namespace

std::string formatFields(std::string_view format, std::initializer_list<FieldItem> items)
{
    // For example, the patch format with 12 and "|" gives "   12)...( | )".
    std::string out;
    auto item = items.begin();
    std::size_t at = 0;
    while (at < format.size())
    {
        const char c = format[at];
        if (c == '#')
        {
            std::size_t end = at;
            while (end < format.size() && (format[end] == '#' || format[end] == ','))
            {
                ++end;
            }
            const std::string_view field = format.substr(at, end - at);
            at = end;
            // With no item left a number field adds nothing, while a text field still fills its
            // width with blanks.
            if (item == items.end())
            {
                continue;
            }
            // The item is used up even if it holds text, which then shows as 0.
            const auto* number = std::get_if<std::int64_t>(&*item++);
            const std::string text =
                numberText(number ? *number : 0, field.find(',') != std::string_view::npos);
            if (text.size() > field.size())
            {
                // A number too wide is not cut: 123456 in "##,###" becomes "%123,456", two columns
                // over, and moves the rest of the line right.
                out += "%" + text;
            }
            else
            {
                out += std::string(field.size() - text.size(), ' ') + text;
            }
            continue;
        }
        if (c == '\\')
        {
            std::size_t end = at + 1;
            while (end < format.size() && format[end] == ' ')
            {
                ++end;
            }
            if (end < format.size() && format[end] == '\\')
            {
                // Both backslashes count, so two side by side make a field of two columns. A
                // backslash without a partner is copied as plain text.
                const std::size_t width = end - at + 1;
                at = end + 1;
                std::string text;
                if (item != items.end())
                {
                    if (const auto* given = std::get_if<std::string_view>(&*item++))
                    {
                        text = std::string(*given);
                    }
                }
                // Pads short text and cuts long text to the field.
                text.resize(width, ' ');
                out += text;
                continue;
            }
        }
        out += c;
        ++at;
    }
    return out;
}

char spinnerChar(std::int64_t position)
{
    // Positions 0 to 2 show the first sign, 3 to 5 the next, and 21 starts over. A negative
    // position would index outside the text.
    return spinnerChars[static_cast<std::size_t>(position % 21)];
}

void openLevelLine(RunState& state, std::string_view text, std::string_view levelName,
                   std::int32_t changes, std::int32_t records)
{
    openLine(state, std::string(text) + std::string(levelName) + " Wall Textures...CHGS=(",
             formatFields(levelFormat, {changes, records, "*"}));
}

void redrawLevelLine(RunState& state, std::int32_t changes, std::int32_t records,
                     std::int64_t position)
{
    if (redrawDue(state))
    {
        const char spinner[] = {spinnerChar(position), '\0'};
        redraw(state, formatFields(levelFormat, {changes, records, std::string_view(spinner, 1)}));
    }
}

void closeLevelLine(RunState& state, std::int32_t changes, std::int32_t records)
{
    closeLine(state, formatFields(levelEndFormat, {changes, records, "done!"}));
}

void openPatchLine(RunState& state)
{
    // No counters yet: the line stays open after the bracket until a redraw or the close.
    openLine(state, "Replacing Patch Labels...(", "");
}

void redrawPatchLine(RunState& state, std::int32_t count, std::int64_t position)
{
    if (redrawDue(state))
    {
        const char spinner[] = {spinnerChar(position), '\0'};
        redraw(state, formatFields(patchFormat, {count, std::string_view(spinner, 1)}));
    }
}

void closePatchLine(RunState& state, std::int32_t count)
{
    closeLine(state, formatFields(patchEndFormat, {count, "done!"}));
}

} // namespace lvlshift
