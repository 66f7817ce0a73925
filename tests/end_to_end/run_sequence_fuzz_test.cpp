// Run-sequence fuzzer: random WADs and conversion data, random sequences of runs over them
// (conversions, replays, /R, /R /B, /Y, /B, /L, /N, /C:, data changed between runs, a second
// WAD whose name differs only in case or shares the base name), each run possibly stopped at a
// chosen write that is cut at a 4 KiB boundary of the file and killed (write_cut_shim). After
// every step:
// - on a copy of the folder, one /R gives the original bytes back, or else the backup holds
//   them (with other letter cases of the WAD's name renamed away, as the refusal asks);
// - a run that ends with status 0 left the WAD as its mode promises: a conversion or replay,
//   the bytes a fresh conversion of the original with the same data and options gives (what
//   it leaves alone stays as it was); a /R, the original; a refusal (status 1) changes no file.
// A failing sequence is printed with its seed and steps, shrunk to the fewest steps that fail.
//
// CI runs a bounded number from fixed seeds. By hand, more and others:
//   export LVLSHIFT_SEQUENCES=20000 LVLSHIFT_SEQUENCE_SEED=1
//   build/tests/lvlshift_tests --gtest_filter='RunSequences.*'
// The fixed table of KnownFaults holds sequences the fuzzer once found.
// LVLSHIFT_SEQUENCE_STEPS="T.WAD /N;T.WAD /R" runs those steps alone on the seed's folder;
// LVLSHIFT_SEQUENCE_SHRINK=N shrinks the first N failing sequences (3 by default).
// LVLSHIFT_SEQUENCE_DUMP=DIR writes the starting folder of the first seed into DIR, to follow
// its steps by hand.

#include "support/run_program.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

namespace fs = std::filesystem;

// ---- Random choices that come out the same with every standard library --------------------

class Random
{
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t below(std::uint64_t n)
    {
        return n == 0 ? 0 : engine_() % n;
    }
    bool chance(int percent)
    {
        return below(100) < static_cast<std::uint64_t>(percent);
    }
    template <typename T> const T& pick(const std::vector<T>& from)
    {
        return from[below(from.size())];
    }
    std::uint64_t next()
    {
        return engine_();
    }

private:
    std::mt19937_64 engine_;
};

std::string upper(std::string text)
{
    for (auto& c : text)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string lower(std::string text)
{
    for (auto& c : text)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// ---- WADs -----------------------------------------------------------------------------------

// Names that begin one another, DOOM I names and DOOM II names, so that rules chain, prefix
// families match several rules and a restore meets names it must not take back.
const std::vector<std::string> wallNames = {
    "STARTAN1", "STARTAN2", "STARTAN3", "STARTAN",  "START",    "BROWN1",   "BROWN96",
    "BROWN",    "BROWNGRN", "COMPSPAN", "COMP",     "SKINTEK1", "SKINTEK2", "LITE",
    "LITE3",    "LITE5",    "STONE2",   "BRICKLIT", "REDWALL1", "REDWALL",  "SW1BRN1",
};
const std::vector<std::string> patchNames = {"WALL01", "WALL1", "SKY1", "SKY2", "PATCH3"};

std::string wallField(Random& random)
{
    if (random.chance(35))
    {
        return "-";
    }
    std::string name = random.pick(wallNames);
    const auto kind = random.below(10);
    if (kind == 0)
    {
        return lower(name);
    }
    if (kind == 1 && name.size() < 7)
    {
        // Bytes after the NUL, which only the journal's originals can give back.
        std::string field = name8(name);
        field[7] = 'X';
        return field;
    }
    if (kind == 2)
    {
        return name.substr(0, 1 + random.below(name.size()));
    }
    return name;
}

std::string demoLump(Random& random)
{
    std::string bytes = {0x6D, static_cast<char>(random.below(5)), 1,
                         static_cast<char>(1 + random.below(9))};
    bytes += std::string(9, '\0');
    bytes += "\x80\x01";
    return bytes;
}

struct WadLump
{
    std::string name;
    std::string data;
    bool level = false;
};

std::int64_t directoryOf(const std::vector<WadLump>& lumps)
{
    std::int64_t size = 12;
    for (const auto& lump : lumps)
    {
        size += lump.level ? 0 : static_cast<std::int64_t>(lump.data.size());
        if (lump.level)
        {
            size += static_cast<std::int64_t>(lump.data.size()) + 9 * 4;
        }
    }
    return size;
}

// A random PWAD: one to four levels (now and then a marker in lower case or a DOOM II one
// already), their music, demos, patch lumps before and after the levels, SIDEDEFS lumps long
// enough that records lie across pages, and a filler that lays one directory name across a
// page boundary.
std::string randomWad(std::uint64_t seed)
{
    Random random(seed * 2654435761u + 17);
    std::vector<std::string> markers;
    for (int episode = 1; episode <= 3; ++episode)
    {
        for (int map = 1; map <= 9; ++map)
        {
            markers.push_back("E" + std::to_string(episode) + "M" + std::to_string(map));
        }
    }
    std::set<std::string> chosen;
    const auto levels = 1 + random.below(4);
    while (chosen.size() < levels)
    {
        chosen.insert(markers[random.below(random.chance(60) ? 4 : markers.size())]);
    }
    std::vector<WadLump> lumps;
    std::vector<std::string> patches;
    for (const auto& patch : patchNames)
    {
        if (random.chance(35))
        {
            patches.push_back(patch);
        }
    }
    for (const auto& patch : patches)
    {
        if (random.chance(50))
        {
            lumps.push_back({patch, "patch " + patch});
        }
    }
    for (const auto& marker : chosen)
    {
        std::string records;
        const auto count = random.chance(15) ? random.below(4) : random.below(320);
        for (std::uint64_t k = 0; k < count; ++k)
        {
            // One statement each: the order of a call's arguments differs between compilers.
            const std::string middle = wallField(random);
            const std::string lowerName = wallField(random);
            const std::string upperName = wallField(random);
            records += sideDef(upperName, lowerName, middle, static_cast<std::int16_t>(k), 1,
                               static_cast<std::int16_t>(k % 7));
        }
        std::string name = marker;
        if (random.chance(6))
        {
            name = lower(marker);
        }
        lumps.push_back({name, records, true});
    }
    if (random.chance(12))
    {
        lumps.push_back({"MAP0" + std::to_string(1 + random.below(9)), "", true});
    }
    for (const auto& marker : chosen)
    {
        if (random.chance(55))
        {
            lumps.push_back({"D_" + marker, "MUS\x1A" + marker});
        }
    }
    if (random.chance(8))
    {
        lumps.push_back({"D_RUNNIN", "MUS\x1A"});
    }
    for (int demo = 1; demo <= 3; ++demo)
    {
        if (random.chance(35))
        {
            lumps.push_back({"DEMO" + std::to_string(demo), demoLump(random)});
        }
    }
    for (const auto& patch : patches)
    {
        if (std::none_of(lumps.begin(), lumps.end(),
                         [&](const WadLump& l) { return l.name == patch; }))
        {
            lumps.push_back({patch, "patch " + patch});
        }
    }
    // Entries in the order the builder lays them down, to find the one to lay across a page.
    std::vector<std::string> entries;
    for (const auto& lump : lumps)
    {
        entries.push_back(lump.name);
        if (lump.level)
        {
            for (int i = 0; i < 10; ++i)
            {
                entries.push_back("");
            }
        }
    }
    std::vector<std::size_t> renamable;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (!entries[i].empty())
        {
            renamable.push_back(i);
        }
    }
    const auto across = renamable[random.below(renamable.size())] + 1; // the filler comes first
    const auto split = static_cast<std::int64_t>(1 + random.below(7)); // name bytes before the page
    const std::int64_t plain = directoryOf(lumps) + 16 * static_cast<std::int64_t>(across) + 8;
    std::int64_t filler = ((4096 - split - plain) % 4096 + 4096) % 4096;
    if (random.chance(10))
    {
        filler = static_cast<std::int64_t>(random.below(64)); // now and then nothing across
    }
    WadBuilder wad;
    wad.lump("FILLER", std::string(static_cast<std::size_t>(filler), 'F'));
    for (const auto& lump : lumps)
    {
        if (lump.level)
        {
            wad.level(lump.name, lump.data);
        }
        else
        {
            wad.lump(lump.name, lump.data);
        }
    }
    return wad.bytes();
}

// ---- Conversion data ------------------------------------------------------------------------

std::string ruleLine(char type, const std::string& from, const std::string& to)
{
    std::string line = "#";
    line += type;
    line += ' ';
    line += from;
    line.resize(11, ' ');
    return line + " " + to;
}

// Texture rules from the names above (so they chain and begin one another), rules of type L,
// and patch rules, some of them with new names that look like level markers, music or demos.
std::string randomData(std::uint64_t seed)
{
    Random random(seed * 40503u + 99);
    std::vector<std::string> lines = {"; rules of the run-sequence fuzzer"};
    std::set<std::string> used;
    const auto rules = 2 + random.below(10);
    for (std::uint64_t r = 0; r < rules; ++r)
    {
        const std::string from = random.pick(wallNames);
        if (!used.insert(from).second)
        {
            continue;
        }
        std::string to = random.chance(70) ? random.pick(wallNames) : "NEWTEX" + std::to_string(r);
        if (to == from)
        {
            to = "NEWTEX" + std::to_string(r);
        }
        lines.push_back(ruleLine(random.chance(20) ? 'L' : 'T', from, to));
        if (random.chance(25) && !used.count(to) && to.rfind("NEWTEX", 0) != 0)
        {
            // A chain: the new name is itself converted by another rule.
            used.insert(to);
            lines.push_back(ruleLine('T', to, random.pick(wallNames)));
        }
    }
    static const std::vector<std::string> patchTargets = {
        "RSKY1",    "WALL2A", "MAPWALL1", "MAP01",  "E1M9",
        "D_RUNNIN", "DEMO2",  "DM1DEMO1", "WALL01", "E2M1",
    };
    static const std::vector<std::string> patchSources = {"WALL01", "WALL1",  "SKY1", "SKY2",
                                                          "PATCH3", "D_E1M1", "DEMO1"};
    const auto patchRules = random.below(4);
    for (std::uint64_t p = 0; p < patchRules; ++p)
    {
        // Mostly names a patch may get, now and then one the scan would take for a level.
        const auto& to =
            random.chance(70) ? patchTargets[random.below(2)] : random.pick(patchTargets);
        lines.push_back(ruleLine('P', random.pick(patchSources), to));
    }
    const char* end = random.chance(80) ? "\r\n" : "\n";
    std::string text;
    for (const auto& line : lines)
    {
        text += line + end;
    }
    return text;
}

// ---- Steps ----------------------------------------------------------------------------------

// A step in text, which is also how a failing sequence is printed:
//   "T.WAD /N /R"                   a run (always with /Q)
//   "T.WAD /R @cut:T.WAD:2:0"       stopped at the 2nd write to a file ending in T.WAD, cut at
//                                   its first page boundary inside the write, then killed
//   "T.WAD @kill:.RIB:3"            killed before the 3rd write to the journal
//   "T.WAD /N @cut:T.WAD:?41:5"     a cut whose write is chosen when the step runs, the 41st
//                                   (modulo their number) of the writes that cross a boundary;
//                                   the "?41" is then replaced by the number of that write
//   "data:LVLSHIFT.DAT:77"          the data file rewritten with the rules of seed 77
//   "add:t.wad:12"                  another WAD, the one of seed 12, put into the folder
//   "del:t.wad"                     that WAD renamed away (removed)
struct Step
{
    std::string text;
};

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
    {
        out.push_back(word);
    }
    return out;
}

std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
    {
        parts.push_back(part);
    }
    return parts;
}

struct Sequence
{
    std::uint64_t seed = 0; // the primary WAD and both data files
    std::string wadName = "T.WAD";
    std::vector<Step> steps;
};

std::string describe(const Sequence& sequence)
{
    std::string text = "seed " + std::to_string(sequence.seed) + ", WAD " + sequence.wadName + ":";
    for (std::size_t i = 0; i < sequence.steps.size(); ++i)
    {
        text += "\n  " + std::to_string(i + 1) + ". " + sequence.steps[i].text;
    }
    return text;
}

// The command line that runs a sequence again by itself.
std::string rerunCommand(const Sequence& sequence)
{
    std::string steps;
    for (const auto& step : sequence.steps)
    {
        steps += (steps.empty() ? "" : "; ") + step.text;
    }
    return "LVLSHIFT_SEQUENCE_SEED=" + std::to_string(sequence.seed) +
           " LVLSHIFT_SEQUENCE_STEPS='" + steps +
           "' build/tests/lvlshift_tests "
           "--gtest_filter=RunSequences.RandomSequencesKeepTheOriginal";
}

Sequence randomSequence(std::uint64_t seed)
{
    Random random(seed * 6364136223846793005u + 1442695040888963407u);
    Sequence sequence;
    sequence.seed = seed;
    static const std::vector<std::string> names = {"T.WAD", "t.wad", "Map.Wad", "LEVEL.WAD"};
    sequence.wadName = random.pick(names);
    std::vector<std::string> siblings;
    const auto count = 3 + random.below(9);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto what = random.below(100);
        if (what < 8)
        {
            const std::string dataSeed = std::to_string(random.below(1000000));
            const std::string dataName = random.chance(60) ? "LVLSHIFT.DAT" : "OTHER.DAT";
            sequence.steps.push_back({"data:" + dataName + ":" + dataSeed});
            continue;
        }
        if (what < 14)
        {
            if (!siblings.empty() && random.chance(50))
            {
                sequence.steps.push_back({"del:" + siblings.back()});
                siblings.pop_back();
                continue;
            }
            const std::string base = sequence.wadName.substr(0, sequence.wadName.rfind('.'));
            const std::string ext = sequence.wadName.substr(sequence.wadName.rfind('.'));
            std::string sibling;
            if (random.chance(60))
            {
                // The same name in other letters: a.wad beside A.WAD.
                sibling = sequence.wadName == upper(sequence.wadName) ? lower(sequence.wadName)
                                                                      : upper(sequence.wadName);
            }
            else
            {
                sibling = base + (random.chance(50) ? ".BAK" : ".pwd"); // one base name
            }
            if (std::find(siblings.begin(), siblings.end(), sibling) == siblings.end())
            {
                siblings.push_back(sibling);
                sequence.steps.push_back(
                    {"add:" + sibling + ":" + std::to_string(random.below(1000000))});
            }
            continue;
        }
        std::string target = sequence.wadName;
        if (!siblings.empty() && random.chance(30))
        {
            target = random.pick(siblings);
        }
        std::string run = target;
        const auto mode = random.below(100);
        if (mode < 28)
        {
            run += " /R";
            if (random.chance(30))
            {
                run += " /B";
            }
        }
        else if (mode < 45)
        {
            run += " /Y";
        }
        if (random.chance(75))
        {
            run += " /N";
        }
        if (mode >= 28 && random.chance(15))
        {
            run += " /B";
        }
        if (random.chance(15))
        {
            run += " /L";
        }
        if (random.chance(20))
        {
            run += " /C:OTHER.DAT";
        }
        if (random.chance(45))
        {
            const auto files = random.below(10);
            const std::string on = files < 6 ? target : files < 8 ? ".RIB" : "*";
            const std::string pick = "?" + std::to_string(random.below(1000));
            run += random.chance(80)
                       ? " @cut:" + on + ":" + pick + ":" + std::to_string(random.below(8))
                       : " @kill:" + on + ":" + pick;
        }
        sequence.steps.push_back({run});
    }
    return sequence;
}

// ---- Files ----------------------------------------------------------------------------------

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& directory)
{
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(directory))
    {
        files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

void restoreSnapshot(const fs::path& directory, const Snapshot& files)
{
    for (const auto& entry : fs::directory_iterator(directory))
    {
        fs::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : files)
    {
        writeFile(directory / name, bytes);
    }
}

// The file of the folder whose name is `name` without regard to case, exact match first.
std::optional<std::string> findIgnoringCase(const Snapshot& files, const std::string& name)
{
    if (files.count(name) != 0)
    {
        return name;
    }
    for (const auto& [file, bytes] : files)
    {
        if (upper(file) == upper(name))
        {
            return file;
        }
    }
    return std::nullopt;
}

std::string baseOf(const std::string& wadName)
{
    return upper(wadName.substr(0, wadName.rfind('.')));
}

// ---- Running the program --------------------------------------------------------------------

struct Cut
{
    bool page = true; // false: killed before the write
    std::string files;
    long number = 0; // 0: not yet chosen, then `pick` chooses among the writes the run makes
    long pick = 0;
    long boundary = 0;
};

std::optional<Cut> parseCut(const std::string& word)
{
    if (word.rfind("@cut:", 0) != 0 && word.rfind("@kill:", 0) != 0)
    {
        return std::nullopt;
    }
    const auto parts = splitOn(word.substr(1), ':');
    Cut cut;
    cut.page = parts[0] == "cut";
    cut.files = parts.size() > 1 ? parts[1] : "*";
    const std::string number = parts.size() > 2 ? parts[2] : "?";
    if (!number.empty() && number[0] == '?')
    {
        cut.pick = std::atol(number.c_str() + 1);
    }
    else
    {
        cut.number = std::atol(number.c_str());
    }
    cut.boundary = parts.size() > 3 ? std::atol(parts[3].c_str()) : 0;
    return cut;
}

std::string formatCut(const Cut& cut)
{
    return cut.page ? "@cut:" + cut.files + ":" + std::to_string(cut.number) + ":" +
                          std::to_string(cut.boundary)
                    : "@kill:" + cut.files + ":" + std::to_string(cut.number);
}

// Runs lvlshift in a folder; with a cut, the dynamically linked build under the shim.
int runProgram(const fs::path& directory, const std::vector<std::string>& arguments,
               const Cut* cut = nullptr, const std::string& log = {})
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (::chdir(directory.c_str()) != 0)
        {
            ::_exit(126);
        }
        std::string program = LVLSHIFT_BINARY;
        if (cut != nullptr)
        {
            program = LVLSHIFT_PRELOADABLE_BINARY;
            ::setenv("LD_PRELOAD", LVLSHIFT_WRITE_CUT_SHIM, 1);
            ::setenv("LVLSHIFT_CUT_FILES", cut->files.c_str(), 1);
            ::setenv("LVLSHIFT_CUT_AT", std::to_string(cut->number).c_str(), 1);
            ::setenv("LVLSHIFT_CUT_MODE", cut->page ? "page" : "kill", 1);
            ::setenv("LVLSHIFT_CUT_PAGE", std::to_string(cut->boundary).c_str(), 1);
            ::setenv("LVLSHIFT_CUT_LOG", log.c_str(), 1);
        }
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
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct LoggedWrite
{
    long number;
    long boundaries;
};

// ---- The model of what the runs must do -----------------------------------------------------

struct Conversion
{
    std::string data; // the rules the conversion read (empty under /B)
    bool keepLabels = false;
    bool bypass = false;
    bool operator<(const Conversion& other) const
    {
        return std::tie(data, keepLabels, bypass) <
               std::tie(other.data, other.keepLabels, other.bypass);
    }
};

struct WadModel
{
    std::string original;
    std::optional<Conversion> conversion; // the one its journal records
};

struct Field
{
    std::size_t at;
    bool name; // a directory name (else a SIDEDEFS texture field)
};

// Every field a conversion may change: directory names and SIDEDEFS texture fields.
std::vector<Field> fieldsOf(const std::string& wad)
{
    std::vector<Field> fields;
    const auto count = static_cast<std::size_t>(getInt32(wad, 4));
    const auto directory = static_cast<std::size_t>(getInt32(wad, 8));
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t entry = directory + 16 * i;
        fields.push_back({entry + 8, true});
        if (wad.compare(entry + 8, 8, "SIDEDEFS") == 0)
        {
            const auto lump = static_cast<std::size_t>(getInt32(wad, entry));
            const auto size = static_cast<std::size_t>(getInt32(wad, entry + 4));
            for (std::size_t record = 0; record + 30 <= size; record += 30)
            {
                for (std::size_t f = 4; f < 28; f += 8)
                {
                    fields.push_back({lump + record + f, false});
                }
            }
        }
    }
    return fields;
}

class SequenceRunner
{
public:
    // The first fault of the sequence, or empty when it holds throughout.
    std::string run(const Sequence& sequence, Sequence* resolved = nullptr)
    {
        TempDir folder;
        images_.clear();
        wads_.clear();
        writeFile(folder.file(sequence.wadName), randomWad(sequence.seed));
        writeFile(folder.file("LVLSHIFT.DAT"), randomData(sequence.seed));
        writeFile(folder.file("OTHER.DAT"), randomData(sequence.seed + 500000));
        wads_[sequence.wadName] = {randomWad(sequence.seed), std::nullopt};
        if (resolved != nullptr)
        {
            *resolved = sequence;
        }
        if (auto fault = checkRestorable(folder); !fault.empty())
        {
            return "before any step: " + fault;
        }
        for (std::size_t i = 0; i < sequence.steps.size(); ++i)
        {
            std::string text = sequence.steps[i].text;
            std::string fault = step(folder, text);
            if (resolved != nullptr)
            {
                resolved->steps[i].text = text;
            }
            if (fault.empty())
            {
                fault = checkRestorable(folder);
            }
            if (!fault.empty())
            {
                if (resolved != nullptr)
                {
                    resolved->steps.resize(i + 1);
                }
                return "step " + std::to_string(i + 1) + " (" + text + "): " + fault;
            }
        }
        return {};
    }

private:
    // The WAD a fresh /N conversion of `original` with the rules and options gives.
    const std::string& image(const std::string& original, const Conversion& conversion)
    {
        auto key = std::make_pair(original, conversion);
        auto found = images_.find(key);
        if (found != images_.end())
        {
            return found->second;
        }
        TempDir scratch;
        writeFile(scratch.file("X.WAD"), original);
        writeFile(scratch.file("LVLSHIFT.DAT"), conversion.data);
        std::vector<std::string> arguments = {"X.WAD", "/N", "/Q"};
        if (conversion.keepLabels)
        {
            arguments.push_back("/L");
        }
        if (conversion.bypass)
        {
            arguments.push_back("/B");
        }
        const int status = runProgram(scratch.path(), arguments);
        std::string bytes = status == 0 ? readFile(scratch.file("X.WAD")) : std::string();
        return images_.emplace(key, bytes).first->second;
    }

    // The WAD with the given parts set to the original or the converted bytes; a part not
    // named keeps the bytes of `now`.
    struct Parts
    {
        std::optional<bool> levels;  // marker, music and demo names: true converted
        std::optional<bool> patches; // patch names
        std::optional<bool> walls;   // SIDEDEFS texture fields
    };
    std::string compose(const WadModel& wad, const std::string& now, const Parts& parts)
    {
        if (!parts.levels && !parts.patches && !parts.walls)
        {
            return now;
        }
        if (!wad.conversion)
        {
            return wad.original;
        }
        Conversion namesOnly = *wad.conversion;
        namesOnly.bypass = true;
        namesOnly.data.clear();
        const std::string& full = image(wad.original, *wad.conversion);
        const std::string& names = image(wad.original, namesOnly);
        if (full.size() != wad.original.size() || names.size() != wad.original.size())
        {
            return {};
        }
        std::string out = now;
        for (const auto& field : fieldsOf(wad.original))
        {
            for (std::size_t b = field.at; b < field.at + 8; ++b)
            {
                std::optional<bool> converted;
                const std::string* source = &full;
                if (!field.name)
                {
                    converted = parts.walls;
                }
                else if (wad.original.compare(field.at, 8, names, field.at, 8) != 0)
                {
                    converted = parts.levels;
                    source = &names;
                }
                else
                {
                    converted = parts.patches;
                }
                if (converted)
                {
                    out[b] = *converted ? (*source)[b] : wad.original[b];
                }
            }
        }
        return out;
    }

    // Whether `result` differs from `expected` only in fields that were torn before the run
    // (neither original nor converted) and got their original back: a run may mend a torn
    // name from the journal even in a part it otherwise leaves alone (a patch under /B).
    bool tornFieldsGivenBack(const WadModel& wad, const std::string& now,
                             const std::string& expected, const std::string& result)
    {
        if (!wad.conversion || result.size() != expected.size() || now.size() != expected.size())
        {
            return false;
        }
        const std::string& full = image(wad.original, *wad.conversion);
        if (full.size() != wad.original.size())
        {
            return false;
        }
        std::vector<bool> covered(result.size(), false);
        for (const auto& field : fieldsOf(wad.original))
        {
            if (result.compare(field.at, 8, expected, field.at, 8) == 0)
            {
                std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(field.at), 8, true);
                continue;
            }
            const bool torn = now.compare(field.at, 8, wad.original, field.at, 8) != 0 &&
                              now.compare(field.at, 8, full, field.at, 8) != 0;
            if (!torn || result.compare(field.at, 8, wad.original, field.at, 8) != 0)
            {
                return false;
            }
            std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(field.at), 8, true);
        }
        for (std::size_t at = 0; at < result.size(); ++at)
        {
            if (!covered[at] && result[at] != expected[at])
            {
                return false;
            }
        }
        return true;
    }

    // Whether the WAD still holds a field as the journal's conversion wrote it.
    bool holdsChanges(const WadModel& wad, const std::string& now)
    {
        if (!wad.conversion)
        {
            return false;
        }
        const std::string& full = image(wad.original, *wad.conversion);
        if (full.size() != wad.original.size() || now.size() != wad.original.size())
        {
            return false;
        }
        for (const auto& field : fieldsOf(wad.original))
        {
            if (wad.original.compare(field.at, 8, full, field.at, 8) != 0 &&
                now.compare(field.at, 8, full, field.at, 8) == 0)
            {
                return true;
            }
        }
        return false;
    }

    struct JournalState
    {
        bool exists = false;
        bool finished = false;
        std::string owner; // the WAD's name in its "#INFO: " line, upper case
    };
    static JournalState journalOf(const Snapshot& files, const std::string& wadName)
    {
        JournalState journal;
        const auto name = findIgnoringCase(files, baseOf(wadName) + ".RIB");
        if (!name)
        {
            return journal;
        }
        journal.exists = true;
        const std::string& text = files.at(*name);
        journal.finished = text.find("\n#C ") != std::string::npos || text.rfind("#C ", 0) == 0;
        const auto info = text.find("#INFO: ");
        if (info != std::string::npos)
        {
            const auto end = text.find(" converted with", info);
            journal.owner =
                upper(text.substr(info + 7, end == std::string::npos ? 0 : end - info - 7));
        }
        return journal;
    }

    std::string step(TempDir& folder, std::string& text)
    {
        if (text.rfind("data:", 0) == 0)
        {
            const auto parts = splitOn(text, ':');
            writeFile(folder.file(parts[1]), randomData(std::stoull(parts[2])));
            return {};
        }
        if (text.rfind("add:", 0) == 0)
        {
            const auto parts = splitOn(text, ':');
            const std::string bytes = randomWad(std::stoull(parts[2]));
            writeFile(folder.file(parts[1]), bytes);
            wads_[parts[1]] = {bytes, std::nullopt};
            return {};
        }
        if (text.rfind("del:", 0) == 0)
        {
            const std::string name = text.substr(4);
            fs::remove(folder.file(name));
            wads_.erase(name);
            return {};
        }
        return runStep(folder, text);
    }

    std::string runStep(TempDir& folder, std::string& text)
    {
        auto arguments = words(text);
        std::optional<Cut> cut;
        if (!arguments.empty() && (cut = parseCut(arguments.back())))
        {
            arguments.pop_back();
        }
        const std::string target = arguments[0];
        if (wads_.count(target) == 0)
        {
            return {}; // a step left over from shrinking
        }
        const auto has = [&](const std::string& option)
        { return std::find(arguments.begin(), arguments.end(), option) != arguments.end(); };
        const bool restore = has("/R");
        const bool fresh = has("/Y");
        const bool bypass = has("/B");
        const bool keepLabels = has("/L");
        const std::string dataName = has("/C:OTHER.DAT") ? "OTHER.DAT" : "LVLSHIFT.DAT";
        arguments.push_back("/Q");

        const Snapshot before = snapshot(folder.path());
        WadModel& wad = wads_[target];
        const std::string now = before.at(target);
        const JournalState journal = journalOf(before, target);

        // What the run must do.
        enum class Outcome
        {
            refused,
            done,
            refusedOrDone,
            // /R /B without a journal gives back the names the tables give, whatever the WAD
            // held: what the user asked for becomes the WAD to keep from then on.
            renamedByTables,
        };
        Outcome outcome = Outcome::done;
        std::string why;
        Parts parts;
        std::optional<Conversion> conversion = wad.conversion;
        const bool otherCase =
            std::any_of(before.begin(), before.end(),
                        [&](const auto& file)
                        { return file.first != target && upper(file.first) == upper(target); });
        // A journal cut before its "#INFO: " line names no WAD.
        const bool othersJournal =
            journal.exists && !journal.owner.empty() && journal.owner != upper(target);
        if (otherCase)
        {
            outcome = Outcome::refused;
            why = "another file here has this WAD's name in other letter case";
        }
        else if (othersJournal)
        {
            outcome = Outcome::refused;
            why = "the journal belongs to " + journal.owner;
        }
        else if (restore)
        {
            if (!journal.exists)
            {
                outcome = bypass ? Outcome::renamedByTables : Outcome::refused;
                why = "there is no journal";
            }
            else if (journal.owner.empty())
            {
                // A journal cut before its header: a restore may refuse it, changing nothing.
                outcome = Outcome::refusedOrDone;
            }
            else
            {
                parts.levels = false;
            }
            if (!bypass && journal.exists)
            {
                parts.patches = false;
                parts.walls = false;
            }
        }
        else if (journal.exists && !fresh)
        {
            if (!journal.finished)
            {
                outcome = Outcome::refused;
                why = "the journal is from an unfinished run";
            }
            parts.levels = true;
            if (!bypass)
            {
                parts.patches = true;
                parts.walls = true;
            }
        }
        else
        {
            if (journal.exists && holdsChanges(wad, now))
            {
                outcome = Outcome::refused;
                why = "the WAD holds changes the journal records";
            }
            else if (journal.exists && now != wad.original)
            {
                outcome = Outcome::refusedOrDone; // what is left is torn: no field as converted
            }
            conversion =
                Conversion{bypass ? std::string() : before.at(dataName), keepLabels, bypass};
            parts = {true, true, true};
        }
        // Beside a WAD of the same base name, a journal cut before its header or a backup
        // without a journal may be the other WAD's: a run may refuse to use them.
        const bool sameBase =
            std::any_of(wads_.begin(), wads_.end(),
                        [&](const auto& other)
                        { return other.first != target && baseOf(other.first) == baseOf(target); });
        if (outcome == Outcome::done && sameBase && journal.owner.empty() &&
            (journal.exists || findIgnoringCase(before, baseOf(target) + ".DM1")))
        {
            outcome = Outcome::refusedOrDone;
        }
        if (outcome != Outcome::refused && !restore && !conversion)
        {
            return "the model knows no conversion";
        }

        // The run, stopped at a write when asked.
        int status = 0;
        if (cut)
        {
            if (cut->number == 0)
            {
                const auto writes = dryRun(before, arguments, *cut);
                std::vector<LoggedWrite> across;
                std::copy_if(writes.begin(), writes.end(), std::back_inserter(across),
                             [](const LoggedWrite& w) { return w.boundaries > 0; });
                const auto& from = cut->page && !across.empty() ? across : writes;
                cut->number = from.empty()
                                  ? 1
                                  : from[static_cast<std::size_t>(cut->pick) % from.size()].number;
            }
            text = text.substr(0, text.rfind(" @")) + " " + formatCut(*cut);
            TempDir logDir;
            status = runProgram(folder.path(), arguments, &*cut, logDir.file("log").string());
        }
        else
        {
            status = runProgram(folder.path(), arguments);
        }
        const Snapshot after = snapshot(folder.path());
        const std::string& result = after.count(target) ? after.at(target) : std::string();

        // Other WADs are never touched.
        for (const auto& [name, model] : wads_)
        {
            if (name != target && after.count(name) && after.at(name) != before.at(name))
            {
                return "the run changed another WAD, " + name;
            }
        }
        if (status == 128 + SIGKILL && cut)
        {
            if (outcome == Outcome::refused && after != before)
            {
                return "a run that must be refused (" + why + ") wrote before it was killed";
            }
            if (outcome == Outcome::renamedByTables)
            {
                // Nothing records what it renamed: what it left is what the user has now.
                wad.original = result;
                wad.conversion.reset();
                return {};
            }
            // The journal it began is now the one to restore from.
            const auto journalName = findIgnoringCase(after, baseOf(target) + ".RIB");
            const auto beforeName = findIgnoringCase(before, baseOf(target) + ".RIB");
            if (journalName && (!beforeName || after.at(*journalName) != before.at(*beforeName)))
            {
                wad.conversion = conversion;
            }
            return {};
        }
        if (outcome == Outcome::refused || (outcome == Outcome::refusedOrDone && status == 1))
        {
            if (status != 1)
            {
                return "expected a refusal (" + why + "), got exit status " +
                       std::to_string(status) + differences(now, result);
            }
            if (after != before)
            {
                return "the refusal (" + why + ") changed " + changedFiles(before, after);
            }
            return {};
        }
        if (status != 0)
        {
            return "exit status " + std::to_string(status) + " where the run must succeed";
        }
        if (outcome == Outcome::renamedByTables)
        {
            if (result.size() != now.size())
            {
                return "the restore without a journal changed the WAD's length";
            }
            wad.original = result;
            wad.conversion.reset();
            return {};
        }
        if (!restore && (!journal.exists || fresh))
        {
            wad.conversion = conversion;
        }
        const std::string expected = compose(wad, now, parts);
        if (expected.empty())
        {
            return "a fresh conversion of the original failed";
        }
        if (result != expected && !tornFieldsGivenBack(wad, now, expected, result))
        {
            return std::string(restore                      ? "the restore"
                               : (journal.exists && !fresh) ? "the replay"
                                                            : "the conversion") +
                   " ended with status 0 but left the WAD other than promised" +
                   differences(expected, result);
        }
        if (journal.exists && (restore || !fresh))
        {
            const auto name = findIgnoringCase(before, baseOf(target) + ".RIB");
            if (after.count(*name) == 0 || after.at(*name) != before.at(*name))
            {
                return "the journal changed in a run that only reads it";
            }
        }
        return {};
    }

    std::vector<LoggedWrite> dryRun(const Snapshot& files,
                                    const std::vector<std::string>& arguments, const Cut& cut)
    {
        TempDir scratch;
        restoreSnapshot(scratch.path(), files);
        TempDir logDir;
        Cut none = cut;
        none.number = 0;
        runProgram(scratch.path(), arguments, &none, logDir.file("log").string());
        std::vector<LoggedWrite> writes;
        std::istringstream in(readFile(logDir.file("log")));
        for (std::string line; std::getline(in, line);)
        {
            const auto parts = words(line);
            if (parts.size() >= 5)
            {
                writes.push_back({std::atol(parts[0].c_str()), std::atol(parts.back().c_str())});
            }
        }
        return writes;
    }

    // One /R on a copy of the folder gives each WAD's original back, or its backup holds it.
    std::string checkRestorable(TempDir& folder)
    {
        const Snapshot files = snapshot(folder.path());
        for (const auto& [name, model] : wads_)
        {
            if (files.at(name) == model.original)
            {
                continue;
            }
            TempDir copy;
            Snapshot copied = files;
            for (const auto& [other, bytes] : files)
            {
                if (other != name && upper(other) == upper(name))
                {
                    copied.erase(other); // renamed away, as the refusal asks
                }
            }
            restoreSnapshot(copy.path(), copied);
            const int status = runProgram(copy.path(), {name, "/R", "/Q"});
            const std::string restored = readFile(copy.file(name));
            if (restored == model.original)
            {
                continue;
            }
            const auto backup = findIgnoringCase(files, baseOf(name) + ".DM1");
            if (backup && files.at(*backup) == model.original)
            {
                continue;
            }
            return "the original of " + name + " is lost: /R on a copy (exit status " +
                   std::to_string(status) + ") does not give it back" +
                   differences(model.original, restored) +
                   (backup ? ", and the backup is not it" : ", and there is no backup");
        }
        return {};
    }

    static std::string differences(const std::string& expected, const std::string& actual)
    {
        if (expected.size() != actual.size())
        {
            return " (length " + std::to_string(actual.size()) + " instead of " +
                   std::to_string(expected.size()) + ")";
        }
        std::string text;
        int shown = 0;
        std::size_t count = 0;
        for (std::size_t at = 0; at < expected.size(); ++at)
        {
            if (expected[at] == actual[at])
            {
                continue;
            }
            ++count;
            if (shown < 3 && (at == 0 || expected[at - 1] == actual[at - 1]))
            {
                const auto from = at;
                auto show = [&](const std::string& bytes)
                {
                    std::string out;
                    for (std::size_t b = from; b < from + 8 && b < bytes.size(); ++b)
                    {
                        const auto c = static_cast<unsigned char>(bytes[b]);
                        out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : ".";
                    }
                    return out;
                };
                text += (shown == 0 ? "" : ";") + std::string(" at ") + std::to_string(at) + " \"" +
                        show(actual) + "\" instead of \"" + show(expected) + "\"";
                ++shown;
            }
        }
        return count == 0 ? std::string()
                          : " (" + std::to_string(count) + " bytes differ:" + text + ")";
    }

    static std::string changedFiles(const Snapshot& before, const Snapshot& after)
    {
        std::string names;
        for (const auto& [name, bytes] : after)
        {
            if (before.count(name) == 0 || before.at(name) != bytes)
            {
                names += " " + name;
            }
        }
        for (const auto& [name, bytes] : before)
        {
            if (after.count(name) == 0)
            {
                names += " " + name + " (removed)";
            }
        }
        return names;
    }

    std::map<std::pair<std::string, Conversion>, std::string> images_;
    std::map<std::string, WadModel> wads_;
};

// The fewest steps of a failing sequence that still fail: each step left out in turn, and each
// cut dropped, while the sequence fails.
Sequence shrink(const Sequence& failing)
{
    Sequence best = failing;
    SequenceRunner runner;
    for (bool smaller = true; smaller;)
    {
        smaller = false;
        for (std::size_t i = best.steps.size(); i-- > 0;)
        {
            Sequence candidate = best;
            candidate.steps.erase(candidate.steps.begin() + static_cast<std::ptrdiff_t>(i));
            Sequence resolved;
            if (!runner.run(candidate, &resolved).empty())
            {
                best = resolved;
                smaller = true;
            }
        }
        for (std::size_t i = 0; i < best.steps.size(); ++i)
        {
            const auto at = best.steps[i].text.find(" @");
            if (at == std::string::npos)
            {
                continue;
            }
            Sequence candidate = best;
            candidate.steps[i].text.resize(at);
            Sequence resolved;
            if (!runner.run(candidate, &resolved).empty())
            {
                best = resolved;
                smaller = true;
            }
        }
    }
    return best;
}

// Sequences the fuzzer found (seed, then the shrunk steps), one or two per fault, that lost a
// user's original or reported success over a wrong result. Their folders come from randomWad
// and randomData: the digest pins them, so that a change to those generators cannot quietly
// turn a case into another one.
struct KnownFault
{
    const char* fault;
    std::uint64_t seed;
    const char* wadName;
    std::vector<std::string> steps;
    const char* folderDigest; // the first 16 hex digits of the starting folder's SHA-256
};

std::string folderDigest(std::uint64_t seed, const std::string& wadName)
{
    return sha256Hex(wadName + '\0' + randomWad(seed) + '\0' + randomData(seed) + '\0' +
                     randomData(seed + 500000))
        .substr(0, 16);
}

const std::vector<KnownFault> knownFaults = {
    {"a killed /R tears a marker at a page (EAP01); the next /R puts the records into the wrong "
     "levels",
     22,
     "T.WAD",
     {"T.WAD /Y /N", "T.WAD /R /N @cut:*:1:2"},
     "fbf668e8352b0f07"},
    {"the same, E1M2 torn in the directory write of /R",
     863,
     "Map.Wad",
     {"Map.Wad /N", "Map.Wad /R /N @cut:Map.Wad:1:2"},
     "0d630f913561a390"},
    {"/R /B leaves the walls converted, then /Y is accepted and truncates their journal",
     440,
     "LEVEL.WAD",
     {"LEVEL.WAD /N", "LEVEL.WAD /R /B /N", "LEVEL.WAD /Y /N"},
     "e09cb36a873742d8"},
    {"#P WALL1 MAPWALL1: /R takes the patch for a level marker",
     140,
     "LEVEL.WAD",
     {"LEVEL.WAD /N"},
     "e6290992c101941d"},
    {"level.wad beside LEVEL.WAD restores from LEVEL.WAD's journal",
     1,
     "LEVEL.WAD",
     {"LEVEL.WAD /N", "add:level.wad:999219", "LEVEL.WAD /R /N"},
     "6349b1ae6a2cee8a"},
    {"LEVEL.pwd restores from LEVEL.WAD's journal (one base name)",
     273,
     "LEVEL.WAD",
     {"add:LEVEL.pwd:778102", "LEVEL.WAD /Y /C:OTHER.DAT", "LEVEL.pwd /R /B"},
     "ba0713fed1ac0336"},
    {"a replay over its own changes converts again along #L LITE5 REDWALL, #L REDWALL BROWN1",
     18,
     "t.wad",
     {"t.wad /N", "t.wad /N"},
     "5b7b18936d6ae652"},
};

// Faults the fuzzer found beside those: each lost an original or reported a wrong success.
const std::vector<KnownFault> furtherFaults = {
    {"a conversion killed between a journal batch and its WAD writes: /R turns REDWALL1, never "
     "converted, into LITE (#T LITE REDWALL1, #T REDWALL1 SW1BRN1)",
     6,
     "T.WAD",
     {"T.WAD /Y /N /L @cut:.RIB:3:7"},
     "d45c2c7ccf2f90ff"},
    {"/Y is accepted over a marker torn by a killed conversion (MAP3 for E1M3), whose original "
     "only the old journal held",
     59,
     "LEVEL.WAD",
     {"LEVEL.WAD /Y /N @cut:LEVEL.WAD:1:3", "LEVEL.WAD /Y /N /B"},
     "69c2b8d2746440d3"},
    {"/R /B leaves a marker torn by a killed conversion (M3M9 for E3M9)",
     45,
     "LEVEL.WAD",
     {"LEVEL.WAD /N @cut:LEVEL.WAD:1:1", "LEVEL.WAD /R /B /C:OTHER.DAT"},
     "244079e7a4788ec7"},
    {"a replay of the original gives other walls than the conversion (prefix rules)",
     21,
     "T.WAD",
     {"T.WAD /N /C:OTHER.DAT", "T.WAD /R", "T.WAD /N"},
     "8ba9c0ad437a0d17"},
    {"#P WALL01 WALL01 is journalled as a change: after a full /R, /Y is refused for good",
     5300,
     "T.WAD",
     {"T.WAD /N", "T.WAD /R /L /C:OTHER.DAT", "T.WAD /Y /N"},
     "4957c70f1ec5d9d3"},
};

void expectMended(const std::vector<KnownFault>& faults)
{
    for (const auto& known : faults)
    {
        SCOPED_TRACE(known.fault);
        EXPECT_EQ(folderDigest(known.seed, known.wadName), known.folderDigest)
            << "the generators changed: find the case again";
        Sequence sequence;
        sequence.seed = known.seed;
        sequence.wadName = known.wadName;
        for (const auto& text : known.steps)
        {
            sequence.steps.push_back({text});
        }
        EXPECT_EQ(SequenceRunner().run(sequence), "") << describe(sequence);
    }
}

TEST(RunSequences, KnownFaultsStayMended)
{
    expectMended(knownFaults);
}

TEST(RunSequences, FurtherFaultsStayMended)
{
    expectMended(furtherFaults);
}

// The shim itself: a cut write ends at the page boundary and the process dies there; a kill
// writes nothing of the write; every counted write is logged.
TEST(WriteCutShim, CutsTheChosenWriteAtAPageBoundaryThenKills)
{
    std::string records;
    for (int k = 0; k < 300; ++k)
    {
        records += sideDef("STARTAN1", "-", "STARTAN1", static_cast<std::int16_t>(k));
    }
    const std::string original = WadBuilder().level("E1M1", records).bytes();
    const std::string rules = "#T STARTAN1 BRICK7\r\n"; // every byte of the name changes
    TempDir full;
    writeFile(full.file("X.WAD"), original);
    writeFile(full.file("LVLSHIFT.DAT"), rules);
    ASSERT_EQ(runProgram(full.path(), {"X.WAD", "/N", "/Q"}), 0);
    const std::string converted = readFile(full.file("X.WAD"));

    struct Case
    {
        bool page;
        long boundary;
    };
    for (const Case c : {Case{true, 0}, Case{true, 1}, Case{false, 0}})
    {
        SCOPED_TRACE(
            std::string(c.page ? "cut at boundary " + std::to_string(c.boundary) : "kill"));
        TempDir dir;
        writeFile(dir.file("X.WAD"), original);
        writeFile(dir.file("LVLSHIFT.DAT"), rules);
        TempDir logDir;
        const std::string log = logDir.file("log").string();
        // Found first from the log of an uncut run: the WAD write across the pages.
        Cut none{c.page, "X.WAD", 0, 0, c.boundary};
        {
            TempDir dry;
            writeFile(dry.file("X.WAD"), original);
            writeFile(dry.file("LVLSHIFT.DAT"), rules);
            ASSERT_EQ(runProgram(dry.path(), {"X.WAD", "/N", "/Q"}, &none, log), 0);
        }
        long number = 0;
        std::int64_t offset = 0;
        std::int64_t length = 0;
        std::int64_t crossed = 0;
        std::istringstream lines(readFile(log));
        for (std::string line; std::getline(lines, line);)
        {
            const auto parts = words(line);
            ASSERT_EQ(parts.size(), 5u) << line;
            if (std::atol(parts[4].c_str()) > 0 && number == 0)
            {
                number = std::atol(parts[0].c_str());
                offset = std::atoll(parts[2].c_str());
                length = std::atoll(parts[3].c_str());
                crossed = std::atoll(parts[4].c_str());
            }
        }
        ASSERT_GE(crossed, 2); // records over 8 KiB: the second boundary is one to choose
        Cut cut = none;
        cut.number = number;
        EXPECT_EQ(runProgram(dir.path(), {"X.WAD", "/N", "/Q"}, &cut, logDir.file("log2").string()),
                  128 + SIGKILL);
        const std::string after = readFile(dir.file("X.WAD"));
        ASSERT_EQ(after.size(), original.size());
        const std::int64_t boundary = c.page ? (offset / 4096 + 1 + c.boundary) * 4096 : offset;
        for (std::int64_t at = offset; at < offset + length; ++at)
        {
            const auto b = static_cast<std::size_t>(at);
            ASSERT_EQ(after[b], at < boundary ? converted[b] : original[b]) << "at " << at;
        }
        EXPECT_NE(after.compare(static_cast<std::size_t>(offset), static_cast<std::size_t>(length),
                                original, static_cast<std::size_t>(offset),
                                static_cast<std::size_t>(length)) == 0,
                  c.page);
    }
}

std::uint64_t envNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST(RunSequences, RandomSequencesKeepTheOriginal)
{
    const std::uint64_t count = envNumber("LVLSHIFT_SEQUENCES", 400);
    const std::uint64_t first = envNumber("LVLSHIFT_SEQUENCE_SEED", 1);
    if (const char* dump = std::getenv("LVLSHIFT_SEQUENCE_DUMP"); dump != nullptr && *dump != '\0')
    {
        // The starting folder of the first seed, to follow its steps by hand.
        const Sequence sequence = randomSequence(first);
        fs::create_directories(dump);
        writeFile(fs::path(dump) / sequence.wadName, randomWad(first));
        writeFile(fs::path(dump) / "LVLSHIFT.DAT", randomData(first));
        writeFile(fs::path(dump) / "OTHER.DAT", randomData(first + 500000));
        writeFile(fs::path(dump) / "steps.txt", describe(sequence) + "\n");
    }
    if (const char* steps = std::getenv("LVLSHIFT_SEQUENCE_STEPS");
        steps != nullptr && *steps != '\0')
    {
        // One sequence given by hand: the steps of a report, separated by ";".
        Sequence sequence = randomSequence(first);
        sequence.steps.clear();
        for (const auto& text : splitOn(steps, ';'))
        {
            const auto begin = text.find_first_not_of(' ');
            if (begin != std::string::npos)
            {
                sequence.steps.push_back({text.substr(begin)});
            }
        }
        Sequence resolved;
        const std::string fault = SequenceRunner().run(sequence, &resolved);
        EXPECT_EQ(fault, "") << describe(resolved);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    SequenceRunner runner;
    std::uint64_t failures = 0;
    const std::uint64_t shrunkReports = envNumber("LVLSHIFT_SEQUENCE_SHRINK", 3);
    for (std::uint64_t seed = first; seed < first + count; ++seed)
    {
        const Sequence sequence = randomSequence(seed);
        Sequence resolved;
        const std::string fault = runner.run(sequence, &resolved);
        if (fault.empty())
        {
            continue;
        }
        ++failures;
        if (failures <= shrunkReports)
        {
            const Sequence least = shrink(resolved);
            ADD_FAILURE() << "after " << (seed - first + 1) << " sequences: " << fault << "\n"
                          << describe(resolved) << "\nshrunk to: " << SequenceRunner().run(least)
                          << "\n"
                          << describe(least) << "\nrerun: " << rerunCommand(least);
        }
        else
        {
            ADD_FAILURE() << fault << "\n" << describe(resolved);
        }
    }
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "run-sequence fuzzer: " << count << " sequences from seed " << first << ", "
              << failures << " failing, " << seconds << " s\n";
}

} // namespace
} // namespace lvlshift::testing
