/*
 * Turns a finished WadReport into text, either indented prose for a person or one JSON object for
 * a program. Nothing here judges a WAD: the functions read the verdicts, findings and commands
 * already stored in the report and choose only their wording and order. The prose form lists the
 * findings first and closes with the verdict line, which can also be had alone. The JSON form is
 * concatenated by hand, so each piece has to bring its own quotes, commas and brackets.
 */
#include "check/check_report.h"

#include <algorithm>

namespace lvlshift::check
{

namespace
{

std::string jsonBool(bool value)
{
    return value ? "true" : "false";
}

// The key of an extra field is quoted here but its value goes in as it stands, so whoever fills
// f.fields must store finished JSON. applyCompanion, for one, passes its "maps" text through
// jsonString first; a bare word would break the whole object. An empty list gives "[]".
std::string jsonFindings(const std::vector<Finding>& findings)
{
    std::string out = "[";
    for (std::size_t i = 0; i < findings.size(); ++i)
    {
        const auto& f = findings[i];
        // The separator goes before each element but the first, because JSON allows no trailing
        // comma.
        out += (i == 0 ? "" : ", ");
        out += "{\"kind\": " + jsonString(f.kind);
        for (const auto& [key, value] : f.fields)
        {
            out += ", " + jsonString(key) + ": " + value;
        }
        out += ", \"stopsLoading\": " + jsonBool(f.stopsLoading);
        out += ", \"fixedByCompanion\": " + jsonBool(f.fixedByCompanion);
        out += ", \"text\": " + jsonString(f.text) + "}";
    }
    return out + "]";
}

int count(const std::vector<Finding>& findings, std::string_view kind)
{
    return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                          [&](const Finding& f) { return f.kind == kind; }));
}

} // namespace

// The cases are tried from the broadest down, and a later one relies on the earlier ones having
// failed. The result has no line end; humanReport adds it.
std::string verdictLine(const WadReport& report)
{
    const int levels = static_cast<int>(report.levels.size());
    const int stopped = static_cast<int>(std::count_if(
        report.levels.begin(), report.levels.end(), [](const LevelReport& l) { return !l.loads; }));
    std::string line = report.file + ": ";
    if (report.loads)
    {
        line += "loads in a vanilla DOOM II engine";
        line += levels == 0 ? " (it holds no levels)" : "";
    }
    else if (std::any_of(report.findings.begin(), report.findings.end(),
                         [](const Finding& f) { return f.stopsLoading; }))
    {
        // Only findings about the whole file lead here. A level that fails shows up through its
        // own loads flag, in the two cases below.
        line += "does not load in a vanilla DOOM II engine (it stops at start-up)";
    }
    else if (levels > 0 && stopped == levels && !report.converted)
    {
        // Without the test for levels > 0, a file with no levels would match too, since 0 stopped
        // equals 0 levels.
        line += "does not load in a vanilla DOOM II engine (not converted)";
    }
    else
    {
        // With 1 of 3 levels stopped this reads "(1 of 3 levels stops it)", with 2 of 3 "(2 of 3
        // levels stop it)": the verb follows the stopped count, not the total.
        line += "does not load in a vanilla DOOM II engine (" + std::to_string(stopped) + " of " +
                std::to_string(levels) + " levels " + (stopped == 1 ? "stops" : "stop") + " it)";
    }
    line += "; play: " + report.command;
    if (!report.companionCommand.empty())
    {
        line += "; as designed, with the companion: " + report.companionCommand;
    }
    return line;
}

// A level without findings gets no line at all, so the text may name fewer levels than the report
// holds.
std::string humanReport(const WadReport& report)
{
    std::string out;
    for (const auto& f : report.findings)
    {
        out += "  " + f.text + "\n";
    }
    for (const auto& level : report.levels)
    {
        if (level.findings.empty())
        {
            continue;
        }
        out += "  " + level.map;
        // Slot 0 stands for no slot, which jsonReport writes as null. The slot's name is added
        // only where it differs from the present map name.
        if (level.slot != 0 && mapName(level.slot) != level.map)
        {
            out += " (" + mapName(level.slot) + " once converted)";
        }
        out += level.loads ? ": loads\n" : ": does not load\n";
        const bool summarise = level.afterConversion.has_value();
        for (const auto& f : level.findings)
        {
            // When a result after conversion exists, missing textures are not listed one by one;
            // the notConverted finding below gives their number instead.
            if (summarise && f.kind == "missingTexture")
            {
                continue;
            }
            out += "    " + f.text +
                   (f.fixedByCompanion ? "; the companion makes it play as in DOOM I\n" : "\n");
            if (summarise && f.kind == "notConverted")
            {
                // The first number comes from the level as it is, the second from its converted
                // state. With 40 missingTexture findings before and 2 after, the line says 40 and
                // 2, and two "left:" lines follow.
                const int walls = count(level.findings, "missingTexture");
                const int left = count(level.afterConversion->findings, "missingTexture");
                out += "    DOOM II lacks " + std::to_string(walls) + " of its wall textures; " +
                       "the conversion would leave " + std::to_string(left) +
                       (level.afterConversion->loads ? ", and the level would load\n"
                                                     : ", and the level would still not load\n");
                for (const auto& after : level.afterConversion->findings)
                {
                    if (after.kind == "missingTexture")
                    {
                        out += "      left: " + after.text + "\n";
                    }
                }
            }
        }
    }
    // The file name heads the block only if something stands under it; otherwise the verdict line,
    // which names the file itself, is the whole output.
    return (out.empty() ? "" : report.file + ":\n" + out) + verdictLine(report) + "\n";
}

// Most absent values are written as null, so their keys are present in every object: slot,
// companion, textures and companionCommand. The exception is afterConversion, whose key is left
// out when the level has no such result.
std::string jsonReport(const WadReport& report)
{
    std::string out = "{\"file\": " + jsonString(report.file);
    out += ", \"names\": " + jsonString(report.names);
    out += ", \"loads\": " + jsonBool(report.loads);
    out += ", \"converted\": " + jsonBool(report.converted);
    out += ", \"fromDoomOne\": " + jsonBool(report.fromDoomOne);
    out += ", \"findings\": " + jsonFindings(report.findings);
    out += ", \"levels\": [";
    for (std::size_t i = 0; i < report.levels.size(); ++i)
    {
        const auto& level = report.levels[i];
        out += (i == 0 ? "\n  " : ",\n  ");
        out += "{\"map\": " + jsonString(level.map);
        out += ", \"slot\": " + (level.slot != 0 ? jsonString(mapName(level.slot)) : "null");
        out += ", \"loads\": " + jsonBool(level.loads);
        out += ", \"findings\": " + jsonFindings(level.findings);
        if (level.afterConversion)
        {
            out += ", \"afterConversion\": {\"loads\": " + jsonBool(level.afterConversion->loads) +
                   ", \"findings\": " + jsonFindings(level.afterConversion->findings) + "}";
        }
        out += "}";
    }
    // Each level starts on a line of its own, so the bracket closes on a new line too, while an
    // empty list stays "[]".
    out += report.levels.empty() ? "]" : "\n]";
    out += ", \"command\": " + jsonString(report.command);
    out += ", \"companion\": " +
           (report.companion.empty() ? std::string("null") : jsonString(report.companion));
    out += ", \"textures\": " +
           (report.textures.empty() ? std::string("null") : jsonString(report.textures));
    out += ", \"companionCommand\": " + (report.companionCommand.empty()
                                             ? std::string("null")
                                             : jsonString(report.companionCommand));
    return out + "}";
}

// A reader can tell this object from a jsonReport one by its top-level "error" key, which
// jsonReport does not write.
std::string jsonFailure(const std::string& file, const std::string& error)
{
    return "{\"file\": " + jsonString(file) + ", \"error\": " + jsonString(error) + "}";
}

} // namespace lvlshift::check
