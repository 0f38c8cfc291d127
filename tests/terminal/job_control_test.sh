# Job control from a shell on a real terminal: Ctrl-Z (and SIGTSTP sent
# from outside) restores the terminal and stops kartei, at a question and
# in the middle of a wait on the printer; the shell's fg brings it back with
# the screen as it was, and it goes on where it stopped.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

term_write_shop "$KT_TMP"

# An interactive shell with job control runs kartei as a job of its own.
term_start -c "$KT_TMP" 80 25 env PS1='$ ' bash --norc --noprofile -i
term_wait_for '$'
# The print command ends when the test says so (the file "go"); kartei
# waits 8 seconds for it, time enough for a busy machine to drive the pane.
term_type "$(printf '%q' "$KARTEI") --printer-timeout 8 --printer '|echo \$\$ >command.pid; until [ -e go ]; do sleep 0.1; done'"
term_keys Enter
term_wait_row 25 "Which drive (ABCD) has the Data:_"
term_type C
term_keys Enter
term_type SHOP
term_keys Enter
term_wait_row 25 "Your Command:___"

# settled_screen: the pane once it has stopped changing.
settled_screen() {
    local earlier now
    now=$(term_screen)
    until earlier=$now; sleep 0.2; now=$(term_screen); [ "$now" = "$earlier" ]; do :; done
    printf '%s\n' "$now"
}

# wait_for_screen DESCRIPTION SCREEN: waits until the pane is SCREEN again.
wait_for_screen() {
    local deadline=$((SECONDS + KT_TIMEOUT))
    until [ "$(settled_screen)" = "$2" ]; do
        [ "$SECONDS" -lt "$deadline" ] || { printf -- '--- %s ---\n%s\n' "$1" "$2" >&2; term_fail "timed out waiting for $1"; }
    done
}

before=$(settled_screen)

# stop_and_resume HOW [SECONDS]: stops kartei (C-z typed, or SIGTSTP sent),
# checks that the shell has the terminal, and after SECONDS (none unless
# given) brings kartei back with fg.
stop_and_resume() {
    if [ "$1" = C-z ]; then
        term_keys C-z
    else
        # kartei is the one child of the pane's shell.
        kill -TSTP "$(term_child_pid)"
    fi
    term_wait_for "Stopped"
    term_shows "Your Command:" && term_fail "the screen was not restored for the shell"
    sleep "${2:-0}"
    term_type fg
    term_keys Enter
}

stop_and_resume C-z
wait_for_screen "the screen as it was" "$before"
stop_and_resume SIGTSTP
wait_for_screen "the screen as it was" "$before"

# The menu still answers, and a report to the printer waits for the print
# command to end: stopped longer than that wait may last, and brought back,
# it goes on waiting, since the time stopped does not count.
term_print_report NAME
term_until "the print command to start" "$KT_TIMEOUT" test -s "$KT_TMP/command.pid"
term_wait_row 25 "press (ESC) to stop printing"
waiting=$(settled_screen)
stop_and_resume C-z 9
wait_for_screen "the printer wait as it was" "$waiting"
: >"$KT_TMP/go"
term_wait_row 25 "Your Command:___"
term_keys F10
term_type Y
term_keys Enter
# fg gives the shell the status of the job it brought back.
term_wait_row 25 '$'
term_type 'echo "ended $?"'
term_keys Enter
term_wait_for "ended 0"
