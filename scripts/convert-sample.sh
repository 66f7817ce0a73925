#!/usr/bin/env bash
# Builds the program and the sample DOOM I PWAD, then converts the sample in sample/work with
# the shipped conversion data beside it, checks it and draws its levels.
# LVLSHIFT_BUILD_DIR and LVLSHIFT_SAMPLE_DIR choose other places for the build and the sample.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LVLSHIFT_BUILD_DIR:-build}"
sample="${LVLSHIFT_SAMPLE_DIR:-sample/work}"
cmake -S . -B "$build"
cmake --build "$build" -j"$(nproc)" --target lvlshift lvlshift-check make_sample
rm -rf "$sample" && mkdir -p "$sample"
cp data/LvlShift.DAT "$sample/"
program=$(cd "$build" && pwd)/lvlshift
checker=$(cd "$build" && pwd)/lvlshift-check
"$build/make_sample" "$sample/SAMPLE.WAD"
cd "$sample"
"$program" SAMPLE.WAD
# The check tells whether the converted sample loads and plays in DOOM II (1: it found
# something worth knowing, which is no failure of the script).
"$checker" SAMPLE.WAD || [ $? -eq 1 ]
# A picture of each converted level, as the README shows one.
"$checker" --svg . SAMPLE.WAD
