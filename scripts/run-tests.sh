#!/usr/bin/env bash
# Builds everything and runs every test. The tests against the real games need the Debian
# packages freedoom, chocolate-doom, dsda-doom and woof-doom (and strace for the durability test):
# installed here when missing and running as root, otherwise those tests report themselves
# as skipped.
# LVLSHIFT_BUILD_DIR chooses the build directory, CXX the compiler as usual.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for package in freedoom chocolate-doom dsda-doom woof-doom strace; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}") \
        || echo "note: could not install ${missing[*]}; the tests that need them will be skipped"
fi

build="${LVLSHIFT_BUILD_DIR:-build}"
cmake -S . -B "$build" -DLVLSHIFT_TESTS=ON -DLVLSHIFT_WERROR="${LVLSHIFT_WERROR:-OFF}"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)"
