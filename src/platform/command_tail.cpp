#include "platform/command_tail.h"

#include "platform/argument_paths.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace lvlshift::platform
{

namespace
{

bool exists(const std::string& hostName)
{
    struct stat info
    {
    };
    return ::stat(hostName.c_str(), &info) == 0;
}

// The host file a name resolves to, as the later opens will find it: the name as written
// when it exists so, else the case-insensitive match; empty when there is none.
std::string existingFile(const std::string& name)
{
    if (name.empty())
    {
        return {};
    }
    if (exists(name))
    {
        return name;
    }
    const std::string resolved = hostPath(name);
    return exists(resolved) ? resolved : std::string();
}

bool lastPartHasDot(std::string_view name)
{
    const auto slash = name.rfind('/');
    return name.find('.', slash == std::string_view::npos ? 0 : slash + 1) !=
           std::string_view::npos;
}

// "/Q" or "-b" alone is an option even where a file or directory of that name exists: a
// DOS-shaped command line must keep its meaning.
bool isBareOption(std::string_view argument)
{
    return argument.size() == 2 && (argument[0] == '/' || argument[0] == '-');
}

// Registers the files a name stands for and tells whether there is one. A name without a
// dot in its last part is the WAD name + ".WAD" to the core, so that file counts too.
bool namesExistingFile(const std::string& name)
{
    if (isBareOption(name))
    {
        return false;
    }
    const std::string file = existingFile(name);
    const std::string withExtension =
        lastPartHasDot(name) ? std::string() : existingFile(name + ".WAD");
    if (!withExtension.empty())
    {
        rememberArgumentFile(coreName(name) + ".WAD", withExtension);
    }
    if (!file.empty())
    {
        rememberArgumentFile(coreName(name), file);
    }
    return !file.empty() || !withExtension.empty();
}

// The name in the form the core keeps whole: "\" for "/", heldBlank for a blank. The case
// stays as given; the core upper-cases the whole line itself.
std::string dosForm(std::string name)
{
    for (char& c : name)
    {
        if (c == '/')
        {
            c = '\\';
        }
        else if (c == ' ')
        {
            c = heldBlank;
        }
    }
    return name;
}

// A blank inside an argument that names no file is part of that one name too: cut at the
// blank, a mistyped "Doom Nigths v2.wad" would open DOOM.WAD, a file nobody named.
std::string blanksHeld(std::string argument)
{
    std::replace(argument.begin(), argument.end(), ' ', heldBlank);
    return argument;
}

std::size_t dataOptionEnd(const std::string& argument)
{
    for (std::size_t at = 0; at + 3 <= argument.size(); ++at)
    {
        const char lead = argument[at];
        const char letter = argument[at + 1];
        if ((lead == '/' || lead == '-') && (letter == 'C' || letter == 'c') &&
            argument[at + 2] == ':')
        {
            return at + 3;
        }
    }
    return std::string::npos;
}

void appendArgument(CommandTail& tail, const std::string& argument)
{
    if (namesExistingFile(argument))
    {
        tail.text += dosForm(argument);
        tail.optionText.append(argument.size(), ' ');
        return;
    }
    if (const auto start = dataOptionEnd(argument); start != std::string::npos)
    {
        const std::string rest = argument.substr(start);
        if (namesExistingFile(rest))
        {
            tail.text += argument.substr(0, start) + dosForm(rest);
            tail.optionText += argument.substr(0, start) + std::string(rest.size(), ' ');
            return;
        }
    }
    tail.text += blanksHeld(argument);
    tail.optionText += blanksHeld(argument);
}

bool isLongOption(std::string_view argument, std::string_view option)
{
    return argument.size() == option.size() &&
           std::equal(argument.begin(), argument.end(), option.begin(),
                      [](char a, char b)
                      { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

CommandTail commandTail(int argc, const char* const argv[])
{
    forgetArgumentFiles();
    CommandTail tail;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
        {
            tail.text += ' ';
            tail.optionText += ' ';
        }
        appendArgument(tail, argv[i]);
    }
    return tail;
}

std::optional<std::string> unknownLongOption(int argc, const char* const argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--") && !isLongOption(argument, "--help") &&
            !isLongOption(argument, "--version"))
        {
            return std::string(argument);
        }
    }
    return std::nullopt;
}

CommandTail answerTail(std::string_view answer)
{
    forgetArgumentFiles();
    CommandTail tail;
    std::size_t at = 0;
    while (at < answer.size())
    {
        const auto blank = answer.find(' ', at);
        const auto end = blank == std::string_view::npos ? answer.size() : blank;
        appendArgument(tail, std::string(answer.substr(at, end - at)));
        if (end < answer.size())
        {
            tail.text += ' ';
            tail.optionText += ' ';
        }
        at = end + 1;
    }
    return tail;
}

} // namespace lvlshift::platform
