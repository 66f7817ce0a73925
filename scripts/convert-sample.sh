#!/usr/bin/env bash
# Builds the program and the sample DOOM I PWAD, then converts the sample in sample/work.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build
cmake --build build -j"$(nproc)" --target lvlshift lvlshift-check make_sample
rm -rf sample/work && mkdir -p sample/work
build/make_sample sample/work/SAMPLE.WAD
cd sample/work
../../build/lvlshift SAMPLE.WAD
../../build/lvlshift-check SAMPLE.WAD || [ $? -eq 1 ]
