#!/bin/sh
# Moving a download across file systems: our MovePath beside `mv`, each moving the same tree
# (four 64 MiB files and 2,000 files of 4 KiB in nested folders) from the work folder's file
# system to /dev/shm. Ours flushes every copied file before it deletes the source, which `mv`
# does not, so the ratio shows what that safety costs. Prints each best time of three runs and
# the ratio mv time / our time: above 1.0 means ours is faster.
#   bench/move_vs_mv.sh [BUILD_DIR]   (a tree configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_movepath
shm=$(mktemp -d /dev/shm/qbench-XXXXXX)
trap 'rm -rf "$shm"; cleanup' EXIT INT TERM
[ "$(stat -c %d "$work")" != "$(stat -c %d "$shm")" ] ||
  { echo "$work and $shm are on one device: nothing to compare" >&2; exit 1; }

make_tree() {
  mkdir -p "$1"
  for i in 1 2 3 4; do head -c 67108864 /dev/urandom >"$1/big$i"; done
  for d in 0 1 2 3 4 5 6 7 8 9; do
    mkdir -p "$1/d$d/e"
    for f in $(seq 1 100); do
      head -c 4096 /dev/urandom >"$1/d$d/f$f"
      head -c 4096 /dev/urandom >"$1/d$d/e/f$f"
    done
  done
}

make_tree "$work/master"
best() {  # best wall time in seconds of three moves of a fresh copy by the command
  b=
  for i in 1 2 3; do
    rm -rf "$work/src" "$shm/dst"
    cp -a "$work/master" "$work/src"
    sync
    s=$(date +%s.%N); "$@" "$work/src" "$shm/dst"; e=$(date +%s.%N)
    [ ! -e "$work/src" ] && [ -f "$shm/dst/d9/e/f100" ] || { echo "move incomplete" >&2; exit 1; }
    b=$(awk -v s="$s" -v e="$e" -v b="$b" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
  done
  echo "$b"
}

ref=$(best mv)
ours=$(best "$build/bench/q_movepath")
awk -v r="$ref" -v o="$ours" 'BEGIN {
  printf "mv          %.3f s\n", r
  printf "q_movepath  %.3f s   ratio %.2fx\n", o, r / o }'
