#!/bin/sh
# The full check pass of a 1 GiB torrent (eight files, 256 KiB pieces, made by mktorrent) beside
# `openssl dgst -sha1` over the same files, all kept in the page cache so both read from memory.
# Prints each best time of three runs and the ratio openssl time / our time: above 1.0 means
# ours is faster.
#   bench/check_vs_openssl.sh [BUILD_DIR]   (a tree configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_checkpass
command -v openssl >/dev/null || { echo "needs the Debian package openssl" >&2; exit 1; }
command -v mktorrent >/dev/null || { echo "needs the Debian package mktorrent" >&2; exit 1; }
mkdir "$work/data"
# 1 GiB from a fixed seed in eight files of 128 MiB, so every run checks the same bytes.
openssl enc -aes-128-ctr -nosalt -pass pass:quorlavin -pbkdf2 -in /dev/zero 2>/dev/null |
  head -c 1073741824 | split -b 134217728 -d - "$work/data/part"
mktorrent -l 18 -a http://127.0.0.1:6969/announce -o "$work/data.torrent" "$work/data" >/dev/null
cat "$work"/data/* >/dev/null

best() {  # best wall time in seconds of three runs of the command
  b=
  for i in 1 2 3; do
    s=$(date +%s.%N); "$@" >"$work/out"; e=$(date +%s.%N)
    b=$(awk -v s="$s" -v e="$e" -v b="$b" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
  done
  echo "$b"
}

ours=$(best "$build/bench/q_checkpass" "$work/data.torrent" "$work")
cat "$work/out"
ref=$(best openssl dgst -sha1 "$work"/data/*)
awk -v r="$ref" -v o="$ours" 'BEGIN {
  printf "openssl dgst -sha1 (8 files)  %.3f s\n", r
  printf "q_checkpass (full pass)       %.3f s   ratio %.2fx\n", o, r / o }'
