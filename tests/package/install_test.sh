#!/bin/bash
# The package as a user meets it: installs kartei_*.deb into this machine
# with apt-get, prints a report to a PDF and exports to SQLite through the
# installed /usr/bin/kartei, shows its manual page, removes the package
# again and checks that the machine holds the same files as before.
#
#   tests/package/install_test.sh PACKAGE.deb
#
# Needs root (or sudo), and kartei not installed. Every package the .deb
# depends on must be installed already (make deb installs them to build
# it): apt-get is to add kartei and nothing else, so that removing it
# leaves the machine as it was.
set -euo pipefail

package=$(realpath "$1")
as_root=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "The install test needs root or sudo." >&2; exit 1; }
    as_root=sudo
fi
if dpkg-query -W -f='${Status}' kartei 2>/dev/null | grep -q 'ok installed'; then
    echo "kartei is installed already: the test would remove it." >&2
    exit 1
fi

work=$(mktemp -d)
removed=false
finish() {
    [ "$removed" = true ] || $as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq kartei \
        >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "install test: $*" >&2
    exit 1
}

# Every file and directory that a package may put down or leave, less what
# apt and dpkg keep about packages (the logs and caches are not looked at).
file_list() {
    local top tops=()
    for top in /usr /etc /opt /srv /var/lib; do [ -d "$top" ] && tops+=("$top"); done
    $as_root find "${tops[@]}" -xdev -path /var/lib/dpkg -prune -o -path /var/lib/apt -prune \
        -o -print | sort
}
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }

file_list >"$work/files-before"
installed_packages >"$work/packages-before"

$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get cannot install $package"; }
installed_packages >"$work/packages-installed"
added=$(comm -13 "$work/packages-before" "$work/packages-installed" | tr '\n' ' ')
[ "$added" = "kartei " ] || fail "apt-get installed more than kartei: $added"

# A user's session in a directory of their own: a database of one record,
# a report of it printed as sheets into a PDF (through the installed
# kartei-print), the index sorted (SOR hands the database to the installed
# ixorder and back), the database exported to SQLite.
mkdir "$work/data"
cd "$work/data"
printf 'C\nSTOCK\nY\nNAME\n20\nQTY#\n5\n\n\n{F1}BOLT\n7\nY\n\n{F6}NAME\nQTY#\n\nN\nP\nSTOCK LIST\nA\n\n{F7}NAME\nA\n{F10}Y\n' \
    >keys.txt
/usr/bin/kartei --keys keys.txt --screen-out screens.txt --printer out.pdf ||
    fail "the session through /usr/bin/kartei failed"
pdftotext -layout out.pdf - | grep -q 'STOCK LIST' || fail "out.pdf does not hold the report"
pdftotext -layout out.pdf - | grep -q 'BOLT  *7' || fail "out.pdf does not hold the record"
/usr/bin/kartei --export C:STOCK --to stock.db || fail "the export to SQLite failed"
[ "$(sqlite3 stock.db 'SELECT slot, NAME, "QTY#" FROM STOCK')" = "1|BOLT|7" ] ||
    fail "stock.db does not hold the record"

for page in "1 kartei" "5 kartei" "1 ixorder"; do
    # shellcheck disable=SC2086 # the section and the name are two words
    MANPAGER=cat MANWIDTH=80 man $page 2>"$work/man.err" | grep -q '^NAME' ||
        fail "man $page shows no manual page: $(cat "$work/man.err")"
done

cd /
$as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq kartei >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get cannot remove kartei"; }
removed=true
installed_packages >"$work/packages-after"
cmp -s "$work/packages-before" "$work/packages-after" || fail "the installed packages differ after removal"
file_list >"$work/files-after"
if ! diff "$work/files-before" "$work/files-after" >"$work/files.diff"; then
    cat "$work/files.diff" >&2
    fail "removing kartei left the machine's files changed (above)"
fi
echo "install test: kartei installed, printed to PDF, sorted through ixorder, exported to SQLite, showed its manual pages and was removed without a trace"
