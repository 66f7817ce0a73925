#pragma once

#include <string>
#include <string_view>

namespace lvlshift::platform
{

// The console takes code-page-437 bytes and shows them as a DOS text screen did.
void print(std::string_view cp437);
void endLine();
void printLine(std::string_view cp437);
// Error reports go to standard error, after all that is waiting for standard output.
void printError(std::string_view cp437);
void printErrorLine(std::string_view cp437);
// A line that is the terminal's text already (it quotes a command-line argument back as
// typed), for the reports of the command line itself.
void printErrorTextLine(std::string_view utf8);
// Writes nothing: the banner just starts on a new line.
void clearScreen();
// Reads one line from standard input after a prompt; the end of input is an empty answer.
std::string readAnswer();

bool consoleIsTerminal();
// 1-based column of the cursor in its row, as far as this program has written it.
int cursorColumn();
void moveToColumn(int column);
void cursorOff();
// Switches the cursor on again if the run switched it off, and flushes the output.
void finishConsole();

// The UTF-8 rendering of code-page-437 bytes (NUL as a blank, CR as a line end).
std::string toUtf8(std::string_view cp437);

} // namespace lvlshift::platform
