/*
 * Reads a conversion journal against the WAD as it stands and prints the result as text or JSON.
 * readChanges goes through the journal once, gathering level names, SIDEDEF records and rule
 * lines; only then does it parse the rules and hand each level's records to readTextures. Levels
 * are joined by number: the n-th 'E' record, the n-th marker found in the WAD and the records
 * carrying level n belong together, so these lists must keep their order and their gaps.
 * journalIsFor and the two printers need a filled ChangeReport, while journalSideDefs and
 * journalLevelMarkers work from the raw input.
 */
#include "check/change_report.h"

#include "check/conversion_rules.h"
#include "check/level_check.h"
#include "model/journal_records.h"
#include "model/level_names.h"
#include "model/texture_rules.h"
#include "model/wad_records.h"

#include <array>
#include <map>
#include <optional>

namespace lvlshift::check
{

namespace
{

// Caps the list of numbers only; the counters go on, and uses() adds an ellipsis when they run
// ahead of the list.
constexpr std::size_t firstSideDefsShown = 3;

// A name field up to its first NUL, as the engine and a person read it.
std::string cut(std::string_view field)
{
    // A name that fills its field has no NUL: find() gives npos and the min keeps the whole field.
    // A field of "SW1" and five NULs gives "SW1".
    return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
    {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

struct Record
{
    int level = 0;
    int number = 0; // 1-based, as the journal counts
    // Bit f stands for field f of a SideDefNames: marks 5 means fields 0 and 2 were replaced and
    // field 1 was left.
    std::uint8_t marks = 0;
    // A field without a value here had no "#O " line; readTextures then works its old name out
    // from the rules.
    std::array<std::optional<std::string>, 3> originals;
};

// The SIDEDEFS of each level as lvlshift's scan finds them: of the ten entries after the
// marker the last SIDEDEFS counts.
std::vector<const WadLump*> levelSideDefs(const WadImage& wad)
{
    std::vector<const WadLump*> levels;
    const auto& lumps = wad.lumps();
    for (const std::size_t marker : journalLevelMarkers(wad))
    {
        const WadLump* sideDefs = nullptr;
        for (std::size_t i = marker + 1; i <= marker + 10 && i < lumps.size(); ++i)
        {
            sideDefs = lumps[i].name == "SIDEDEFS" ? &lumps[i] : sideDefs;
        }
        // Pushed even when null: a level without SIDEDEFS has to hold its place, or each later
        // level would be matched with the wrong number.
        levels.push_back(sideDefs);
    }
    return levels;
}

Record parseRecord(std::string_view line)
{
    const RecordLine columns = recordColumns(line);
    Record record;
    record.level = columns.level;
    record.number = columns.number;
    record.marks = columns.marks;
    return record;
}

// Calls take(line) for each line: they end at CR LF, at a lone CR or at a lone LF, as
// lvlshift reads them.
template <typename Take> void forEachLine(std::string_view text, Take take)
{
    std::size_t at = 0;
    std::string_view line;
    while (nextTextLine(text, at, line))
    {
        take(line);
    }
}

// Adds the SIDEDEF counted last, by which count() tells a second field of the same SIDEDEF from a
// new one. The -1 is no SIDEDEF's number.
struct Counted : TextureChange
{
    int last = -1;
};

// Adds one field to the entry for this pair of names, making the entry on first use. If SIDEDEF 4
// has the same change in two fields, fields goes up by 2 but sideDefs by 1, and 4 is listed once.
// Calls for one SIDEDEF have to follow each other, since only the last number is remembered.
void count(std::map<std::pair<std::string, std::string>, Counted>& changes, const std::string& from,
           const std::string& to, int sideDef)
{
    auto& change = changes[{from, to}];
    change.from = from;
    change.to = to;
    // A record's fields are counted together, and its three fields come one after another.
    if (change.fields++ == 0 || change.last != sideDef)
    {
        change.last = sideDef;
        ++change.sideDefs;
        if (change.firstSideDefs.size() < firstSideDefsShown)
        {
            change.firstSideDefs.push_back(sideDef);
        }
    }
}

// The map is keyed by old name, then new, so the list comes out in that order whatever the order
// of the records. Taking the map by value lets the strings be moved out.
std::vector<TextureChange> listed(std::map<std::pair<std::string, std::string>, Counted> map)
{
    std::vector<TextureChange> out;
    for (auto& [key, change] : map)
    {
        out.push_back(std::move(change));
    }
    return out;
}

// Gives the three names of one SIDEDEF as raw fields, NULs included, so that they compare byte for
// byte with what restore() and convert() return. The caller keeps index below the number of whole
// SIDEDEFs; far past the end substr() would throw.
SideDefNames namesAt(std::string_view sideDefs, std::size_t index)
{
    SideDefNames names;
    for (std::size_t f = 0; f < names.size(); ++f)
    {
        names[f] = std::string(sideDefs.substr(index * sideDefSize + sideDefNameAt(f), nameSize));
    }
    return names;
}

// One level's texture changes from its records, against its SIDEDEFS as the WAD holds them.
void readTextures(LevelChanges& level, const std::vector<Record>& records,
                  std::string_view sideDefs, const ConversionRules& back,
                  const ConversionRules& forward, bool labelsKept)
{
    std::map<std::pair<std::string, std::string>, Counted> changes;
    std::map<std::pair<std::string, std::string>, Counted> kept;
    // An incomplete SIDEDEF at the end does not count: at DOOM's 30 bytes each, 95 bytes hold 3.
    const std::size_t whole = sideDefs.size() / sideDefSize;
    std::map<std::size_t, std::uint8_t> markedOf;
    std::map<std::size_t, SideDefNames> originalOf;
    for (const auto& record : records)
    {
        // The journal counts from 1 and the lump from 0, so number 5 is index 4. Number 0 would
        // wrap to a huge index, which the test below refuses as well.
        const auto index = static_cast<std::size_t>(record.number - 1);
        if (record.number < 1 || index >= whole)
        {
            continue; // lvlshift passes over such a line too
        }
        ++level.sideDefs;
        const SideDefNames held = namesAt(sideDefs, index);
        const SideDefNames restored = back.restore(held, record.marks);
        // Unmarked fields keep what the WAD holds, so that convert() below is given a complete
        // SIDEDEF.
        SideDefNames original = held;
        for (std::size_t f = 0; f < original.size(); ++f)
        {
            if ((record.marks >> f & 1) != 0)
            {
                original[f] = record.originals[f] ? *record.originals[f] : restored[f];
            }
        }
        // Two conversions tell whether a marked field still stands as converted. Say the journal's
        // original is A and the rules make it B. If the WAD holds B, converted equals held and A
        // -> B is counted. If it holds A again, converted differs, notInWad goes up, and again
        // gives B, so A -> B is still listed. If it holds X, which no rule changes, again is X too
        // and only notInWad tells of it.
        const SideDefNames converted = forward.convert(original, false).names;
        const SideDefNames again = forward.convert(held, false).names;
        for (std::size_t f = 0; f < original.size(); ++f)
        {
            if ((record.marks >> f & 1) == 0)
            {
                continue;
            }
            const int number = static_cast<int>(index);
            if (converted[f] == held[f])
            {
                count(changes, cut(original[f]), cut(held[f]), number);
            }
            else
            {
                // The field no longer holds what the conversion wrote: what it holds now is
                // taken for the original, as a replay would.
                ++level.notInWad;
                if (again[f] != held[f])
                {
                    count(changes, cut(held[f]), cut(again[f]), number);
                }
            }
        }
        // Two records for one SIDEDEF are joined here: their marks add up, while the later
        // record's names replace the earlier one's.
        markedOf[index] |= record.marks;
        originalOf[index] = original;
    }
    if (labelsKept)
    {
        for (std::size_t index = 0; index < whole; ++index)
        {
            const auto found = originalOf.find(index);
            // The labels are looked for in the names before the conversion; a SIDEDEF without a
            // record was not rewritten, so the WAD's own names serve.
            const SideDefNames original =
                found != originalOf.end() ? found->second : namesAt(sideDefs, index);
            const auto outcome = forward.convert(original, true);
            const std::uint8_t marks = markedOf.count(index) != 0 ? markedOf[index] : 0;
            for (std::size_t f = 0; f < original.size(); ++f)
            {
                // A marked field was replaced according to the journal, so it is no kept label
                // even if convert() reports one.
                if (outcome.keptLabel[f] == 'L' && (marks >> f & 1) == 0)
                {
                    const std::string name = cut(original[f]);
                    count(kept, name, name, static_cast<int>(index));
                }
            }
        }
    }
    level.textures = listed(std::move(changes));
    level.labelsKept = listed(std::move(kept));
}

// "3 fields in 2 SIDEDEFS: #0, #4": what a person looks up in an editor.
std::string uses(const TextureChange& change)
{
    std::string text = std::to_string(change.fields) + (change.fields == 1 ? " field" : " fields") +
                       " in " + std::to_string(change.sideDefs) +
                       (change.sideDefs == 1 ? " SIDEDEF: #" : " SIDEDEFS: #");
    for (std::size_t i = 0; i < change.firstSideDefs.size(); ++i)
    {
        text += (i == 0 ? "" : ", #") + std::to_string(change.firstSideDefs[i]);
    }
    return text + (static_cast<int>(change.firstSideDefs.size()) < change.sideDefs ? ", ..." : "");
}

std::string jsonChangeList(const std::vector<TextureChange>& changes, bool withTarget)
{
    std::string out = "[";
    for (std::size_t i = 0; i < changes.size(); ++i)
    {
        const auto& c = changes[i];
        out += i == 0 ? "" : ", ";
        out += withTarget ? "{\"from\": " + jsonString(c.from) + ", \"to\": " + jsonString(c.to)
                          : "{\"name\": " + jsonString(c.from);
        out += ", \"fields\": " + std::to_string(c.fields) +
               ", \"sidedefs\": " + std::to_string(c.sideDefs) + ", \"firstSidedefs\": [";
        for (std::size_t k = 0; k < c.firstSideDefs.size(); ++k)
        {
            out += (k == 0 ? "" : ", ") + std::to_string(c.firstSideDefs[k]);
        }
        out += "]}";
    }
    return out + "]";
}

} // namespace

ChangeReport readChanges(const std::string& file, const std::string& journalPath,
                         const WadImage& wad, std::string_view journal)
{
    ChangeReport report;
    report.file = file;
    report.journal = journalPath;
    // Set aside and parsed after the pass, so the rules may stand anywhere in the journal, even
    // behind the records that need them.
    std::string ruleLines;
    std::vector<std::pair<std::string, std::string>> markers;
    std::vector<Record> records;
    bool recordOpen = false; // "#O " lines belong to the "#R " line right before them
    forEachLine(
        journal,
        [&](std::string_view line)
        {
            const std::string_view tag = line.substr(0, 3);
            const bool original = isOriginalLine(line);
            if (!original)
            {
                // Any other line closes the record, so a stray "#O " line further down is not
                // added to it.
                recordOpen = false;
            }
            const auto directory = parseDirectoryRecord(line);
            if (const auto info = parseInfoLine(line))
            {
                report.journalFor = info->wadFileName;
            }
            else if (directory && directory->tag == 'E' && directory->whole)
            {
                // A level that kept its name is added as well, since its place in this list is its
                // level number.
                markers.emplace_back(cut(directory->oldName),
                                     cut(directory->given.substr(0, nameSize)));
            }
            else if (directory && directory->tag == 'M' && directory->whole &&
                     !directory->unchanged)
            {
                report.names.push_back({'M', cut(directory->oldName), cut(directory->given), ""});
            }
            else if (directory && directory->tag == 'D')
            {
                // Tested inside the branch, so a 'D' record that is incomplete or unchanged ends
                // here instead of being tried as the later kinds of line.
                if (directory->whole && !directory->unchanged)
                {
                    report.names.push_back({'D', std::string(directory->oldName),
                                            cut(directory->given.substr(0, nameSize)),
                                            trimmed(demoDetails(*directory))});
                }
            }
            else if (directory && directory->tag == 'P' && directory->whole)
            {
                report.names.push_back(
                    {'P', trimmed(directory->oldName), trimmed(directory->given), ""});
            }
            else if (isRecordLine(line))
            {
                records.push_back(parseRecord(line));
                recordOpen = true;
            }
            else if (const auto field =
                         original && recordOpen ? originalFieldColumns(line) : std::nullopt;
                     field && recordLevel(line) == records.back().level &&
                     recordNumber(line) == records.back().number)
            {
                // recordOpen is set only after a record was added, so back() has one to give. The
                // level and number must agree with it, or the line is not taken as its original.
                records.back().originals[field->field] = nameFromHex(field->digits);
            }
            else if (const auto command = parseCommandRecord(line))
            {
                // The command record is taken as the sign of a finished run; without it
                // humanChanges() warns that the WAD holds only part of the changes.
                report.finished = true;
                report.command = std::string(*command);
                report.labelWad = upperCase(line).find("DM1LABEL.WAD") != std::string::npos;
            }
            else if (line.size() >= 3 && line[0] == '#' && line[2] == ' ' &&
                     (upperCase(tag) == "#T " || upperCase(tag) == "#L "))
            {
                ruleLines.append(line);
                ruleLines += '\n';
            }
        });
    // The journal's rules stand as (DOOM II name, DOOM I name): read as they stand they are
    // the restore's, turned round the conversion's.
    const ConversionRules back = ConversionRules::parse(ruleLines);
    const ConversionRules forward = back.turnedRound();
    const auto sideDefs = levelSideDefs(wad);
    std::map<int, std::vector<Record>> byLevel;
    for (auto& record : records)
    {
        byLevel[record.level].push_back(std::move(record));
    }
    // Goes by the journal's markers, not the WAD's: a level the WAD has lost is still reported,
    // with inWad false, and records whose level has no marker record are left out.
    for (std::size_t i = 0; i < markers.size(); ++i)
    {
        LevelChanges level;
        level.level = static_cast<int>(i) + 1;
        level.marker = markers[i].first;
        level.renamed = markers[i].second;
        level.inWad = i < sideDefs.size();
        const WadLump* lump = level.inWad ? sideDefs[i] : nullptr;
        const std::string_view data = lump != nullptr ? wad.data(*lump) : std::string_view();
        readTextures(level, byLevel[level.level], data, back, forward, report.labelWad);
        report.levels.push_back(std::move(level));
    }
    return report;
}

// Goes by the journal alone, so a SIDEDEF number may lie beyond the WAD's lump and is not checked
// here. Lines for one SIDEDEF are joined: number 5 with marks 1 and again with marks 4 gives entry
// 4 with marks 5.
std::map<int, std::map<int, std::uint8_t>> journalSideDefs(std::string_view journal)
{
    std::map<int, std::map<int, std::uint8_t>> marked;
    forEachLine(journal,
                [&](std::string_view line)
                {
                    if (isRecordLine(line))
                    {
                        const Record record = parseRecord(line);
                        if (record.marks != 0 && record.number >= 1)
                        {
                            marked[record.level][record.number - 1] |= record.marks;
                        }
                    }
                });
    return marked;
}

std::vector<std::size_t> journalLevelMarkers(const WadImage& wad)
{
    std::vector<std::size_t> markers;
    const auto& lumps = wad.lumps();
    for (std::size_t i = 0; i < lumps.size(); ++i)
    {
        // The converter's own test of a marker (a name cut at its NUL tests as its field),
        // and as many levels as its journal numbers.
        if (isMapMarkerName(lumps[i].name) && markers.size() < mapSlots)
        {
            // With the ten names of a level, a marker at lump 0 moves i to 10 and the loop's own
            // step to 11, the first entry that may be a marker again.
            markers.push_back(i);
            // The level's own entries are no markers, whatever their names.
            i += levelLumpNames.size();
        }
    }
    return markers;
}

bool journalIsFor(const ChangeReport& report, const std::string& wadFileName)
{
    // Both names are brought to one form: path dropped, letters a to z raised, byte 0xFF read as a
    // blank. "C:\WADS\my map.wad" becomes "MY MAP.WAD". A slash is no separator here, so the
    // caller passes a bare file name.
    const auto dosForm = [](std::string_view name)
    {
        const auto separator = name.find_last_of("\\:");
        std::string out(name.substr(separator == std::string_view::npos ? 0 : separator + 1));
        for (char& c : out)
        {
            c = c == '\xFF' ? ' ' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        return out;
    };
    return report.journalFor.empty() || dosForm(report.journalFor) == dosForm(wadFileName);
}

std::string humanChanges(const ChangeReport& report)
{
    std::string out = report.file + ": changes recorded in " + report.journal + "\n";
    if (!report.finished)
    {
        out += "  the journal is from an unfinished run: the WAD holds only part of these "
               "changes (restore with lvlshift /R)\n";
    }
    for (const auto& level : report.levels)
    {
        out += "  " + shownName(level.marker) +
               (level.renamed.empty() ? " (kept its name)" : " -> " + shownName(level.renamed)) +
               (level.inWad ? "" : ": the WAD holds no level in its place now") + "\n";
        // Adds up the listed changes, so a field that now holds a name no rule changes is missing
        // from this sum and appears only under notInWad.
        int fields = 0;
        for (const auto& change : level.textures)
        {
            fields += change.fields;
        }
        if (fields > 0)
        {
            out += "    wall textures: " + std::to_string(fields) + " field" +
                   (fields == 1 ? "" : "s") + " in " + std::to_string(level.sideDefs) + " SIDEDEF" +
                   (level.sideDefs == 1 ? "" : "S") + "\n";
        }
        for (const auto& change : level.textures)
        {
            out += "      " + shownName(change.from) + " -> " + shownName(change.to) + ": " + uses(change) +
                   "\n";
        }
        if (level.notInWad > 0)
        {
            out += "    " + std::to_string(level.notInWad) + " of the replaced fields no longer " +
                   "hold what the conversion wrote (restored, or edited since)\n";
        }
        for (const auto& kept : level.labelsKept)
        {
            out += "    kept under /L: " + shownName(kept.from) + ": " + uses(kept) + "\n";
        }
    }
    // One line for each kind in this fixed order, with the names inside it in journal order; a
    // kind without names gets no line.
    for (const char tag : {'M', 'D', 'P'})
    {
        std::string line;
        for (const auto& name : report.names)
        {
            if (name.tag == tag)
            {
                line += (line.empty() ? "" : ", ") + shownName(name.from) + " -> " + shownName(name.to) +
                        (name.detail.empty() ? "" : " (" + name.detail + ")");
            }
        }
        if (!line.empty())
        {
            out += std::string(tag == 'M'   ? "  music: "
                               : tag == 'D' ? "  demos: "
                                            : "  patches: ") +
                   line + "\n";
        }
    }
    if (report.labelWad)
    {
        out += "  the labels kept under /L need Dm1Label.WAD, which the launcher loads\n";
    }
    return out;
}

std::string jsonChanges(const ChangeReport& report)
{
    std::string out = "{\"file\": " + jsonString(report.file);
    out += ", \"journal\": " + jsonString(report.journal);
    out += ", \"finished\": " + std::string(report.finished ? "true" : "false");
    out += ", \"labelWad\": " + std::string(report.labelWad ? "true" : "false");
    out += ", \"levels\": [";
    for (std::size_t i = 0; i < report.levels.size(); ++i)
    {
        const auto& level = report.levels[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"level\": " + std::to_string(level.level);
        out += ", \"map\": " + jsonString(level.marker);
        // null tells a kept name from a new one; the text report says "(kept its name)".
        out += ", \"renamed\": " + (level.renamed.empty() ? "null" : jsonString(level.renamed));
        out += ", \"inWad\": " + std::string(level.inWad ? "true" : "false");
        out += ", \"sidedefs\": " + std::to_string(level.sideDefs);
        out += ", \"textures\": " + jsonChangeList(level.textures, true);
        out += ", \"notInWad\": " + std::to_string(level.notInWad);
        out += ", \"labelsKept\": " + jsonChangeList(level.labelsKept, false) + "}";
    }
    out += report.levels.empty() ? "]" : "\n]";
    for (const auto& [tag, key] : {std::pair{'M', "music"}, {'D', "demos"}, {'P', "patches"}})
    {
        out += ", \"" + std::string(key) + "\": [";
        bool first = true;
        for (const auto& name : report.names)
        {
            if (name.tag != tag)
            {
                continue;
            }
            out += first ? "" : ", ";
            first = false;
            out += "{\"from\": " + jsonString(name.from) + ", \"to\": " + jsonString(name.to);
            if (tag == 'D')
            {
                out += ", \"detail\": " + jsonString(name.detail);
            }
            out += "}";
        }
        out += "]";
    }
    return out + "}\n";
}

} // namespace lvlshift::check
