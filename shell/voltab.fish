# voltab for fish: after the program the shell stays on the drive and directory that were
# current in it. Installed in fish's vendor_functions.d, it is loaded on first use by itself;
# from elsewhere, link it into ~/.config/fish/functions/ or source it from config.fish.
function voltab --wraps voltab --description 'VOLTAB, staying on the drive and directory selected in it'
    set -l tmp /tmp
    set -q TMPDIR[1]; and set tmp $TMPDIR
    set -l voltab_cwd (command mktemp "$tmp/voltab-cwd.XXXXXX"); or return
    VOLTAB_CWD_FILE=$voltab_cwd command voltab $argv
    set -l voltab_status $status
    if test -s "$voltab_cwd"
        # -N keeps the newlines that may end a directory's name (a command substitution
        # would split on them, and string collect strips them).
        set -l voltab_dir (string collect -N <"$voltab_cwd")
        if test "$voltab_dir" != "$PWD"
            cd -- "$voltab_dir"
        end
    end
    command rm -f -- "$voltab_cwd"
    return $voltab_status
end
