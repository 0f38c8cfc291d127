#!/bin/bash
# The speed benchmark (make bench): the jobs of kartei in headless mode side
# by side with sqlite3 doing the same job on the same records and with cat
# reading the database's files once, each timed as whole processes by
# hyperfine. Prints what a bare start of each program costs, then a table
# of medians, the ratios kartei/sqlite3 and kartei/cat, the processor times
# and kartei's peak memory, each median beside the one of the previous run
# (its output, kept as BUILD_DIR/bench-last.txt), on two databases of 9,999 records: SHOP (10 fields, record length 160) and WIDE
# (41 fields, length 970); then how each job's time grows from 2,500 to
# 9,999 records of SHOP.
#
#   bench/run.sh BUILD_DIR
#
# The databases are written by BUILD_DIR/make_bench_database into
# BUILD_DIR/bench/drive, the drive C: of the jobs, which holds nothing else
# (kartei looks names up in it); the rest is in BUILD_DIR/bench. Nothing
# here is a test and no time is judged.
set -euo pipefail

build=$(cd "$1" && pwd)
work=$build/bench
drive=$work/drive
runs=${BENCH_RUNS:-30}
# This run's output replaces the previous one's once the run is through.
previous=$build/bench-last.txt
rm -rf "$work"
mkdir -p "$drive"
cd "$work"

# make_database NAME LAYOUT RECORDS: the kartei files, a CSV file and an
# SQLite file of the same records.
make_database() {
    "$build/make_bench_database" "$drive" "$1" "$2" "$3" "$work/$1.csv"
    sqlite3 "$work/$1.sqlite" ".import --csv $work/$1.csv records"
    cp "$drive/$1.INX" "$work/$1.INX.unsorted"
    cp "$drive/$1.DTA" "$work/$1.DTA.start"
    cp "$work/$1.sqlite" "$work/$1.sqlite.start"
}

# The jobs: a name, kartei's keys after the database is open (then END), and
# sqlite3's statements for the same result. @KEY@ stands for the key of the
# database's last record, @NUMBER@ for its number: both jobs that look for
# a record look for the last one, found only at the end of the index.
# BENCH_JOBS="open mod" times only those. MOD and DEL each make one change
# durable (kartei through its rollback journal, sqlite3 in one transaction
# of its own): set beside "open and END", what one command costs. The
# databases are full (9,999 records), so ADD goes into the slot that a DEL
# has freed: less the DEL job, what an ADD costs.
jobs=(${BENCH_JOBS:-open add mod del fin scan dis lis sorted sor})
declare -A title keys sql
# job NAME TITLE KEYS SQL: one row of the table of jobs.
job() { title[$1]=$2 keys[$1]=$3 sql[$1]=$4; }
job open "open and END" "" "SELECT count(*) FROM records;"
job add "DEL the last slot, ADD into it" $'{F3}\\\nDELETE\n\n{F1}ZZNEW\n@ENTERS@Y\n\n' \
    "DELETE FROM records WHERE rowid = (SELECT max(rowid) FROM records);
INSERT INTO records(NAME) VALUES('ZZNEW');"
job mod "MOD the key of the last slot" $'{F2}\\\nM\nZZMOD\n@ENTERS@Y\n\n' \
    "UPDATE records SET NAME = 'ZZMOD' WHERE rowid = (SELECT max(rowid) FROM records);"
job del "DEL the last slot" $'{F3}\\\nDELETE\n\n' \
    "DELETE FROM records WHERE rowid = (SELECT max(rowid) FROM records);"
job fin "FIN by key prefix" $'{F5}NAME\n@KEY@\nS\n\n' \
    "SELECT * FROM records WHERE NAME GLOB '@KEY@*';"
job scan "FIN full scan" $'{F5}EMAIL\n>@NUMBER@@\nS\n\n' \
    "SELECT * FROM records WHERE instr(EMAIL, '@NUMBER@@') > 0;"
job dis "DIS last slot by key" $'{F4}@KEY@\n\n' \
    "SELECT * FROM records WHERE NAME GLOB '@KEY@*' LIMIT 1;"
job lis "LIS 2 columns, total, printer file" $'{F6}NAME\nAMOUNT#\n\nN\nP\nTITLE\nA\n\n' \
    "SELECT NAME, \"AMOUNT#\" FROM records; SELECT total(\"AMOUNT#\") FROM records;"
# SOR leaves a new index by CITY on the disk, durably: sqlite3 reading the
# records in that order, then sqlite3 building such an index (timed after
# the reading, which would otherwise use it).
job sorted "SOR on CITY (ixorder) / SELECT ... ORDER BY" $'{F7}CITY\nA\n' \
    "SELECT rowid FROM records ORDER BY CITY;"
job sor "SOR on CITY (ixorder) / CREATE INDEX" "${keys[sorted]}" \
    "DROP INDEX IF EXISTS by_city; CREATE INDEX by_city ON records(CITY);"

# fill_in DATABASE TEXT: sets `filled` to the text with @KEY@ and @NUMBER@
# filled in, and @ENTERS@ as one Enter for each field after the first (a
# variable, so that the line ends at its end stay).
fill_in() {
    local last key header commas enters='' i
    last=$(tail -n 1 "$work/$1.csv")
    key=${last%%,*}
    header=$(head -n 1 "$work/$1.csv")
    commas=${header//[^,]/}
    for ((i = 0; i < ${#commas}; i++)); do enters+=$'\n'; done
    filled=${2//@KEY@/$key}
    filled=${filled//@NUMBER@/${key##* }}
    filled=${filled//@ENTERS@/$enters}
}

# kartei_command DATABASE JOB: the command line of kartei doing the job.
kartei_command() {
    fill_in "$1" "${keys[$2]}"
    printf 'C\n%s\n%s{F10}Y\n' "$1" "$filled" >"$work/$1-$2.keys"
    echo "$build/kartei --drive C=$drive --printer $work/PRINTER.PRN --keys $work/$1-$2.keys"
}

# sqlite_command DATABASE JOB: sqlite3 doing the same job (a report to a file).
sqlite_command() {
    fill_in "$1" "${sql[$2]}"
    local statements=$filled
    [ "$2" = lis ] && statements=".output $work/SQLITE.PRN
$statements"
    printf '%s\n' "$statements" >"$work/$1-$2.sql"
    echo "sqlite3 -batch -init $work/$1-$2.sql $work/$1.sqlite .quit"
}

# Every job starts from the first files of its database (the unsorted
# index) and an empty printer file.
prepare_command() {
    echo "sh -c 'cp $work/$1.INX.unsorted $drive/$1.INX; cp $work/$1.DTA.start $drive/$1.DTA;" \
        "cp $work/$1.sqlite.start $work/$1.sqlite; rm -f $work/PRINTER.PRN $work/SQLITE.PRN'"
}

# median_ms CSV NAME: the median time of the named command in milliseconds.
median_ms() { awk -F, -v name="$2" '$1 == name { printf "%.1f", $4 * 1000 }' "$1"; }
# cpu_ms CSV NAME: its processor time (user and system, mean), which a busy
# machine disturbs less than the time on the clock.
cpu_ms() { awk -F, -v name="$2" '$1 == name { printf "%.1f", ($5 + $6) * 1000 }' "$1"; }

# peak_kb DATABASE JOB: kartei's peak resident memory in KB (across the
# programs that SOR passes control through).
peak_kb() {
    eval "$(prepare_command "$1")"
    /usr/bin/time -f %M -o "$work/peak" $(kartei_command "$1" "$2") >/dev/null
    cat "$work/peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# time_job DATABASE JOB: times the three commands; prints the medians of
# kartei, sqlite3 and cat, then the processor times of kartei and sqlite3.
time_job() {
    local csv=$work/$1-$2.csv
    local kartei sqlite
    kartei=$(kartei_command "$1" "$2")
    sqlite=$(sqlite_command "$1" "$2")
    # A job that does not end as it should would time the wrong thing.
    eval "$(prepare_command "$1")"
    $kartei >/dev/null || { echo "kartei did not finish the job $2 on $1" >&2; exit 1; }
    hyperfine -N --output=pipe --style=none --warmup 3 --runs "$runs" \
        --prepare "$(prepare_command "$1")" --export-csv "$csv" \
        -n kartei "$kartei" -n sqlite3 "$sqlite" \
        -n cat "cat $drive/$1.HDR $drive/$1.INX $drive/$1.DTA" >/dev/null 2>>"$work/hyperfine.log"
    echo "$(median_ms "$csv" kartei) $(median_ms "$csv" sqlite3) $(median_ms "$csv" cat)" \
        "$(cpu_ms "$csv" kartei) $(cpu_ms "$csv" sqlite3)"
}

# last_ms TABLE ROW COLUMN: the figure in that column (counted from 1 after
# the row's name) of the row in the table under the line "TABLE: ..." of the
# previous run's output, or "-".
last_ms() {
    [ -f "$previous" ] || { echo -; return; }
    awk -v table="$1: " -v row="| $2" -v column="$(($3 + 1))" -F' [|] ' '
        /^[A-Za-z]/ { here = (index($0, table) == 1) }
        here && $1 == row { print $column; found = 1; exit }
        END { if (!found) print "-" }' "$previous"
}

table() {
    local database=$1
    echo
    echo "$database: $(grep -c . "$work/$database.csv" | awk '{ print $1 - 1 }') records," \
        "$(wc -c <"$drive/$database.DTA") bytes of data, $(wc -c <"$drive/$database.INX") of index"
    echo
    echo "| job | kartei ms | last run ms | sqlite3 ms | cat ms | kartei/sqlite3 | kartei/cat" \
        "| kartei CPU ms | sqlite3 CPU ms | kartei peak KB |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    local job times
    for job in "${jobs[@]}"; do
        read -r -a times <<<"$(time_job "$database" "$job")"
        echo "| ${title[$job]} | ${times[0]} | $(last_ms "$database" "${title[$job]}" 1) |" \
            "${times[1]} | ${times[2]} |" \
            "$(ratio "${times[0]}" "${times[1]}") | $(ratio "${times[0]}" "${times[2]}") |" \
            "${times[3]} | ${times[4]} | $(peak_kb "$database" "$job") |"
    done
}

# loader_cycles PROGRAM: the dynamic loader's own time at a start of the
# program (LD_DEBUG=statistics, in processor cycles), median of 31 starts.
loader_cycles() {
    for _ in $(seq 31); do
        LD_DEBUG=statistics "$1" --version 2>&1 >/dev/null |
            awk '/total startup time in dynamic loader/ { print $(NF - 1) }'
    done | sort -n | sed -n 16p
}

# start_up: what a start costs that does nothing but print the version: the
# shared libraries a program loads, the loader's time, and the whole
# process, beside the last run's figures.
start_up() {
    echo
    echo "Start-up: a run of --version, medians of 1000 runs"
    echo
    echo "| program | shared libraries | loader cycles | ms | last run ms | CPU ms |"
    echo "|---|---:|---:|---:|---:|---:|"
    local program csv=$work/start-up.csv
    hyperfine -N --output=pipe --style=none --warmup 50 --runs 1000 --export-csv "$csv" \
        -n kartei "$build/kartei --version" -n ixorder "$build/ixorder --version" \
        >/dev/null 2>>"$work/hyperfine.log"
    for program in kartei ixorder; do
        echo "| $program | $(ldd "$build/$program" | grep -c '=>') |" \
            "$(loader_cycles "$build/$program") | $(median_ms "$csv" "$program") |" \
            "$(last_ms Start-up "$program" 3) | $(cpu_ms "$csv" "$program") |"
    done
}

# growth: each job's kartei time on SHOP against the same job on a quarter
# of its records; 4.0 would be exact proportion with nothing else to do.
growth() {
    echo
    echo "Growth from 2,500 to 9,999 records (SHOP): kartei's time at 9,999 / at 2,500"
    echo
    echo "| job | 2,500 ms | 9,999 ms | ratio |"
    echo "|---|---:|---:|---:|"
    local job small large
    for job in "${jobs[@]}"; do
        [ "$job" = sorted ] && continue  # kartei's job is SOR again
        small=$(time_job QUARTER "$job" | cut -d' ' -f1)
        large=$(median_ms "$work/SHOP-$job.csv" kartei)
        echo "| ${title[$job]} | $small | $large | $(ratio "$large" "$small") |"
    done
}

benchmark() {
    make_database SHOP address 9999
    make_database WIDE wide 9999
    make_database QUARTER address 2500
    # The jobs run in the drive's directory, as kartei does in a user's data
    # directory: PRT.CTL and CHAIN.EZ are looked for there.
    cd "$drive"
    echo "kartei speed benchmark: $(nproc) cores, $(uname -sr), medians of $runs runs"
    start_up
    table SHOP
    table WIDE
    growth
}

benchmark | tee "$work/output.txt"
mv "$work/output.txt" "$previous"
