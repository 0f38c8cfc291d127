# The terminals kartei meets besides a plain one. A terminal type without
# cursor addressing (dumb) is refused as an unknown one is: one line on
# standard error names TERM and what it lacks, and not a byte goes to the
# terminal, whose modes stay as they were. With standard output (or input
# too) redirected, the screen is drawn on the terminal itself, its keys are
# read there, and the file gets nothing.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

term_write_stock "$KT_TMP"

# The shell around kartei waits for Enter, so that the recording of the
# pane's bytes has begun when kartei starts.
run_refused() {
    local script='read go; modes=$(stty -g); TERM=$1 "$0" 2>errors.txt; status=$?;'
    script+=' [ "$(stty -g)" = "$modes" ] && echo MODES-KEPT; echo "status $status"'
    term_start -c "$KT_TMP" 80 25 sh -c "$script" "$KARTEI" "$1"
    : >"$KT_TMP/sent.txt"
    term_record "$KT_TMP/sent.txt"
    term_keys Enter
    term_wait_for "status 1"
}

while IFS='|' read -r type reason; do
    run_refused "$type"
    sent=$(od -An -c "$KT_TMP/sent.txt" | tr -s ' \n' ' ')
    [ "$sent" = ' \r \n M O D E S - K E P T \r \n s t a t u s 1 \r \n ' ] ||
        term_fail "TERM=$type: the terminal was sent:$sent"
    expected="kartei: Device I/O Error: the terminal type TERM=\"$type\" $reason; headless mode (--keys FILE) needs none"
    [ "$(cat "$KT_TMP/errors.txt")" = "$expected" ] ||
        term_fail "TERM=$type: standard error: $(cat "$KT_TMP/errors.txt")"
done <<'ROWS'
dumb|cannot place the cursor (terminfo has no cup), which the screen needs
no-such-terminal|is unknown here
ROWS

# Redirected: the session goes on on the terminal, to the end.
for redirection in '>out.txt' '</dev/null >out.txt 2>&1'; do
    rm -f "$KT_TMP/out.txt"
    term_start -c "$KT_TMP" 80 25 sh -c "\"\$0\" $redirection; echo \"status \$?\"" "$KARTEI"
    term_open_database STOCK
    term_keys F8
    term_wait_row 1 "                             THE RECORD LAYOUT"
    term_keys Enter
    term_wait_row 25 "Your Command:___"
    term_keys F10
    term_type Y
    term_keys Enter
    term_wait_for "status 0"
    [ -e "$KT_TMP/out.txt" ] && [ ! -s "$KT_TMP/out.txt" ] ||
        term_fail "kartei $redirection wrote into the file: $(od -c "$KT_TMP/out.txt" | head -5)"
done
