#!/usr/bin/env bash
# run-bench.sh: whole-process speed and memory of lvlshift, side by side with cp.
#
#   bench/run-bench.sh              build (Release, in build-bench), make the workloads, measure
#
# Workloads, made afresh in the work directory:
#   FD1MAPS   the levels E1M1-E3M9 of freedoom1.wad with their music, as a PWAD (about 8 MB)
#   FD1WHOLE  freedoom1.wad itself (27 MB, an IWAD: every run gets /I)
#   SYNTH     61 levels of 32,767 SIDEDEFS each (60 MB), every record holding three names
#             the default rules replace, chosen so that the rule scan runs as long as it can
# Modes, each run on a fresh copy of its input (the copy is not timed):
#   cp        cp of the same file: the yardstick
#   conv/N    lvlshift X.WAD /N /Q       conversion without backup
#   conv      lvlshift X.WAD /Q          conversion with backup
#   restore   lvlshift X.WAD /R /Q       restore of a converted copy from its journal
#   pty       lvlshift X.WAD /N inside a pseudo-terminal (script), progress lines drawn
#   piped     lvlshift X.WAD /N | cat, inside the same pseudo-terminal, so that both pay for
#             script alike and only the progress drawing differs
# Each mode runs BENCH_REPS times, modes interleaved; the table shows medians of the wall
# time of the whole process and the peak resident memory (getrusage of the child).
# Every restore is compared with the original byte for byte; a difference is reported.
#
# Environment:
#   BENCH_REPS      repetitions per mode (default 5)
#   BENCH_BUILD     build directory (default <repository>/build-bench)
#   BENCH_WORK      work directory (default <build>/bench-work; its large files are removed
#                   at the end, the raw results stay in results/)
#   BENCH_IWAD      freedoom1.wad (default /usr/share/games/doom/freedoom1.wad)
#   BENCH_ONLY      space-separated subset of "FD1MAPS FD1WHOLE SYNTH"
#   BENCH_NO_BUILD  set to skip the build step
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
reps=${BENCH_REPS:-5}
iwad=${BENCH_IWAD:-/usr/share/games/doom/freedoom1.wad}
data=$root/data/LvlShift.DAT
workloads=${BENCH_ONLY:-FD1MAPS FD1WHOLE SYNTH}
modes=(cp conv/N conv restore pty piped)

work=${BENCH_WORK:-$build/bench-work}
mkdir -p "$work"
trap 'rm -rf "$work/src" "$work/ref" "$work/run" "$work/bin"' EXIT

for tool in script cmp; do
    command -v "$tool" >/dev/null || { echo "run-bench.sh: $tool is missing" >&2; exit 1; }
done
[[ -r $iwad ]] || { echo "run-bench.sh: $iwad not found (Debian package freedoom)" >&2; exit 1; }
[[ -r $data ]] || { echo "run-bench.sh: $data not found" >&2; exit 1; }

if [[ -z ${BENCH_NO_BUILD:-} ]]; then
    cmake -S "$root" -B "$build" -DLVLSHIFT_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target lvlshift make_bench_wads bench_time >/dev/null
fi
# A copy of the program (with its default data beside it), so that a rebuild during the
# measurements cannot change what is measured.
mkdir -p "$work/bin"
cp "$build/lvlshift" "$data" "$work/bin/"
lvlshift=$work/bin/lvlshift
timer=$build/bench/bench_time

echo "== workloads (in $work)"
mkdir -p "$work/src" "$work/ref" "$work/results"
rm -f "$work"/results/*
"$build/bench/make_bench_wads" levels "$iwad" "$work/src/FD1MAPS.WAD"
cp "$iwad" "$work/src/FD1WHOLE.WAD"
"$build/bench/make_bench_wads" synthetic "$data" "$work/src/SYNTH.WAD" 61 32767

flagsOf() {
    [[ $1 == FD1WHOLE ]] && echo /I || true
}

# A converted copy and its journal, the input of every restore.
for w in $workloads; do
    rm -rf "$work/ref/$w" && mkdir -p "$work/ref/$w"
    cp "$work/src/$w.WAD" "$work/ref/$w/X.WAD"
    (cd "$work/ref/$w" && "$lvlshift" X.WAD /N /Q $(flagsOf "$w") </dev/null)
done

runOnce() { # workload mode
    local w=$1 mode=$2 flags dir result
    flags=$(flagsOf "$w")
    dir=$work/run/$w
    result=$work/results/$w.${mode//\//_}
    rm -rf "$dir" && mkdir -p "$dir"
    if [[ $mode == restore ]]; then
        cp "$work/ref/$w/X.WAD" "$work/ref/$w/X.RIB" "$dir/"
    else
        cp "$work/src/$w.WAD" "$dir/X.WAD"
    fi
    cd "$dir"
    case $mode in
    cp) "$timer" "$result" cp X.WAD Y.WAD ;;
    conv/N) "$timer" "$result" "$lvlshift" X.WAD /N /Q $flags </dev/null ;;
    conv) "$timer" "$result" "$lvlshift" X.WAD /Q $flags </dev/null ;;
    restore)
        "$timer" "$result" "$lvlshift" X.WAD /R /Q $flags </dev/null
        if ! cmp -s X.WAD "$work/src/$w.WAD"; then
            { cmp -l X.WAD "$work/src/$w.WAD" || true; } | wc -l >"$work/results/$w.differs"
        fi
        ;;
    pty) "$timer" "$result" script -qc "'$lvlshift' X.WAD /N $flags" /dev/null </dev/null >/dev/null ;;
    piped) "$timer" "$result" script -qc "'$lvlshift' X.WAD /N $flags | cat" /dev/null </dev/null >/dev/null ;;
    esac
    cd "$work"
}

echo "== measuring: $reps repetitions of ${modes[*]}"
for w in $workloads; do
    for ((r = 1; r <= reps; ++r)); do
        for mode in "${modes[@]}"; do
            runOnce "$w" "$mode"
        done
    done
done

median() { # column of a results file
    awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR] = $1} END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo
printf '%-9s %-8s %10s %8s %9s %s\n' workload mode "median s" "x cp" "peak KB" "exit"
for w in $workloads; do
    base=$(median "$work/results/$w.cp" 1)
    for mode in "${modes[@]}"; do
        f=$work/results/$w.${mode//\//_}
        t=$(median "$f" 1)
        rss=$(awk 'BEGIN {m = 0} $2 > m {m = $2} END {print m}' "$f")
        statuses=$(awk '{print $3}' "$f" | sort -u | tr '\n' ' ')
        printf '%-9s %-8s %10.4f %8.1f %9s %s\n' "$w" "$mode" "$t" \
            "$(awk -v a="$t" -v b="$base" 'BEGIN {print (b > 0 ? a / b : 0)}')" "$rss" "$statuses"
    done
done

for w in $workloads; do
    if [[ -e $work/results/$w.differs ]]; then
        echo "$w: the restored file differs from the original in $(cat "$work/results/$w.differs") bytes"
    fi
done

echo
echo "goals: conv/N <= 2x cp, conv <= 3x cp, pty <= 1.1x piped, peak < 10 MB (FD1MAPS, SYNTH)"
for w in $workloads; do
    cpT=$(median "$work/results/$w.cp" 1)
    nT=$(median "$work/results/$w.conv_N" 1)
    bT=$(median "$work/results/$w.conv" 1)
    ptyT=$(median "$work/results/$w.pty" 1)
    pipeT=$(median "$work/results/$w.piped" 1)
    peak=$(cat "$work/results/$w.conv_N" "$work/results/$w.conv" "$work/results/$w.restore" |
        awk 'BEGIN {m = 0} $2 > m {m = $2} END {print m}')
    awk -v w="$w" -v c="$cpT" -v n="$nT" -v b="$bT" -v p="$ptyT" -v q="$pipeT" -v m="$peak" '
        function verdict(ok) { return ok ? "met" : "MISSED" }
        BEGIN {
            printf "%-9s conv/N %.1fx cp (%s)  conv %.1fx cp (%s)  pty %.2fx piped (%s)  peak %.1f MB (%s)\n",
                w, n / c, verdict(n <= 2 * c), b / c, verdict(b <= 3 * c),
                p / q, verdict(p <= 1.1 * q), m / 1024, verdict(m < 10240)
        }'
done
