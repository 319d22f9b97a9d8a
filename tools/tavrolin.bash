# SPDX-License-Identifier: MIT
# Bash completion of the tavrolin tool, installed as share/bash-completion/completions/tavrolin:
# the operations, the options that the operation takes, '-' for a store's standard input, and
# file names for PATH, whole whatever they hold (spaces, quotes, other special characters).

# The word as the shell will read it: quotes and backslashes removed, into REPLY.
_tavrolin_dequote() {
    local in=$1 c quote="" i
    REPLY=""
    for ((i = 0; i < ${#in}; i++)); do
        c=${in:i:1}
        if [[ -n $quote ]]; then
            if [[ $c == "$quote" ]]; then
                quote=""
            elif [[ $quote == '"' && $c == '\' ]] && ((i + 1 < ${#in})); then
                ((i++))
                REPLY+=${in:i:1}
            else
                REPLY+=$c
            fi
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
        elif [[ $c == '\' ]]; then
            ((i++))
            REPLY+=${in:i:1}
        else
            REPLY+=$c
        fi
    done
}

_tavrolin() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local operation="" operands=0 ended=0 i word REPLY
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((!ended)) && [[ $word == -- ]]; then
            ended=1
        elif ((!ended)) && [[ $word == -?* && ! $word =~ ^-([0-9.]|inf$|nan$) ]]; then
            continue  # an option; a negative number is an operand
        elif [[ -z $operation ]]; then
            operation=$word
        else
            ((operands++))
        fi
    done
    local options="--help --version --"
    case $operation in
        store-stuff | store-stats) options+=" --lines" ;;
        list-stuff) options+=" --number --records --quiet" ;;
        list-stats) options+=" --number --quiet" ;;
        count-stuff | count-stats | check-stuff | check-stats) options+=" --quiet" ;;
        check) options+=" --stuff --stats --quiet" ;;
        "") options+=" --lines --number --records --quiet" ;;
    esac
    # The operands before PATH: a store's TEXT or VALUE, a gather's COUNT.
    local before=0
    [[ $operation == store-* || $operation == gather-* ]] && before=1
    COMPREPLY=()
    if ((!ended)) && [[ $current == -* && ! $current =~ ^-[0-9.] ]]; then
        [[ $operation == store-* ]] && ((operands == 0)) && options+=" -"
        COMPREPLY=($(compgen -W "$options" -- "$current"))
    elif [[ -z $operation ]]; then
        COMPREPLY=($(compgen -W "store-stuff gather-stuff list-stuff count-stuff check-stuff store-stats gather-stats
                                  list-stats count-stats check-stats reset-stats" -- "$current"))
    elif ((operands < before)); then
        # Only a store's '-' is known of these.
        [[ $operation == store-* ]] && COMPREPLY=($(compgen -W "-" -- "$current"))
    elif ((operands == before)); then
        # One name a line, each whole; bash quotes them as file names.
        compopt -o filenames 2>/dev/null
        _tavrolin_dequote "$current"
        mapfile -t COMPREPLY < <(compgen -f -- "$REPLY")
    fi
}
complete -F _tavrolin tavrolin
