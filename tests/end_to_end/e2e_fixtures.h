#pragma once

// What the end-to-end tests share: the fixture PWAD and its conversion data, the console,
// journal and launcher texts a run over it must produce, and a way to run the built program
// that also reports the day the run wrote into its files.

#include "platform/console.h"
#include "run/command_line.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <poll.h>
#include <regex>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{

using namespace std::string_literals;

// The byte 0xE1 of the program's texts, as the console shows it.
inline constexpr std::string_view consoleSharpS = "\xC3\x9F";

// Lines as the console shows them: each ends in "\n".
inline std::string lines(std::initializer_list<std::string_view> texts)
{
    std::string out;
    for (const auto text : texts)
    {
        out += text;
        out += '\n';
    }
    return out;
}

// Lines of a DOS text file: each ends in CR LF.
inline std::string dosLines(std::initializer_list<std::string_view> texts)
{
    std::string out;
    for (const auto text : texts)
    {
        out += text;
        out += "\r\n";
    }
    return out;
}

inline std::string bannerOutput()
{
    return lines({
        std::string(64, '*'),
        "*** LvlShift v1.0"s + std::string(consoleSharpS) +
            "  (Multi-Level Doom I to Doom II Converter) **",
        "*===============*****************************==================*",
        "*   Maps, music, demos and wall textures, with a restore file  *",
        std::string(64, '*'),
    });
}

// The help screen up to and including the prompt line, ended by the program itself since
// the answer does not come from a terminal.
// The help text as the console shows it; its wording is held by the unit tests of the
// command line.
inline std::string helpOutput()
{
    return platform::toUtf8(helpText()) + "\n";
}

inline std::string helpScreenOutput()
{
    return bannerOutput() + helpOutput() +
           lines({
               "",
               "Please enter your parameters below and press enter.",
               "(PRESS the ENTER KEY ONLY!!, to QUIT)",
               "LvlShift.EXE ? ",
           });
}

inline std::string readOnlyReport()
{
    return lines({
        "ERROR: PWAD / IWAD has a Read-Only Attribute and can't be edited!",
        " INFO: Files from CD-ROM, are always set to Read-Only.",
        "",
        "ACTIONS: ",
        "    1) If file is currently on CD-ROM, copy the file to your Hard-Drive.",
        "    2) If file is already on your Hard-Drive do the following.",
        "       At the DOS Prompt key the following to turn this attribute off.",
        "       Attrib -r MyWad.WAD",
        "       ...and rerun LvlShift.EXE.",
    });
}

inline std::string accessDeniedReport()
{
    return lines({
        "ERROR: PWAD / IWAD access to file is denied!!",
        "       File is open for Editing / Viewing on a Network and/or a",
        "       Local Multi-Tasking Environment!! (Windows, NT, OS/2, & Etc.)",
        "",
        "ACTIONS: ",
        "    1) If file is currently being edited on a network, try later.",
        "    2) If file is currently open in another task window, close it and retry.",
    });
}

// The conversion data of the fixture, out of order so that the journal shows it sorted.
// BROWN1 is padded with blanks up to the second name, as people write it; the patch rule
// renames a 5-letter lump to a 6-letter name.
inline const std::string fixtureData = dosLines({
    "; rules for the end-to-end tests",
    "#T STARTAN1 STARTAN3",
    "#L SKINTEK1 COMPSPAN",
    "#T BROWN1   BROWN96",
    "#P WALL1    WALL2A",
});

// The demo's 13 header bytes (v1.9, skill 3, E1M5) and a little of its data.
inline const std::string fixtureDemo = "\x6D\x03\x01\x05"s + std::string(9, '\0') + "\x80\x01"s;

struct FixtureNames
{
    std::string_view map1 = "E1M1";
    std::string_view map2 = "E1M2";
    std::string_view music = "D_E1M1";
    std::string_view demo = "DEMO1";
    std::string_view patch = "WALL1";
};

struct FixtureWalls
{
    bool e1m1Converted = false;
    bool e1m2Converted = false;
};

// Two levels: E1M1 with a replaced upper texture (record 1), an empty record (2), a record
// whose lower and middle textures are replaced (3) and a DOOM II name no rule matches (4);
// E1M2 with one middle texture that a rule of type L replaces. Then music, a demo and a
// patch lump. The offsets and sector numbers are not zero, so a rewritten record shows
// whether it kept them.
inline std::string fixtureWad(std::string_view type = "PWAD", const FixtureNames& names = {},
                              const FixtureWalls& walls = {})
{
    const bool e1 = walls.e1m1Converted;
    const std::string e1m1 =
        sideDef(e1 ? "STARTAN3" : "STARTAN1", "-", "-", 16, -8, 1) +
        sideDef("-", "-", "-", 0, 0, 2) +
        sideDef("-", e1 ? "BROWN96" : "BROWN1", e1 ? "BROWN96" : "BROWN1", -32, 64, 3) +
        sideDef("STARTAN3", "-", "-", 8, 0, 4);
    const std::string e1m2 =
        sideDef("-", "-", walls.e1m2Converted ? "COMPSPAN" : "SKINTEK1", 0, 24, 0);
    return WadBuilder()
        .type(type)
        .level(names.map1, e1m1)
        .level(names.map2, e1m2)
        .lump(names.music, "MUS\x1A")
        .lump(names.demo, fixtureDemo)
        .lump(names.patch, "patch data")
        .bytes();
}

inline const FixtureNames convertedNames = {"MAP01", "MAP02", "D_RUNNIN", "DM1DEMO1", "WALL2A"};

// The fixture after a full conversion.
inline std::string convertedWad(std::string_view type = "PWAD")
{
    return fixtureWad(type, convertedNames, {true, true});
}

// The console lines of the passes of a conversion, from the first map to the patch line.
inline std::string conversionPassOutput(bool keepLabels = false)
{
    return lines({
        "Checking Map E1M1...changed to MAP01   ",
        "Checking Map E1M2...changed to MAP02   ",
        "Checking Music D_E1M1...changed to D_RUNNIN",
        "Checking Demo DEMO1...changed to DM1DEMO1...Ver=v1.9 Skill=3 Map=E1M5",
        "Replacing Level MAP01 Wall Textures...CHGS=(     3)...SDEFS=(     4)...( done! )",
        keepLabels
            ? "Replacing Level MAP02 Wall Textures...CHGS=(     0)...SDEFS=(     1)...( done! )"
            : "Replacing Level MAP02 Wall Textures...CHGS=(     1)...SDEFS=(     1)...( done! )",
        "Replacing Patch Labels...(    1)...( done! )",
    });
}

// The same for a journal replay over the original fixture.
inline std::string replayPassOutput()
{
    return lines({
        "Checking Map E1M1...changed to MAP01   ",
        "Checking Map E1M2...changed to MAP02   ",
        "Checking Music D_E1M1...changed to D_RUNNIN",
        "Checking Demo DEMO1...changed to DM1DEMO1...Ver=v1.9 Skill=3 Map=E1M5",
        "Restoring Level MAP01 Wall Textures...CHGS=(     3)...SDEFS=(     4)...( done! )",
        "Restoring Level MAP02 Wall Textures...CHGS=(     1)...SDEFS=(     1)...( done! )",
        "Replacing Patch Labels...(    1)...( done! )",
    });
}

// The same for a restore of the converted fixture.
inline std::string restorePassOutput()
{
    return lines({
        "Checking Map MAP01...changed to E1M1    ",
        "Checking Map MAP02...changed to E1M2    ",
        "Checking Music D_RUNNIN...changed to D_E1M1  ",
        "Checking Demo DM1DEMO1...changed to DEMO1...Ver=v1.9 Skill=3 Map=E1M5",
        "Restoring Level E1M1 Wall Textures...CHGS=(     3)...SDEFS=(     4)...( done! )",
        "Restoring Level E1M2 Wall Textures...CHGS=(     1)...SDEFS=(     1)...( done! )",
        "Replacing Patch Labels...(    1)...( done! )",
    });
}

inline const std::string fixtureLaunch = "DOOM2 -FILE LEVEL.WAD -WARP 01";

// The whole console output of a conversion of LEVEL.WAD up to the elapsed-time line.
inline std::string
conversionOutput(std::string_view backupLine = "Backing up LEVEL.WAD to LEVEL.DM1")
{
    return bannerOutput() +
           lines({"Converting...LEVEL.WAD", backupLine, "Using...LvlShift.DAT for conversion!"}) +
           conversionPassOutput() +
           lines({"Creating LEVEL.BAT...done!", "To start at the DOS prompt:> " + fixtureLaunch});
}

inline std::string journalHeader(const std::string& day, std::string_view wadFileName)
{
    const std::string stars(62, '*');
    return dosLines({
        "#VERSION: LvlShift v1.0\xE1",
        stars,
        "#INFO: "s + std::string(wadFileName) + " converted with LvlShift on " + day,
        stars,
    });
}

inline std::string texturesUsedBlock()
{
    return dosLines({
        "#TEXTURES USED (Sorted on Doom I) - (Type, Doom II, Doom I)",
        std::string(59, '='),
        "#T BROWN96\0 BROWN1  "s,
        "#L COMPSPAN SKINTEK1",
        "#T STARTAN3 STARTAN1",
    });
}

inline std::string section(std::string_view title, std::size_t rule)
{
    return dosLines({"", title, std::string(rule, '=')});
}

struct JournalShape
{
    std::string wadFileName = "LEVEL.WAD";
    std::string command = "DOOM2 -FILE LEVEL.WAD -WARP 01";
    bool keepLabels = false;
    bool bypassTextures = false;
};

// The whole journal of a conversion of the fixture.
inline std::string expectedJournal(const std::string& day, const JournalShape& shape = {})
{
    std::string journal = journalHeader(day, shape.wadFileName);
    if (!shape.bypassTextures)
    {
        journal += texturesUsedBlock();
    }
    journal += section("#MAP CHANGES (Type, Doom I, Doom II)", 36) +
               dosLines({"#E E1M1\0\0\0\0 MAP01\0\0\0"s, "#E E1M2\0\0\0\0 MAP02\0\0\0"s});
    journal += section("#MUSIC CHANGES (Type, Doom I, Doom II)", 38) +
               dosLines({"#M D_E1M1\0\0 D_RUNNIN"s + std::string(8, '\0')});
    journal += section("#DEMO CHANGES (Type, Doom I, Dummy Name)", 40) +
               dosLines({"#D DEMO1 DM1DEMO1 Ver=v1.9 Skill=3 Map=E1M5"});
    if (!shape.bypassTextures)
    {
        journal +=
            section("#WALL TEXTURE CHANGES ('#R ', Level Index, SideDEFS#, Type, Abv, Blw, Reg)",
                    75) +
            dosLines({"#R  1      1 TA -- --", "#R  1      3 -- TB TR"});
        if (!shape.keepLabels)
        {
            journal += dosLines({"#R  2      1 -- -- LR"});
        }
        journal += section("#PATCH CHANGES (Type, Doom II, Doom I)", 38) +
                   dosLines({"#P WALL2A   WALL1    "});
    }
    journal += section("#COMMAND TO START (Type, DOS Command Line)", 42) +
               dosLines({"#C " + shape.command});
    return journal;
}

inline std::string expectedBatch(const std::string& day, std::string_view wadFileName,
                                 std::string_view command)
{
    const std::string rule = "@ECHO " + std::string(56, '*');
    return dosLines({
        "@ECHO OFF",
        rule,
        "@ECHO "s + std::string(wadFileName) + " converted with LvlShift v1.0\xE1 on " + day,
        rule,
        command,
    });
}

// The date as the program writes it: mm-dd-yyyy, local time.
inline std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &parts);
    return text;
}

struct RunResult : ProgramResult
{
    std::string firstDay; // the date when the run started
    std::string lastDay;  // and when it ended: the two differ only across midnight
};

inline RunResult runIn(const TempDir& dir, const std::vector<std::string>& arguments,
                       const std::string& input = {})
{
    RunResult run;
    run.firstDay = today();
    static_cast<ProgramResult&>(run) = runLvlShift(dir.path(), arguments, input);
    run.lastDay = today();
    return run;
}

// Expects a text that holds the date of the run to be make(date).
template <typename Make>
void expectForRunDay(const std::string& actual, const RunResult& run, Make make)
{
    if (run.lastDay != run.firstDay && actual == make(run.lastDay))
    {
        return;
    }
    EXPECT_EQ(actual, make(run.firstDay));
}

// Expects the console output of a finished run: exactly `expected`, then the elapsed-time
// line, whose numbers depend on the clock.
inline void expectOutputThenTime(const std::string& output, const std::string& expected,
                                 const std::string& wadPath)
{
    std::string head = output;
    std::string last;
    if (!output.empty() && output.back() == '\n')
    {
        const auto previous = output.rfind('\n', output.size() - 2);
        const auto start = previous == std::string::npos ? 0 : previous + 1;
        head = output.substr(0, start);
        last = output.substr(start, output.size() - 1 - start);
    }
    EXPECT_EQ(head, expected);
    const std::string opening = wadPath + "...converted in ";
    ASSERT_EQ(last.substr(0, opening.size()), opening) << output;
    static const std::regex elapsed(
        R"(([ 0-9][0-9] Hour\(s\) )?[ 0-9][0-9] Minute\(s\) and [ 0-9][0-9] Second\(s\)\.)");
    EXPECT_TRUE(std::regex_match(last.substr(opening.size()), elapsed)) << last;
}

// For each byte of a WAD, whether a conversion may change it: the name field of every
// directory entry, and the three texture fields of every record of every SIDEDEFS lump.
inline std::vector<bool> changeableBytes(const std::string& wad)
{
    std::vector<bool> changeable(wad.size(), false);
    const auto count = static_cast<std::size_t>(getInt32(wad, 4));
    const auto directory = static_cast<std::size_t>(getInt32(wad, 8));
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t entry = directory + 16 * i;
        for (std::size_t b = 8; b < 16; ++b)
        {
            changeable[entry + b] = true;
        }
        if (wad.compare(entry + 8, 8, "SIDEDEFS") == 0)
        {
            const auto lump = static_cast<std::size_t>(getInt32(wad, entry));
            const auto size = static_cast<std::size_t>(getInt32(wad, entry + 4));
            for (std::size_t record = 0; record + 30 <= size; record += 30)
            {
                for (std::size_t b = 4; b < 28; ++b)
                {
                    changeable[lump + record + b] = true;
                }
            }
        }
    }
    return changeable;
}

// The offsets at which `after` differs from `before` where no conversion may change a byte.
inline std::vector<std::size_t> forbiddenChanges(const std::string& before,
                                                 const std::string& after)
{
    const auto changeable = changeableBytes(before);
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at < before.size() && at < after.size(); ++at)
    {
        if (before[at] != after[at] && !changeable[at])
        {
            offsets.push_back(at);
        }
    }
    return offsets;
}

// The names of the files in a directory, sorted.
inline std::vector<std::string> fileNames(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A directory holding the fixture as LEVEL.WAD and its conversion data as LVLSHIFT.DAT
// (found under the program's name LvlShift.DAT, the lookup ignoring case).
class LevelDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.write("LEVEL.WAD", original);
        dir.write("LVLSHIFT.DAT", fixtureData);
    }

    TempDir dir;
    const std::string original = fixtureWad();
};

// A run of the program whose standard input stays open until the test closes it, so that
// the test can act while the program waits at a prompt.
class RunningProgram
{
public:
    // addressSpace, when not 0, limits the program's memory (RLIMIT_AS) in bytes.
    RunningProgram(const std::filesystem::path& directory,
                   const std::vector<std::string>& arguments, rlim_t addressSpace = 0)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::dup2(fromChild[1], STDERR_FILENO);
            if (addressSpace != 0)
            {
                const rlimit limit{addressSpace, addressSpace};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            if (::chdir(directory.c_str()) != 0)
            {
                ::_exit(127);
            }
            std::string program = LVLSHIFT_BINARY;
            std::vector<std::string> copies = arguments;
            std::vector<char*> argv{program.data()};
            for (auto& argument : copies)
            {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        output_ = fromChild[0];
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram()
    {
        if (pid_ > 0 && status_ < 0)
        {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        closeInput();
        if (output_ >= 0)
        {
            ::close(output_);
        }
    }

    // Reads the program's output until it holds `text`; false when the output ends first.
    bool waitForOutput(std::string_view text)
    {
        while (output.find(text) == std::string::npos)
        {
            if (!readSome())
            {
                return false;
            }
        }
        return true;
    }

    void signal(int number)
    {
        ::kill(pid_, number);
    }

    // Reads the rest of the output and waits for the end; the exit status, or 128 + signal.
    // The input is closed only after the program has had a while to end by itself, so that
    // a signal sent just before reaches a program still waiting for an answer. A program
    // that has not ended a minute later is killed, so that no test waits forever.
    int finish()
    {
        if (status_ >= 0)
        {
            return status_;
        }
        constexpr int roundMilliseconds = 50;
        constexpr int roundsWithInput = 100;
        constexpr int rounds = roundsWithInput + 60 * 1000 / roundMilliseconds;
        for (int round = 0; round < rounds; ++round)
        {
            if (round == roundsWithInput)
            {
                closeInput();
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
            {
                return finishWith(status);
            }
            pollfd ready{output_, POLLIN, 0};
            if (output_ >= 0 && ::poll(&ready, 1, roundMilliseconds) > 0)
            {
                readSome();
            }
            else if (output_ < 0)
            {
                ::usleep(roundMilliseconds * 1000);
            }
        }
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return finishWith(status);
    }

    std::string output;

private:
    bool readSome()
    {
        if (output_ < 0)
        {
            return false;
        }
        char buffer[4096];
        for (;;)
        {
            const auto got = ::read(output_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
            {
                continue;
            }
            if (got <= 0)
            {
                ::close(output_);
                output_ = -1;
                return false;
            }
            output.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
    }
    void closeInput()
    {
        if (input_ >= 0)
        {
            ::close(input_);
            input_ = -1;
        }
    }
    int finishWith(int status)
    {
        closeInput();
        while (readSome())
        {
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int status_ = -1;
};

} // namespace lvlshift::testing
