#include "platform/command_tail.h"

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

std::string tailOf(const std::vector<std::string>& arguments)
{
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
    return name;
}

TEST(CommandTail, JoinsArgumentsAndGivesExistingFilesTheirDosForm)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("doom"));
    dir.write("doom/e1.wad", "PWAD");
    dir.write("doom/my.dat", "#T A B");
    const std::string wad = dir.file("doom/e1.wad").string();
    const std::string data = dir.file("doom/my.dat").string();
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"no arguments", {}, ""},
        {"options and names that name no file", {"level.wad", "/q", "-R"}, "level.wad /q -R"},
        {"an existing file", {wad, "/Q"}, dos(wad) + " /Q"},
        {"an existing file under another case",
         {dir.path().string() + "/DOOM/E1.WAD"},
         dos(dir.path().string() + "/DOOM/E1.WAD")},
        {"an option glued to a file keeps its slash", {wad + "/Q"}, wad + "/Q"},
        {"the data file of /C:", {wad, "/C:" + data}, dos(wad) + " /C:" + dos(data)},
        {"the data file of -c:", {"-c:" + data}, "-c:" + dos(data)},
        {"a data file that does not exist",
         {"/C:" + dir.path().string() + "/none.dat"},
         "/C:" + dir.path().string() + "/none.dat"},
        {"/C: alone", {"/C:"}, "/C:"},
        {"a blank inside an argument", {"a b", "c"}, "a b c"},
        {"empty argument", {"level", "", "/q"}, "level  /q"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tailOf(c.arguments), c.expected);
    }
}

TEST(CommandTail, RelativePathsAreConvertedToo)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("doom"));
    dir.write("doom/e1.wad", "PWAD");
    InDirectory here(dir.path());
    EXPECT_EQ(tailOf({"doom/e1.wad", "/q"}), "doom\\e1.wad /q");
    EXPECT_EQ(tailOf({"./doom/e1.wad"}), ".\\doom\\e1.wad");
    EXPECT_EQ(tailOf({"doom/e2.wad"}), "doom/e2.wad"); // no such file: as given
}

} // namespace
} // namespace lvlshift::platform
