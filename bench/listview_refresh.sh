#!/bin/sh
# The refresh cost of a 10,000-row list view beside a 100-row one (all rows' texts changed, one
# refresh), under Xvfb. Runs the bench three times and prints each run and the median ratio
# with its spread; within 2x means the view asks only for the rows in sight.
#   bench/listview_refresh.sh [BUILD_DIR]   (a tree configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_listview_refresh
command -v xvfb-run >/dev/null || { echo "needs the Debian packages xvfb and xauth" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/q-no-bus NO_AT_BRIDGE=1 GDK_BACKEND=x11
for i in 1 2 3; do
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$build/bench/q_listview_refresh" >"$work/run$i"
  cat "$work/run$i"
  sed -n 's/^refresh ratio 10000\/100: //p' "$work/run$i" >>"$work/ratios"
done
sort -n "$work/ratios" | awk '{ r[NR] = $1 } END {
  printf "median refresh ratio 10000/100 of 3 runs: %.2f (spread %.2f .. %.2f)\n", r[2], r[1], r[3] }'
