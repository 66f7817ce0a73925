#!/usr/bin/env bash
# Makes the Debian package from a build tree as a user would (cpack -G DEB), checks what it
# holds and its control fields, installs it with dpkg into a scratch root (or, where dpkg
# cannot, unpacks it with dpkg-deb -x) and runs the installed programs on the sample, away
# from the source and build trees: they must find their data in /usr/share/lvlshift.
# Usage: check-package.sh BUILD_DIR. Exit status 77: skipped (no cpack, dpkg-deb or
# dpkg-shlibdeps, without which the package would claim no dependencies).
set -euo pipefail
build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "check-package: no $tool: skipped"; exit 77; }
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}

# What the package holds, every file owned by root.
contents=$(dpkg-deb -c "$deb")
if awk '$2 != "root/root"' <<<"$contents" | grep -q .; then fail "files not owned by root"; fi
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$contents" | sort)
expected="./usr/games/lvlshift
./usr/games/lvlshift-check
./usr/share/bash-completion/completions/lvlshift
./usr/share/bash-completion/completions/lvlshift-check
./usr/share/lvlshift/LvlShift.DAT
./usr/share/lvlshift/LvlShiftL.DAT
./usr/share/man/man6/lvlshift-check.6.gz
./usr/share/man/man6/lvlshift.6.gz"
[ "$files" = "$expected" ] || fail "the package holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected"

[ "$(dpkg-deb -f "$deb" Package)" = lvlshift ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section"
# The dependencies are what the programs link: none for static programs, libc6 and the C++
# runtime for dynamic ones.
depends=$(dpkg-deb -f "$deb" Depends)
mkdir "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
if readelf -d "$scratch/unpacked/usr/games/lvlshift" 2>/dev/null | grep -q '(NEEDED)'; then
    grep -q 'libc6 (>= ' <<<"$depends" || fail "dynamic programs, but Depends: '$depends'"
else
    [ -z "$depends" ] || fail "static programs, but Depends: '$depends'"
fi

# Installed with dpkg, in a root and a database of its own.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
if ! HOME="$scratch" dpkg --root="$root" --log=/dev/null --force-not-root --force-depends \
    -i "$deb" >"$scratch/dpkg.log" 2>&1; then
    echo "check-package: dpkg could not install into a scratch root, unpacked instead:"
    cat "$scratch/dpkg.log"
    root="$scratch/unpacked"
fi
games="$root/usr/games"
[ "$("$games/lvlshift" --version)" = "LvlShift v1.0ß" ] || fail "lvlshift --version"
for page in lvlshift lvlshift-check; do
    upper=$(tr a-z A-Z <<<"$page")
    gzip -dc "$root/usr/share/man/man6/$page.6.gz" | head -n 1 | grep -q "^\.TH $upper 6 " \
        || fail "$page.6.gz is no section-6 man page"
done
# The completions bash-completion loads for each command: each file completes its command.
for command in lvlshift lvlshift-check; do
    bash -c 'source "$1" && complete -p "$2"' _ \
        "$root/usr/share/bash-completion/completions/$command" "$command" >/dev/null \
        || fail "no bash completion for $command"
done

# The sample, converted and restored by the installed program with no LvlShift.DAT beside
# it: the data comes from /usr/share/lvlshift (games/../share/lvlshift).
run="$scratch/run"
mkdir "$run"
"$build/make_sample" "$run/SAMPLE.WAD"
cp "$run/SAMPLE.WAD" "$run/original.wad"
(cd "$run" && "$games/lvlshift-check" --builtin-names SAMPLE.WAD) >"$scratch/check.log" \
    && fail "the check found nothing in the unconverted sample"
grep -q "the conversion would leave 0, and the level would load" "$scratch/check.log" \
    || { cat "$scratch/check.log"; fail "lvlshift-check did not find the installed data"; }
(cd "$run" && "$games/lvlshift" SAMPLE.WAD) >"$scratch/run.log" \
    || { cat "$scratch/run.log"; fail "the installed lvlshift failed"; }
grep -qxF "Using...$root/usr/share/lvlshift/LvlShift.DAT for conversion!" "$scratch/run.log" \
    || { cat "$scratch/run.log"; fail "the installed data was not used"; }
grep -q '^SAMPLE.WAD...converted in ' "$scratch/run.log" || fail "the sample was not converted"
(cd "$run" && "$games/lvlshift-check" --builtin-names SAMPLE.WAD) >"$scratch/check.log" \
    || { cat "$scratch/check.log"; fail "the converted sample does not pass the check"; }
(cd "$run" && "$games/lvlshift" SAMPLE.WAD /R /Q) || fail "the restore failed"
cmp -s "$run/SAMPLE.WAD" "$run/original.wad" || fail "the restore did not give the sample back"
echo "check-package: ok ($(basename "$deb"))"
