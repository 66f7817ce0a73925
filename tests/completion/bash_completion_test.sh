#!/usr/bin/env bash
# The bash completion of both programs, run as bash runs it: COMP_WORDS and COMP_CWORD set,
# the function called, COMPREPLY compared (sorted) with what a user should be offered.
# Usage: bash_completion_test.sh COMPLETION_FILE LVLSHIFT LVLSHIFT_CHECK
set -uo pipefail
completion=$(realpath "$1")
lvlshift=$(realpath "$2")
checker=$(realpath "$3")
# shellcheck source=/dev/null
source "$completion" || { echo "cannot source $completion"; exit 1; }
failures=0

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/maps"
touch "$dir/E1.WAD" "$dir/level.wad" "$dir/My Map.wad" "$dir/notes.txt" "$dir/my.dat" \
    "$dir/DATA.DAT" "$dir/maps/e2.wad"
cd "$dir" || exit 1

# expect FUNCTION "EXPECTED REPLIES (one a line)" WORD... : the last word is the one completed.
expect()
{
    local function=$1 expected=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort)
    expected=$(printf '%s\n' "$expected" | sed '/^$/d' | LC_ALL=C sort)
    if [ "$got" != "$expected" ]; then
        printf 'FAIL: %s' "$function"
        printf ' [%s]' "$@"
        printf '\n  expected:\n%s\n  got:\n%s\n' "$expected" "$got"
        failures=$((failures + 1))
    fi
}

wads=$'E1.WAD\nlevel.wad\nMy Map.wad\nmaps'
dats=$'DATA.DAT\nmy.dat\nmaps'
dos=$'/N\n/C:\n/L\n/I\n/B\n/Q\n/R\n/Y\n/H'

# lvlshift: WAD files (any case of .wad) and folders; DOS options, also with "-".
expect _lvlshift "$wads" lvlshift ""
expect _lvlshift "level.wad" lvlshift l
expect _lvlshift "My Map.wad" lvlshift My
expect _lvlshift "maps/e2.wad" lvlshift maps/
expect _lvlshift "$dir/maps" lvlshift "$dir/m" # an absolute path is no option
expect _lvlshift "/Q" lvlshift level.wad /q
expect _lvlshift "/C:" lvlshift level.wad /C
expect _lvlshift "$wads"$'\n'"$dos" lvlshift level.wad ""
expect _lvlshift "${dos//\//-}"$'\n--help\n--version' lvlshift level.wad -
expect _lvlshift $'--help\n--version' lvlshift --
expect _lvlshift "--version" lvlshift --v
# The data file after /C: as bash splits it at the colon, and unsplit.
expect _lvlshift "$dats" lvlshift level.wad /C :
expect _lvlshift $'my.dat\nmaps' lvlshift level.wad /c : m
expect _lvlshift "-c:DATA.DAT" lvlshift level.wad -c:D

# lvlshift-check: long options; WAD files, also for --iwad and --doom1, data files for
# --data, folders for --svg, also in the --option=VALUE form.
check_options=$'--iwad\n--doom1\n--builtin-names\n--data\n--keep-labels\n--json\n--umapinfo
--textures\n--label-wad\n--changes\n--svg\n--force\n--help\n--version'
expect _lvlshift_check "$check_options" lvlshift-check --
expect _lvlshift_check "--textures" lvlshift-check --t
expect _lvlshift_check "$wads" lvlshift-check ""
expect _lvlshift_check "$wads" lvlshift-check --json ""
expect _lvlshift_check "$wads" lvlshift-check --iwad ""
expect _lvlshift_check "level.wad" lvlshift-check --doom1 l
expect _lvlshift_check "$dats" lvlshift-check --data ""
expect _lvlshift_check "maps" lvlshift-check --svg ""
expect _lvlshift_check "$wads" lvlshift-check --iwad =
expect _lvlshift_check "level.wad" lvlshift-check --doom1 = l
expect _lvlshift_check "--iwad=level.wad" lvlshift-check --iwad=l
expect _lvlshift_check "--doom1=level.wad" lvlshift-check --doom1=l
expect _lvlshift_check $'--data=my.dat\n--data=maps' lvlshift-check --data=m

# Both are registered, and every option the programs' help names is offered.
for command in lvlshift:_lvlshift lvlshift-check:_lvlshift_check; do
    complete -p "${command%%:*}" 2>/dev/null | grep -q -- "-F ${command#*:} " \
        || { echo "FAIL: ${command%%:*} has no completion"; failures=$((failures + 1)); }
done
dos_help=$("$lvlshift" --help | grep -o ' /[A-Z]:\?' | sort -u)
check_help=$("$checker" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
if [ -z "$dos_help" ] || [ -z "$check_help" ]; then echo "FAIL: no help text"; exit 1; fi
for option in $dos_help; do
    grep -qxF -- "$option" <<<"$dos" || { echo "FAIL: lvlshift --help names $option"; failures=$((failures + 1)); }
done
for option in $check_help; do
    grep -qxF -- "$option" <<<"$check_options" \
        || { echo "FAIL: lvlshift-check --help names $option"; failures=$((failures + 1)); }
done

if [ "$failures" -gt 0 ]; then
    echo "$failures completion checks failed"
    exit 1
fi
echo "completion: ok"
