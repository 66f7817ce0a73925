/*
 * Turns code-page-437 bytes into UTF-8 through a table of 256 glyphs and keeps one shared state:
 * the text waiting for standard output, the cursor's column and whether the cursor is hidden. On a
 * terminal print flushes at once; otherwise text waits for a line end, an error report, a prompt's
 * answer or finishConsole. Error text bypasses the buffer but flushes it first. Nothing flushes at
 * exit by itself, so finishConsole has to come last.
 */
#include "platform/console.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace lvlshift::platform
{

namespace
{

// Code page 437 as a DOS text screen shows it; 0x00 is the blank and 0x0D a line end.
// clang-format off
constexpr std::array<const char*, 256> cp437Glyphs = {
    " ",  "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "\n", "♫", "☼",
    "►", "◄", "↕", "‼", "¶",  "§",  "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ",  "!",  "\"", "#",  "$",  "%",  "&",  "'",  "(",  ")",  "*",  "+",  ",",  "-",  ".",  "/",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  ":",  ";",  "<",  "=",  ">",  "?",
    "@",  "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "[",  "\\", "]",  "^",  "_",
    "`",  "a",  "b",  "c",  "d",  "e",  "f",  "g",  "h",  "i",  "j",  "k",  "l",  "m",  "n",  "o",
    "p",  "q",  "r",  "s",  "t",  "u",  "v",  "w",  "x",  "y",  "z",  "{",  "|",  "}",  "~",  "⌂",
    "Ç",  "ü",  "é",  "â",  "ä",  "à",  "å",  "ç",  "ê",  "ë",  "è",  "ï",  "î",  "ì",  "Ä",  "Å",
    "É",  "æ",  "Æ",  "ô",  "ö",  "ò",  "û",  "ù",  "ÿ",  "Ö",  "Ü",  "¢",  "£",  "¥",  "₧", "ƒ",
    "á",  "í",  "ó",  "ú",  "ñ",  "Ñ",  "ª",  "º",  "¿",  "⌐", "¬",  "½",  "¼",  "¡",  "«",  "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α",  "ß",  "Γ",  "π",  "Σ",  "σ",  "µ",  "τ",  "Φ",  "Θ",  "Ω",  "δ",  "∞", "φ",  "ε",  "∩",
    "≡", "±",  "≥", "≤", "⌠", "⌡", "÷",  "≈", "°",  "∙", "·",  "√", "ⁿ", "²",  "■", " ",
};
// clang-format on

struct ConsoleState
{
    // Decided once, at the first use of console(), and for standard output only; where standard
    // error goes plays no part.
    bool terminal = ::isatty(STDOUT_FILENO) == 1;
    bool cursorHidden = false;
    int column = 1;
    std::string pending;
};

ConsoleState& console()
{
    static ConsoleState state;
    return state;
}

void writeTo(int fd, std::string_view bytes)
{
    // write may take only part of the bytes, so the loop drops what was taken and offers the rest
    // again.
    while (!bytes.empty())
    {
        const auto wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return; // a closed console must not stop the conversion
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

void flushOut()
{
    auto& state = console();
    writeTo(STDOUT_FILENO, state.pending);
    state.pending.clear();
}

// For escape sequences, which fill no column: the column is left alone and the caller sets it
// where the cursor moves. The bytes are only queued and take effect at the next flush.
void emitRaw(std::string_view bytes)
{
    console().pending.append(bytes);
}

} // namespace

std::string toUtf8(std::string_view cp437)
{
    std::string text;
    text.reserve(cp437.size());
    for (const char c : cp437)
    {
        // Without the cast a byte from 0x80 up would be a negative index where char is signed;
        // 0x81 has to pick entry 129, "ü".
        text += cp437Glyphs[static_cast<unsigned char>(c)];
    }
    return text;
}

void print(std::string_view cp437)
{
    auto& state = console();
    for (const char c : cp437)
    {
        const auto* glyph = cp437Glyphs[static_cast<unsigned char>(c)];
        state.pending += glyph;
        // A glyph counts as one column however many UTF-8 bytes it has. Only 0x0D maps to a line
        // end; 0x0A is a visible glyph here and moves the column on.
        state.column = (glyph[0] == '\n') ? 1 : state.column + 1;
    }
    if (state.terminal)
    {
        flushOut();
    }
}

void endLine()
{
    auto& state = console();
    state.pending += '\n';
    state.column = 1;
    flushOut();
}

void printLine(std::string_view cp437)
{
    print(cp437);
    endLine();
}

void printError(std::string_view cp437)
{
    flushOut(); // what came before the report shows before it
    auto& state = console();
    std::string text;
    for (const char c : cp437)
    {
        const auto* glyph = cp437Glyphs[static_cast<unsigned char>(c)];
        text += glyph;
        // Error text moves the same column as normal output, as if both streams shared one screen.
        state.column = (glyph[0] == '\n') ? 1 : state.column + 1;
    }
    writeTo(STDERR_FILENO, text);
}

void printErrorLine(std::string_view cp437)
{
    printError(cp437);
    writeTo(STDERR_FILENO, "\n");
    console().column = 1;
}

void printErrorTextLine(std::string_view utf8)
{
    flushOut();
    // No glyph table here: the text is UTF-8 already, and a second conversion would garble
    // everything beyond ASCII.
    writeTo(STDERR_FILENO, std::string(utf8) + '\n');
    console().column = 1;
}

// Wiping the screen would take the command the user just typed with it.
void clearScreen() {}

std::string readAnswer()
{
    flushOut();
    std::string answer;
    for (;;)
    {
        char c = 0;
        // One byte at a time, so nothing after the line end is taken from standard input and the
        // next answer is still there to read.
        const auto got = ::read(STDIN_FILENO, &c, 1);
        // A read error ends the answer just as the end of input does; what arrived before it is
        // kept.
        if (got <= 0 || c == '\n')
        {
            break;
        }
        answer += c;
    }
    // A line ending in CR LF leaves its CR behind, which is not part of the answer.
    if (!answer.empty() && answer.back() == '\r')
    {
        answer.pop_back();
    }
    if (::isatty(STDIN_FILENO) != 1)
    {
        endLine(); // nobody typed the Enter that would have moved the cursor
    }
    console().column = 1;
    return answer;
}

bool consoleIsTerminal()
{
    return console().terminal;
}

int cursorColumn()
{
    return console().column;
}

void moveToColumn(int column)
{
    auto& state = console();
    if (state.terminal)
    {
        // The column is absolute and 1-based, as cursorColumn reports it, so a saved value can be
        // passed straight back.
        emitRaw("\x1b[" + std::to_string(column) + "G");
        state.column = column;
    }
}

void cursorOff()
{
    auto& state = console();
    if (state.terminal && !state.cursorHidden)
    {
        emitRaw("\x1b[?25l");
        state.cursorHidden = true;
    }
}

void finishConsole()
{
    auto& state = console();
    // Set only on a terminal, so redirected output never receives the sequence; clearing it makes
    // a second call harmless.
    if (state.cursorHidden)
    {
        emitRaw("\x1b[?25h");
        state.cursorHidden = false;
    }
    flushOut();
}

} // namespace lvlshift::platform
