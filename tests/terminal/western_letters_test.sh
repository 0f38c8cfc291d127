# Letters beyond ASCII on a real terminal, in UTF-8 and in Latin-1 (the
# locale de_DE.ISO-8859-1; luit between the program and the UTF-8 pane
# turns each Latin-1 byte into its character and back): ü, é and ß typed
# into a record as themselves are shown as they were typed, stored as their
# code page 437 codes (129, 130, 225), and found again by FIN and by the
# record question of DIS. The banner's frame is drawn with box-drawing
# characters in UTF-8 and with ASCII look-alikes in Latin-1, which lacks
# them.
source "$(dirname "$0")/lib.sh"
KARTEI=$1/kartei

# western_letters_on CHARSET FRAME: the session on a terminal of CHARSET
# (UTF-8, or the character set of a German locale), whose banner's top row
# shows FRAME.
western_letters_on() {
    local charset=$1 frame=$2
    printf 'NAME\r\n 10 \r\nCITY\r\n 8 \r\n\032' >"$KT_TMP/STOCK.HDR"
    printf '\\\r\n\032' >"$KT_TMP/STOCK.INX"
    rm -f "$KT_TMP/STOCK.DTA"

    if [ "$charset" = UTF-8 ]; then
        term_start -c "$KT_TMP" 80 25 "$KARTEI"
    else
        term_start -c "$KT_TMP" 80 25 luit -encoding "$charset" -- env LC_ALL="de_DE.$charset" "$KARTEI"
    fi
    term_wait_row 25 "Which drive (ABCD) has the Data:_"
    term_wait_row 1 "                         $frame"
    term_type "C"
    term_keys Enter
    term_type "STOCK"
    term_keys Enter
    term_wait_row 25 "Your Command:___"

    term_keys F1
    term_wait_row 3 "NAME         __________"
    term_type "Müller"
    term_wait_row 3 "NAME         Müller____"
    term_keys Enter
    term_type "Café ß"
    term_wait_row 4 "CITY         Café ß__"
    term_keys Enter
    term_wait_row 25 "Is this right? _"
    term_type "Y"
    term_keys Enter
    term_wait_row 3 "NAME         __________"
    term_keys Enter
    term_wait_row 25 "Your Command:___"

    term_keys F5
    term_wait_row 25 "FIELD TO SEARCH:____________"
    term_type "CITY"
    term_keys Enter
    term_type ">é"
    term_keys Enter
    term_wait_row 1 "                       RECORD # 1"
    term_wait_row 3 "NAME         Müller"
    term_wait_row 4 "CITY         Café ß"
    term_type "S"
    term_keys Enter
    term_keys Enter
    term_wait_row 25 "Your Command:___"

    term_keys F4
    term_wait_row 25 "KEY or #n,*,+,-,\\ __________"
    term_type "Mü"
    term_wait_row 25 "KEY or #n,*,+,-,\\ Mü________"
    term_keys Enter
    term_wait_row 3 "NAME         Müller"
    term_keys Enter
    term_wait_row 25 "Your Command:___"
    term_keys F10
    term_type "Y"
    term_keys Enter
    term_expect_exit 0

    local expected actual
    expected=$(printf 'M\201ller    Caf\202 \341  \r' | od -An -tx1)
    actual=$(head -c 19 "$KT_TMP/STOCK.DTA" | od -An -tx1)
    [ "$expected" = "$actual" ] || term_fail "$charset: STOCK.DTA begins with$actual, not$expected"
}

western_letters_on UTF-8 '╔═══════════════════════════╗'
western_letters_on ISO-8859-1 '+---------------------------+'
