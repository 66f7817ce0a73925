#!/usr/bin/env bash
# kill-trials.sh: SIGKILL at random moments of many conversions, replays and restores of a WAD
# whose records and names lie across pages; after each, /R must give the original back byte
# for byte. The test suite runs a few dozen trials of each; this runs as many as asked.
#
#   bench/kill-trials.sh [TRIALS]     default 500 per kind of run; uses the test build in build/
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LVLSHIFT_BUILD_DIR:-$root/build}
trials=${1:-500}
cmake -S "$root" -B "$build" -DLVLSHIFT_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target lvlshift lvlshift_tests >/dev/null
LVLSHIFT_KILL_TRIALS=$trials "$build/tests/lvlshift_tests" \
    --gtest_filter='InterruptedConversion.RestoreUndoesEverythingWhateverMomentTheRunIsKilled'
