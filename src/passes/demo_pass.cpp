#include "passes/demo_pass.h"

#include "data/journal.h"
#include "names/demo_names.h"
#include "platform/console.h"
#include "run/error_traps.h"

namespace lvlshift
{

void renameDemos(RunState& state)
{
    if (state.demoLast < 0)
    {
        return;
    }
    const bool quiet = state.options.quiet;
    beginSection(state, "#DEMO CHANGES (Type, Doom I, Dummy Name)", 40);
    for (int i = 0; i <= state.demoLast; ++i)
    {
        auto& demo = state.demos[static_cast<std::size_t>(i)];
        const std::string info = demoInfoText(state.demoHeaders[static_cast<std::size_t>(i)]);
        const std::string old = trimToLeadingRun(demo.entry.name);
        if (!quiet)
        {
            platform::print("Checking Demo " + old + "...");
        }
        journalWrite(state, "#D " + old + " ");
        if (const auto newName = translateDemoName(demo.entry.name, state.options.restore))
        {
            demo.entry.name = storeName(*newName);
            if (const auto kind = state.wad.writeDirEntry(demo.entryOffset, demo.entry);
                kind != platform::FailureKind::none)
            {
                reportFailure(state, kind);
            }
            journalWrite(state, demo.entry.name + " ");
            journalWriteLine(state, info);
            if (!quiet)
            {
                platform::print("changed to " + trimToLeadingRun(demo.entry.name) + "...");
            }
        }
        else
        {
            journalWriteLine(state, "unchanged!");
            if (!quiet)
            {
                platform::print("remains unchanged!!..");
            }
        }
        if (!quiet)
        {
            platform::printLine(info);
        }
        endIfInterrupted(state);
    }
}

} // namespace lvlshift
