// The README and the man page against the program: the option table comes from the code, and
// every example ("$ " lines) is run in a directory holding the sample, and must print what the
// text shows after it.

#include "run/command_line.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        lines.push_back(line);
    }
    return lines;
}

const std::string sourceDir = LVLSHIFT_SOURCE_DIR;

std::string readme()
{
    return readText(sourceDir + "/README.md");
}

std::string manual()
{
    return readText(sourceDir + "/doc/lvlshift.6");
}

// The lines from the one after `first` up to the one before the first line that starts with
// `stop` (an empty `stop`: the first empty line).
std::vector<std::string> section(const std::string& text, const std::string& first,
                                 const std::string& stop)
{
    std::vector<std::string> found;
    bool inside = false;
    for (const auto& line : linesOf(text))
    {
        if (inside && (stop.empty() ? line.empty() : line.rfind(stop, 0) == 0))
        {
            break;
        }
        if (inside)
        {
            found.push_back(line);
        }
        inside = inside || line == first;
    }
    return found;
}

std::string withoutBackquotes(std::string_view text)
{
    std::string plain;
    for (const char c : text)
    {
        if (c != '`')
        {
            plain += c;
        }
    }
    return plain;
}

TEST(Documentation, OptionTablesAreTheProgramsOwn)
{
    std::vector<std::string> readmeRows = {"|---|---|"};
    std::vector<std::string> manualLines;
    for (const auto& option : optionTable())
    {
        readmeRows.push_back("| `" + std::string(option.form) + "` | " +
                             std::string(option.meaning) + " |");
        std::string meaning = withoutBackquotes(option.meaning);
        meaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning[0])));
        manualLines.insert(manualLines.end(),
                           {".TP", ".B " + std::string(option.form), meaning + "."});
    }
    EXPECT_EQ(section(readme(), "| option | meaning |", ""), readmeRows);
    EXPECT_EQ(section(manual(), ".SH OPTIONS", ".SH"), manualLines);
}

struct Example
{
    std::string command;
    std::vector<std::string> output;
};

// The "$ " lines of the README's fenced blocks, each block one series of examples.
std::vector<std::vector<Example>> readmeExamples()
{
    std::vector<std::vector<Example>> blocks;
    bool inBlock = false;
    for (const auto& line : linesOf(readme()))
    {
        if (line.rfind("```", 0) == 0)
        {
            inBlock = !inBlock;
            blocks.emplace_back();
            continue;
        }
        if (!inBlock)
        {
            continue;
        }
        if (line.rfind("$ ", 0) == 0)
        {
            blocks.back().push_back({line.substr(2), {}});
        }
        else if (!blocks.back().empty())
        {
            blocks.back().back().output.push_back(line);
        }
    }
    std::erase_if(blocks, [](const auto& block) { return block.empty(); });
    return blocks;
}

// Troff's escapes in the man page's examples.
std::string plainTroff(std::string line)
{
    for (const auto& [escape, plain] :
         {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(ss", "ß"}, {"\\e", "\\"}})
    {
        for (auto at = line.find(escape); at != std::string::npos; at = line.find(escape, at))
        {
            line.replace(at, escape.size(), plain);
            at += plain.size();
        }
    }
    return line;
}

// The "$ " lines of a man page's .nf/.fi blocks; an output line indented by four blanks
// goes on the line before it (a long line folded to fit the page).
std::vector<std::vector<Example>> manualExamples(const std::string& page)
{
    std::vector<std::vector<Example>> blocks;
    bool inBlock = false;
    for (const auto& line : linesOf(page))
    {
        if (line == ".nf" || line == ".fi")
        {
            inBlock = line == ".nf";
            blocks.emplace_back();
            continue;
        }
        if (!inBlock)
        {
            continue;
        }
        const std::string plain = plainTroff(line);
        if (plain.rfind("$ ", 0) == 0)
        {
            blocks.back().push_back({plain.substr(2), {}});
        }
        else if (!blocks.back().empty())
        {
            auto& output = blocks.back().back().output;
            if (plain.rfind("    ", 0) == 0 && !output.empty())
            {
                output.back() += " " + plain.substr(4);
            }
            else
            {
                output.push_back(plain);
            }
        }
    }
    std::erase_if(blocks, [](const auto& block) { return block.empty(); });
    return blocks;
}

struct Ran
{
    int status = -1;
    std::vector<std::string> output;
};

// Runs a command with the shell in `directory`, the built program first on the PATH.
Ran runShell(const std::string& command, const std::filesystem::path& directory)
{
    const std::string binaryDir = std::filesystem::path(LVLSHIFT_BINARY).parent_path().string();
    const std::string line = "cd '" + directory.string() + "' && PATH='" + binaryDir +
                             "':\"$PATH\" && { " + command + " ; } 2>&1";
    Ran ran;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr)
    {
        return ran;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    {
        text.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.output = linesOf(text);
    return ran;
}

// The elapsed time depends on the clock.
std::string withoutTime(const std::string& line)
{
    static const std::regex digits("[0-9]+");
    return line.find("...converted in ") == std::string::npos
               ? line
               : std::regex_replace(line, digits, "N");
}

void runExamples(const std::vector<std::vector<Example>>& blocks)
{
    for (const auto& block : blocks)
    {
        // Each series in a directory of its own: the sample twice, and the shipped data.
        TempDir dir;
        const std::string wad = dir.file("SAMPLE.WAD").string();
        // With the stand-in IWADs and the all-L data for the texture examples.
        ASSERT_EQ(std::system((std::string(LVLSHIFT_MAKE_SAMPLE) + " '" + wad + "' '" +
                               dir.path().string() + "'")
                                  .c_str()),
                  0);
        std::filesystem::copy_file(wad, dir.file("level.wad"));
        std::filesystem::copy_file(sourceDir + "/data/LvlShift.DAT", dir.file("LvlShift.DAT"));
        std::filesystem::copy_file(sourceDir + "/data/LvlShiftL.DAT", dir.file("LvlShiftL.DAT"));
        for (const auto& example : block)
        {
            SCOPED_TRACE(example.command);
            const auto ran = runShell(example.command, dir.path());
            EXPECT_EQ(ran.status, 0);
            std::vector<std::string> expected;
            std::vector<std::string> actual;
            for (const auto& line : example.output)
            {
                expected.push_back(withoutTime(line));
            }
            for (const auto& line : ran.output)
            {
                actual.push_back(withoutTime(line));
            }
            EXPECT_EQ(actual, expected);
        }
    }
}

TEST(Documentation, EveryReadmeExampleRunsAsShown)
{
    const auto blocks = readmeExamples();
    ASSERT_FALSE(blocks.empty());
    runExamples(blocks);
}

// The picture the README shows is the one the check draws of the converted sample. After a
// change to the drawing, write it anew: in a copy of the sample converted with lvlshift /N,
// `lvlshift-check --builtin-names --svg DIR SAMPLE.WAD`, then DIR/SAMPLE-MAP01.svg to doc/.
TEST(Documentation, TheReadmePictureIsTheOneTheCheckDraws)
{
    EXPECT_NE(readme().find("\n![MAP01 of the converted sample](doc/SAMPLE-MAP01.svg)\n"),
              std::string::npos);
    TempDir dir;
    const std::string wad = dir.file("SAMPLE.WAD").string();
    ASSERT_EQ(std::system((std::string(LVLSHIFT_MAKE_SAMPLE) + " '" + wad + "'").c_str()), 0);
    std::filesystem::copy_file(sourceDir + "/data/LvlShift.DAT", dir.file("LvlShift.DAT"));
    const auto ran =
        runShell("lvlshift SAMPLE.WAD /N /Q && lvlshift-check --builtin-names --svg . SAMPLE.WAD",
                 dir.path());
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(readText(dir.file("SAMPLE-MAP01.svg").string()),
              readText(sourceDir + "/doc/SAMPLE-MAP01.svg"));
}

TEST(Documentation, EveryManualExampleRunsAsShown)
{
    for (const auto* page : {"/doc/lvlshift.6", "/doc/lvlshift-check.6"})
    {
        SCOPED_TRACE(page);
        const auto blocks = manualExamples(readText(sourceDir + page));
        ASSERT_FALSE(blocks.empty());
        runExamples(blocks);
    }
}

} // namespace
} // namespace lvlshift::testing
