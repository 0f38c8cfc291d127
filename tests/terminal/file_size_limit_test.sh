# A file size limit (ulimit -f) on a real terminal: the ADD that would grow
# the data file past it (at once, as it places the data end record one
# further) ends through the failure report as "Disk full",
# with the terminal restored and the file named below the report, rather
# than the program being killed by SIGXFSZ; the next opening finds the
# records of before.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

term_write_shop "$KT_TMP"

# The data end record one further needs the file's first block of 128
# bytes, more than the limit allows.
term_start -c "$KT_TMP" 80 25 prlimit --fsize=100 "$KARTEI"
term_open_database SHOP
term_keys F1
term_expect_exit 1
term_shows "Disk full in line" || term_fail "no Disk full on the screen"
term_tmux capture-pane -p -J -t "$KT_TARGET" |
    grep -qF "kartei: C:SHOP.DTA ($KT_TMP/SHOP.DTA): File too large" ||
    term_fail "the file is not named below the report"

"$KARTEI" --drive "C=$KT_TMP" --export C:SHOP --to "$KT_TMP/shop.csv" >/dev/null ||
    term_fail "the database does not open again"
printf 'NAME\r\nBOLT\r\nNUT\r\n' | cmp -s - "$KT_TMP/shop.csv" ||
    term_fail "the records are not those of before: $(cat -A "$KT_TMP/shop.csv")"
if [ -e "$KT_TMP/.SHOP.journal" ]; then term_fail "the journal is left"; fi
