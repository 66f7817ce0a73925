# Bash completion for lvlshift and lvlshift-check, installed under both names where
# bash-completion looks for a command's completion. It needs none of bash-completion's own
# functions: sourced alone it works too.

# The names that complete `cur` and end in ".extension" (any case), and the directories,
# which lead to more of them.
_lvlshift_files()
{
    local cur=$1 extension=$2 name
    while IFS= read -r name; do
        if [[ -d $name || ${name,,} == *."$extension" ]]; then
            COMPREPLY+=("$name")
        fi
    done < <(compgen -f -- "$cur")
}

_lvlshift_directories()
{
    local name
    while IFS= read -r name; do
        COMPREPLY+=("$name")
    done < <(compgen -d -- "$1")
}

# The options of the list that begin with `cur`, in any case: /q completes to /Q.
_lvlshift_options()
{
    local cur=${1,,} option
    for option in $2; do
        if [[ ${option,,} == "$cur"* ]]; then
            COMPREPLY+=("$option")
        fi
    done
}

# lvlshift: the WAD, the DOS options /N /C:FILE ... (also as -N), --help and --version.
_lvlshift()
{
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]:-}
    local prev=${COMP_WORDS[COMP_CWORD - 1]:-}
    local before=""
    ((COMP_CWORD >= 2)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    compopt -o filenames 2>/dev/null
    # Bash splits "/C:FILE" at its colon (COMP_WORDBREAKS): the data file is the word after
    # ":", or nothing yet when the word is ":". Where the colon splits no word, the word
    # itself holds "/C:".
    if [[ $cur == : && ${prev,,} == [/-]c ]]; then
        _lvlshift_files "" "dat"
        return 0
    fi
    if [[ $prev == : && ${before,,} == [/-]c ]]; then
        _lvlshift_files "$cur" "dat"
        return 0
    fi
    if [[ ${cur,,} == [/-]c:* ]]; then
        local lead=${cur:0:3} name
        _lvlshift_files "${cur:3}" "dat"
        for name in "${!COMPREPLY[@]}"; do
            COMPREPLY[name]=$lead${COMPREPLY[name]}
        done
        return 0
    fi
    local options="/N /C: /L /I /B /Q /R /Y /H"
    case $cur in
    --*)
        _lvlshift_options "$cur" "--help --version"
        ;;
    -*)
        _lvlshift_options "$cur" "${options//\//-} --help --version"
        ;;
    /*)
        # An absolute path begins with "/" too.
        _lvlshift_options "$cur" "$options"
        _lvlshift_files "$cur" "wad"
        ;;
    *)
        _lvlshift_files "$cur" "wad"
        if [[ -z $cur ]] && ((COMP_CWORD > 1)); then
            _lvlshift_options "" "$options"
        fi
        ;;
    esac
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]]; then
        compopt -o nospace 2>/dev/null
    fi
    return 0
}

# lvlshift-check: GNU long options, WAD files, and for an option's value the files it takes
# (--iwad, --doom1: WAD files; --data: data files; --svg: a directory), also as --iwad=FILE.
_lvlshift_check()
{
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]:-}
    local prev=${COMP_WORDS[COMP_CWORD - 1]:-}
    local lead=""
    # "=" splits "--iwad=FILE" as ":" does "/C:" (COMP_WORDBREAKS); where it splits no word,
    # the word itself holds "--iwad=".
    if [[ $cur == = && $prev == --* ]]; then
        cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --iwad=* || $cur == --doom1=* || $cur == --data=* || $cur == --svg=* ]]; then
        prev=${cur%%=*}
        lead=$prev=
        cur=${cur#*=}
    fi
    compopt -o filenames 2>/dev/null
    case $prev in
    --iwad | --doom1)
        _lvlshift_files "$cur" "wad"
        ;;
    --data)
        _lvlshift_files "$cur" "dat"
        ;;
    --svg)
        _lvlshift_directories "$cur"
        ;;
    *)
        prev=""
        ;;
    esac
    if [[ -n $prev ]]; then
        local name
        for name in "${!COMPREPLY[@]}"; do
            COMPREPLY[name]=$lead${COMPREPLY[name]}
        done
        return 0
    fi
    if [[ $cur == -* ]]; then
        _lvlshift_options "$cur" "--iwad --doom1 --builtin-names --data --keep-labels --json \
--umapinfo --textures --label-wad --changes --svg --force --help --version"
        return 0
    fi
    _lvlshift_files "$cur" "wad"
    return 0
}

complete -F _lvlshift lvlshift
complete -F _lvlshift_check lvlshift-check
