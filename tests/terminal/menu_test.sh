# kartei's menu on a real terminal: F8 shows the layout, F10 and Y end the
# program with exit status 0.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

term_write_stock "$KT_TMP"
term_start -c "$KT_TMP" 80 25 "$KARTEI"
term_open_database STOCK
term_wait_row 1 "FILE:STOCK"

term_keys F8
term_wait_row 1 "                             THE RECORD LAYOUT"
term_wait_row 3 "NAME          20"
term_wait_row 4 "QTY#           5"
term_keys Enter
term_wait_row 25 "Your Command:___"

# Alt+0 is F10 on terminals that keep F10 for themselves.
term_keys M-0
term_wait_row 25 "Quit?_"
term_type "N"
term_keys Enter
term_wait_row 25 "Your Command:___"
term_keys F10
term_wait_row 25 "Quit?_"
term_type "Y"
term_keys Enter
term_expect_exit 0
