# Function keys over a slow link: F4 (Escape O S on this terminal) whose
# bytes come 40 ms or 100 ms apart is still F4 under the default escape
# delay, which an ESCDELAY that is no number leaves; ESCDELAY, as for every
# ncurses program, sets another, and under one of 25 ms the same bytes are
# Escape (a beep) and the letters O and S when they come 300 ms apart.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

term_write_stock "$KT_TMP"

# send_f4_slowly GAP: the bytes of F4, GAP seconds apart.
send_f4_slowly() {
    term_keys Escape
    sleep "$1"
    term_type O
    sleep "$1"
    term_type S
}

while read -r delay gap row; do
    if [ "$delay" = default ]; then
        term_start -c "$KT_TMP" 80 25 env -u ESCDELAY "$KARTEI"
    else
        term_start -c "$KT_TMP" 80 25 env ESCDELAY="$delay" "$KARTEI"
    fi
    term_open_database STOCK
    send_f4_slowly "$gap"
    term_wait_row 25 "$row"
done <<'ROWS'
default 0.04 KEY or #n,*,+,-,\ ____________________
default 0.1 KEY or #n,*,+,-,\ ____________________
soon 0.1 KEY or #n,*,+,-,\ ____________________
25 0.3 Your Command:OS_
ROWS
# The lone Escape of the last row beeped.
term_wait_bell
