# bash completion for quorlin-cli                                      -*- shell-script -*-

# The field names of --set, or the values of one field, read from `quorlin-cli fields`.
_quorlin_cli_fields()
{
    "$1" fields 2>/dev/null | awk -v want="$2" '
        NR <= 2 { next }
        /^[A-Za-z]/ { field = $1; type = $2; if (want == "") print field; next }
        tolower(field) != tolower(want) { next }
        type == "flag" { if (!done) print "on\noff"; done = 1; next }
        type == "choice" && /^    [0-9]/ {
            print $1
            if (match($0, /"[^"]*"/)) print substr($0, RSTART + 1, RLENGTH - 2)
            next
        }
        type == "mode" && !done {
            print "2\n3\n4\n5\n6\n7\n8\n10\n11\n12"
            print "SCREEN2/4\nSCREEN3\nSCREEN5\nSCREEN6\nSCREEN7\nSCREEN8\nSCREEN10/11\nSCREEN12"
            print "SCREEN5(256lines)\nSCREEN6(256lines)\nSCREEN7(256lines)\nSCREEN8(256lines)"
            print "SCREEN10/11(256lines)\nSCREEN12(256lines)"
            done = 1
        }'
}

# Files whose extension is one of these, in any letter case ("Mixed.Png" too).
_quorlin_cli_files()
{
    local pattern=$1 caseless="" c inside=0
    for ((c = 0; c < ${#pattern}; c++)); do
        local ch=${pattern:c:1}
        if [[ $ch == "[" ]]; then
            inside=1
            caseless+=$ch
        elif [[ $ch == "]" ]]; then
            inside=0
            caseless+=$ch
        elif [[ $ch == [a-z] ]] && ((inside)); then
            caseless+="$ch${ch^^}"
        elif [[ $ch == [a-z] ]]; then
            caseless+="[$ch${ch^^}]"
        else
            caseless+=$ch
        fi
    done
    _filedir "@($caseless)"
}

# Pictures that convert, show and thumbnail read: BMP, PNG, JPEG, GIF, WebP and MSX screen files.
_quorlin_cli_pictures()
{
    _quorlin_cli_files 'bmp|dib|png|jp?(e)g|jpe|jfif|gif|webp|s[cr][2-8abc]|s[5-8abc][01]'
}

# The values of --set after FIELD=, or the field names, for the word being completed.
_quorlin_cli_set()
{
    local program=$1 word=$2 prefix=$3
    if [[ $word == *=* ]]; then
        local field=${word%%=*} value=${word#*=}
        local IFS=$'\n'
        COMPREPLY=($(compgen -P "$prefix$field=" -W "$(_quorlin_cli_fields "$program" "$field")" -- "$value"))
        # Values with blanks or brackets are quoted as one word.
        local i
        for i in "${!COMPREPLY[@]}"; do
            [[ ${COMPREPLY[i]} == *[\ \(\)/\"]* ]] && COMPREPLY[i]=$(printf '%q' "${COMPREPLY[i]}")
        done
    else
        COMPREPLY=($(compgen -P "$prefix" -S "=" -W "$(_quorlin_cli_fields "$program" "")" -- "$word"))
        compopt -o nospace
    fi
}

_quorlin_cli()
{
    local cur prev words cword
    _init_completion -n =: || return

    local commands="convert run show summary thumbnail decompress fields help version"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands -h --help -V --version" -- "$cur"))
        return
    fi
    local command=${words[1]}

    case $prev in
        --setting | --save-setting)
            _quorlin_cli_files 'qls'
            return
            ;;
        -o | --output)
            _filedir -d
            return
            ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 4)")" -- "$cur"))
            return
            ;;
        --memory)
            COMPREPLY=($(compgen -W "512M 1G 2G 4G 8G" -- "$cur"))
            return
            ;;
        -s | --size)
            COMPREPLY=($(compgen -W "64 128 256 512 1024" -- "$cur"))
            return
            ;;
        -e | --name | --region | --blocks)
            return
            ;;
        --data)
            COMPREPLY=($(compgen -W "c asm basic bin" -- "$cur"))
            return
            ;;
        --asm-syntax)
            COMPREPLY=($(compgen -W "pasmo sdas" -- "$cur"))
            return
            ;;
        --compress | --rom-compress)
            COMPREPLY=($(compgen -W "none rle pletter zx0" -- "$cur"))
            return
            ;;
        --set)
            _quorlin_cli_set "${words[0]}" "$cur" ""
            return
            ;;
    esac
    # The forms with "=": --set=FIELD=VALUE, --output=FOLDER, --setting=FILE.
    case $cur in
        --set=*)
            _quorlin_cli_set "${words[0]}" "${cur#--set=}" "--set="
            return
            ;;
        --output=* | --setting=* | --save-setting=*)
            local option=${cur%%=*}
            cur=${cur#*=}
            if [[ $option == --output ]]; then
                _filedir -d
            else
                _quorlin_cli_files 'qls'
            fi
            local i
            for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]="$option=${COMPREPLY[i]}"; done
            return
            ;;
    esac

    local options
    case $command in
        convert) options="--setting --set -e -o --output --preview --save-setting --rom --loader --data --name --region --blocks --tiles --tiles=shared --no-palette --asm-syntax --bsave --compress --with-decoder --rom-compress --score --auto -j --jobs --memory -q --quiet -h --help" ;;
        run) options="--setting --set -e -o --output --preview --save-setting --data --name --region --blocks --tiles --tiles=shared --no-palette --asm-syntax --bsave --compress --with-decoder -q --quiet -h --help" ;;
        summary) options="--setting --set -e -h --help" ;;
        show) options="--setting --set -e -q --quiet -h --help" ;;
        thumbnail) options="-s --size -q --quiet -h --help" ;;
        decompress) options="-q --quiet -h --help" ;;
        fields | version) options="-h --help" ;;
        help)
            ((cword == 2)) && COMPREPLY=($(compgen -W "$commands script" -- "$cur"))
            return
            ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The operands: which one is being completed, counting words that are no option.
    local i operand=0
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
            --setting | --save-setting | -o | --output | -j | --jobs | --memory | -s | --size | -e | --set | \
                --data | --name | --region | --blocks | --asm-syntax | --compress | --rom-compress) ((i++)) ;;
            -*) ;;
            *) ((operand++)) ;;
        esac
    done
    case $command in
        convert | show) _quorlin_cli_pictures ;;
        run)
            if ((operand == 0)); then
                _quorlin_cli_files 'txt'
            else
                _quorlin_cli_pictures
            fi
            ;;
        summary) _quorlin_cli_files 'qls' ;;
        thumbnail)
            if ((operand == 0)); then
                _quorlin_cli_pictures
            elif ((operand == 1)); then
                _quorlin_cli_files 'png'
            fi
            ;;
        decompress)
            if ((operand == 0)); then
                COMPREPLY=($(compgen -W "rle pletter zx0" -- "$cur"))
            else
                _filedir
            fi
            ;;
    esac
} &&
    complete -F _quorlin_cli quorlin-cli

# ex: filetype=sh
