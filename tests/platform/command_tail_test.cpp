/*
 * Checks how program arguments, or the words of a typed answer, become one command tail, and how
 * hostPath later finds the files they named. A tail has two forms: text, with existing files in
 * DOS form, and optionText, where those files are blanked out so that their names cannot be read
 * as options. Building a tail also registers its files for the whole process, and hostPath draws
 * on that. The order is therefore tail first, lookup second, with the fixture clearing the names
 * after each test.
 */
#include "platform/command_tail.h"

#include "platform/argument_paths.h"
#include "platform/files.h"
#include "support/in_directory.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::platform
{
namespace
{

using lvlshift::testing::InDirectory;
using lvlshift::testing::TempDir;
using namespace std::string_literals;

CommandTail tailOf(const std::vector<std::string>& arguments)
{
    // argv points into the caller's strings, which must outlive the call. Its first entry is the
    // program name and counts towards argc.
    std::vector<const char*> argv = {"lvlshift"};
    for (const auto& argument : arguments)
    {
        argv.push_back(argument.c_str());
    }
    return commandTail(static_cast<int>(argv.size()), argv.data());
}

std::string dos(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    // A blank inside a name becomes 0xFF, which keeps it apart from the blanks between arguments:
    // "My Map.wad" turns into "My\xFFMap.wad".
    std::replace(name.begin(), name.end(), ' ', '\xFF');
    return name;
}

// The blanks are as many as the characters they replace, so an option stands at the same position
// in text and in optionText.
std::string blanks(const std::string& text)
{
    return std::string(text.size(), ' ');
}

// The names an argument registered stay for the rest of the process otherwise.
class CommandTailTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        forgetArgumentFiles();
    }
};

using CommandTailText = CommandTailTest;

TEST_F(CommandTailText, ExistingFilesAreInDosFormAndLeftOutOfTheOptions)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("doom"));
    std::filesystem::create_directory(dir.file("doom-ii-bonus"));
    dir.write("doom/e1.wad", "PWAD");
    dir.write("doom/ice-breaker.wad", "PWAD");
    dir.write("doom/My Map.wad", "PWAD");
    dir.write("doom/my.dat", "#T A B");
    const std::string doom = dir.file("doom").string();
    const std::string wad = doom + "/e1.wad";
    const std::string data = doom + "/my.dat";
    const std::string ice = doom + "/ice-breaker.wad";
    const std::string spaced = doom + "/My Map.wad";
    const std::string folder = dir.file("doom-ii-bonus").string() + "/";
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string text;
        std::string optionText;
    };
    // An argument that names something on disk, directly, in another case or without its .WAD,
    // changes to DOS form in text and to blanks in optionText. One that names nothing keeps its
    // slashes and reads the same in both, apart from inner blanks held as 0xFF. An empty argument
    // still gets its separators, hence the two blanks in "level  /q".
    const Case cases[] = {
        {"no arguments", {}, "", ""},
        {"options and names that name no file",
         {"level.wad", "/q", "-R"},
         "level.wad /q -R",
         "level.wad /q -R"},
        {"an existing file", {wad, "/Q"}, dos(wad) + " /Q", blanks(wad) + " /Q"},
        {"a file whose name holds options", {ice}, dos(ice), blanks(ice)},
        {"a directory", {folder, "-q"}, dos(folder) + " -q", blanks(folder) + " -q"},
        {"an existing file under another case",
         {doom + "/E1.WAD"},
         dos(doom + "/E1.WAD"),
         blanks(doom + "/E1.WAD")},
        {"a name whose .WAD exists",
         {doom + "/ice-breaker"},
         dos(doom + "/ice-breaker"),
         blanks(doom + "/ice-breaker")},
        {"a blank inside an existing file is held",
         {spaced, "/q"},
         dos(spaced) + " /q",
         blanks(spaced) + " /q"},
        {"an option glued to a file keeps its slash", {wad + "/Q"}, wad + "/Q", wad + "/Q"},
        {"the data file of /C:",
         {wad, "/C:" + data},
         dos(wad) + " /C:" + dos(data),
         blanks(wad) + " /C:" + blanks(data)},
        {"the data file of -c:", {"-c:" + ice}, "-c:" + dos(ice), "-c:" + blanks(ice)},
        {"a data file that does not exist",
         {"/C:" + doom + "/none.dat"},
         "/C:" + doom + "/none.dat",
         "/C:" + doom + "/none.dat"},
        {"/C: alone", {"/C:"}, "/C:", "/C:"},
        // A mistyped "Doom Nigths v2.wad" must be one name, not DOOM.WAD and options.
        {"a blank inside an argument that names no file is held",
         {"Doom Nigths v2.wad", "c"},
         "Doom\xFFNigths\xFFv2.wad c",
         "Doom\xFFNigths\xFFv2.wad c"},
        {"a blank inside a /C: name that names no file is held",
         {"/C:my data.dat"},
         "/C:my\xFF"
         "data.dat",
         "/C:my\xFF"
         "data.dat"},
        {"empty argument", {"level", "", "/q"}, "level  /q", "level  /q"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto tail = tailOf(c.arguments);
        EXPECT_EQ(tail.text, c.text);
        EXPECT_EQ(tail.optionText, c.optionText);
    }
}

TEST_F(CommandTailText, RelativePathsAndBareOptions)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("doom"));
    dir.write("doom/e1.wad", "PWAD");
    dir.write("-b", "a file named like an option");
    // The relative names below must resolve inside dir. As the later local, here is destroyed
    // before dir.
    InDirectory here(dir.path());
    struct Case
    {
        std::vector<std::string> arguments;
        std::string text;
        std::string optionText;
    };
    // "doom/e1.wad" has 11 characters, so with the separator 12 blanks come before /q. The file
    // named -b exists, yet the argument is neither blanked nor changed.
    const Case cases[] = {
        {{"doom/e1.wad", "/q"}, "doom\\e1.wad /q", "            /q"},
        {{"./doom/e1.wad"}, ".\\doom\\e1.wad", "             "},
        {{"doom/e2.wad"}, "doom/e2.wad", "doom/e2.wad"},              // no such file: as given
        {{"doom/e1.wad", "-b"}, "doom\\e1.wad -b", "            -b"}, // "-b" stays an option
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto tail = tailOf(c.arguments);
        EXPECT_EQ(tail.text, c.text);
        EXPECT_EQ(tail.optionText, c.optionText);
    }
}

TEST_F(CommandTailText, TheWordsOfAnAnswerAreTreatedAsArguments)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("maps/bonus"));
    dir.write("maps/bonus/X.WAD", "PWAD");
    InDirectory here(dir.path());
    // An answer arrives as one string, and its spacing is kept: 16 blanks for the name and the 2
    // that followed it precede /q.
    const auto tail = answerTail("maps/bonus/X.WAD  /q maps/none.wad/r");
    EXPECT_EQ(tail.text, "maps\\bonus\\X.WAD  /q maps/none.wad/r");
    EXPECT_EQ(tail.optionText, "                  /q maps/none.wad/r");
}

using ArgumentFiles = CommandTailTest;

TEST_F(ArgumentFiles, TheNamedFileIsTheFileOpenedAndDerivedFilesLieBesideIt)
{
    TempDir dir;
    for (const char* folder : {"levels", "LEVELS", "spaced dir"})
    {
        std::filesystem::create_directory(dir.file(folder));
    }
    for (const char* file : {"x.wad", "X.WAD", "levels/MyMap.wad", "LEVELS/MYMAP.WAD",
                             "levels/mymap.rib", "spaced dir/My Map.wad", "e1.wad"})
    {
        dir.write(file, "PWAD");
    }
    InDirectory here(dir.path());
    struct Case
    {
        std::vector<std::string> arguments;
        std::string coreName;
        std::string host;
    };
    // The core's upper-case name alone cannot tell x.wad from X.WAD, or levels from LEVELS; the
    // registered argument decides. A derived file is looked for in the argument's directory
    // whatever its case, as with mymap.rib, and if there is none it gets an upper-case name there,
    // as with levels/MYMAP.DM1.
    const Case cases[] = {
        {{"x.wad"}, "X.WAD", "x.wad"},
        {{"X.WAD"}, "X.WAD", "X.WAD"},
        {{"x.wad"}, "X.RIB", "X.RIB"}, // created upper case
        {{"levels/MyMap.wad"}, "LEVELS\\MYMAP.WAD", "levels/MyMap.wad"},
        {{"levels/MyMap.wad"}, "LEVELS\\MYMAP.RIB", "levels/mymap.rib"}, // case-insensitive
        {{"levels/MyMap.wad"}, "LEVELS\\MYMAP.DM1", "levels/MYMAP.DM1"},
        {{"./levels/MyMap.wad"}, ".\\LEVELS\\MYMAP.BAT", "./levels/MYMAP.BAT"},
        {{"spaced dir/My Map.wad"},
         "SPACED\xFF"
         "DIR\\MY\xFFMAP.WAD",
         "spaced dir/My Map.wad"},
        {{"spaced dir/My Map.wad"},
         "SPACED\xFF"
         "DIR\\MY\xFFMAP.RIB",
         "spaced dir/MY MAP.RIB"},
        {{"e1"}, "E1.WAD", "e1.wad"},
        {{"x.wad", "/c:levels/MyMap.wad"}, "LEVELS\\MYMAP.WAD", "levels/MyMap.wad"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + " " + c.coreName);
        // Called only for the names it registers. Each call replaces those of the one before, or
        // the second row would still get x.wad.
        tailOf(c.arguments);
        EXPECT_EQ(hostPath(c.coreName), c.host);
    }
}

TEST_F(ArgumentFiles, AnAnswerForgetsTheFilesOfTheCommandLine)
{
    TempDir dir;
    dir.write("x.wad", "PWAD");
    dir.write("X.WAD", "PWAD");
    InDirectory here(dir.path());
    tailOf({"x.wad"});
    // Both spellings exist on disk, so the result shows whether x.wad is still registered: if it
    // were, X.WAD would lead to it.
    answerTail("other.wad");
    EXPECT_EQ(hostPath("X.WAD"), "X.WAD");
}

} // namespace
} // namespace lvlshift::platform
