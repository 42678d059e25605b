#!/bin/sh
# The stop of a seeding job over a torrent of 100,000 tiny files (a resume record of about
# 13 MB), beside the stop of one over 10,000 files: the program's exit waits for the
# stop, so it must end within the goal of 2 s. Each size runs RUNS times (default 3) over fresh
# files under TMPDIR (default /tmp); the medians of the wall and the processor seconds are
# printed. "per file" is the 100,000-file stop over ten times the 10,000-file one: near 1 when
# the stop grows with the files, near 10 when it grows with their square.
#   bench/stop_job.sh [BUILD_DIR]   (a tree configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_stop_job
runs=${RUNS:-3}

medians() {  # "wall cpu": the medians in seconds of $runs stops of jobs over $1 files
  i=0
  : >"$work/times"
  while [ $i -lt "$runs" ]; do
    "$build/bench/q_stop_job" "$1" 2>/dev/null >>"$work/times"
    i=$((i + 1))
  done
  w=$(cut -d' ' -f1 "$work/times" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
  c=$(cut -d' ' -f2 "$work/times" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
  echo "$w $c"
}

small=$(medians 10000)
large=$(medians 100000)
echo "$small $large" | awk '{
  printf "stop,  10,000 files  %.3f s (processor %.3f s)\n", $1, $2
  printf "stop, 100,000 files  %.3f s (processor %.3f s)   goal 2 s   per file %.2fx the 10,000-file stop\n",
    $3, $4, ($1 > 0 ? $3 / (10 * $1) : 0) }'
