// lvlshift-check: tells whether DOOM I levels converted by lvlshift load and play in DOOM II,
// and writes the UMAPINFO companion that makes them play as designed in UMAPINFO ports.
#include "check/change_report.h"
#include "check/check_files.h"
#include "check/check_report.h"
#include "check/conversion_rules.h"
#include "check/game_names.h"
#include "check/level_check.h"
#include "check/level_svg.h"
#include "check/texture_commands.h"
#include "check/umapinfo.h"
#include "check/wad_image.h"
#include "lvlshift_version.h"

#include <algorithm>
#include <getopt.h>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace lvlshift::check;

// The values rise with severity, and runCheck relies on it when it merges results with std::max.
constexpr int statusClean = 0;
constexpr int statusFindings = 1;
constexpr int statusCannotRun = 2;

// Kept in step by hand with longOptions and the combination tests in runOptions and
// textureOptionsError.
constexpr const char* helpText =
    "Usage: lvlshift-check [OPTION]... WAD...\n"
    "       lvlshift-check --umapinfo [--force] WAD\n"
    "       lvlshift-check --changes [--json] WAD\n"
    "       lvlshift-check --svg DIR [OPTION]... WAD...\n"
    "       lvlshift-check --textures [--doom1 FILE] [--iwad FILE] [--force] WAD...\n"
    "       lvlshift-check --label-wad [--doom1 FILE] [--iwad FILE] [--force]\n"
    "Tells, level by level, whether a DOOM I level PWAD converted by lvlshift (or about to\n"
    "be) loads in a vanilla DOOM II engine and plays as it did in DOOM I. Only reads the WADs.\n"
    "\n"
    "  --iwad FILE        take DOOM II's texture, patch and flat names from this IWAD\n"
    "  --builtin-names    take them from the lists built into the program, even where an\n"
    "                     IWAD could be found\n"
    "  --data FILE        conversion data for what converting would leave (default: the\n"
    "                     LvlShift.DAT lvlshift would use)\n"
    "  --keep-labels      predict a conversion with /L (labels kept)\n"
    "  --json             the findings as JSON: an array of one object per WAD\n"
    "  --umapinfo         write, beside the WAD, a companion PWAD holding a UMAPINFO lump\n"
    "                     that makes the converted levels play as in DOOM I in UMAPINFO ports\n"
    "  --changes          what the conversion changed, level by level, from the journal\n"
    "                     (NAME.RIB) beside the converted WAD\n"
    "  --svg DIR          instead of the findings, write one SVG picture of each level into\n"
    "                     DIR: the lines the conversion changes and those that stop DOOM II\n"
    "  --textures         write, beside each converted WAD that needs one, the companion\n"
    "                     WAD-textures.wad (load it after the WAD): DOOM II's textures, the\n"
    "                     WAD's own and the DOOM I ones its levels use\n"
    "  --label-wad        write Dm1Label.WAD here: DOOM II's textures and DOOM I's that\n"
    "                     DOOM II lacks, for conversions made with /L (load it first)\n"
    "  --doom1 FILE       with --textures, --label-wad: the DOOM I IWAD to take textures from\n"
    "  --force            with --umapinfo, --textures, --label-wad: replace an existing file\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Without --iwad the names come from the DOOM II IWAD (doom2.wad, else freedoom2.wad) where\n"
    "chocolate-doom looks: the current directory, DOOMWADDIR, DOOMWADPATH, the XDG data\n"
    "directories and /usr/share/games/doom; else from the built-in lists. The DOOM I IWAD\n"
    "(doom.wad, doomu.wad, doom1.wad, else freedoom1.wad) is looked for in the same places.\n"
    "\n"
    "Exit status: 0 nothing found, 1 problems found, 2 the check could not run.\n";

// Filled by runOptions, which also tests the combinations before a command runs; the number of
// WADs is left to the commands that take exactly one. A value option given twice keeps the last
// value.
struct Options
{
    // Empty means that the IWAD is searched for, unless builtinNames is set.
    std::optional<std::string> iwad;
    // Empty means defaultDataFile(); the difference matters, as only a file named by the user has
    // to be readable.
    std::optional<std::string> data;
    bool builtinNames = false;
    bool keepLabels = false;
    bool json = false;
    bool umapinfo = false;
    bool force = false;
    bool changes = false;
    std::optional<std::string> svg;
    bool textures = false;
    bool labelWad = false;
    std::optional<std::string> doomOne;
    std::vector<std::string> wads;
};

// Returns the status, so that a caller can report and leave in one statement.
int usageError(const std::string& message)
{
    writeError("lvlshift-check: " + message + "\nTry 'lvlshift-check --help' for more.\n");
    return statusCannotRun;
}

std::string fileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The converter's own report for a WAD it cannot take, with the file it is about.
std::optional<std::string> readWad(const std::string& path, WadImage& wad)
{
    std::string bytes;
    // The result is the error text: no value means that the WAD was read. Reading and parsing are
    // judged apart, and what is not a regular file, is denied or fails to read shares one message.
    switch (readWholeFile(path, bytes))
    {
    case ReadFailure::none:
        break;
    case ReadFailure::notFound:
        return "ERROR: PWAD / IWAD file not found!";
    case ReadFailure::notRegular:
    case ReadFailure::denied:
    case ReadFailure::other:
        return "ERROR: PWAD / IWAD file can't be opened!";
    }
    switch (wad.parse(std::move(bytes)))
    {
    case WadDamage::none:
        return std::nullopt;
    case WadDamage::directoryOutside:
        return "ERROR: PWAD / IWAD file is damaged, its directory lies outside the file!";
    case WadDamage::notAWad:
        return "ERROR: PWAD / IWAD file is not a WAD, its header is neither IWAD nor PWAD!";
    }
    return std::nullopt;
}

// The data file lvlshift would read: LvlShift.DAT in the current directory, else the copy
// installed with the programs.
std::optional<std::string> defaultDataFile()
{
    if (auto here = findInDirectory(".", "LvlShift.DAT"))
    {
        return here;
    }
    const std::string bin = executableDirectory();
    // With an empty directory the paths below would start at the root, as "/LvlShift.DAT".
    if (bin.empty())
    {
        return std::nullopt;
    }
    // For programs in /usr/bin these are /usr/bin and /usr/share/lvlshift, in that order. Unlike
    // in the current directory, the name has to match in case.
    for (const std::string& dir : {bin, bin + "/../share/lvlshift"})
    {
        if (isRegularFile(dir + "/LvlShift.DAT"))
        {
            return dir + "/LvlShift.DAT";
        }
    }
    return std::nullopt;
}

// The IWAD the play lines name: the one given, else the one the check found, else the name
// every DOOM II engine looks for.
std::string iwadForCommand(const Options& options, const GameNames* names)
{
    // The user's path is repeated as typed, while one the search found is cut to its file name:
    // /usr/share/games/doom/doom2.wad is shown as doom2.wad.
    if (options.iwad)
    {
        return *options.iwad;
    }
    return names == nullptr || names->iwadPath.empty() ? "doom2.wad" : fileNameOf(names->iwadPath);
}

// What the texture commands cannot take; nothing when the options fit.
std::optional<std::string> textureOptionsError(const Options& options)
{
    // Comes before the early return, as it is the one test that concerns runs without a texture
    // command.
    if (options.doomOne && !options.textures && !options.labelWad)
    {
        return "--doom1 goes with --textures or --label-wad";
    }
    if (!options.textures && !options.labelWad)
    {
        return std::nullopt;
    }
    // Everything but --doom1, --iwad, --force and the WAD names has to be listed here: a new
    // option left out would be ignored silently by the texture commands.
    if ((options.textures && options.labelWad) || options.umapinfo || options.json ||
        options.data || options.builtinNames || options.keepLabels || options.changes ||
        options.svg)
    {
        return "--textures and --label-wad take only --doom1, --iwad and --force";
    }
    if (options.textures && options.wads.empty())
    {
        return "no WAD given";
    }
    if (options.labelWad && !options.wads.empty())
    {
        return "--label-wad takes no WAD: it writes Dm1Label.WAD here";
    }
    return std::nullopt;
}

// No file is written before the text is known to exist, and the IWAD is looked for only after the
// file stands, as it serves just the command line shown.
int writeCompanion(const Options& options)
{
    if (options.wads.size() != 1)
    {
        return usageError("--umapinfo takes exactly one WAD");
    }
    const std::string& path = options.wads.front();
    WadImage wad;
    if (const auto error = readWad(path, wad))
    {
        writeError(path + ": " + *error + "\n");
        return statusCannotRun;
    }
    const std::string text = umapinfoText(wad);
    if (text.empty())
    {
        bool doomOne = false;
        for (const auto& lump : wad.lumps())
        {
            int episode = 0;
            int map = 0;
            doomOne = doomOne || (parseMarker(lump.name, episode, map) && episode != 0);
        }
        writeError(path + (doomOne ? ": not converted yet: convert it with lvlshift first\n"
                                   : ": holds no converted DOOM I level (E1M1-E3M9 as "
                                     "MAP01-MAP09, MAP12-MAP29): no companion written\n"));
        return statusCannotRun;
    }
    const std::string target = companionPath(path);
    switch (writeNewFile(target, companionWad(text), options.force))
    {
    case WriteFailure::none:
        break;
    case WriteFailure::exists:
        writeError(target + ": exists already; --force replaces it\n");
        return statusCannotRun;
    case WriteFailure::failed:
        writeError(target + ": cannot be written\n");
        return statusCannotRun;
    }
    // Finds the lowest MAP number for -warp, wherever it stands in the directory: MAP12 before
    // MAP03 gives 3. 0 means none found yet, and then -warp is left out.
    int first = 0;
    for (const auto& lump : wad.lumps())
    {
        int episode = 0;
        int map = 0;
        if (parseMarker(lump.name, episode, map) && episode == 0 && (first == 0 || map < first))
        {
            first = map;
        }
    }
    // The search is skipped when its result would not be used: --iwad names the file itself, and
    // with --builtin-names the line falls back to doom2.wad.
    const auto found = options.iwad || options.builtinNames ? std::nullopt : findIwadGameNames();
    const std::string iwad = iwadForCommand(options, found ? &*found : nullptr);
    writeOut("wrote " + target + "; play as designed: dsda-doom -iwad " + shellWord(iwad) +
             " -file " + shellWord(path) + " " + shellWord(target) +
             (first != 0 ? " -warp " + std::to_string(first) : "") + "\n");
    return statusClean;
}

int showChanges(const Options& options)
{
    if (options.wads.size() != 1)
    {
        return usageError("--changes takes exactly one WAD");
    }
    const std::string& path = options.wads.front();
    WadImage wad;
    if (const auto error = readWad(path, wad))
    {
        writeError(path + ": " + *error + "\n");
        return statusCannotRun;
    }
    const auto journal = journalBeside(path);
    std::string text;
    // Two failures share this branch; whether journal has a value picks the message.
    if (!journal || readWholeFile(*journal, text) != ReadFailure::none)
    {
        writeError(path + (journal ? ": its journal " + *journal + " cannot be read\n"
                                   : ": no journal beside it: lvlshift has not converted it\n"));
        return statusCannotRun;
    }
    const ChangeReport report = readChanges(path, *journal, wad, text);
    // Can be asked only after reading, since the name is in the journal itself. A journal of the
    // same base name may stem from another WAD, and its records would then be laid over the wrong
    // SIDEDEFS.
    if (!journalIsFor(report, fileNameOf(path)))
    {
        writeError(path + ": its journal " + *journal + " belongs to another WAD (" +
                   report.journalFor + ")\n");
        return statusCannotRun;
    }
    writeOut(options.json ? jsonChanges(report) : humanChanges(report));
    // Recorded changes are no findings, so the status stays 0 however many there are.
    return statusClean;
}

// The pictures of the WAD's levels into the directory, each file named on standard output.
int writePictures(const Options& options, const std::string& path, const WadImage& wad,
                  const GameNames& names, const CheckSettings& settings)
{
    // Declared out here because picture keeps a pointer to it through the loop below.
    std::string journalText;
    const auto journal = journalBeside(path);
    // A missing or unreadable journal is no error: picture.journal stays null and the pictures are
    // still made.
    const bool haveJournal = journal && readWholeFile(*journal, journalText) == ReadFailure::none;
    const auto textures = wallTexturesInForce(wad, names);
    PictureSettings picture;
    picture.textures = &textures;
    picture.rules = settings.rules;
    picture.keepLabels = settings.keepLabels;
    picture.journal = haveJournal ? &journalText : nullptr;
    int status = statusClean;
    for (const auto& level : levelPictures(fileNameOf(path), wad, picture))
    {
        const std::string target = *options.svg + "/" + level.fileName;
        // Always replaces an earlier picture; --force is not asked for, and runOptions refuses it
        // with --svg.
        if (writeNewFile(target, level.svg, true) != WriteFailure::none)
        {
            writeError(target + ": cannot be written\n");
            // The remaining pictures are still written, but the run no longer counts as a success.
            status = statusCannotRun;
            continue;
        }
        writeOut("wrote " + target + "\n");
    }
    return status;
}

// Sets up names and rules once, then checks the WADs one after another with them. A WAD that
// cannot be read does not stop the others; the worst status is returned.
int runCheck(const Options& options)
{
    GameNames names;
    // An IWAD named by the user must work or the run ends; a search that finds nothing falls back
    // to the built-in names.
    if (options.iwad)
    {
        IwadProblem problem = IwadProblem::none;
        auto found = iwadGameNames(*options.iwad, problem);
        if (!found)
        {
            const char* why = problem == IwadProblem::unreadable ? "cannot be read"
                              : problem == IwadProblem::damaged
                                  ? "is damaged"
                                  : "is no DOOM II IWAD (no MAP01, TEXTURE1 or PNAMES)";
            writeError("lvlshift-check: " + *options.iwad + " " + why + "\n");
            return statusCannotRun;
        }
        names = std::move(*found);
    }
    else if (auto found = options.builtinNames ? std::nullopt : findIwadGameNames())
    {
        names = std::move(*found);
    }
    else
    {
        names = builtinGameNames();
    }

    std::optional<ConversionRules> rules;
    std::string rulesNote;
    const auto dataPath = options.data ? options.data : defaultDataFile();
    if (dataPath)
    {
        std::string text;
        if (readWholeFile(*dataPath, text) != ReadFailure::none)
        {
            // Only a file named with --data is fatal. A default file that cannot be read leaves
            // rules empty, as if there were none, and the first line of a text run says so.
            if (options.data)
            {
                writeError("lvlshift-check: " + *dataPath +
                           ": ERROR: Conversion file can't be "
                           "opened!\n");
                return statusCannotRun;
            }
        }
        else
        {
            rules = ConversionRules::parse(text);
        }
    }

    // Holds pointers to names and rules, which must stay alive and in place until the last WAD is
    // checked.
    CheckSettings settings;
    settings.names = &names;
    settings.rules = rules ? &*rules : nullptr;
    settings.keepLabels = options.keepLabels;
    settings.iwadForCommand = iwadForCommand(options, &names);

    int status = statusClean;
    std::string json = "[";
    // Made before the first output, so that a run without a directory for its pictures ends early.
    if (options.svg && !makeDirectory(*options.svg))
    {
        writeError("lvlshift-check: " + *options.svg + ": no directory, and none can be made\n");
        return statusCannotRun;
    }
    if (!options.json)
    {
        writeOut(names.source + (rules ? "" : "; no conversion data found") + "\n");
    }
    for (std::size_t i = 0; i < options.wads.size(); ++i)
    {
        const std::string& path = options.wads[i];
        // Written before each WAD, read or not, so a failed one also takes its place in the array:
        // two WADs give two objects with one comma between them.
        json += i == 0 ? "\n" : ",\n";
        WadImage wad;
        if (const auto error = readWad(path, wad))
        {
            writeError(path + ": " + *error + "\n");
            json += jsonFailure(path, *error);
            status = statusCannotRun;
            continue;
        }
        if (options.svg)
        {
            // A 2 from an earlier WAD stays, as std::max takes the higher value.
            status = std::max(status, writePictures(options, path, wad, names, settings));
            continue;
        }
        Surroundings around;
        around.journal = journalBeside(path).has_value();
        const std::string companion = companionPath(path);
        if (isRegularFile(companion))
        {
            around.companion = companion;
            readWholeFile(companion, around.companionBytes); // unreadable: no UMAPINFO found
        }
        // around points to this WadImage, so it has to live until checkWad returns.
        WadImage textures;
        around.textures = texturesCompanionBeside(path, textures);
        around.texturesWad = around.textures.empty() ? nullptr : &textures;
        const WadReport report = checkWad(path, wad, settings, around);
        // Findings raise the status only from 0, so they cannot hide a WAD that could not be read.
        if (report.anyFinding() && status == statusClean)
        {
            status = statusFindings;
        }
        if (options.json)
        {
            json += jsonReport(report);
        }
        else
        {
            writeOut(humanReport(report));
        }
    }
    if (options.json && !options.svg)
    {
        // The array goes out in one piece at the end, while text reports go out WAD by WAD.
        writeOut(json + "\n]\n");
    }
    return status;
}

int runOptions(int argc, char* argv[])
{
    enum
    {
        // Starting at 1000 keeps these values clear of the characters getopt_long returns itself,
        // ':' and '?'.
        optIwad = 1000,
        optData,
        optBuiltin,
        optKeepLabels,
        optJson,
        optUmapinfo,
        optForce,
        optChanges,
        optSvg,
        optTextures,
        optLabelWad,
        optDoomOne,
        optHelp,
        optVersion,
    };
    static const option longOptions[] = {
        {"iwad", required_argument, nullptr, optIwad},
        {"data", required_argument, nullptr, optData},
        {"builtin-names", no_argument, nullptr, optBuiltin},
        {"keep-labels", no_argument, nullptr, optKeepLabels},
        {"json", no_argument, nullptr, optJson},
        {"umapinfo", no_argument, nullptr, optUmapinfo},
        {"force", no_argument, nullptr, optForce},
        {"changes", no_argument, nullptr, optChanges},
        {"svg", required_argument, nullptr, optSvg},
        {"textures", no_argument, nullptr, optTextures},
        {"label-wad", no_argument, nullptr, optLabelWad},
        {"doom1", required_argument, nullptr, optDoomOne},
        {"help", no_argument, nullptr, optHelp},
        {"version", no_argument, nullptr, optVersion},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    // Silences getopt's own messages; usageError writes them in the program's form.
    opterr = 0;
    for (;;)
    {
        int index = 0;
        // No short options. The leading colon makes a missing value come back as ':' instead of
        // '?', which gets a message of its own.
        const int c = getopt_long(argc, argv, ":", longOptions, &index);
        if (c == -1)
        {
            break;
        }
        switch (c)
        {
        case optIwad:
            options.iwad = optarg;
            break;
        case optData:
            options.data = optarg;
            break;
        case optBuiltin:
            options.builtinNames = true;
            break;
        case optKeepLabels:
            options.keepLabels = true;
            break;
        case optJson:
            options.json = true;
            break;
        case optUmapinfo:
            options.umapinfo = true;
            break;
        case optForce:
            options.force = true;
            break;
        case optChanges:
            options.changes = true;
            break;
        case optSvg:
            options.svg = optarg;
            break;
        case optTextures:
            options.textures = true;
            break;
        case optLabelWad:
            options.labelWad = true;
            break;
        case optDoomOne:
            options.doomOne = optarg;
            break;
        case optHelp:
            // Acts as soon as it is reached: an unknown option before it is still an error, one
            // after it is never seen.
            writeOut(helpText);
            return statusClean;
        case optVersion:
            writeOut("lvlshift-check " LVLSHIFT_VERSION "\n");
            return statusClean;
        case ':':
            // getopt_long has already moved optind past the option, so the one at fault is just
            // before it.
            return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // glibc's getopt_long moves the other arguments behind the options, so WAD names may stand
    // between options and are all found here.
    for (int i = optind; i < argc; ++i)
    {
        options.wads.emplace_back(argv[i]);
    }
    if (const auto wrong = textureOptionsError(options))
    {
        return usageError(*wrong);
    }
    // Leaves before the test for an empty WAD list, as --label-wad takes no WAD.
    if (options.textures || options.labelWad)
    {
        // Filled by position: the order has to follow TextureCommand's members, and two neighbours
        // of the same type would be swapped unnoticed.
        const TextureCommand command{options.doomOne, options.iwad, options.force, options.wads};
        return options.textures ? writeTexturesCompanions(command) : writeLabelWad(command);
    }
    if (options.wads.empty())
    {
        return usageError("no WAD given");
    }
    // The texture commands have returned above, so here only --umapinfo may go with --force.
    if (options.force && !options.umapinfo)
    {
        return usageError("--force goes with --umapinfo, --textures or --label-wad");
    }
    if (options.iwad && options.builtinNames)
    {
        return usageError("--iwad and --builtin-names exclude each other");
    }
    // Counts the chosen commands; none at all means the plain check.
    if ((options.changes ? 1 : 0) + (options.umapinfo ? 1 : 0) + (options.svg ? 1 : 0) > 1)
    {
        return usageError("--changes, --umapinfo and --svg exclude each other");
    }
    if (options.svg && options.json)
    {
        return usageError("--svg writes pictures, not JSON");
    }
    if (options.changes)
    {
        return showChanges(options);
    }
    return options.umapinfo ? writeCompanion(options) : runCheck(options);
}

} // namespace

int main(int argc, char* argv[])
{
    // Has to end before outputFailure(), which closes standard output. A lost output turns even
    // status 0 or 1 into 2.
    const int status = runOptions(argc, argv);
    // A report cut short by a full disk or a closed pipe is no report: it must not pass.
    if (const auto failure = outputFailure())
    {
        writeError("lvlshift-check: standard output: write error: " + *failure + "\n");
        return statusCannotRun;
    }
    return status;
}
