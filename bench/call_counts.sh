#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# User-space instructions per call of each operation and of the raw loops, under callgrind:
#   bench/call_counts.sh BUILD_DIR     (a bench build: cmake --preset bench && cmake --build --preset bench)
# Gathers read 1 KiB files of the benchmark's data; stores append to scratch files.
set -euo pipefail
build=$(cd "$1" && pwd)
probe=$build/bench/tavrolin_call_counts
module=$(ls "$build"/libTavrolin.so.* | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/tavrolin_bench_data_maker" stuff 1024 "$work/stuff" >/dev/null
"$build/bench/tavrolin_bench_data_maker" stats 1024 "$work/stats" >/dev/null

# The instructions counted in the call_ functions over a run of `calls` calls.
counted() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" '--toggle-collect=call_*' \
        "$probe" "$module" "$1" "$2" "$3" >/dev/null 2>&1
    callgrind_annotate "$work/out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

calls=1001
printf '%-14s %12s\n' operation instructions
for row in "store-stuff $work/store-stuff" "store-stats $work/store-stats" "gather-stuff $work/stuff" \
           "gather-stats $work/stats" "raw-read $work/stuff" "raw-write $work/raw-write"; do
    set -- $row
    many=$(counted "$1" "$2" $calls)
    one=$(counted "$1" "$2" 1)
    printf '%-14s %12d\n' "$1" $(( (many - one) / (calls - 1) ))
done
