#!/bin/sh
# The client's periodic tick (the main window's timer handler and the paint it causes) with
# 1,000 jobs in the list, 20 of them seeding local data and all of them in the view, beside the
# same with 10 jobs, under Xvfb. Runs the bench three times and prints each run, the median tick
# at 1,000 jobs (target: under 10 ms) and the median ratio to 10 jobs with its spread.
#   bench/client_tick.sh [BUILD_DIR]   (a tree configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_client_tick
command -v xvfb-run >/dev/null || { echo "needs the Debian packages xvfb and xauth" >&2; exit 1; }
command -v mktorrent >/dev/null || { echo "needs the Debian package mktorrent" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/q-no-bus NO_AT_BRIDGE=1 GDK_BACKEND=x11
for i in 1 2 3; do
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$build/bench/q_client_tick" >"$work/run$i"
  cat "$work/run$i"
  sed -n 's/^tick ratio 1000\/10: //p' "$work/run$i" >>"$work/ratios"
  awk '$1 == 1000 { print $3 }' "$work/run$i" >>"$work/ticks"
done
sort -n "$work/ticks" | awk '{ t[NR] = $1 } END {
  printf "median tick at 1000 jobs of 3 runs: %.3f ms (spread %.3f .. %.3f)\n", t[2], t[1], t[3] }'
sort -n "$work/ratios" | awk '{ r[NR] = $1 } END {
  printf "median tick ratio 1000/10 of 3 runs: %.2f (spread %.2f .. %.2f)\n", r[2], r[1], r[3] }'
