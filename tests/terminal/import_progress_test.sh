# The import on a terminal: with standard error a terminal, a file of
# thousands of rows shows how far the import is, on one line rewritten in
# place, and then the line of what was added.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

{
    printf 'NAME,QTY#\r\n'
    seq 1 5000 | awk '{ printf "Part %d,%d\r\n", $1, $1 % 97 }'
} >"$KT_TMP/big.csv"

term_start -c "$KT_TMP" 80 25 "$KARTEI" --drive "C=$KT_TMP" --import C:BIG --from big.csv --define
term_expect_exit 0
term_row_is 1 "importing: 5000 of 5000 records" || term_fail "no progress line"
term_row_is 2 "C:BIG: 5000 records added at slots 1 to 5000" || term_fail "no summary line"
