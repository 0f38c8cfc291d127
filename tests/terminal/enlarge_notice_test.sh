# While the notice to enlarge the terminal hides the screen, keys do not act
# on it: each rings the bell and is dropped, and the screen comes back as it
# was when the terminal is large enough again.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

term_write_stock "$KT_TMP"
term_start -c "$KT_TMP" 80 25 "$KARTEI"
term_open_database STOCK

term_resize 80 24
term_wait_for "Please enlarge the terminal to 80 x 25"
for key in F8 a Enter M-0; do
    term_keys "$key"
    term_wait_bell
done
term_resize 80 25
term_wait_row 25 "Your Command:___"
term_wait_row 1 "FILE:STOCK"

# The keys typed under the notice are gone: the next ones act as usual.
term_keys F8
term_wait_row 1 "                             THE RECORD LAYOUT"
