#pragma once

#include "core/run_state.h"
#include "data/conversion_data.h"
#include "data/edit_session.h"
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
// directory scanned: the state a pass starts from, and the session it edits through. A
// conversion journals into LEVEL.RIB.
class PassRun
{
public:
    PassRun(const TempDir& dir, const std::string& wad, Mode mode,
            const std::vector<std::string>& ruleLines = {})
        : dir_(dir), state_(std::make_unique<RunState>())
    {
        state_->options.quiet = true;
        state_->options.restore = mode == Mode::restore;
        state_->journalReplay = mode == Mode::replay;
        dir.write("LEVEL.WAD", wad);
        state_->wadPath = dir.file("LEVEL.WAD").string();
        state_->journalPath = dir.file("LEVEL.RIB").string();
        session_ = std::make_unique<EditSession>(*state_);
        session_->openWad();
        if (mode == Mode::convert)
        {
            session_->createJournal();
            headerSize_ = dir.read("LEVEL.RIB").size();
        }
        for (const auto& line : ruleLines)
        {
            takeRuleLine(*state_, line);
        }
        scanDirectory(*state_, session_->wad());
    }

    RunState& operator*() const
    {
        return *state_;
    }
    RunState* operator->() const
    {
        return state_.get();
    }
    EditSession& session() const
    {
        return *session_;
    }
    // Puts every change on disk and closes the WAD.
    void close() const
    {
        session_->closeWad();
    }
    // What the passes journalled so far, the header left out; a restore or replay journals
    // nothing.
    std::string journal() const
    {
        session_->flush();
        if (headerSize_ == 0 || !dir_.exists("LEVEL.RIB"))
        {
            return {};
        }
        return dir_.read("LEVEL.RIB").substr(headerSize_);
    }

private:
    const TempDir& dir_;
    std::unique_ptr<RunState> state_;
    std::unique_ptr<EditSession> session_;
    std::size_t headerSize_ = 0;
};

inline PassRun openRun(const TempDir& dir, const std::string& wad, Mode mode,
                       const std::vector<std::string>& ruleLines = {})
{
    return PassRun(dir, wad, mode, ruleLines);
}

} // namespace lvlshift::testing
