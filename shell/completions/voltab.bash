# bash completion for voltab. bash-completion loads it from its completions directory the
# first time voltab is completed; without bash-completion, source it from ~/.bashrc.
_voltab() {
    # The options, one a line: their names; "alone" for one that answers by itself (offered
    # only on an empty line, and nothing after it); "mode" for one of the answers that go one
    # at a time (offered while no other is on the line); "with=A,B" for one that goes with
    # another (offered once one of those is on the line); "value=WHAT" for one followed by a
    # value (nothing is offered for the value); after "|", what it does (zsh and fish show it).
    local options=(
        '--help -h     alone                       | the settings, and where the notes file is'
        '--version -V  alone                       | the version'
        '--list        mode                        | every mapped drive: its state, space and note'
        '--check       mode                        | whether the drives are ready: the exit status'
        '--watch       mode                        | a line at each change of the drives, for a bar'
        '--json        with=--list,--check,--watch | the answer as JSON, for scripts'
        '--interval    with=--watch value=SECONDS  | the seconds between the rounds of --watch'
    )
    local cur=${COMP_WORDS[COMP_CWORD]} before=" ${COMP_WORDS[*]:1:COMP_CWORD-1} "
    local prev=${COMP_WORDS[COMP_CWORD-1]} entry word names alone mode with value found offer=()
    local modes=()
    COMPREPLY=()
    # The modes, for each mode to see whether another is on the line.
    for entry in "${options[@]}"; do
        [[ " ${entry%%|*} " == *" mode "* ]] && modes+=(${entry%%[[:space:]]*})
    done
    for entry in "${options[@]}"; do
        names=() alone=false mode=false with=() value=
        for word in ${entry%%|*}; do
            case $word in
                alone) alone=true ;;
                mode) mode=true ;;
                with=*) IFS=, read -ra with <<<"${word#with=}" ;;
                value=*) value=${word#value=} ;;
                *) names+=("$word") ;;
            esac
        done
        for word in "${names[@]}"; do
            # A value comes next, or the line is complete: nothing to offer.
            if [[ -n $value && $prev == "$word" ]] ||
                { $alone && [[ $before == *" $word "* ]]; }; then
                return 0
            fi
            # Each option once.
            [[ $before == *" $word "* ]] && continue 2
        done
        if $alone; then
            [[ $COMP_CWORD -eq 1 ]] || continue
        fi
        if $mode; then
            for word in "${modes[@]}"; do
                [[ $before == *" $word "* ]] && continue 2
            done
        fi
        if [[ ${#with[@]} -gt 0 ]]; then
            found=false
            for word in "${with[@]}"; do
                [[ $before == *" $word "* ]] && found=true
            done
            $found || continue
        fi
        offer+=("${names[@]}")
    done
    mapfile -t COMPREPLY < <(compgen -W "${offer[*]}" -- "$cur")
}
complete -F _voltab voltab
