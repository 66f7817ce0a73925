/*
 * Turns each level of a WAD that has its vertexes, linedefs and sidedefs into an SVG map. Facts
 * are gathered upwards: sidedefs are read first and marked with what changed and what stops
 * loading, then each linedef collects the marks of its two sides, and only then are lines drawn.
 * The extent of all drawable lines must be known before the first coordinate can be scaled, so
 * reading and drawing are separate loops. The legend comes last because it shows totals counted
 * while drawing. Names taken from the WAD pass through the XML escaping helper before they enter
 * the markup.
 */
#include "check/level_svg.h"

#include "check/change_report.h"
#include "check/level_check.h"
#include "model/wad_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

namespace lvlshift::check
{

namespace
{

// Record sizes in bytes as the WAD stores them: a vertex is two 16-bit numbers, x then y. The
// record counts below come from dividing lump sizes by these.
constexpr std::size_t vertexSize = 4;
constexpr std::size_t lineDefSize = 14;
// A sidedef number of all one bits means that side is absent. It compares equal only because the
// numbers are read as unsigned.
constexpr int noSideDef = 0xFFFF;

constexpr double mapSize = 1000; // the longer side of the map, in pixels
constexpr double margin = 20;
constexpr double top = 112; // room for the title and the legend
// Keeps the title and legend readable beside a narrow map. It also keeps the range that labels are
// clamped to from turning inside out, which std::clamp does not allow.
constexpr double minimumWidth = 560;

constexpr const char* oneSidedColour = "#202020";
constexpr const char* twoSidedColour = "#b4b4b4";
constexpr const char* changedColour = "#1f6fd0";
constexpr const char* stoppingColour = "#d62020";

// A name as text: bytes outside printable ASCII as \xNN, then XML's five escapes.
std::string text(std::string_view name)
{
    // One pass over the input, so the ampersand of an escape just written is never escaped again.
    // The byte 0x9C becomes \x9C, from its high four bits and then its low four.
    std::string out;
    for (const char c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F)
        {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
        else if (c == '&')
        {
            out += "&amp;";
        }
        else if (c == '<')
        {
            out += "&lt;";
        }
        else if (c == '>')
        {
            out += "&gt;";
        }
        else if (c == '"')
        {
            out += "&quot;";
        }
        else if (c == '\'')
        {
            out += "&apos;";
        }
        else
        {
            out += c;
        }
    }
    return out;
}

// A coordinate to one decimal, the same on every machine.
std::string number(double value)
{
    // Works on whole tenths, so no locale can put a comma in the number. 12.34 gives 123 and
    // "12.3", 5.0 gives "5" without a fraction, and -0.04 rounds to 0 and so gets no minus sign.
    const long long tenths = std::llround(value * 10);
    const long long magnitude = tenths < 0 ? -tenths : tenths;
    // Appended piece by piece: g++ 12 at -O3 warns of an overlapping copy for "-" + string.
    std::string out = tenths < 0 ? "-" : "";
    out += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0)
    {
        out += '.';
        out += static_cast<char>('0' + magnitude % 10);
    }
    return out;
}

int uint16At(std::string_view bytes, std::size_t at)
{
    // Vertex and sidedef numbers use all 16 bits: 40000 read as signed would be -25536, and the
    // cast brings it back to 40000.
    return static_cast<std::uint16_t>(getInt16(bytes, at));
}

std::string cut(std::string_view field)
{
    // A name that fills its field has no NUL. find then returns npos, and the minimum turns that
    // into the whole field.
    return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
}

// What one sidedef adds to the lines that use it. Bit f of changed belongs to name f of after, so
// the value 5 marks names 0 and 2.
struct SideState
{
    SideDefNames after; // the names after the conversion (as it is, or as it would be)
    std::uint8_t changed = 0;
    std::vector<std::string> stopping; // names DOOM II does not know
};

// The words go into the SVG as they stand, so they must hold nothing that XML would need escaped.
struct Legend
{
    std::string colour;
    std::string words;
};

// Here y is the bottom of the row: the swatch covers y - 9 to y - 5 and the text baseline lies at
// y - 4, which puts the two side by side.
std::string legendEntry(double x, double y, const Legend& entry)
{
    return "<rect x=\"" + number(x) + "\" y=\"" + number(y - 9) +
           "\" width=\"18\" height=\"4\" fill=\"" + entry.colour + "\"/>\n<text x=\"" +
           number(x + 24) + "\" y=\"" + number(y - 4) + "\" class=\"legend\">" + entry.words +
           "</text>\n";
}

} // namespace

std::vector<LevelPicture> levelPictures(const std::string& wadFileName, const WadImage& wad,
                                        const PictureSettings& settings)
{
    std::vector<LevelPicture> pictures;
    const auto& lumps = wad.lumps();
    // The journal knows levels by number, not by name, so the markers it counts are needed to tell
    // which entry belongs to which level.
    const auto journalMarkers = journalLevelMarkers(wad);
    const auto journalMarks = settings.journal != nullptr
                                  ? journalSideDefs(*settings.journal)
                                  : std::map<int, std::map<int, std::uint8_t>>();
    // Without a dot rfind gives npos and the whole name is the stem.
    const auto stem = wadFileName.substr(0, wadFileName.rfind('.'));
    std::map<std::string, int> pictured; // a marker name met again gets a number
    for (std::size_t marker = 0; marker < lumps.size(); ++marker)
    {
        int episode = 0;
        int map = 0;
        if (!parseMarker(lumps[marker].name, episode, map))
        {
            continue;
        }
        const WadLump* vertexes = nullptr;
        const WadLump* lineDefs = nullptr;
        const WadLump* sideDefs = nullptr;
        // The lumps are looked for by name within a fixed distance of the marker, so their order
        // does not matter. When a name occurs twice in that stretch, the later lump is used.
        for (std::size_t i = marker + 1; i <= marker + levelLumpNames.size() && i < lumps.size();
             ++i)
        {
            const auto& name = lumps[i].name;
            vertexes = name == "VERTEXES" ? &lumps[i] : vertexes;
            lineDefs = name == "LINEDEFS" ? &lumps[i] : lineDefs;
            sideDefs = name == "SIDEDEFS" ? &lumps[i] : sideDefs;
        }
        const std::string& level = lumps[marker].name;
        // Counted before the check for missing lumps, so a level that cannot be drawn still uses
        // up its number. Two E1M1 markers in LEVEL.WAD give LEVEL-E1M1.svg and LEVEL-E1M1-2.svg.
        const int seen = pictured[level]++;
        LevelPicture picture;
        picture.fileName =
            stem + "-" + level + (seen == 0 ? "" : "-" + std::to_string(seen + 1)) + ".svg";
        if (vertexes == nullptr || lineDefs == nullptr || sideDefs == nullptr)
        {
            continue; // no map to draw
        }
        const std::string_view vertexData = wad.data(*vertexes);
        const std::string_view lineData = wad.data(*lineDefs);
        const std::string_view sideData = wad.data(*sideDefs);

        // Before the conversion the rules tell what it would change; after it, the journal.
        const bool predicted = episode != 0 && settings.rules != nullptr;
        // Stays null when there is no journal, when the level is not in it, and for ExMy levels,
        // which are never looked up.
        const std::map<int, std::uint8_t>* marks = nullptr;
        if (episode == 0)
        {
            // Journal levels count from 1: the third marker in journalMarkers has the key 3, hence
            // the + 1 on its position.
            const auto at = std::find(journalMarkers.begin(), journalMarkers.end(), marker);
            const auto found =
                at == journalMarkers.end()
                    ? journalMarks.end()
                    : journalMarks.find(static_cast<int>(at - journalMarkers.begin()) + 1);
            marks = found != journalMarks.end() ? &found->second : nullptr;
        }
        // The division drops an incomplete record at the end, so each field read below lies inside
        // the lump.
        std::vector<SideState> sides(sideData.size() / sideDefSize);
        for (std::size_t s = 0; s < sides.size(); ++s)
        {
            SideDefNames names;
            for (std::size_t f = 0; f < names.size(); ++f)
            {
                names[f] =
                    std::string(sideData.substr(s * sideDefSize + sideDefNameAt(f), nameSize));
            }
            auto& side = sides[s];
            // From here on after holds the names to judge: the predicted ones for an unconverted
            // level, otherwise those in the WAD.
            side.after =
                predicted ? settings.rules->convert(names, settings.keepLabels).names : names;
            for (std::size_t f = 0; f < names.size(); ++f)
            {
                if (predicted && side.after[f] != names[f])
                {
                    // The shift binds before the or, so a change in name 2 adds the value 4 and
                    // leaves the other bits alone.
                    side.changed = static_cast<std::uint8_t>(side.changed | 1u << f);
                }
                const std::string name = engineName(side.after[f], 0);
                // A leading "-" means no texture, so nothing is looked up for it. Without a set of
                // known textures no name counts as stopping. A name used twice on one side is kept
                // once.
                if (side.after[f][0] != '-' && settings.textures != nullptr &&
                    settings.textures->count(name) == 0 &&
                    std::find(side.stopping.begin(), side.stopping.end(), name) ==
                        side.stopping.end())
                {
                    side.stopping.push_back(name);
                }
            }
            // The journal replaces the bits computed above. Nothing predicted is lost, since marks
            // is set only for MAPxx levels, where no prediction runs. A sidedef the journal does
            // not list is unchanged.
            if (marks != nullptr)
            {
                const auto found = marks->find(static_cast<int>(s));
                side.changed = found != marks->end() ? found->second : 0;
            }
        }

        // Kept for each linedef even when an end is missing, so the index in the list stays the
        // linedef number. The coordinates mean something only when drawn is true.
        struct Line
        {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            bool drawn = false;
            bool twoSided = false;
            bool changed = false;
            std::vector<std::string> changedNames;
            std::vector<std::string> stopping;
        };
        const std::size_t vertexCount = vertexData.size() / vertexSize;
        std::vector<Line> lines(lineData.size() / lineDefSize);
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        // False until the first point is seen. Starting the extent at 0 instead would stretch it
        // to the origin for a map that lies far from it.
        bool any = false;
        for (std::size_t l = 0; l < lines.size(); ++l)
        {
            const std::size_t at = l * lineDefSize;
            auto& line = lines[l];
            const auto v1 = static_cast<std::size_t>(uint16At(lineData, at));
            const auto v2 = static_cast<std::size_t>(uint16At(lineData, at + 2));
            const int right = uint16At(lineData, at + 10);
            const int left = uint16At(lineData, at + 12);
            // Decided by the presence of a left sidedef, not by the linedef's flags.
            line.twoSided = left != noSideDef;
            // Sides are collected before the vertexes are checked, so a line that cannot be drawn
            // still counts in the totals. Absent sides and numbers past the last sidedef are
            // passed over.
            for (const int s : {right, left})
            {
                if (s == noSideDef || static_cast<std::size_t>(s) >= sides.size())
                {
                    continue;
                }
                const auto& side = sides[static_cast<std::size_t>(s)];
                for (std::size_t f = 0; f < side.after.size(); ++f)
                {
                    const std::string name = cut(side.after[f]);
                    // The label shows the name after the conversion, once per line even when both
                    // sides have it.
                    if ((side.changed >> f & 1) != 0 &&
                        std::find(line.changedNames.begin(), line.changedNames.end(), name) ==
                            line.changedNames.end())
                    {
                        line.changedNames.push_back(name);
                    }
                }
                line.changed = line.changed || side.changed != 0;
                for (const auto& name : side.stopping)
                {
                    if (std::find(line.stopping.begin(), line.stopping.end(), name) ==
                        line.stopping.end())
                    {
                        line.stopping.push_back(name);
                    }
                }
            }
            if (v1 >= vertexCount || v2 >= vertexCount)
            {
                continue; // a line without both ends has nothing to draw
            }
            line.drawn = true;
            line.x1 = getInt16(vertexData, v1 * vertexSize);
            line.y1 = getInt16(vertexData, v1 * vertexSize + 2);
            line.x2 = getInt16(vertexData, v2 * vertexSize);
            line.y2 = getInt16(vertexData, v2 * vertexSize + 2);
            // Only the ends of drawable lines widen the extent, so vertexes that no such line uses
            // do not shrink the map.
            for (const auto& [x, y] : {std::pair{line.x1, line.y1}, {line.x2, line.y2}})
            {
                minX = any ? std::min(minX, x) : x;
                maxX = any ? std::max(maxX, x) : x;
                minY = any ? std::min(minY, y) : y;
                maxY = any ? std::max(maxY, y) : y;
                any = true;
            }
        }
        // The floor of 1.0 avoids dividing by zero when no line can be drawn or all points
        // coincide.
        const double span = std::max({maxX - minX, maxY - minY, 1.0});
        const double scale = mapSize / span;
        // A map of 4000 by 2000 units has scale 0.25 and gives a picture of 1040 by 632. One of
        // 500 by 2000 has scale 0.5 and would be 290 wide, so it is widened to 560 and left
        // becomes 155, which centres it.
        const double width = std::max(minimumWidth, 2 * margin + (maxX - minX) * scale);
        const double height = top + margin + (maxY - minY) * scale;
        const double left = (width - (maxX - minX) * scale) / 2;
        const auto px = [&](double x) { return number(left + (x - minX) * scale); };
        // Map y grows upwards and SVG y downwards, so y is measured from maxY, which lands just
        // below the legend.
        const auto py = [&](double y) { return number(top + (maxY - y) * scale); };

        std::string drawn;
        // Collected apart from the lines and added after them, because SVG paints later elements
        // over earlier ones.
        std::string labels;
        for (std::size_t l = 0; l < lines.size(); ++l)
        {
            const auto& line = lines[l];
            const bool stops = !line.stopping.empty();
            // A line can count in both totals. Its colour can show only one state, so stopping
            // wins over changed, while the class attribute names both.
            picture.changedLines += line.changed ? 1 : 0;
            picture.stoppingLines += stops ? 1 : 0;
            const char* colour = stops           ? stoppingColour
                                 : line.changed  ? changedColour
                                 : line.twoSided ? twoSidedColour
                                                 : oneSidedColour;
            const char* stroke = stops || line.changed ? "3" : line.twoSided ? "1" : "1.5";
            drawn += "<line class=\"linedef ";
            drawn += line.twoSided ? "two-sided" : "one-sided";
            drawn += line.changed ? " changed" : "";
            drawn += stops ? " stopping" : "";
            drawn += "\" data-linedef=\"" + std::to_string(l) + "\"";
            // A line without both ends keeps its element but gets no coordinates, so there is
            // still one element per linedef.
            if (line.drawn)
            {
                drawn += " x1=\"" + px(line.x1) + "\" y1=\"" + py(line.y1) + "\" x2=\"" +
                         px(line.x2) + "\" y2=\"" + py(line.y2) + "\"";
            }
            drawn += " stroke=\"" + std::string(colour) + "\" stroke-width=\"" + stroke + "\"/>\n";
            if (line.drawn && (stops || line.changed))
            {
                std::string words;
                // A stopping line names only the textures that stop it, even when others on it
                // were changed.
                for (const auto& name : stops ? line.stopping : line.changedNames)
                {
                    words += words.empty() ? "" : " ";
                    words += text(name);
                }
                // Kept clear of the picture's edges, where half of a centred label is lost.
                const double middle = left + ((line.x1 + line.x2) / 2 - minX) * scale;
                const double x = std::clamp(middle, margin + 40, width - margin - 40);
                labels += "<text class=\"label\" x=\"" + number(x) + "\" y=\"" +
                          py((line.y1 + line.y2) / 2) + "\" fill=\"" + colour + "\">" + words +
                          "</text>\n";
            }
        }

        const int slot = episode == 0 ? map : doomTwoSlot(episode, map);
        std::string title = text(wadFileName) + ": " + text(level);
        if (episode != 0)
        {
            title += slot != 0 ? " (" + mapName(slot) + " once converted)" : " (not converted)";
        }
        std::string& svg = picture.svg;
        svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) +
               "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " +
               number(height) + "\">\n";
        svg += "<style>text { font-family: sans-serif; } .title { font-size: 18px; "
               "font-weight: bold; } .legend { font-size: 12px; } .label { font-size: 11px; "
               "text-anchor: middle; paint-order: stroke; stroke: #ffffff; stroke-width: 3px; "
               "}</style>\n";
        svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
        svg += "<text x=\"" + number(margin) + "\" y=\"28\" class=\"title\">" + title + "</text>\n";
        // The order of the cases matters: a missing journal is mentioned only for a MAPxx level.
        // The last case also covers a level that the journal at hand does not list.
        const std::string changedWords =
            predicted          ? "textures the conversion would change"
            : marks != nullptr ? "textures the conversion changed"
            : episode == 0 && settings.journal == nullptr
                ? "textures the conversion changed (no journal beside the WAD: not known)"
                : "textures the conversion changed";
        const std::array<Legend, 4> legend = {{
            {oneSidedColour, "one-sided line"},
            {twoSidedColour, "two-sided line"},
            {changedColour, changedWords + " (" + std::to_string(picture.changedLines) + " lines)"},
            {stoppingColour, "a texture DOOM II lacks: stops the level loading (" +
                                 std::to_string(picture.stoppingLines) + " lines)"},
        }};
        // The rows end at 54, 74 and 92, between the title at 28 and the map, which begins at 112.
        // Moving them means adjusting top as well.
        svg += legendEntry(margin, 54, legend[0]) + legendEntry(margin + 160, 54, legend[1]);
        svg += legendEntry(margin, 74, legend[2]) + legendEntry(margin, 92, legend[3]);
        svg += "<g stroke-linecap=\"round\">\n" + drawn + "</g>\n" + labels + "</svg>\n";
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

} // namespace lvlshift::check
