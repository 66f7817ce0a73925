#!/usr/bin/env bash
# run-fuzz.sh: builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz, replays the
# seed corpus of each, then fuzzes each for a bounded time.
#
#   fuzz/run-fuzz.sh                  every target
#   fuzz/run-fuzz.sh wad_run          only the named targets (wad_run conversion_data
#                                     journal_restore texture_lumps)
# Environment:
#   FUZZ_TIME    seconds of fuzzing per target (default 20; 0 only replays the corpus)
#   FUZZ_BUILD   build directory (default <repository>/build-fuzz)
#   FUZZ_JOBS    parallel fuzzing processes per target (default 1)
# New inputs go to a scratch corpus beside the build, not into fuzz/corpus; a crash leaves
# its input as crash-* in the build directory and ends the script with status 1.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_TIME:-20}
jobs=${FUZZ_JOBS:-1}
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(wad_run conversion_data journal_restore texture_lumps)

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
    binary=$build/fuzz_$target
    seeds=$root/fuzz/corpus/$target
    echo "== $target: replaying $(ls "$seeds" | wc -l) seeds"
    "$binary" -runs=0 "$seeds" 2>&1 | tail -n 1
    if ((seconds > 0)); then
        echo "== $target: fuzzing for ${seconds}s"
        scratch=$build/corpus-$target
        mkdir -p "$scratch"
        parallel=()
        ((jobs > 1)) && parallel=(-jobs="$jobs" -workers="$jobs")
        # The targets work in a scratch directory of their own: every path given is absolute.
        (cd "$build" && "$binary" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
            -artifact_prefix="$build/" "${parallel[@]}" -print_final_stats=1 "$scratch" "$seeds" 2>&1 |
            grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==|SUMMARY|.*: (byte|the WAD|exit))' ||
            true)
        if compgen -G "$build/crash-*" >/dev/null || compgen -G "$build/timeout-*" >/dev/null ||
            compgen -G "$build/leak-*" >/dev/null; then
            echo "== $target: found a fault, input kept in $build" >&2
            exit 1
        fi
    fi
done
echo "== no fault found"
