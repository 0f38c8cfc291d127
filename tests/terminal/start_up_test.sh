# kartei on a real terminal: the banner's frame as box-drawing characters,
# Left arrow editing like Backspace, the bell for a refused key, the notice
# on a terminal too small, and a usable terminal after the program ends.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

expect_equal() {
    [ "$1" = "$2" ] || term_fail "$3: got \"$1\", expected \"$2\""
}

term_start -c "$KT_TMP" 80 25 "$KARTEI"
term_wait_row 25 "Which drive (ABCD) has the Data:_"
expect_equal "$(term_row 1)" "                         ╔═══════════════════════════╗" "logo frame"
expect_equal "$(term_row 2)" "                         ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║" "shade"
term_wait_cursor 25 33

# A refused key rings the bell and changes nothing.
term_type "x"
term_wait_bell
expect_equal "$(term_row 25)" "Which drive (ABCD) has the Data:_" "after a refused key"

# Left arrow takes the last character back, like Backspace.
term_type "c"
term_wait_row 25 "Which drive (ABCD) has the Data:c"
term_keys Left
term_wait_row 25 "Which drive (ABCD) has the Data:_"
term_type "C"
term_keys Enter
term_wait_row 25 "WHAT FILE:________"
term_type "ABX"
term_keys BSpace
term_wait_row 25 "WHAT FILE:AB______"

# Too small a terminal shows the notice; enlarging brings the screen back.
term_resize 80 24
term_wait_for "enlarge"
term_resize 80 25
term_wait_row 25 "WHAT FILE:AB______"
term_wait_row 5 "These files are defined:"

# Ctrl-C ends the program as a Break (exit status 1) and leaves the
# terminal usable: the shell after it finds the line discipline restored.
term_keys C-c
term_wait_for "Break in line"
term_expect_exit 1
check='stty -a | grep -q " icanon" && stty -a | grep -q " echo " && echo TERMINAL-OK'
term_start -c "$KT_TMP" 80 25 sh -c "$(printf '%q' "$KARTEI"); echo status \$?; $check"
term_wait_row 25 "Which drive (ABCD) has the Data:_"
term_keys C-c
term_wait_for "status 1"
term_wait_for "TERMINAL-OK"
