#!/usr/bin/env bash
# run-bench.sh: whole-process speed and memory of lvlshift, in copies of the file.
#
#   bench/run-bench.sh              build (Release, in build-bench), make the workloads, measure
#
# Workloads, made afresh in the work directory:
#   FD1MAPS   the levels E1M1-E3M9 of freedoom1.wad with their music, as a PWAD (about 8 MB)
#   SYNTH     61 levels of 32,767 SIDEDEFS each (60 MB), every record holding three names
#             the default rules replace, chosen so that the rule scan runs as long as it can
#   NAMES     16 levels of 32,767 SIDEDEFS (16 MB), every field a random name of the default
#             rules (either side), now and then cut short or in lower case
# Modes, each run on a fresh copy of its input:
#   conv/N    lvlshift X.WAD /N /Q       conversion without backup
#   conv      lvlshift X.WAD /Q          conversion with backup (copied and synced first)
#   restore   lvlshift X.WAD /R /Q       restore of a converted copy from its journal
#   replay    lvlshift X.WAD /N /Q       second run over the original with the journal there
#   floor     bench_floor: the same file and journal I/O as conv/N (restore and replay read
#             the journal instead of writing it) with no work besides: the physical floor
#   pty       lvlshift X.WAD /N inside a pseudo-terminal (script), progress lines drawn
#   piped     lvlshift X.WAD /N | cat, inside the same pseudo-terminal
# Cost in copies (t/c): A = cp the WAD to X, then the command on X; B = cp the WAD to X, then
# cp the WAD over an existing Y; t/c = 2A/B - 1, the fresh-copy cost cancelled. A and B are
# measured as a pair, BENCH_REPS pairs per mode, modes interleaved; the table shows the median
# t/c and the peak resident memory of the command (getrusage of the child).
# Every restore is compared with the original byte for byte; a difference is reported.
#
# Environment:
#   BENCH_REPS      pairs per mode (default 7)
#   BENCH_BUILD     build directory (default <repository>/build-bench)
#   BENCH_WORK      work directory (default <build>/bench-work; its large files are removed
#                   at the end, the raw results stay in results/)
#   BENCH_IWAD      freedoom1.wad (default /usr/share/games/doom/freedoom1.wad)
#   BENCH_ONLY      space-separated subset of "FD1MAPS SYNTH NAMES"
#   BENCH_NO_BUILD  set to skip the build step
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
reps=${BENCH_REPS:-7}
iwad=${BENCH_IWAD:-/usr/share/games/doom/freedoom1.wad}
data=$root/data/LvlShift.DAT
workloads=${BENCH_ONLY:-FD1MAPS SYNTH NAMES}
modes=(conv/N conv restore replay floor floorR pty piped)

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
    cmake --build "$build" -j"$(nproc)" --target lvlshift make_bench_wads bench_time \
        bench_floor >/dev/null
fi
# A copy of the program (with its default data beside it), so that a rebuild during the
# measurements cannot change what is measured.
mkdir -p "$work/bin"
cp "$build/lvlshift" "$data" "$work/bin/"
lvlshift=$work/bin/lvlshift
timer=$build/bench/bench_time
floor=$build/bench/bench_floor
make=$build/bench/make_bench_wads

echo "== workloads (in $work)"
mkdir -p "$work/src" "$work/ref" "$work/results"
rm -f "$work"/results/*
for w in $workloads; do
    case $w in
    FD1MAPS) "$make" levels "$iwad" "$work/src/FD1MAPS.WAD" ;;
    SYNTH) "$make" synthetic "$data" "$work/src/SYNTH.WAD" 61 32767 ;;
    NAMES) "$make" names "$data" "$work/src/NAMES.WAD" 16 32767 ;;
    *) echo "run-bench.sh: unknown workload $w" >&2; exit 1 ;;
    esac
done

# A converted copy and its journal, the input of every restore and replay, and the ranges of
# bytes the conversion changes, for the floor.
for w in $workloads; do
    rm -rf "$work/ref/$w" && mkdir -p "$work/ref/$w"
    cp "$work/src/$w.WAD" "$work/ref/$w/X.WAD"
    (cd "$work/ref/$w" && "$lvlshift" X.WAD /N /Q </dev/null)
    "$make" ranges "$work/src/$w.WAD" "$work/ref/$w/X.WAD" "$work/ref/$w/X.RIB" \
        "$work/ref/$w/ranges" >/dev/null
done

runOnce() { # workload mode repetition: appends to the mode's A and B results (bench_time)
    local w=$1 mode=$2 rep=$3 dir result
    dir=$work/run/$w
    result=$work/results/$w.${mode//\//_}
    rm -rf "$dir" && mkdir -p "$dir"
    cd "$dir"
    if [[ $mode == restore ]]; then
        cp "$work/ref/$w/X.RIB" .
        "$timer" "$result.A" bash -c 'cp "$1" X.WAD && exec "$0" X.WAD /R /Q </dev/null' \
            "$lvlshift" "$work/ref/$w/X.WAD"
        if ! cmp -s X.WAD "$work/src/$w.WAD"; then
            { cmp -l X.WAD "$work/src/$w.WAD" || true; } | wc -l >"$work/results/$w.differs"
        fi
    else
        [[ $mode == replay ]] && cp "$work/ref/$w/X.RIB" .
        [[ $mode == floorR ]] && cp "$work/ref/$w/X.RIB" .
        case $mode in
        conv/N | replay) set -- "$lvlshift" X.WAD /N /Q ;;
        conv) set -- "$lvlshift" X.WAD /Q ;;
        floor) set -- "$floor" write X.WAD "$work/ref/$w/ranges" X.RIB ;;
        floorR) set -- "$floor" read X.WAD "$work/ref/$w/ranges" X.RIB ;;
        pty) set -- script -qc "'$lvlshift' X.WAD /N" /dev/null ;;
        piped) set -- script -qc "'$lvlshift' X.WAD /N | cat" /dev/null ;;
        esac
        "$timer" "$result.A" bash -c 'cp "$0" X.WAD && exec "$@" </dev/null >/dev/null' \
            "$work/src/$w.WAD" "$@"
    fi
    cp "$work/src/$w.WAD" Y.WAD
    "$timer" "$result.B" bash -c 'cp "$0" X.WAD && exec cp "$0" Y.WAD' "$work/src/$w.WAD"
    # The peak memory of the command alone, the shell and cp of the pair left out.
    if [[ $rep == 1 && $mode != restore && $mode != pty && $mode != piped ]]; then
        cp "$work/src/$w.WAD" X.WAD
        "$timer" "$result.rss" "$@" </dev/null >/dev/null
    elif [[ $rep == 1 && $mode == restore ]]; then
        cp "$work/ref/$w/X.WAD" X.WAD && cp "$work/ref/$w/X.RIB" .
        "$timer" "$result.rss" "$lvlshift" X.WAD /R /Q </dev/null
    fi
    cd "$work"
}

echo "== measuring: $reps pairs of ${modes[*]}"
for w in $workloads; do
    for ((r = 1; r <= reps; ++r)); do
        for mode in "${modes[@]}"; do
            runOnce "$w" "$mode" "$r"
        done
    done
done

# The median t/c of a mode's pairs.
copies() {
    paste -d' ' "$1.A" "$1.B" | awk '{print 2 * $1 / $4 - 1}' | sort -g | awk '{v[NR] = $1}
        END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
median() {
    sort -g | awk '{v[NR] = $1} END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo
printf '%-8s %-8s %8s %10s %10s %9s %s\n' workload mode "t/c" "median A" "median B" "peak KB" \
    "exit"
for w in $workloads; do
    for mode in "${modes[@]}"; do
        f=$work/results/$w.${mode//\//_}
        rss=$( (cat "$f.rss" 2>/dev/null || true) | awk 'BEGIN {m = "-"} m == "-" || $2 > m {m = $2} END {print m}')
        statuses=$(awk '{print $3}' "$f.A" | sort -u | tr '\n' ' ')
        printf '%-8s %-8s %8.2f %10.4f %10.4f %9s %s\n' "$w" "$mode" "$(copies "$f")" \
            "$(awk '{print $1}' "$f.A" | median)" "$(awk '{print $1}' "$f.B" | median)" \
            "$rss" "$statuses"
    done
done

for w in $workloads; do
    if [[ -e $work/results/$w.differs ]]; then
        echo "$w: the restored file differs from the original in $(cat "$work/results/$w.differs") bytes"
    fi
done

echo
echo "goals (t/c): SYNTH conv/N 1.5 conv 2.2 restore 2.0 replay 2.0; FD1MAPS conv/N 1.0 conv 1.5"
echo "restore 1.0 replay 1.0; NAMES conv/N 3 restore 3; pty <= 1.05x piped; peak < 10 MB"
for w in $workloads; do
    r=$work/results/$w
    pty=$(awk '{print $1}' "$r.pty.A" | median)
    piped=$(awk '{print $1}' "$r.piped.A" | median)
    peak=$(cat "$r.conv_N.rss" "$r.conv.rss" "$r.restore.rss" "$r.replay.rss" |
        awk 'BEGIN {m = 0} $2 > m {m = $2} END {print m}')
    printf '%-8s floor %.2f (journal read %.2f)  pty/piped %.2f  peak %.1f MB\n' "$w" \
        "$(copies "$r.floor")" "$(copies "$r.floorR")" \
        "$(awk -v a="$pty" -v b="$piped" 'BEGIN {print (b > 0 ? a / b : 0)}')" \
        "$(awk -v m="$peak" 'BEGIN {print m / 1024}')"
done
