# A printer that hangs in a real terminal: Ctrl-C ends the wait for a print
# command that never finishes, as "Break", and stops the command; a print
# command that fails has what it said shown below the failure report, once
# the terminal is restored.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

term_write_shop "$KT_TMP"

# Opens SHOP and prints a report of NAME, titled T, to the printer.
print_report() {
    term_open_database SHOP
    term_print_report NAME
}

term_start -c "$KT_TMP" 80 25 "$KARTEI" --printer '|echo $$ >command.pid; exec sleep 20'
print_report
term_until "the print command to start" "$KT_TIMEOUT" test -s "$KT_TMP/command.pid"
# While it waits for the command the screen shows the report's last state.
term_wait_row 25 "press (ESC) to stop printing"
term_keys C-c
term_expect_exit 1
term_shows "Break in line" || term_fail "no Break on the screen"
kill -0 "$(cat "$KT_TMP/command.pid")" 2>/dev/null && term_fail "the print command still runs"

term_start -c "$KT_TMP" 80 25 "$KARTEI" --printer '|cat >/dev/null; echo the tray is empty >&2; exit 2'
print_report
term_expect_exit 1
term_shows "Device Fault in line" || term_fail "no Device Fault on the screen"
# The line is longer than the pane: its rows are read back joined.
term_tmux capture-pane -p -J -t "$KT_TARGET" | grep -qF \
    'kartei: printer command "cat >/dev/null; echo the tray is empty >&2; exit 2" ended with status 2: the tray is empty' ||
    term_fail "the command's words are not below the report"
