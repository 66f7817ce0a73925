/*
 * Prepares real Doom data for end-to-end tests and runs programs on it. WAD files are read into
 * lists of named lumps; from Freedoom's first game a PWAD of 27 levels is built, in which wall
 * names unknown to both supplied texture lists are swapped for textures the two share. Texture
 * sizes come from a text list or straight from a TEXTURE1/TEXTURE2 lump, and names are compared in
 * the form engineName gives. Programs start through one fork path that sets a private home, dummy
 * video and sound and a log file, which is read back when the run is over. Malformed data throws
 * std::runtime_error instead of being skipped.
 */
#include "end_to_end/real_levels_support.h"

#include "support/parallel_runs.h"
#include "support/wad_builder.h"
#include "wad/wad_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <span>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; no header is bound to do it.
extern char** environ;

namespace lvlshift::testing
{
namespace
{

namespace fs = std::filesystem;

// The order in which a level's lumps follow its marker; buildFreedoomFixture checks each lump
// against its place here.
constexpr std::array<std::string_view, 10> levelLumpNames = {
    "THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
    "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
// Counted from the marker itself: THINGS is 1, LINEDEFS 2, SIDEDEFS 3.
constexpr std::size_t sideDefsAfterMarker = 3;
// Where the three wall names start in a side record: two 16-bit offsets take bytes 0 to 3, then
// come three names of 8 bytes each.
constexpr std::array<std::size_t, 3> textureFields = {4, 12, 20};
// The bytes of a texture definition before its patches; the last two of them, at 20, hold the
// number of patches.
constexpr std::size_t textureEntryFixedSize = 22;
constexpr std::size_t patchEntrySize = 10;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only a view: the data must outlive the span.
std::span<const std::uint8_t> bytesOf(std::string_view data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// Reads a 32-bit value only when all four of its bytes are inside the data: in a lump of 10 bytes,
// 6 is the last position accepted and 7 throws.
std::int32_t int32At(std::string_view data, std::size_t at)
{
    if (at + 4 > data.size())
    {
        throw std::runtime_error("lump cut short");
    }
    return getInt32(data, at);
}

std::int16_t int16At(std::string_view data, std::size_t at)
{
    if (at + 2 > data.size())
    {
        throw std::runtime_error("lump cut short");
    }
    return getInt16(data, at);
}

// Each texture definition of a TEXTURE1/TEXTURE2 lump, as its bytes.
std::vector<std::string_view> textureEntries(std::string_view lump)
{
    const auto count = int32At(lump, 0);
    std::vector<std::string_view> entries;
    for (std::int32_t i = 0; i < count; ++i)
    {
        // The table of offsets follows the 4-byte count, so the offset of definition 2 is read at
        // 4 + 4 * 2 = 12. Offsets count from the start of the lump.
        const auto at =
            static_cast<std::size_t>(int32At(lump, 4 + 4 * static_cast<std::size_t>(i)));
        // Taken as unsigned, so that a count with its top bit set becomes a large size, which the
        // check below rejects, and not a negative one.
        const auto patches = static_cast<std::uint16_t>(int16At(lump, at + 20));
        // With 3 patches a definition takes 22 + 3 * 10 = 52 bytes.
        const std::size_t size = textureEntryFixedSize + patchEntrySize * patches;
        // substr would quietly shorten a definition that runs over the end, so it is refused here.
        if (at + size > lump.size())
        {
            throw std::runtime_error("texture definition outside its lump");
        }
        // The entries are views into the lump, so the caller has to keep the lump's bytes alive
        // while it uses them.
        entries.push_back(lump.substr(at, size));
    }
    return entries;
}

// Matches on the whole length after engineName, so "e1m1" and "MAP07" are markers, while "E1M10"
// and "MAP7" are not.
bool isLevelMarker(const std::string& name)
{
    const std::string n = engineName(name);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return (n.size() == 4 && n[0] == 'E' && digit(n[1]) && n[2] == 'M' && digit(n[3])) ||
           (n.size() == 5 && n.starts_with("MAP") && digit(n[3]) && digit(n[4]));
}

// Tries the directories of PATH in their order, then the fixed one, and returns the first
// executable match. An empty path means that nothing was found; callers test for that or let the
// start fail.
fs::path findProgram(std::string_view name)
{
    std::vector<fs::path> places;
    if (const char* path = std::getenv("PATH"))
    {
        std::stringstream list(path);
        std::string place;
        while (std::getline(list, place, ':'))
        {
            places.emplace_back(place);
        }
    }
    places.emplace_back("/usr/games"); // Debian's games are not always on PATH
    for (const auto& place : places)
    {
        const fs::path candidate = place / name;
        if (::access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
    }
    return {};
}

// The caller's environment with the engine kept off any display, sound device and the
// user's configuration.
std::vector<std::string> engineEnvironment(const fs::path& home)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string_view variable(*entry);
        // The whole name before the '=' is compared, so a variable that merely begins with HOME is
        // kept.
        const auto key = variable.substr(0, variable.find('='));
        if (key != "HOME" && key != "SDL_VIDEODRIVER" && key != "SDL_AUDIODRIVER" &&
            key != "XDG_DATA_HOME" && key != "XDG_CONFIG_HOME")
        {
            variables.emplace_back(variable);
        }
    }
    // The old values were left out above, so each of these names occurs once. The two XDG
    // variables stay unset, which sends programs that follow them to their defaults under this
    // home.
    variables.push_back("HOME=" + home.string());
    variables.emplace_back("SDL_VIDEODRIVER=dummy");
    variables.emplace_back("SDL_AUDIODRIVER=dummy");
    return variables;
}

// Builds the null-terminated array execve wants. The pointers lead into the strings themselves, so
// the vector must neither change nor go away before the call.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
    {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a program in `home` with the engine environment, its output going to `log`.
pid_t startProgram(std::vector<std::string> arguments, const fs::path& home, const fs::path& log)
{
    // Everything that allocates memory for the new program is made before the fork, so the child
    // has little left to do but system calls.
    auto environment = engineEnvironment(home);
    auto argv = pointersTo(arguments);
    auto envp = pointersTo(environment);
    // Taken before the fork, so the child can tell whether its parent is still the process that
    // started it.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // An engine left behind by a test that died would run on for ever.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal is sent only for a parent that dies after the prctl call. If it died
        // earlier, the child already has another parent and has to leave by itself.
        if (::getppid() != parent)
        {
            ::_exit(127);
        }
        // Opened before the chdir, so a relative log path still counts from the caller's
        // directory.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || ::chdir(home.c_str()) != 0)
        {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Only the parent gets here. The value is negative when the fork failed, which the callers
    // check; a failure in the child shows later as exit status 127.
    return pid;
}

pid_t startEngine(const Games& games, const std::vector<fs::path>& pwads, int map,
                  const fs::path& home, const fs::path& log)
{
    std::vector<std::string> arguments = {games.engine.string(), "-iwad",
                                          games.freedoomTwo.string(), "-file"};
    for (const auto& pwad : pwads)
    {
        arguments.push_back(pwad.string());
    }
    // These come after the WADs because -file takes the names up to the next option. -warp has to
    // be last, since the map number is appended right behind it.
    for (const char* option : {"-nosound", "-nogui", "-warp"})
    {
        arguments.emplace_back(option);
    }
    arguments.push_back(std::to_string(map));
    return startProgram(arguments, home, log);
}

// Folds both kinds of ending into one number, as shells do: an exit gives its own code, a death by
// signal 11 gives 139. The status must come from a wait that saw the process end.
int exitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::vector<Lump> readWadLumps(const fs::path& path)
{
    const std::string file = readFile(path);
    if (file.size() < headerSize)
    {
        throw std::runtime_error(path.string() + ": no WAD header");
    }
    const WadHeader header = decodeHeader(bytesOf(file));
    std::vector<Lump> lumps;
    for (std::int32_t i = 0; i < header.lumpCount; ++i)
    {
        const auto at = static_cast<std::size_t>(header.directoryOffset) +
                        dirEntrySize * static_cast<std::size_t>(i);
        if (at + dirEntrySize > file.size())
        {
            throw std::runtime_error(path.string() + ": directory outside the file");
        }
        DirEntryBytes raw{};
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), dirEntrySize, raw.begin());
        const DirEntry entry = decodeDirEntry(raw);
        const auto offset = static_cast<std::size_t>(entry.lumpOffset);
        const auto size = static_cast<std::size_t>(entry.lumpSize);
        // The signs are checked on the original 32-bit values, since a negative one has turned
        // into a huge number in the casts above. A lump of size 0, as markers are, passes if its
        // offset is within the file or at its end.
        if (entry.lumpOffset < 0 || entry.lumpSize < 0 || offset + size > file.size())
        {
            throw std::runtime_error(path.string() + ": lump outside the file");
        }
        lumps.push_back({entry.name, file.substr(offset, size)});
    }
    return lumps;
}

std::string wadBytes(std::string_view type, const std::vector<Lump>& lumps)
{
    WadBuilder builder;
    builder.type(type);
    for (const auto& lump : lumps)
    {
        builder.lump(name8(lump.name), lump.data);
    }
    return builder.bytes();
}

// The name ends at the first null byte or after nameSize characters, whichever comes first, so
// whatever follows the null is ignored: "step1", a null and two stray bytes give "STEP1". Only
// ASCII letters are raised, whatever the locale.
std::string engineName(std::string_view field)
{
    std::string name(field.substr(0, std::min(field.find('\0'), nameSize)));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return name;
}

TextureFacts readTextureFacts(const fs::path& path)
{
    std::ifstream in(path);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path.string());
    }
    TextureFacts facts;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name;
        TextureSize size;
        // A line that does not give a name and two numbers is passed over. The name is kept as
        // written, not put through engineName, so the list must hold upper-case names for lookups
        // to match.
        if (fields >> name >> size.width >> size.height)
        {
            facts.order.push_back(name);
            facts.sizes[name] = size;
        }
    }
    return facts;
}

TextureFacts texturesOfLump(std::string_view lump)
{
    TextureFacts facts;
    for (const auto entry : textureEntries(lump))
    {
        const std::string name = engineName(entry.substr(0, nameSize));
        facts.order.push_back(name);
        // Width and height are the 16-bit values at 12 and 14 of the definition, after the 8-byte
        // name and 4 bytes of flags.
        facts.sizes[name] = {int16At(entry, 12), int16At(entry, 14)};
    }
    return facts;
}

// Makes a smaller texture lump with just the given names, in the given order. Definitions are
// copied whole, patch numbers included, so the result still needs the PNAMES lump the originals
// were made for.
std::string cutTextureLump(const std::vector<std::string_view>& lumps,
                           const std::vector<std::string>& names)
{
    std::map<std::string, std::string_view> byName;
    for (const auto lump : lumps)
    {
        for (const auto entry : textureEntries(lump))
        {
            // emplace keeps the entry already there, so when a name is defined twice the earlier
            // definition wins, and the order of the lumps passed in matters.
            byName.emplace(engineName(entry.substr(0, nameSize)), entry);
        }
    }
    std::string head;
    std::string body;
    appendInt32(head, static_cast<std::int32_t>(names.size()));
    // The definitions start behind the count and one offset per name: for 3 names at 4 + 4 * 3 =
    // 16. The first offset written is then 16, and each later one grows by the bytes already in
    // the body.
    const std::size_t bodyStart = 4 + 4 * names.size();
    for (const auto& name : names)
    {
        const auto found = byName.find(name);
        if (found == byName.end())
        {
            throw std::runtime_error("texture lump lacks " + name);
        }
        appendInt32(head, static_cast<std::int32_t>(bodyStart + body.size()));
        body += found->second;
    }
    return head + body;
}

std::string nearestCommonTexture(TextureSize size, const TextureFacts& doomOne,
                                 const TextureFacts& doomTwo)
{
    std::string best;
    int bestDistance = INT_MAX;
    for (const auto& name : doomTwo.order)
    {
        const auto one = doomOne.sizes.find(name);
        if (one == doomOne.sizes.end())
        {
            continue;
        }
        const TextureSize two = doomTwo.sizes.at(name);
        if (one->second.width != two.width || one->second.height != two.height)
        {
            continue;
        }
        // The difference in width plus that in height: for a wanted 64x128, a 64x72 texture is 56
        // away and a 128x128 one 64, so the first is taken.
        const int distance = std::abs(two.width - size.width) + std::abs(two.height - size.height);
        // Strictly less, so among equals the one listed first in doomTwo stays, and the choice is
        // the same on each run.
        if (distance < bestDistance)
        {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

Games findGames()
{
    Games games;
    games.freedoomOne = "/usr/share/games/doom/freedoom1.wad";
    games.freedoomTwo = "/usr/share/games/doom/freedoom2.wad";
    games.engine = findProgram("chocolate-doom");
    std::vector<std::string> missing;
    // Collects all that is absent before reporting, so one message names every package to install;
    // games.missing stays empty when nothing is lacking.
    for (const auto& iwad : {games.freedoomOne, games.freedoomTwo})
    {
        if (!fs::exists(iwad))
        {
            missing.push_back(iwad.string() + " (package freedoom)");
        }
    }
    if (games.engine.empty())
    {
        missing.emplace_back("chocolate-doom (package chocolate-doom)");
    }
    for (const auto& what : missing)
    {
        games.missing += (games.missing.empty() ? "" : ", ") + what;
    }
    return games;
}

FreedoomFixture buildFreedoomFixture(const std::vector<Lump>& freedoomOne,
                                     const TextureFacts& doomOne, const TextureFacts& doomTwo)
{
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < freedoomOne.size(); ++i)
    {
        index.emplace(engineName(freedoomOne[i].name), i); // the first of a name, as in an IWAD
    }
    std::map<std::string, TextureSize> ownSizes;
    for (const char* textureLump : {"TEXTURE1", "TEXTURE2"})
    {
        if (const auto found = index.find(textureLump); found != index.end())
        {
            const auto facts = texturesOfLump(freedoomOne[found->second].data);
            // insert does not overwrite, so for a name in both lumps the size from TEXTURE1
            // stands.
            ownSizes.insert(facts.sizes.begin(), facts.sizes.end());
        }
    }

    FreedoomFixture fixture;
    std::vector<Lump> lumps;
    std::vector<Lump> music;
    for (int episode = 1; episode <= 3; ++episode)
    {
        for (int map = 1; map <= 9; ++map)
        {
            const std::string marker = "E" + std::to_string(episode) + "M" + std::to_string(map);
            const auto found = index.find(marker);
            // The ten lumps after the marker must exist, so the last of them, at marker + 10, has
            // to be a valid index.
            if (found == index.end() || found->second + levelLumpNames.size() >= freedoomOne.size())
            {
                throw std::runtime_error("freedoom1.wad lacks level " + marker);
            }
            lumps.push_back(freedoomOne[found->second]);
            for (std::size_t k = 0; k < levelLumpNames.size(); ++k)
            {
                Lump lump = freedoomOne[found->second + 1 + k];
                if (engineName(lump.name) != levelLumpNames[k])
                {
                    throw std::runtime_error(marker + " lacks " + std::string(levelLumpNames[k]));
                }
                // k counts from 0 after the marker, so SIDEDEFS is met at k = 2.
                if (k + 1 == sideDefsAfterMarker)
                {
                    // Steps over whole records only; bytes at the end too few for a record stay as
                    // they are.
                    for (std::size_t at = 0; at + sideDefSize <= lump.data.size();
                         at += sideDefSize)
                    {
                        for (const auto field : textureFields)
                        {
                            const std::string name =
                                engineName(lump.data.substr(at + field, nameSize));
                            if (name == "-" || doomOne.has(name) || doomTwo.has(name))
                            {
                                continue;
                            }
                            const auto size = ownSizes.find(name);
                            if (size == ownSizes.end())
                            {
                                throw std::runtime_error(marker + " names undefined texture " +
                                                         name);
                            }
                            // Overwrites the name in place, in this copy of the lump; the lumps
                            // passed in are not changed.
                            lump.data.replace(
                                at + field, nameSize,
                                name8(nearestCommonTexture(size->second, doomOne, doomTwo)));
                            fixture.replaced.insert(name);
                        }
                    }
                }
                lumps.push_back(std::move(lump));
            }
            ++fixture.levels;
            if (const auto song = index.find("D_" + marker); song != index.end())
            {
                music.push_back(freedoomOne[song->second]);
            }
        }
    }
    // Music and demos go behind all the levels, so nothing comes between a marker and its ten
    // lumps.
    lumps.insert(lumps.end(), music.begin(), music.end());
    for (const char* demo : {"DEMO1", "DEMO2", "DEMO3"})
    {
        if (const auto found = index.find(demo); found != index.end())
        {
            lumps.push_back(freedoomOne[found->second]);
        }
    }
    fixture.wad = wadBytes("PWAD", lumps);
    return fixture;
}

NameUses sideDefNamesByLevel(const std::vector<Lump>& lumps)
{
    NameUses uses;
    for (std::size_t i = 0; i < lumps.size(); ++i)
    {
        // A marker without SIDEDEFS in its third place is skipped without an error, unlike in
        // buildFreedoomFixture.
        if (!isLevelMarker(lumps[i].name) || i + sideDefsAfterMarker >= lumps.size() ||
            engineName(lumps[i + sideDefsAfterMarker].name) != "SIDEDEFS")
        {
            continue;
        }
        auto& names = uses[engineName(lumps[i].name)];
        const std::string& data = lumps[i + sideDefsAfterMarker].data;
        for (std::size_t at = 0; at + sideDefSize <= data.size(); at += sideDefSize)
        {
            for (const auto field : textureFields)
            {
                // Counts each use, "-" included. Should a level marker occur twice, the counts of
                // both add up under one name.
                ++names[engineName(std::string_view(data).substr(at + field, nameSize))];
            }
        }
    }
    return uses;
}

std::vector<int> doomTwoMaps(const std::vector<Lump>& lumps)
{
    std::vector<int> maps;
    for (const auto& lump : lumps)
    {
        const std::string name = engineName(lump.name);
        if (isLevelMarker(name) && name.starts_with("MAP"))
        {
            // The digits are read as decimal, so "MAP07" gives 7.
            maps.push_back(std::stoi(name.substr(3)));
        }
    }
    return maps;
}

// The map numbers should differ from one another: home directories and logs are named after them,
// and runs side by side would otherwise share both.
std::vector<LevelRun> runLevels(const Games& games, const fs::path& directory,
                                const std::vector<fs::path>& pwads, const std::vector<int>& maps,
                                int seconds, int parallel)
{
    // Sized in advance, so that each start fills the slot of its own map and the results can be
    // matched by index afterwards.
    std::vector<fs::path> logs(maps.size());
    const auto ended =
        runInParallel(maps.size(), parallel, seconds,
                      [&](std::size_t next)
                      {
                          // Each its own home: the engine writes its
                          // configuration there as it starts.
                          const fs::path home = directory / ("home" + std::to_string(maps[next]));
                          fs::create_directories(home);
                          logs[next] = directory / ("map" + std::to_string(maps[next]) + ".log");
                          const pid_t pid = startEngine(games, pwads, maps[next], home, logs[next]);
                          if (pid < 0)
                          {
                              throw std::runtime_error("fork failed");
                          }
                          return pid;
                      });
    std::vector<LevelRun> runs(maps.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        runs[i].map = maps[i];
        runs[i].status = ended[i].status;
        runs[i].stillRunning = ended[i].stillRunning;
        // A child that failed before it opened its log leaves none; its output is then empty.
        runs[i].output = fs::exists(logs[i]) ? readFile(logs[i]) : std::string();
    }
    return runs;
}

fs::path findEngine(std::string_view name)
{
    return findProgram(name);
}

// The first argument is a bare program name: it is looked up by findProgram and also names the
// log. If the program is not found, the path is empty, execve fails and the run reports status
// 127.
LevelRun runCommandLine(const std::vector<std::string>& arguments, const fs::path& directory,
                        int seconds)
{
    std::vector<std::string> argv = arguments;
    argv[0] = findProgram(arguments[0]).string();
    argv.emplace_back("-nosound");
    const fs::path log = directory / (arguments[0] + ".log");
    const pid_t pid = startProgram(argv, directory, log);
    if (pid < 0)
    {
        throw std::runtime_error("fork failed");
    }
    LevelRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        int status = 0;
        // WNOHANG makes the call return 0 at once while the program runs, so the loop can watch
        // the deadline too.
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            run.status = exitStatus(status);
            break;
        }
        // Looked at only after the wait above, so a program that has ended by then is reported
        // with its status even if the time is up.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // The status is left at its initial value here; the kill below is this function's
            // doing and says nothing about the program.
            run.stillRunning = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.output = fs::exists(log) ? readFile(log) : std::string();
    return run;
}

} // namespace lvlshift::testing
