#!/bin/bash
# The export and import part of the speed benchmark (make bench): kartei's
# --export to CSV and to SQLite and --import --define of that CSV into a new
# database, side by side with the sqlite3 shell doing the same with the same
# records (.mode csv with .output; a table copied into a new file; .import)
# and with recutils' rec2csv and csv2rec, each timed as whole processes by
# hyperfine. Prints a table of medians and the ratios kartei/sqlite3;
# nothing here is a test and no time is judged.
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# time_jobs CSV PREPARE KARTEI SQLITE [RECUTILS]: the medians of the
# commands, each run after PREPARE; "-" where recutils has no such job.
time_jobs() {
    local csv=$1 prepare=$2
    local commands=(-n kartei "$3" -n sqlite3 "$4")
    [ $# -ge 5 ] && commands+=(-n recutils "$5")
    hyperfine -N --output=pipe --style=none --warmup 2 --runs "$runs" --prepare "$prepare" \
        --export-csv "$csv" "${commands[@]}" >/dev/null 2>>"$work/hyperfine.log"
    local recutils=-
    [ $# -ge 5 ] && recutils=$(median_ms "$csv" recutils)
    echo "$(median_ms "$csv" kartei) $(median_ms "$csv" sqlite3) $recutils"
}

row() { echo "| $1 | $2 | $3 | $4 | $(ratio "$2" "$3") |"; }

table() {
    local database=$1 times
    local sqlite=$work/$database.sqlite out=$work/$database-out
    $kartei --export "C:$database" --to "$out.csv" --force >/dev/null
    # recutils takes field names of letters, digits and "_" only.
    sed '1s/[^A-Za-z0-9_,]/_/g' "$out.csv" >"$work/$database-rec.csv"
    csv2rec "$work/$database-rec.csv" >"$work/$database.rec"
    echo
    echo "$database: $(($(wc -l <"$out.csv") - 1)) records," \
        "$(wc -c <"$out.csv") bytes of CSV"
    echo
    echo "| job | kartei ms | sqlite3 ms | recutils ms | kartei/sqlite3 |"
    echo "|---|---:|---:|---:|---:|"
    read -r -a times <<<"$(time_jobs "$work/$database-csv.csv" true \
        "$kartei --export C:$database --to $out.csv --force" \
        "sqlite3 $sqlite '.headers on' '.mode csv' '.output $work/$database-sqlite.csv' 'SELECT * FROM records'" \
        "rec2csv $work/$database.rec")"
    row "export to CSV (sqlite3: .mode csv, .output; rec2csv)" "${times[@]}"
    read -r -a times <<<"$(time_jobs "$work/$database-db.csv" "rm -f $work/COPY.sqlite" \
        "$kartei --export C:$database --to $out.db --force" \
        "sqlite3 $work/COPY.sqlite \"ATTACH '$sqlite' AS old\" 'CREATE TABLE records AS SELECT * FROM old.records'")"
    row "export to SQLite (sqlite3: a table copied into a new file)" "${times[@]}"
    read -r -a times <<<"$(time_jobs "$work/$database-import.csv" \
        "rm -f $drive/COPY.HDR $drive/COPY.INX $drive/COPY.DTA $work/COPY.sqlite" \
        "$kartei --import C:COPY --from $out.csv --define" \
        "sqlite3 $work/COPY.sqlite '.import --csv $out.csv records'" \
        "csv2rec $work/$database-rec.csv")"
    row "import --define (sqlite3: .import --csv; csv2rec)" "${times[@]}"
    rm -f "$drive/COPY.HDR" "$drive/COPY.INX" "$drive/COPY.DTA" "$work/COPY.sqlite"
}

echo
echo "Export and import, medians of $runs runs"
table SHOP
table WIDE
