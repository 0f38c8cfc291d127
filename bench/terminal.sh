#!/bin/bash
# The terminal part of the speed benchmark (make bench): kartei on a real
# terminal (a tmux pane of 80 x 25) writes the label report of the 9,999
# records of SHOP (NAME alone) to the screen; prints how long it took from
# the Enter that starts it to the prompt that ends it, the bytes the report
# sent to the terminal, and the bytes one key typed at a question sends.
#
#   bench/terminal.sh BUILD_DIR
#
# Uses the databases bench/run.sh wrote into BUILD_DIR/bench/drive.

build=$(cd "$1" && pwd)
source "$(dirname "$0")/../tests/terminal/lib.sh"
KT_TIMEOUT=30

output=$KT_TMP/.terminal-bytes
bytes_sent() { wc -c <"$output" | tr -d ' '; }
# settled: the bytes the pane has been sent, once they stop coming.
settled() {
    local before=-1 now
    now=$(bytes_sent)
    while [ "$now" != "$before" ]; do
        sleep 0.2
        before=$now
        now=$(bytes_sent)
    done
    echo "$now"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

term_start -c "$build/bench/drive" 80 25 "$build/kartei"
term_wait_row 25 "Which drive (ABCD) has the Data:_"
for answer in C SHOP; do term_type "$answer"; term_keys Enter; done
term_wait_row 25 "Your Command:___"
: >"$output"
term_tmux pipe-pane -o -t "$KT_TARGET" "cat >>$output"

# One key typed at a question, and Backspace to take it back.
before=$(settled)
term_type L
term_wait_row 25 "Your Command:L__"
key_bytes=$(($(settled) - before))
term_keys BSpace
term_wait_row 25 "Your Command:___"

# A label format of NAME alone, not saved, on the screen, all records.
term_compose_labels NAME
term_type A
before=$(settled)
start=$(now_ms)
term_keys Enter
until term_row_is 25 " Press (ENTER):_"; do
    [ $(($(now_ms) - start)) -lt $((KT_TIMEOUT * 1000)) ] || term_fail "the report did not end"
    sleep 0.005
done
took=$(($(now_ms) - start))
report_bytes=$(($(settled) - before))
term_keys Enter
term_wait_row 25 "Your Command:___"

echo
echo "On a terminal (tmux, 80 x 25): the label report of 9,999 records took" \
    "${took} ms ($report_bytes bytes to the terminal); bytes to the terminal for one key" \
    "typed at a question: $key_bytes."
