# SPDX-License-Identifier: MIT
# Bash completion of the tavrolin tool, installed as share/bash-completion/completions/tavrolin:
# the operations, the options that the operation takes, '-' for a store's standard input, and
# file names for PATH.
_tavrolin() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local operation="" operands=0 ended=0 i word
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
        list-stuff | list-stats) options+=" --number" ;;
        check) options+=" --stuff --stats" ;;
        "") options+=" --lines --number --stuff --stats" ;;
    esac
    # The operands before PATH: a store's TEXT or VALUE, a gather's COUNT.
    local before=0
    [[ $operation == store-* || $operation == gather-* ]] && before=1
    if ((!ended)) && [[ $current == -* && ! $current =~ ^-[0-9.] ]]; then
        [[ $operation == store-* ]] && ((operands == 0)) && options+=" -"
        COMPREPLY=($(compgen -W "$options" -- "$current"))
    elif [[ -z $operation ]]; then
        COMPREPLY=($(compgen -W "store-stuff gather-stuff list-stuff count-stuff store-stats gather-stats
                                  list-stats count-stats check" -- "$current"))
    elif ((operands < before)); then
        # Only a store's '-' is known of these.
        [[ $operation == store-* ]] && COMPREPLY=($(compgen -W "-" -- "$current"))
    elif ((operands == before)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$current"))
    fi
}
complete -F _tavrolin tavrolin
