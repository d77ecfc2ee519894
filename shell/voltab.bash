# voltab for bash: after the program the shell stays on the drive and directory that were
# current in it. Source this file from ~/.bashrc:
#     . /usr/share/voltab/shell/voltab.bash
voltab() {
    local voltab_cwd voltab_status voltab_dir
    voltab_cwd=$(command mktemp "${TMPDIR:-/tmp}/voltab-cwd.XXXXXX") || return
    VOLTAB_CWD_FILE="$voltab_cwd" command voltab "$@"
    voltab_status=$?
    if [ -s "$voltab_cwd" ]; then
        # $(...) strips the newlines that may end a directory's name: a sentinel after the
        # path keeps them, and goes again.
        voltab_dir=$(command cat -- "$voltab_cwd"; printf x)
        voltab_dir=${voltab_dir%x}
        if [ "$voltab_dir" != "$PWD" ]; then
            cd -- "$voltab_dir" || true
        fi
    fi
    command rm -f -- "$voltab_cwd"
    return "$voltab_status"
}
