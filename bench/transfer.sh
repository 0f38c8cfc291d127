#!/bin/bash
# The export and import part of the speed benchmark (make bench): kartei's
# --export to CSV and to SQLite and --import --define of that CSV into a new
# database, beside sqlite3 writing the same records as CSV and reading the
# same CSV into a new table, each timed as whole processes by hyperfine.
# Prints a table of medians; nothing here is a test and no time is judged.
#
#   bench/transfer.sh BUILD_DIR
#
# Uses the databases bench/run.sh wrote into BUILD_DIR/bench/drive (the
# drive C: of the jobs) and their SQLite files in BUILD_DIR/bench.
set -euo pipefail

build=$(cd "$1" && pwd)
work=$build/bench
drive=$work/drive
runs=${BENCH_RUNS:-30}
kartei="$build/kartei --drive C=$drive"

# median_ms CSV NAME: the median time of the named command in milliseconds.
median_ms() { awk -F, -v name="$2" '$1 == name { printf "%.1f", $4 * 1000 }' "$1"; }

# time_pair CSV KARTEI SQLITE [PREPARE]: the medians of the two commands.
time_pair() {
    local csv=$1 prepare=${4:-true}
    hyperfine -N --output=pipe --style=none --warmup 2 --runs "$runs" --prepare "$prepare" \
        --export-csv "$csv" -n kartei "$2" -n sqlite3 "$3" >/dev/null 2>>"$work/hyperfine.log"
    echo "$(median_ms "$csv" kartei) $(median_ms "$csv" sqlite3)"
}

row() { echo "| $1 | $2 | $3 |"; }

table() {
    local database=$1 times
    $kartei --export "C:$database" --to "$work/$database-out.csv" --force >/dev/null
    echo
    echo "$database: $(($(wc -l <"$work/$database-out.csv") - 1)) records," \
        "$(wc -c <"$work/$database-out.csv") bytes of CSV"
    echo
    echo "| job | kartei ms | sqlite3 ms |"
    echo "|---|---:|---:|"
    read -r -a times <<<"$(time_pair "$work/$database-csv.csv" \
        "$kartei --export C:$database --to $work/$database-out.csv --force" \
        "sqlite3 -csv -header $work/$database.sqlite '.output $work/$database-sqlite.csv' 'SELECT * FROM records'")"
    row "export to CSV" "${times[0]}" "${times[1]}"
    read -r -a times <<<"$(time_pair "$work/$database-db.csv" \
        "$kartei --export C:$database --to $work/$database-out.db --force" \
        "sqlite3 $work/$database.sqlite '.backup $work/$database-backup.sqlite'")"
    row "export to SQLite (sqlite3: .backup)" "${times[0]}" "${times[1]}"
    read -r -a times <<<"$(time_pair "$work/$database-import.csv" \
        "$kartei --import C:COPY --from $work/$database-out.csv --define" \
        "sqlite3 $work/COPY.sqlite '.import --csv $work/$database-out.csv records'" \
        "rm -f $drive/COPY.HDR $drive/COPY.INX $drive/COPY.DTA $work/COPY.sqlite")"
    row "import --define (sqlite3: .import --csv)" "${times[0]}" "${times[1]}"
}

echo
echo "Export and import, medians of $runs runs"
table SHOP
table WIDE
