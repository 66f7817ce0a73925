#pragma once

#include "data/conversion_data.h"
#include "run/run_state.h"
#include "support/temp_dir.h"
#include "wad/directory_scan.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{

enum class Mode
{
    convert,
    restore,
    replay,
};

// A quiet run over a WAD written to dir as LEVEL.WAD, with the rule lines taken and the
// directory scanned: the state a pass starts from.
inline std::unique_ptr<RunState> openRun(const TempDir& dir, const std::string& wad, Mode mode,
                                         const std::vector<std::string>& ruleLines = {})
{
    auto state = std::make_unique<RunState>();
    state->options.quiet = true;
    state->options.restore = mode == Mode::restore;
    state->journalReplay = mode == Mode::replay;
    dir.write("LEVEL.WAD", wad);
    state->wadPath = dir.file("LEVEL.WAD").string();
    EXPECT_EQ(state->wad.openReadWrite(state->wadPath), platform::FailureKind::none);
    std::size_t count = 0;
    EXPECT_EQ(state->wad.readHeader(state->header, count), platform::FailureKind::none);
    for (const auto& line : ruleLines)
    {
        takeRuleLine(*state, line);
    }
    scanDirectory(*state);
    return state;
}

} // namespace lvlshift::testing
