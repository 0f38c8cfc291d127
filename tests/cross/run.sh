#!/bin/bash
# Builds the tests of numbers, totals, record files and file offsets and the
# number table for this machine, for i386 (the multilib compiler) and for armhf (the cross
# compiler, run under qemu-user), runs the tests of each and checks that the
# number table of each is the same bytes as this machine's.
#
#   tests/cross/run.sh BUILD_DIR [ARCHITECTURE...]   (default: i386 armhf)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
architectures=(i386 armhf)
[ $# -eq 0 ] || architectures=("$@")
jobs=$(nproc 2>/dev/null || echo 2)

# build ARCHITECTURE: configures and builds in BUILD_DIR/ARCHITECTURE.
build() {
    local toolchain=()
    [ "$1" = native ] || toolchain=(--toolchain "$here/$1.cmake")
    cmake -S "$here" -B "$build/$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${toolchain[@]}" >/dev/null
    cmake --build "$build/$1" -j "$jobs" >/dev/null
}

# run ARCHITECTURE PROGRAM ARGUMENTS...: under qemu-user where it needs it.
run() {
    local architecture=$1
    shift
    case $architecture in
        armhf) qemu-arm -L /usr/arm-linux-gnueabihf "$@" ;;
        *) "$@" ;;
    esac
}

build native
run native "$build/native/number_table" >"$build/native/number_table.txt"
failed=0
for architecture in "${architectures[@]}"; do
    build "$architecture"
    echo "== $architecture"
    run "$architecture" "$build/$architecture/portable_tests" --gtest_brief=1 || failed=1
    run "$architecture" "$build/$architecture/number_table" >"$build/$architecture/number_table.txt"
    if cmp "$build/native/number_table.txt" "$build/$architecture/number_table.txt"; then
        echo "number table: the same $(wc -l <"$build/native/number_table.txt") lines as on $(uname -m)"
    else
        diff "$build/native/number_table.txt" "$build/$architecture/number_table.txt" | head -20
        failed=1
    fi
done
exit $failed
