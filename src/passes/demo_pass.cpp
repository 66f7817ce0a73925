/*
 * Goes through the demos in the run state, renames through the edit session those that get a new
 * name, and writes a record line for each demo, renamed or not. Demos and their headers are
 * matched by index. Progress goes to the console unless the run is quiet.
 */
#include "passes/demo_pass.h"

#include "core/error_traps.h"
#include "model/journal_records.h"
#include "model/demo_names.h"
#include "passes/name_clash.h"
#include "platform/console.h"

namespace lvlshift
{

void renameDemos(RunState& state, EditSession& session)
{
    // demoLast is the index of the last demo, so 0 means one demo. Returning here leaves out the
    // section heading as well.
    if (state.demoLast < 0)
    {
        return;
    }
    const bool quiet = state.options.quiet;
    session.beginSection("#DEMO CHANGES (Type, Doom I, Dummy Name)", 40);
    for (int i = 0; i <= state.demoLast; ++i)
    {
        auto& demo = state.demos[static_cast<std::size_t>(i)];
        const std::string info = demoInfoText(state.demoHeaders[static_cast<std::size_t>(i)]);
        const std::string old = trimToLeadingRun(demo.entry.name);
        if (!quiet)
        {
            platform::print("Checking Demo " + old + "...");
        }
        if (const auto newName =
                newEntryName(state, session.wad(), demo.entry.name, demo.entry.name,
                             demo.entryOffset, translateDemoName, 'D'))
        {
            // Copied before the entry is overwritten, because the rename needs the full stored
            // bytes and old holds only the trimmed name.
            const std::string original = demo.entry.name;
            demo.entry.name = storeName(*newName);
            session.rename(
                demo.entryOffset, demo.entry, original,
                tableGivesBack(translateDemoName, demo.entry.name, original, state.options.restore),
                formatDemoRecord(old, demo.entry.name, info));
            if (!quiet)
            {
                platform::print("changed to " + trimToLeadingRun(demo.entry.name) + "...");
            }
        }
        else
        {
            session.writeLine(formatDemoRecord(old, std::nullopt, info));
            if (!quiet)
            {
                platform::print("remains unchanged!!..");
            }
        }
        if (!quiet)
        {
            platform::printLine(info);
        }
        // Comes after the demo's rename and record line, so a stop here does not part the two.
        endIfInterrupted(state);
    }
}

} // namespace lvlshift
