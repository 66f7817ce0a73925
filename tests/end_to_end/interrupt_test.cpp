#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int ruleCount = 60;
constexpr int levelCount = 20;
constexpr int recordsPerLevel = 20000;
const std::string interruptedLine = "ERROR: Conversion interrupted! Restore with /R.\n";
const std::string untouchedLine = "ERROR: Conversion interrupted! Nothing was changed.\n";
// The level whose marker's name is laid across a page of the file.
constexpr int straddlingLevel = 3;

std::string numbered(const char* prefix, int n)
{
    char text[9];
    std::snprintf(text, sizeof text, "%s%03d", prefix, n);
    return text;
}

// Rules DW000..DW059 to EW000..EW059: no name begins another, so a restore finds its way back.
std::string rules()
{
    std::string text = "; rules of the interrupt test\r\n";
    for (int r = 0; r < ruleCount; ++r)
    {
        text += "#T " + numbered("DW", r) + "    " + numbered("EW", r) + "\r\n";
    }
    return text;
}

// Every record names an early, a middle and a late rule, so the rule scan of each runs long
// and a conversion takes a good part of a second; every tenth record is left alone. Records
// and names lie across pages of the file, where a killed write can stop halfway, and so does
// one marker's name in the directory: a filler lump first puts it there.
std::string worstCaseWad(std::int32_t filler = -1)
{
    WadBuilder wad;
    if (filler >= 0)
    {
        wad.lump("FILLER", std::string(static_cast<std::size_t>(filler), 'F'));
    }
    for (int level = 0; level < levelCount; ++level)
    {
        std::string records;
        records.reserve(30 * recordsPerLevel);
        for (int k = 0; k < recordsPerLevel; ++k)
        {
            if (k % 10 == 9)
            {
                records += sideDef("STONE", "-", "", 1, 2, 3);
                continue;
            }
            records += sideDef(numbered("DW", k % 5), numbered("DW", 30 + k % 7),
                               numbered("DW", ruleCount - 1 - k % 5), static_cast<std::int16_t>(k),
                               -1, static_cast<std::int16_t>(level));
        }
        std::string marker = "E0M0";
        marker[1] = static_cast<char>('1' + level / 9);
        marker[3] = static_cast<char>('1' + level % 9);
        wad.level(marker, records);
    }
    wad.lump("D_E1M1", "music");
    if (filler >= 0)
    {
        return wad.bytes();
    }
    // The marker's name field, 8 bytes into its entry, is to start 4 bytes before a page ends.
    const std::string plain = worstCaseWad(0);
    const auto directory = static_cast<std::int64_t>(static_cast<unsigned char>(plain[8])) |
                           static_cast<std::int64_t>(static_cast<unsigned char>(plain[9])) << 8 |
                           static_cast<std::int64_t>(static_cast<unsigned char>(plain[10])) << 16 |
                           static_cast<std::int64_t>(static_cast<unsigned char>(plain[11])) << 24;
    const std::int64_t nameAt = directory + 16 * (1 + 11 * straddlingLevel) + 8;
    return worstCaseWad(static_cast<std::int32_t>(((4092 - nameAt) % 4096 + 4096) % 4096));
}

// A conversion started in the background, so that it can be stopped at a chosen moment.
class RunningProgram
{
public:
    RunningProgram(const std::filesystem::path& directory, const std::vector<std::string>& args)
    {
        int output[2];
        if (::pipe(output) != 0)
        {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0)
        {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(output[1], STDERR_FILENO);
            ::close(output[0]);
            if (::chdir(directory.c_str()) != 0)
            {
                ::_exit(126);
            }
            std::vector<char*> argv{const_cast<char*>(LVLSHIFT_BINARY)};
            for (const auto& arg : args)
            {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(LVLSHIFT_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(output[1]);
        output_ = output[0];
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram()
    {
        if (pid_ > 0)
        {
            wait();
        }
    }

    void signal(int number) const
    {
        ::kill(pid_, number);
    }
    // Waits for the end; the output is read to the end first, so a full pipe never blocks it.
    ProgramResult wait()
    {
        ProgramResult result;
        char buffer[4096];
        for (ssize_t got; (got = ::read(output_, buffer, sizeof buffer)) != 0;)
        {
            if (got > 0)
            {
                result.output.append(buffer, static_cast<std::size_t>(got));
            }
            else if (errno != EINTR)
            {
                break;
            }
        }
        ::close(output_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

off_t fileSize(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

class InterruptedConversion : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        original_ = new std::string(worstCaseWad());
        // One run to the end tells how long a conversion takes here, and shows that the
        // restore of a whole run is exact, before any run is cut short.
        TempDir dir;
        prepare(dir);
        const auto start = Clock::now();
        const auto converted = runLvlShift(dir.path(), {"X.WAD", "/N", "/Q", "/C:RULES.DAT"});
        duration_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        ASSERT_EQ(converted.status, 0) << converted.output;
        converted_ = new std::string(dir.read("X.WAD"));
        journal_ = new std::string(dir.read("X.RIB"));
        ASSERT_NE(*converted_, *original_);
        // The originals of what lies across a page are in the journal.
        ASSERT_NE(journal_->find("\r\n#N "), std::string::npos);
        ASSERT_NE(journal_->find("\r\n#O "), std::string::npos);
        const auto restored = runLvlShift(dir.path(), {"X.WAD", "/R", "/Q"});
        ASSERT_EQ(restored.status, 0) << restored.output;
        ASSERT_EQ(dir.read("X.WAD"), *original_);
    }
    static void TearDownTestSuite()
    {
        delete original_;
        delete converted_;
        delete journal_;
        original_ = nullptr;
        converted_ = nullptr;
        journal_ = nullptr;
    }

    static void prepare(const TempDir& dir)
    {
        dir.write("X.WAD", *original_);
        dir.write("RULES.DAT", rules());
    }

    // What a stopped run leaves must restore to the original, byte for byte; a run stopped
    // before its journal exists must not have touched the WAD. Returns whether the run was
    // stopped halfway, with some records changed and others not yet.
    static bool expectRestorable(const TempDir& dir)
    {
        const std::string stopped = dir.read("X.WAD");
        const bool halfway = stopped != *original_ && stopped != *converted_;
        if (dir.exists("X.RIB"))
        {
            const auto restored = runLvlShift(dir.path(), {"X.WAD", "/R", "/Q"});
            EXPECT_NE(restored.status, 130) << restored.output;
        }
        const std::string after = dir.read("X.WAD");
        EXPECT_EQ(after.size(), original_->size());
        EXPECT_TRUE(after == *original_) << "the WAD is not restored to the original";
        return halfway;
    }

    static std::string* original_;
    static std::string* converted_;
    static std::string* journal_;
    static std::chrono::microseconds duration_;
    std::mt19937 random_{20240607}; // fixed: a failing moment comes back on the next run
};

std::string* InterruptedConversion::original_ = nullptr;
std::string* InterruptedConversion::converted_ = nullptr;
std::string* InterruptedConversion::journal_ = nullptr;
std::chrono::microseconds InterruptedConversion::duration_{};

// Trials per kind of run; LVLSHIFT_KILL_TRIALS asks for more (bench/kill-trials.sh).
int killTrials()
{
    const char* asked = std::getenv("LVLSHIFT_KILL_TRIALS");
    return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 24;
}

TEST_F(InterruptedConversion, RestoreUndoesEverythingWhateverMomentTheRunIsKilled)
{
    struct Phase
    {
        const char* name;
        std::vector<std::string> args;
        bool fromConverted; // the run starts on the converted WAD with its journal
        bool withJournal;
    };
    const Phase phases[] = {
        {"conversion", {"X.WAD", "/N", "/Q", "/C:RULES.DAT"}, false, false},
        {"replay", {"X.WAD", "/N", "/Q"}, false, true},
        {"restore", {"X.WAD", "/R", "/Q"}, true, true},
    };
    // Moments from the start of the process to a little past a whole run.
    std::uniform_int_distribution<std::int64_t> moment(0, duration_.count() * 6 / 5);
    for (const auto& phase : phases)
    {
        int halfway = 0;
        const int floor = std::max(1, killTrials() / 8);
        // On a loaded machine most moments may fall before the passes: more trials then.
        for (int kill = 0; kill < killTrials() || (halfway < floor && kill < 4 * killTrials());
             ++kill)
        {
            TempDir dir;
            prepare(dir);
            if (phase.fromConverted)
            {
                dir.write("X.WAD", *converted_);
            }
            if (phase.withJournal)
            {
                dir.write("X.RIB", *journal_);
            }
            const std::chrono::microseconds delay(moment(random_));
            SCOPED_TRACE(std::string(phase.name) + ": SIGKILL after " +
                         std::to_string(delay.count()) + " us");
            RunningProgram run(dir.path(), phase.args);
            std::this_thread::sleep_for(delay);
            run.signal(SIGKILL);
            run.wait();
            halfway += expectRestorable(dir) ? 1 : 0;
        }
        // Most moments fall inside the passes; if none did, the test would prove nothing.
        EXPECT_GE(halfway, floor) << phase.name;
    }
}

TEST_F(InterruptedConversion, InterruptSignalEndsWithStatus130AndTheRestoreLine)
{
    struct Case
    {
        int signal;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {SIGTERM, {"X.WAD", "/N", "/Q", "/C:RULES.DAT"}},
        {SIGINT, {"X.WAD", "/N", "/Q", "/C:RULES.DAT"}},
        {SIGTERM, {"X.WAD", "/N", "/C:RULES.DAT"}},
        {SIGINT, {"X.WAD", "/N", "/C:RULES.DAT"}},
        {SIGTERM, {"X.WAD", "/Q", "/C:RULES.DAT"}}, // with a backup made first
        {SIGINT, {"X.WAD", "/N", "/Q", "/C:RULES.DAT"}},
    };
    // The signal goes once the journal has content (the handlers are in place long before),
    // and early enough in the run that the run is still going.
    std::uniform_int_distribution<std::int64_t> moment(0, duration_.count() / 2);
    for (const auto& c : cases)
    {
        std::chrono::microseconds delay(moment(random_));
        // A run that ended before the signal came (a busy machine) proves nothing: it is tried
        // again with the signal sooner.
        for (int attempt = 0;; ++attempt, delay /= 4)
        {
            TempDir dir;
            prepare(dir);
            SCOPED_TRACE(std::string(c.signal == SIGTERM ? "SIGTERM" : "SIGINT") + " " +
                         std::to_string(delay.count()) + " us into the journal, with " + c.args[1]);
            RunningProgram run(dir.path(), c.args);
            const auto giveUp = Clock::now() + 10s;
            while (fileSize(dir.file("X.RIB")) <= 0 && Clock::now() < giveUp)
            {
                std::this_thread::sleep_for(100us);
            }
            std::this_thread::sleep_for(delay);
            run.signal(c.signal);
            const auto result = run.wait();
            if (result.status == 0 && attempt < 5)
            {
                expectRestorable(dir);
                continue;
            }
            EXPECT_EQ(result.status, 130) << result.output;
            // A signal that arrives before the first change finds nothing to restore.
            const bool changed = dir.read("X.WAD") != *original_;
            const auto line = result.output.find(changed ? interruptedLine : untouchedLine);
            EXPECT_NE(line, std::string::npos) << result.output;
            // Nothing changed, nothing left: the journal would only mislead the next run.
            EXPECT_EQ(dir.exists("X.RIB"), changed) << result.output;
            if (c.args[1] != "/N")
            {
                // Nor the backup this run made: it is there only once the WAD changed.
                EXPECT_EQ(dir.exists("X.DM1"), changed) << result.output;
            }
            EXPECT_EQ(result.output.find("converted in"), std::string::npos) << result.output;
            expectRestorable(dir);
            break;
        }
    }
}

TEST(JournalOnAFullDevice, RunStopsWithStatus1AndTheWadUnchanged)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string expectedLine; // empty: any error report
    };
    const Case cases[] = {
        {{"X.WAD", "/N", "/Y", "/B"}, "ERROR: Journal can't be written!\n"},
        {{"X.WAD", "/N", "/Y", "/B", "/Q"}, "ERROR: Journal can't be written!\n"},
        {{"X.WAD", "/N", "/Y", "/C:RULES.DAT"}, ""},
        {{"X.WAD", "/N", "/Y", "/Q", "/C:RULES.DAT"}, ""},
    };
    const std::string original = WadBuilder()
                                     .level("E1M1", sideDef("DW001", "DW002", "STONE"))
                                     .level("E1M2", sideDef("-", "DW003", "DW004"))
                                     .lump("D_E1M1", "music")
                                     .bytes();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir dir;
        dir.write("X.WAD", original);
        dir.write("RULES.DAT", rules());
        std::filesystem::create_symlink("/dev/full", dir.file("X.RIB"));
        const auto result = runLvlShift(dir.path(), c.args);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(c.expectedLine.empty() ? "ERROR: " : c.expectedLine),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(dir.read("X.WAD"),
                  original); // nothing reached the journal, so nothing may change
    }
}

} // namespace
} // namespace lvlshift::testing
