#!/bin/sh
# SHA-1 throughput of our code beside `openssl dgst -sha1` on the same 1 GiB file (kept in the
# page cache, so both read it from memory). Prints each best time of three runs and the ratio
# openssl time / our time: above 1.0 means ours is faster.
#   bench/sha1_vs_openssl.sh [BUILD_DIR]   (a tree configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_sha1sum
command -v openssl >/dev/null || { echo "needs the Debian package openssl" >&2; exit 1; }
file=$work/data.bin
# 1 GiB from a fixed seed, so every run hashes the same bytes.
openssl enc -aes-128-ctr -nosalt -pass pass:quorlavin -pbkdf2 -in /dev/zero 2>/dev/null | head -c 1073741824 >"$file"
cat "$file" >/dev/null

best() {  # best wall time in seconds of three runs of the command
  b=
  for i in 1 2 3; do
    s=$(date +%s.%N); "$@" >"$work/out"; e=$(date +%s.%N)
    b=$(awk -v s="$s" -v e="$e" -v b="$b" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
  done
  echo "$b"
}

ours=$(best "$build/bench/q_sha1sum" "$file")
ourDigest=$(cut -d' ' -f1 "$work/out")
portable=$(best "$build/bench/q_sha1sum" --portable "$file")
ref=$(best openssl dgst -sha1 "$file")
refDigest=$(sed 's/.*= //' "$work/out")
[ "$ourDigest" = "$refDigest" ] || { echo "digests differ: $ourDigest vs $refDigest" >&2; exit 1; }
awk -v r="$ref" -v o="$ours" -v p="$portable" 'BEGIN {
  printf "openssl dgst -sha1    %.3f s\n", r
  printf "q_sha1sum             %.3f s   ratio %.2fx\n", o, r / o
  printf "q_sha1sum --portable  %.3f s   ratio %.2fx\n", p, r / p }'
