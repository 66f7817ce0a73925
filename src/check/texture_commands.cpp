#include "check/texture_commands.h"

#include "check/check_files.h"
#include "check/game_names.h"
#include "check/level_check.h"
#include "check/texture_companion.h"
#include "check/wad_image.h"

namespace lvlshift::check
{

namespace
{

// The order matters: the results of several WADs are combined with std::max, so a worse outcome
// needs a larger number.
constexpr int statusClean = 0;
constexpr int statusFindings = 1;
constexpr int statusCannotRun = 2;
// A bare name, so the file lands in the current directory, and it needs no quoting in the command
// shown.
constexpr const char* labelWadName = "Dm1Label.WAD";

struct Iwad
{
    std::string path;
    WadImage wad;
};

std::string fileNameOf(const std::string& path)
{
    // A path without a slash is already a file name. "/games/doom2.wad" gives "doom2.wad".
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the file is no usable IWAD of the game, or nothing when it is one.
std::optional<std::string> loadIwad(const std::string& path, bool doomOne, Iwad& iwad)
{
    // The reasons are worded to follow the path in an error line. The path is stored only after
    // parsing succeeds, but later checks can still fail with iwad filled, so callers must go by
    // the result.
    std::string bytes;
    if (readWholeFile(path, bytes) != ReadFailure::none)
    {
        return "cannot be read";
    }
    if (iwad.wad.parse(std::move(bytes)) != WadDamage::none)
    {
        return "is damaged";
    }
    iwad.path = path;
    // Tested before the texture lumps, so that a DOOM II IWAD given as DOOM I's gets this more
    // exact reason.
    if (doomOne && iwad.wad.has("MAP01"))
    {
        return "is a DOOM II IWAD, not DOOM I's (doom.wad, doomu.wad or doom1.wad)";
    }
    if (!iwad.wad.has("TEXTURE1") || !iwad.wad.has("PNAMES"))
    {
        return doomOne ? "is no DOOM I IWAD (no TEXTURE1 or PNAMES)"
                       : "is no DOOM II IWAD (no MAP01, TEXTURE1 or PNAMES)";
    }
    if (!doomOne && !iwad.wad.has("MAP01"))
    {
        return "is no DOOM II IWAD (no MAP01, TEXTURE1 or PNAMES)";
    }
    if (const auto source = textureSource(iwad.wad); !source.problems.empty())
    {
        return "is damaged: " + source.problems.front();
    }
    return std::nullopt;
}

// Returns false in every case, so that a loader can report and fail in one expression.
bool cannotRun(const std::string& path, const std::string& why)
{
    writeError("lvlshift-check: " + path + " " + why + "\n");
    return false;
}

// An IWAD named in the command takes precedence over the search. If the chosen one is unusable,
// that is an error and no other is tried.
bool loadDoomTwo(const TextureCommand& command, Iwad& iwad)
{
    std::string path;
    if (command.iwad)
    {
        path = *command.iwad;
    }
    else if (const auto found = findIwadGameNames())
    {
        path = found->iwadPath;
    }
    else
    {
        writeError("lvlshift-check: no DOOM II IWAD found (doom2.wad or freedoom2.wad where "
                   "chocolate-doom looks): give --iwad\n");
        return false;
    }
    const auto problem = loadIwad(path, false, iwad);
    return !problem || cannotRun(path, *problem);
}

// Nothing loaded and true: no DOOM I IWAD was asked for nor found.
bool loadDoomOne(const TextureCommand& command, std::optional<Iwad>& iwad)
{
    // A bad path given by the user ends the command, whereas the search has already skipped
    // unusable files.
    const auto path = command.doomOne ? command.doomOne : findDoomOneIwad();
    if (!path)
    {
        return true;
    }
    // The Iwad must exist before it can be filled. After a failure the optional is therefore not
    // empty, and only the false result tells.
    iwad.emplace();
    const auto problem = loadIwad(*path, true, *iwad);
    return !problem || cannotRun(*path, *problem);
}

void sayIwads(const Iwad& doomTwo, const std::optional<Iwad>& doomOne)
{
    std::string line = "DOOM II textures from " + doomTwo.path + "; DOOM I textures from " +
                       (doomOne ? doomOne->path : "nowhere (no DOOM I IWAD found)");
    if (isFreedoomTwo(doomTwo.path))
    {
        line += "; " + std::string(freedoomTwoNote);
    }
    writeOut(line + "\n");
}

std::string counts(const TextureWad& made)
{
    std::string text = "DOOM II's " + std::to_string(made.doomTwoTextures) + " textures";
    // Left out when zero, as many WADs bring no textures. With some it reads like "DOOM II's 400
    // textures, 3 of the WAD's own, 12 of DOOM I's and 20 of its patches".
    if (made.ownTextures != 0)
    {
        text += ", " + std::to_string(made.ownTextures) + " of the WAD's own";
    }
    text += ", " + std::to_string(made.doomOneTextures) + " of DOOM I's";
    return text + " and " + std::to_string(made.copiedPatches) + " of its patches";
}

// Writes the file; false after saying why it could not be.
bool writeTextureWad(const std::string& target, const TextureWad& made, bool force)
{
    switch (writeNewFile(target, pwadBytes(made.lumps), force))
    {
    case WriteFailure::none:
        return true;
    case WriteFailure::exists:
        writeError(target + ": exists already; --force replaces it\n");
        return false;
    case WriteFailure::failed:
        writeError(target + ": cannot be written (a link, a directory, no room or no "
                            "permission): nothing written\n");
        return false;
    }
    return false;
}

// The lowest MAPxx number, wherever it stands in the WAD: MAP07 before MAP03 gives 3. ExMy markers
// only set the flag, and 0 means there is no MAPxx level.
int firstMap(const WadImage& wad, bool& doomOneLevels)
{
    int first = 0;
    doomOneLevels = false;
    for (const auto& lump : wad.lumps())
    {
        int episode = 0;
        int map = 0;
        if (parseMarker(lump.name, episode, map))
        {
            doomOneLevels = doomOneLevels || episode != 0;
            if (episode == 0 && (first == 0 || map < first))
            {
                first = map;
            }
        }
    }
    return first;
}

// Handles one WAD from reading to the play command. Its failures are returned, not fatal, so the
// caller can go on with the next WAD.
int companionFor(const std::string& path, const Iwad& doomTwo, const std::optional<Iwad>& doomOne,
                 bool force)
{
    std::string bytes;
    WadImage wad;
    const auto read = readWholeFile(path, bytes);
    if (read != ReadFailure::none)
    {
        writeError(path + (read == ReadFailure::notFound ? ": ERROR: PWAD / IWAD file not found!\n"
                                                         : ": ERROR: PWAD / IWAD file can't be "
                                                           "opened!\n"));
        return statusCannotRun;
    }
    if (const auto damage = wad.parse(std::move(bytes)); damage != WadDamage::none)
    {
        writeError(path + (damage == WadDamage::notAWad
                               ? ": ERROR: PWAD / IWAD file is not a WAD, its header is neither "
                                 "IWAD nor PWAD!\n"
                               : ": ERROR: PWAD / IWAD file is damaged, its directory lies "
                                 "outside the file!\n"));
        return statusCannotRun;
    }
    bool doomOneLevels = false;
    const int first = firstMap(wad, doomOneLevels);
    // A single ExMy marker is enough to refuse the WAD, even if it also holds MAPxx levels.
    if (doomOneLevels)
    {
        writeError(path + ": not converted yet: convert it with lvlshift first\n");
        return statusCannotRun;
    }
    const TextureWad made = texturesCompanion(wad, doomTwo.wad, doomOne ? &doomOne->wad : nullptr);
    std::string report;
    for (const auto& line : made.problems)
    {
        report += "  " + line + "\n";
    }
    for (const auto& line : made.notes)
    {
        report += "  " + line + "\n";
    }
    if (!report.empty())
    {
        writeOut(path + ":\n" + report);
    }
    // Problems raise the result, while notes are only printed.
    const int status = made.problems.empty() ? statusClean : statusFindings;
    // No lumps means there is nothing to write, which is no failure in itself: without problems
    // the result stays 0.
    if (made.lumps.empty())
    {
        if (!made.loads)
        {
            writeOut(path + ": no textures companion written: with it, not every level would "
                            "load\n");
        }
        return status;
    }
    const std::string target = texturesCompanionPath(path);
    if (!writeTextureWad(target, made, force))
    {
        return statusCannotRun;
    }
    // The companion comes after the WAD on the command line because lumps of later files take
    // precedence. -warp is added only when there is a MAPxx level to start.
    writeOut("wrote " + target + ": " + counts(made) + "; play: chocolate-doom -iwad " +
             shellWord(fileNameOf(doomTwo.path)) + " -file " + shellWord(path) + " " +
             shellWord(target) + (first != 0 ? " -warp " + std::to_string(first) : "") + "\n");
    return status;
}

} // namespace

// An empty result covers a companion that is absent, unreadable or damaged alike. The contents of
// companion count only when a path comes back.
std::string texturesCompanionBeside(const std::string& wadPath, WadImage& companion)
{
    const std::string path = texturesCompanionPath(wadPath);
    std::string bytes;
    if (!isRegularFile(path) || readWholeFile(path, bytes) != ReadFailure::none ||
        companion.parse(std::move(bytes)) != WadDamage::none)
    {
        return {};
    }
    return path;
}

std::optional<std::string> findDoomOneIwad()
{
    const auto directories = iwadSearchDirectories();
    // Two full passes over the directories: Freedoom is considered only when none of them has a
    // usable DOOM I IWAD. A doom1.wad in the last directory thus wins over a freedoom1.wad in the
    // first.
    for (const bool freedoom : {false, true})
    {
        for (const auto& directory : directories)
        {
            for (const char* name : {"doom.wad", "doomu.wad", "doom1.wad", "freedoom1.wad"})
            {
                if ((std::string_view(name) == "freedoom1.wad") != freedoom)
                {
                    continue;
                }
                if (const auto path = findInDirectory(directory, name))
                {
                    Iwad iwad;
                    // No reason returned means the file is usable. An unusable one is passed over
                    // silently and the search goes on.
                    if (!loadIwad(*path, true, iwad))
                    {
                        return path;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

int writeTexturesCompanions(const TextureCommand& command)
{
    Iwad doomTwo;
    std::optional<Iwad> doomOne;
    if (!loadDoomTwo(command, doomTwo) || !loadDoomOne(command, doomOne))
    {
        return statusCannotRun;
    }
    sayIwads(doomTwo, doomOne);
    int status = statusClean;
    for (const auto& path : command.wads)
    {
        // Each WAD is handled even after one has failed, and the worst result stays: 0, 2 and 1
        // give 2. The IWADs are loaded once and shared.
        status = std::max(status, companionFor(path, doomTwo, doomOne, command.force));
    }
    return status;
}

int writeLabelWad(const TextureCommand& command)
{
    Iwad doomTwo;
    std::optional<Iwad> doomOne;
    if (!loadDoomTwo(command, doomTwo) || !loadDoomOne(command, doomOne))
    {
        return statusCannotRun;
    }
    // Unlike the companions, which can be made without DOOM I's textures, this WAD needs them, so
    // a search that finds nothing is an error here.
    if (!doomOne)
    {
        writeError("lvlshift-check: no DOOM I IWAD found (doom.wad, doomu.wad, doom1.wad or "
                   "freedoom1.wad where chocolate-doom looks): give --doom1\n");
        return statusCannotRun;
    }
    sayIwads(doomTwo, doomOne);
    const TextureWad made = labelWad(doomTwo.wad, doomOne->wad);
    for (const auto& line : made.problems)
    {
        writeOut("  " + line + "\n");
    }
    // The problems are printed before this, so the reason is seen even when there is nothing to
    // write. An empty result never reaches the disk.
    if (made.lumps.empty() || !writeTextureWad(labelWadName, made, command.force))
    {
        return statusCannotRun;
    }
    // Here the label WAD comes before the level, so lumps of the same name in the level's WAD take
    // precedence. LEVEL.WAD stands for the user's own file.
    writeOut(std::string("wrote ") + labelWadName + ": " + counts(made) +
             "; play a conversion made with /L: chocolate-doom -iwad " +
             shellWord(fileNameOf(doomTwo.path)) + " -file " + labelWadName + " LEVEL.WAD\n");
    return made.problems.empty() ? statusClean : statusFindings;
}

} // namespace lvlshift::check
