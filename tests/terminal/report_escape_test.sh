# A long report on the screen of a real terminal stops at once on Escape:
# the label report of 9999 records ends long before its last record. The
# program is held while the answer that starts the report and Escape are
# typed, so that Escape is waiting when the report begins, however fast the
# report runs: its first look for Escape finds it.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

printf 'NAME\r\n 10 \r\n\032' >"$KT_TMP/SHOP.HDR"
awk 'BEGIN { for (r = 1; r <= 9999; ++r) printf "%-10s\r", sprintf("R%04d", r);
             printf "\\%10s", "" }' >"$KT_TMP/SHOP.DTA"
awk 'BEGIN { for (r = 1; r <= 9999; ++r) printf "R%s%04d", substr(sprintf("%04d", r), 1, 1), r;
             printf "\\     " }' >"$KT_TMP/SHOP.INX"

term_start -c "$KT_TMP" 80 25 "$KARTEI"
term_open_database SHOP
# A label format of NAME alone, not saved, on the screen, all records.
term_compose_labels NAME
term_type A
term_wait_row 25 "List All records or Selected (A or S):A"
term_hold
term_keys Enter
term_keys Escape
term_release
term_wait_row 25 " Press (ENTER):_"
# Not one label: the look before the first record found Escape.
term_screen | grep -q "R[0-9]" && term_fail "the report went on after Escape"
term_keys Enter
term_wait_row 25 "Your Command:___"
