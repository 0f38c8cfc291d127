# Helpers for terminal tests: they run a real program in a detached tmux
# server of their own (its own socket, so tests never meet each other or a
# user's tmux), type keys into it and read back what the pane shows.
#
#   source "$(dirname "$0")/lib.sh"
#   term_start -c "$KT_TMP" 80 25 "$BUILD_DIR/kartei"
#   term_wait_for "Which drive"
#   term_type "C"; term_keys Enter
#   term_wait_row 25 "WHAT FILE:"
#
# Every wait polls the pane for at most KT_TIMEOUT seconds (10 unless set
# before sourcing, or given to the call); when it runs out the test fails
# with the pane printed. Rows and columns are counted from 1; rows are
# compared with their trailing blanks left out. The pane runs with
# TERM=screen in the locale KT_LOCALE (C.UTF-8 unless set). KT_TMP is a
# scratch directory removed at the end, like the tmux server.

KT_TIMEOUT=${KT_TIMEOUT:-10}
KT_LOCALE=${KT_LOCALE:-C.UTF-8}
KT_SOCKET=kartei-test-$$
KT_TARGET=kartei-test:0.0
KT_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kartei-term.XXXXXX")
KT_BELLS=$KT_TMP/.bells
KT_BELLS_SEEN=0
KT_STATUS=$KT_TMP/.status
KT_PID=$KT_TMP/.pid
trap term_stop EXIT

term_tmux() { LC_ALL=$KT_LOCALE tmux -L "$KT_SOCKET" -f "$KT_TMP/.tmux.conf" "$@"; }

# term_fail MESSAGE: ends the test as failed, with the pane printed.
term_fail() {
    echo "FAIL: $*" >&2
    echo "--- pane ---" >&2
    term_tmux capture-pane -p -t "$KT_TARGET" >&2 2>/dev/null
    echo "--- end of pane ---" >&2
    exit 1
}

# term_start [-c DIR] COLUMNS ROWS COMMAND [ARGUMENT]...: runs the command
# in a pane of that size (in DIR, else the current directory). The pane
# stays when the command ends, so its last screen can be read. A shell
# around the command notes its exit status (128 + N after signal N), since
# tmux itself does not always learn it, and its process id.
term_start() {
    local directory=$PWD
    if [ "$1" = -c ]; then directory=$2; shift 2; fi
    local columns=$1 rows=$2
    shift 2
    term_end_program
    term_tmux kill-server 2>/dev/null
    cat >"$KT_TMP/.tmux.conf" <<EOF
set -g status off
set -g remain-on-exit on
set -g remain-on-exit-format ""
set -g default-terminal screen
set -g default-shell /bin/sh
set -g monitor-bell on
set -g bell-action any
set-hook -g alert-bell 'run-shell "echo bell >> $KT_BELLS"'
EOF
    : >"$KT_BELLS"
    KT_BELLS_SEEN=0
    rm -f "$KT_STATUS" "$KT_PID"
    term_tmux new-session -d -s kartei-test -x "$columns" -y "$rows" -c "$directory" \
        "sh -c 'echo \$\$ >\"\$0\"; exec \"\$@\"' $(printf '%q ' "$KT_PID" "$@");
         echo \$? >$(printf '%q' "$KT_STATUS")" ||
        term_fail "cannot start tmux"
    term_until "the program to start" "$KT_TIMEOUT" test -s "$KT_PID"
}

# term_hold: stops the program (SIGSTOP) until term_release lets it go on
# (SIGCONT). What is typed meanwhile waits in the terminal for it, as keys
# typed ahead do: so a test can have a key waiting at a step that passes
# too quickly to be caught.
term_hold() { kill -STOP "$(cat "$KT_PID")"; }
term_release() { kill -CONT "$(cat "$KT_PID")"; }

# term_type TEXT...: types the texts literally (no key names).
term_type() {
    local text
    for text in "$@"; do term_tmux send-keys -t "$KT_TARGET" -l -- "$text"; done
}

# term_keys KEY...: presses keys by tmux's names (Enter, Escape, BSpace, Tab,
# F1, Up, Left, Home, PPage, NPage, IC, DC, C-c, M-1, ...).
term_keys() { term_tmux send-keys -t "$KT_TARGET" "$@"; }

# term_screen: the whole pane, one line a row.
term_screen() { term_tmux capture-pane -p -t "$KT_TARGET"; }

# term_row N: row N of the pane.
term_row() { term_tmux capture-pane -p -t "$KT_TARGET" -S "$(($1 - 1))" -E "$(($1 - 1))"; }

# term_cursor: the cursor's place as ROW,COLUMN.
term_cursor() {
    local place
    place=$(term_tmux display-message -p -t "$KT_TARGET" '#{cursor_y} #{cursor_x}')
    set -- $place
    echo "$(($1 + 1)),$(($2 + 1))"
}

# term_until DESCRIPTION SECONDS COMMAND...: polls until the command succeeds.
term_until() {
    local what=$1 seconds=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || term_fail "timed out after ${seconds}s waiting for $what"
        sleep 0.1
    done
}

# term_alternate_on: 1 while the pane shows the terminal's alternate screen
# (as a full-screen program has it), 0 otherwise.
term_alternate_on() { term_tmux display-message -p -t "$KT_TARGET" '#{alternate_on}'; }

# term_record FILE: from now on, appends every byte the program sends to
# the pane to FILE.
term_record() { term_tmux pipe-pane -o -t "$KT_TARGET" "cat >>$(printf '%q' "$1")"; }

# term_child_pid: the process id of the one child of the program started
# (kartei, run by a shell that term_start started).
term_child_pid() { pgrep -P "$(cat "$KT_PID")"; }

# term_exit_status: the exit status of the ended program, empty while it runs.
term_exit_status() { cat "$KT_STATUS" 2>/dev/null; }

# The conditions that the waits below poll.
term_shows() { term_screen | grep -qF -- "$1"; }
term_row_is() { [ "$(term_row "$1")" = "$2" ]; }
term_cursor_is() { [ "$(term_cursor)" = "$1" ]; }
term_ended() { [ -s "$KT_STATUS" ]; }
term_rang() { [ "$(term_bells)" -gt "$KT_BELLS_SEEN" ]; }

# term_wait_for TEXT [SECONDS]: waits until TEXT appears anywhere on the pane.
term_wait_for() { term_until "\"$1\" on the pane" "${2:-$KT_TIMEOUT}" term_shows "$1"; }

# term_wait_row N TEXT [SECONDS]: waits until row N is exactly TEXT.
term_wait_row() {
    term_until "row $1 to be \"$2\"" "${3:-$KT_TIMEOUT}" term_row_is "$1" "$2"
}

# term_wait_cursor ROW COLUMN [SECONDS]: waits until the cursor is there.
term_wait_cursor() {
    term_until "the cursor at $1,$2" "${3:-$KT_TIMEOUT}" term_cursor_is "$1,$2"
}

# term_bells: how many bells the pane has rung since it started. Bells that
# come very close together may be counted once.
term_bells() { wc -l <"$KT_BELLS" | tr -d ' '; }

# term_wait_bell [SECONDS]: waits for a bell after the ones already waited for.
term_wait_bell() {
    term_until "a bell" "${1:-$KT_TIMEOUT}" term_rang
    KT_BELLS_SEEN=$(term_bells)
}

# term_resize COLUMNS ROWS: gives the pane another size.
term_resize() { term_tmux resize-window -t "$KT_TARGET" -x "$1" -y "$2"; }

# term_expect_exit STATUS [SECONDS]: waits until the program has ended and
# checks its exit status.
term_expect_exit() {
    term_until "the program to end" "${2:-$KT_TIMEOUT}" term_ended
    local status
    status=$(term_exit_status)
    [ "$status" = "$1" ] || term_fail "exit status $status, not $1"
}

# term_write_stock DIR: writes the database STOCK into DIR: the fields
# NAME 20 and QTY# 5, no records.
term_write_stock() {
    printf 'NAME\r\n 20 \r\nQTY#\r\n 5 \r\n\032' >"$1/STOCK.HDR"
    printf '\\\r\n\032' >"$1/STOCK.INX"
}

# term_write_shop DIR: writes the database SHOP into DIR: the field NAME
# 10, the records BOLT and NUT.
term_write_shop() {
    printf 'NAME\r\n 10 \r\n\032' >"$1/SHOP.HDR"
    printf 'BOLT      \rNUT       \r\\          ' >"$1/SHOP.DTA"
    printf 'BO0001NU0002\\     ' >"$1/SHOP.INX"
}

# term_open_database NAME: answers the first questions of kartei, started by
# term_start, with drive C and the database NAME, and waits for the menu.
term_open_database() {
    term_wait_row 25 "Which drive (ABCD) has the Data:_"
    term_type C
    term_keys Enter
    term_type "$1"
    term_keys Enter
    term_wait_row 25 "Your Command:___"
}

# term_compose_labels FIELD: at "Your Command:", starts LIS with a label
# format of FIELD alone (not saved) on the screen, up to the question of
# all records or selected ones.
term_compose_labels() {
    term_keys F6
    local answer
    for answer in "$1" / "" N S; do
        [ -n "$answer" ] && term_type "$answer"
        term_keys Enter
    done
    term_wait_row 25 "List All records or Selected (A or S):_"
}

# term_print_report FIELD: at "Your Command:", starts LIS with a format of
# FIELD alone (not saved) to the printer under the title T for all records,
# and answers "Line up printer." with Enter: the report starts.
term_print_report() {
    term_keys F6
    local answer
    for answer in "$1" "" N P T A; do
        [ -n "$answer" ] && term_type "$answer"
        term_keys Enter
    done
    term_wait_for "Line up printer."
    term_keys Enter
}

# term_end_program: kills what still runs in the pane, with its process
# group, before the pane goes: a program that loses its terminal ends as
# Break, and the leak check of the sanitizer build can then spin for ever
# in the program left without a parent.
term_end_program() {
    [ -s "$KT_PID" ] || return 0
    kill -KILL -- "-$(cat "$KT_PID")" 2>/dev/null
    kill -KILL "$(cat "$KT_PID")" 2>/dev/null
    return 0
}

# term_stop: ends the tmux server and removes KT_TMP (also done at exit).
term_stop() {
    term_end_program
    term_tmux kill-server 2>/dev/null
    rm -rf "$KT_TMP"
}
