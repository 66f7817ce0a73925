#!/usr/bin/env bash
# Builds the program in a scratch directory as a user without GoogleTest would (configure,
# build, scripts/convert-sample.sh, install), then checks that the installed binary is a
# stripped release build that finds its installed data.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-build: $*" >&2; exit 1; }

build="$scratch/build"
cmake -S "$source_dir" -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/configure.log" \
    || { cat "$scratch/configure.log"; fail "configure failed"; }
grep -q '^LVLSHIFT_TESTS:BOOL=OFF$' "$build/CMakeCache.txt" || fail "tests on without GoogleTest"
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" || fail "not a Release build"

# The build directory given relative to the source tree, as the script's default "build" is.
LVLSHIFT_BUILD_DIR="$(realpath --relative-to="$source_dir" "$build")" \
    LVLSHIFT_SAMPLE_DIR="$scratch/sample" \
    bash "$source_dir/scripts/convert-sample.sh" >"$scratch/sample.log" \
    || { cat "$scratch/sample.log"; fail "convert-sample.sh failed"; }
grep -q '^SAMPLE.WAD...converted in ' "$scratch/sample.log" || fail "the sample was not converted"

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
program="$scratch/prefix/games/lvlshift"
sections=$(readelf -S -W "$program")
if grep -q '\.debug_' <<<"$sections"; then fail "installed binary holds debug information"; fi
if grep -q '\.symtab' <<<"$sections"; then fail "installed binary is not stripped"; fi
test -f "$scratch/prefix/share/lvlshift/LvlShift.DAT" || fail "no installed data file"
test -x "$scratch/prefix/games/lvlshift-check" || fail "no installed lvlshift-check"
for page in lvlshift lvlshift-check; do
    test -f "$scratch/prefix/share/man/man6/$page.6.gz" || fail "no installed man page $page.6.gz"
    test -f "$scratch/prefix/share/bash-completion/completions/$page" || fail "no completion for $page"
done

# The installed program, run away from the source tree, uses the installed data.
mkdir "$scratch/run"
cp "$scratch/sample/SAMPLE.DM1" "$scratch/run/e1.wad"
(cd "$scratch/run" && "$program" e1.wad) >"$scratch/run.log" \
    || { cat "$scratch/run.log"; fail "the installed program failed"; }
grep -qF "Using...$scratch/prefix/share/lvlshift/LvlShift.DAT for conversion!" "$scratch/run.log" \
    || { cat "$scratch/run.log"; fail "the installed data was not used"; }
echo "check-build: ok"
