# SPDX-License-Identifier: MIT
# Bash completion of the tavrolin tool, installed as share/bash-completion/completions/tavrolin:
# the operations, the options that the operation takes, '-' for a store's standard input, and
# file names for PATH and for plot's -o FILE.
_tavrolin() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local operation="" operands=0 ended=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((!ended)) && [[ $word == -- ]]; then
            ended=1
        elif ((!ended)) && [[ $word == -?* && ! $word =~ ^-([0-9.]|inf$|nan$) ]]; then
            # An option; a negative number is an operand. A follow's -n and plot's -o take the
            # next word as their value.
            [[ $word == -o || $word == --output || ($operation == follow-* && ($word == -n || $word == --lines)) ]] && ((i++))
            continue
        elif [[ -z $operation ]]; then
            operation=$word
        else
            ((operands++))
        fi
    done
    local options="--help --version --"
    case $operation in
        store-stuff | store-stats) options+=" --lines" ;;
        list-stuff | list-stats) options+=" --number" ;;
        check) options+=" --stuff --stats" ;;
        follow-stuff | follow-stats) options+=" --lines --number" ;;
        summary) options+=" --json --ascii" ;;
        plot) options+=" --output" ;;
        "") options+=" --lines --number --stuff --stats --json --ascii --output" ;;
    esac
    # The operands before PATH: a store's TEXT or VALUE, a gather's COUNT.
    local before=0
    [[ $operation == store-* || $operation == gather-* ]] && before=1
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    if ((!ended)) && [[ $previous == -o || $previous == --output ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$current"))
    elif ((!ended)) && [[ $operation == follow-* && ($previous == -n || $previous == --lines) ]]; then
        COMPREPLY=()
    elif ((!ended)) && [[ $current == -* && ! $current =~ ^-[0-9.] ]]; then
        [[ $operation == store-* ]] && ((operands == 0)) && options+=" -"
        COMPREPLY=($(compgen -W "$options" -- "$current"))
    elif [[ -z $operation ]]; then
        COMPREPLY=($(compgen -W "store-stuff gather-stuff list-stuff count-stuff store-stats gather-stats
                                  list-stats count-stats check follow-stuff follow-stats summary plot" -- "$current"))
    elif ((operands < before)); then
        # Only a store's '-' is known of these.
        [[ $operation == store-* ]] && COMPREPLY=($(compgen -W "-" -- "$current"))
    elif ((operands == before)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$current"))
    fi
}
complete -F _tavrolin tavrolin
