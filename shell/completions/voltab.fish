# fish completion for voltab, loaded from vendor_completions.d the first time voltab is
# completed.

# The options, one a line: their names; "alone" for one that answers by itself (offered only
# on an empty line, and nothing after it); "mode" for one of the answers that go one at a time
# (offered while no other is on the line); "with=A,B" for one that goes with another (offered
# once one of those is on the line); "value=WHAT" for one followed by a value (nothing is
# offered for the value); after "|", what it does.
set -g __voltab_options \
    '--help -h     alone                       | the settings, and where the notes file is' \
    '--version -V  alone                       | the version' \
    '--list        mode                        | every mapped drive: its state, space and note' \
    '--check       mode                        | whether the drives are ready: the exit status' \
    '--watch       mode                        | a line at each change of the drives, for a bar' \
    '--json        with=--list,--check,--watch | the answer as JSON, for scripts' \
    '--interval    with=--watch value=SECONDS  | the seconds between the rounds of --watch'

# The fields of an entry: its names, then "alone", "mode", "with=..." and "value=...".
function __voltab_fields --argument-names entry
    string split -n ' ' -- (string split -m 1 '|' -- $entry)[1]
end

# Whether the option of entry INDEX is offered on the command line as it is so far.
function __voltab_offers --argument-names index
    set -l before (commandline -opc)[2..-1]
    for entry in $__voltab_options
        set -l fields (__voltab_fields $entry)
        # Nothing after an option that answers by itself.
        if contains -- alone $fields
            for name in (string match -- '-*' $fields)
                contains -- $name $before; and return 1
            end
        end
        # Nor for the value that comes after one that takes it.
        if set -q before[1]; and string match -q -- 'value=*' $fields
            contains -- $before[-1] (string match -- '-*' $fields); and return 1
        end
    end
    set -l fields (__voltab_fields $__voltab_options[$index])
    # Each option once.
    for name in (string match -- '-*' $fields)
        contains -- $name $before; and return 1
    end
    if contains -- alone $fields
        test (count $before) -eq 0
        return
    end
    # One mode at a time.
    if contains -- mode $fields
        for entry in $__voltab_options
            set -l others (__voltab_fields $entry)
            if contains -- mode $others
                contains -- $others[1] $before; and return 1
            end
        end
    end
    set -l with (string split -n , -- (string replace -f 'with=' '' -- $fields))
    test (count $with) -eq 0; and return 0
    for name in $with
        contains -- $name $before; and return 0
    end
    return 1
end

complete -c voltab -f
for index in (seq (count $__voltab_options))
    set -l entry $__voltab_options[$index]
    set -l fields (__voltab_fields $entry)
    set -l flags
    for name in (string match -- '-*' $fields)
        if string match -q -- '--*' $name
            set -a flags -l (string sub -s 3 -- $name)
        else
            set -a flags -s (string sub -s 2 -- $name)
        end
    end
    # An option followed by a value takes it, and offers nothing for it.
    string match -q -- 'value=*' $fields; and set -a flags -x
    complete -c voltab $flags -n "__voltab_offers $index" \
        -d (string trim -- (string split -m 1 '|' -- $entry)[2])
end
