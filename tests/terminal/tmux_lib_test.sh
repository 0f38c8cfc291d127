# The terminal test helpers themselves, shown on small programs of the
# system's shell: typing, reading rows and the cursor, bells, resizing,
# exit statuses, and a wait that runs out failing with the pane printed.
# Argument 1 (the build directory) is not needed here.
source "$(dirname "$0")/lib.sh"

expect_equal() {
    [ "$1" = "$2" ] || term_fail "$3: got \"$1\", expected \"$2\""
}

# Typing into cat: the terminal echoes the line, cat writes it again.
term_start 80 25 cat
term_type "hello é"
term_wait_row 1 "hello é"
term_wait_cursor 1 8
term_keys Enter
term_wait_row 2 "hello é"
expect_equal "$(term_screen | sed -n 3p)" "" "row 3 of the whole pane"
term_wait_cursor 3 1
term_keys C-d
term_expect_exit 0

# A bell rung by the program is seen; none before it.
term_start 80 25 sh -c 'echo ready; read line; printf "\a"; echo rung; read line; exit 3'
term_wait_for ready
sleep 0.5
expect_equal "$(term_bells)" 0 "bells before any was rung"
term_keys Enter
term_wait_bell
term_wait_for rung
term_keys Enter
term_expect_exit 3

# The program sees the size the pane is given, and the new one after a resize.
term_start -c "$KT_TMP" 80 25 sh -c 'pwd; while read line; do stty size; done'
term_wait_row 1 "$KT_TMP"
term_keys Enter
term_wait_for "25 80"
term_resize 40 20
term_keys Enter
term_wait_for "20 40"

# A wait that runs out fails the test and shows what the pane held.
failed=0
(term_wait_for "never shown" 1) 2>"$KT_TMP/failure" || failed=1
expect_equal "$failed" 1 "a wait for a text that never comes"
grep -q '^FAIL: timed out after 1s waiting for "never shown" on the pane' "$KT_TMP/failure" ||
    term_fail "the failure names what was awaited: $(cat "$KT_TMP/failure")"
grep -qx '20 40' "$KT_TMP/failure" || term_fail "the failure shows the pane"

echo "PASS"
