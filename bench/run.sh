#!/bin/bash
# The speed benchmark (make bench): every job of kartei side by side with
# its peer, sqlite3 doing the same job on the same records, and with the
# floor, cat reading the files that the job reads once, each timed as whole
# processes by hyperfine in the same run. Prints one table of every job on
# two databases of 9,999 records, SHOP (10 fields, record length 160) and
# WIDE (41 fields, length 970): the medians of kartei, sqlite3 and cat, the
# ratios kartei/sqlite3 and kartei/cat, the processor times, and the peak
# memory of kartei and of sqlite3 on the job, each of kartei's medians
# beside the one of the previous run (its output, kept as
# BUILD_DIR/bench-last.txt); then what a bare start of each program costs,
# and how each job's time grows from 2,500 to 9,999 records of SHOP.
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
    cp "$drive/$1.HDR" "$work/$1.HDR.start"
    cp "$work/$1.sqlite" "$work/$1.sqlite.start"
    printf 'C\n%s\n{F10}Y\n' "$1" >"$work/$1-rest.keys"
}

# The jobs: a name, kartei's keys after the database is open (then END), and
# sqlite3's statements for the same result. @KEY@ stands for the key of the
# database's last record, @NUMBER@ for its number: both jobs that look for
# a record look for the last one, found only at the end of the index.
# BENCH_JOBS="open mod" times only those. MOD and DEL each make one change
# durable (kartei through its rollback journal, sqlite3 in one transaction
# of its own): set beside "open and END", what one command costs. The
# databases are full (9,999 records), so ADD goes into the slot that a DEL
# has freed: less the DEL job, what an ADD costs. The jobs of the command
# line (a bare start, the exports and the import) are the tools' own.
jobs=(${BENCH_JOBS:-version open checked add mod del fin scan dis lis sorted sor csv sqlite import alter})
declare -A title keys sql tool peer
# job NAME TITLE KEYS SQL: one row of the table of jobs.
job() { title[$1]=$2 keys[$1]=$3 sql[$1]=$4; }
# tool_job NAME TITLE KARTEI PEER: a job of kartei's command line and the
# sqlite3 command that does the same; @DB@ stands for the database's name,
# @WORK@ for the benchmark's directory.
tool_job() { title[$1]=$2 tool[$1]=$3 peer[$1]=$4; }
tool_job version "--version / sqlite3 'select 1'" "--version" "sqlite3 @WORK@/@DB@.sqlite 'select 1'"
job open "open and END" "" "SELECT count(*) FROM records;"
job checked "open and END, files changed outside kartei" "" "${sql[open]}"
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
# The exports write a new file, the import a new database defined from the
# CSV file: sqlite3 writing the same CSV, copying the table into a new
# file, and importing the CSV file into a new one.
tool_job csv "export to CSV / .mode csv" "--export C:@DB@ --to @WORK@/OUT.csv --force" \
    "sqlite3 @WORK@/@DB@.sqlite '.headers on' '.mode csv' '.output @WORK@/OUT.csv' 'SELECT * FROM records'"
tool_job sqlite "export to SQLite / a table copied into a new file" \
    "--export C:@DB@ --to @WORK@/OUT.db --force" \
    "sqlite3 @WORK@/COPY.sqlite \"ATTACH '@WORK@/@DB@.sqlite' AS old\" 'CREATE TABLE records AS SELECT * FROM old.records'"
tool_job import "import --define / .import --csv" "--import C:COPY --from @WORK@/@DB@.csv --define" \
    "sqlite3 @WORK@/COPY.sqlite '.import --csv @WORK@/@DB@.csv records'"
# An alteration rewrites every record in place (its old files kept as
# backups): sqlite3 rebuilding the table the same way, which a change of
# a column's declaration needs there.
tool_job alter "--alter --length CITY=30 / the table rebuilt" "--alter C:@DB@ --length CITY=30" \
    "sqlite3 @WORK@/@DB@.sqlite 'CREATE TABLE altered AS SELECT * FROM records; DROP TABLE records; ALTER TABLE altered RENAME TO records'"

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

# fill_work DATABASE TEXT: sets `filled` to the text with @DB@ and @WORK@
# filled in.
fill_work() {
    filled=${2//@DB@/$1}
    filled=${filled//@WORK@/$work}
}

# kartei_command DATABASE JOB: the command line of kartei doing the job.
kartei_command() {
    if [ -n "${tool[$2]:-}" ]; then
        fill_work "$1" "${tool[$2]}"
        echo "$build/kartei --drive C=$drive $filled"
        return
    fi
    fill_in "$1" "${keys[$2]}"
    printf 'C\n%s\n%s{F10}Y\n' "$1" "$filled" >"$work/$1-$2.keys"
    echo "$build/kartei --drive C=$drive --printer $work/PRINTER.PRN --keys $work/$1-$2.keys"
}

# sqlite_command DATABASE JOB: sqlite3 doing the same job (a report to a file).
sqlite_command() {
    if [ -n "${peer[$2]:-}" ]; then
        fill_work "$1" "${peer[$2]}"
        echo "$filled"
        return
    fi
    fill_in "$1" "${sql[$2]}"
    local statements=$filled
    [ "$2" = lis ] && statements=".output $work/SQLITE.PRN
$statements"
    printf '%s\n' "$statements" >"$work/$1-$2.sql"
    echo "sqlite3 -batch -init $work/$1-$2.sql $work/$1.sqlite .quit"
}

# cat_command DATABASE JOB: cat reading once the files that the job reads:
# the CSV file for the import, none for a bare start, else the database's.
cat_command() {
    case $2 in
    version) echo "cat /dev/null" ;;
    import) echo "cat $work/$1.csv" ;;
    *) echo "cat $drive/$1.HDR $drive/$1.INX $drive/$1.DTA" ;;
    esac
}

# Every job starts from the first files of its database (the unsorted
# index), an empty printer file and none of the files that the tools write.
# The copies are written back to the disk before the job, as the files of
# a database at rest are: otherwise the first flush of a job would write a
# whole file that the benchmark has just copied (10.5 MB of WIDE for
# kartei, 5 MB for sqlite3) and time that instead of the job. A database
# at rest was last opened by kartei, which left its check stamp: a bare
# opening and END (a tick later, so that the copies' change times have
# settled) leaves it, but for the job "checked", which times the opening
# of files that changed outside kartei, checked whole.
prepare_command() {
    local stamp="sleep 0.02; $build/kartei --drive C=$drive --keys $work/$1-rest.keys >/dev/null;"
    [ "${2:-}" = checked ] && stamp=""
    echo "sh -c 'cp $work/$1.INX.unsorted $drive/$1.INX; cp $work/$1.DTA.start $drive/$1.DTA;" \
        "cp $work/$1.HDR.start $drive/$1.HDR; rm -f $drive/$1.HD[1-9] $drive/$1.IN[1-9] $drive/$1.DT[1-9];" \
        "cp $work/$1.sqlite.start $work/$1.sqlite;" \
        "sync $drive/$1.INX $drive/$1.DTA $work/$1.sqlite; rm -f $drive/.$1.checked; $stamp" \
        "rm -f $work/PRINTER.PRN $work/SQLITE.PRN" \
        "$drive/COPY.HDR $drive/COPY.INX $drive/COPY.DTA $work/COPY.sqlite $work/OUT.csv $work/OUT.db'"
}

# median_ms CSV NAME: the median time of the named command in milliseconds.
median_ms() { awk -F, -v name="$2" '$1 == name { printf "%.1f", $4 * 1000 }' "$1"; }
# cpu_ms CSV NAME: its processor time (user and system, mean), which a busy
# machine disturbs less than the time on the clock.
cpu_ms() { awk -F, -v name="$2" '$1 == name { printf "%.1f", ($5 + $6) * 1000 }' "$1"; }

# peak_kb DATABASE COMMAND JOB: the command's peak resident memory in KB
# (across the programs that SOR passes control through), the median of
# five runs from the job's first files: where a program's shared libraries
# lie moves the pages it maps by some 100 KB from one run to the next.
peak_kb() {
    for _ in 1 2 3 4 5; do
        eval "$(prepare_command "$1" "$3")"
        eval "/usr/bin/time -f %M -o $work/peak $2" >/dev/null
        cat "$work/peak"
    done | sort -n | sed -n 3p
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# time_job DATABASE JOB: times the three commands; prints the medians of
# kartei, sqlite3 and cat, the processor times of kartei and sqlite3, and
# the peak memory of both.
time_job() {
    local csv=$work/$1-$2.csv
    local kartei sqlite
    kartei=$(kartei_command "$1" "$2")
    sqlite=$(sqlite_command "$1" "$2")
    # A job that does not end as it should would time the wrong thing.
    eval "$(prepare_command "$1" "$2")"
    eval "$kartei" >/dev/null || { echo "kartei did not finish the job $2 on $1" >&2; exit 1; }
    hyperfine -N --output=pipe --style=none --warmup 3 --runs "$runs" \
        --prepare "$(prepare_command "$1" "$2")" --export-csv "$csv" \
        -n kartei "$kartei" -n sqlite3 "$sqlite" -n cat "$(cat_command "$1" "$2")" \
        >/dev/null 2>>"$work/hyperfine.log"
    echo "$(median_ms "$csv" kartei) $(median_ms "$csv" sqlite3) $(median_ms "$csv" cat)" \
        "$(cpu_ms "$csv" kartei) $(cpu_ms "$csv" sqlite3)" \
        "$(peak_kb "$1" "$kartei" "$2") $(peak_kb "$1" "$sqlite" "$2")"
}

# last_ms ROW COLUMN: the figure in that column (counted from 1 after the
# database and the job) of the row of the goal table of the previous run's
# output whose database and job are ROW ("SHOP | open and END"), or "-".
last_ms() {
    [ -f "$previous" ] || { echo -; return; }
    awk -v row="| $1 | " -v column="$(($2 + 2))" -F' [|] ' '
        index($0, row) == 1 { print $column; found = 1; exit }
        END { if (!found) print "-" }' "$previous"
}

# database_line DATABASE: what the database holds.
database_line() {
    echo "$1: $(grep -c . "$work/$1.csv" | awk '{ print $1 - 1 }') records," \
        "$(wc -c <"$drive/$1.DTA") bytes of data, $(wc -c <"$drive/$1.INX") of index," \
        "$(wc -c <"$work/$1.csv") of CSV"
}

# goal_table DATABASE...: every job on each database, one row each.
goal_table() {
    echo
    echo "The jobs: kartei beside sqlite3 and cat, medians of $runs runs"
    echo
    local database job times
    for database in "$@"; do database_line "$database"; done
    echo
    echo "| database | job | kartei ms | last run ms | sqlite3 ms | cat ms | kartei/sqlite3" \
        "| kartei/cat | kartei CPU ms | sqlite3 CPU ms | kartei peak KB | sqlite3 peak KB |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for database in "$@"; do
        for job in "${jobs[@]}"; do
            read -r -a times <<<"$(time_job "$database" "$job")"
            echo "| $database | ${title[$job]} | ${times[0]} |" \
                "$(last_ms "$database | ${title[$job]}" 1) | ${times[1]} | ${times[2]} |" \
                "$(ratio "${times[0]}" "${times[1]}") | $(ratio "${times[0]}" "${times[2]}") |" \
                "${times[3]} | ${times[4]} | ${times[5]} | ${times[6]} |"
        done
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

# start_up: what a start costs that does nothing but print the version
# (sqlite3: answer "select 1" on SHOP): the shared libraries a program
# loads, the loader's time, and the whole process, beside the last run's
# figures.
start_up() {
    echo
    echo "Start-up: a run of --version (sqlite3: 'select 1'), medians of 1000 runs"
    echo
    echo "| program | shared libraries | loader cycles | ms | last run ms | CPU ms |"
    echo "|---|---:|---:|---:|---:|---:|"
    local program path csv=$work/start-up.csv
    hyperfine -N --output=pipe --style=none --warmup 50 --runs 1000 --export-csv "$csv" \
        -n kartei "$build/kartei --version" -n ixorder "$build/ixorder --version" \
        -n sqlite3 "sqlite3 $work/SHOP.sqlite 'select 1'" >/dev/null 2>>"$work/hyperfine.log"
    for program in kartei ixorder sqlite3; do
        path=$(command -v "$build/$program" || command -v "$program")
        echo "| $program | $(ldd "$path" | grep -c '=>') |" \
            "$(loader_cycles "$path") | $(median_ms "$csv" "$program") |" \
            "$(last_ms "$program" 2) | $(cpu_ms "$csv" "$program") |"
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
        # kartei's job is SOR again; a bare start holds no records
        [ "$job" = sorted ] || [ "$job" = version ] && continue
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
    goal_table SHOP WIDE
    start_up
    growth
}

benchmark | tee "$work/output.txt"
mv "$work/output.txt" "$previous"
