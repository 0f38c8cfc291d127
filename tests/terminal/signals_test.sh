# Signals from outside in the middle of a form, after one record has been
# confirmed. SIGQUIT and SIGUSR1, which would end the program at once, end
# it as Break does: the failure report, status 1. SIGABRT, which reports a
# fault of the program itself, ends it at once as that signal (128 + 6).
# Each time the alternate screen is off, the terminal's modes are as they
# were before (stty), and the record confirmed is kept.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

script='modes=$(stty -g); "$0"; status=$?;'
script+=' [ "$(stty -g)" = "$modes" ] && echo MODES-KEPT; echo "status $status"'

while read -r signal status; do
    term_write_stock "$KT_TMP"
    rm -f "$KT_TMP/STOCK.DTA"
    term_start -c "$KT_TMP" 80 25 sh -c "$script" "$KARTEI"
    term_open_database STOCK
    term_keys F1
    term_wait_row 3 "NAME         ____________________"
    for answer in BOLT 12 Y; do
        term_type "$answer"
        term_keys Enter
    done
    term_wait_row 1 "                     ADDING AT # 2"
    term_type NU
    term_wait_row 3 "NAME         NU__________________"
    kill -"$signal" "$(term_child_pid)"
    term_wait_for "status $status"
    term_wait_for MODES-KEPT
    [ "$(term_alternate_on)" = 0 ] || term_fail "SIG$signal: the alternate screen is still on"
    [ "$status" = 1 ] && term_wait_for "Break in line"
    head -c 26 "$KT_TMP/STOCK.DTA" | grep -q '^BOLT                12   ' ||
        term_fail "SIG$signal: the record confirmed is not in STOCK.DTA"
done <<'ROWS'
QUIT 1
USR1 1
ABRT 134
ROWS
