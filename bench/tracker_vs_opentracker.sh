#!/bin/sh
# Announce rate and p99 latency of our tracker beside opentracker (Debian) under the same load:
# one connection per announce, random peer ids and ports over 16 info hashes, at 1, 8 and 64
# concurrent clients, on 127.0.0.1 only. Then the memory a peer takes once 100,000 peers are
# loaded from state files. Prints each figure and the ratio ours / opentracker (rate: above 1.0
# means ours is faster; p99: below 1.0 means ours answers sooner).
#   bench/tracker_vs_opentracker.sh [BUILD_DIR]   (configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_tracker_serve q_tracker_load
command -v opentracker >/dev/null || { echo "needs the Debian package opentracker" >&2; exit 1; }
load=$build/bench/q_tracker_load
serve=$build/bench/q_tracker_serve

# The 16 info hashes of the load, as opentracker's whitelist wants them (40 hex digits a line).
python3 - >"$work/whitelist" <<'PY'
for i in range(16):
    print(''.join('%02x' % ((i * 31 + k * 7 + 1) & 0xFF) for k in range(20)))
PY

# label concurrency count -> "rate p99" for one server on $port
run_loads() {
  for c in 1 8 64; do
    case $c in 1) n=3000 ;; 8) n=15000 ;; *) n=30000 ;; esac
    "$load" "$port" "$c" 500 10 >/dev/null  # warm-up
    r=$("$load" "$port" "$c" "$n" 20)
    echo "$c $r"
  done
}

port=$(free_port)
mkdir "$work/ours"
"$serve" "$port" 600 "$work/ours" &
pids="$pids $!"
wait_port "$port"
run_loads >"$work/ours.txt"
kill "$!" 2>/dev/null || true

oport=$(free_port)
mkdir "$work/ot"
cp "$work/whitelist" "$work/ot/whitelist"
chmod 644 "$work/ot/whitelist"
(cd "$work/ot" && exec opentracker -i 127.0.0.1 -p "$oport" -P "$oport" -u nobody -d "$work/ot" -w whitelist) >/dev/null 2>&1 &
pids="$pids $!"
port=$oport
wait_port "$port"
run_loads >"$work/ot.txt"

awk 'NR == FNR { split($2, a, "="); split($3, b, "="); rate[$1] = a[2]; p99[$1] = b[2]; next }
     { split($2, a, "="); split($3, b, "=");
       printf "c=%-3s ours %8.1f/s p99 %7.2f ms | opentracker %8.1f/s p99 %7.2f ms | rate ratio %.2fx  p99 ratio %.2fx\n",
              $1, a[2], b[2], rate[$1], p99[$1], a[2] / rate[$1], (p99[$1] > 0 ? b[2] / p99[$1] : 0) }' \
  "$work/ot.txt" "$work/ours.txt"
grep -h "failed=[1-9]" "$work/ours.txt" "$work/ot.txt" >&2 || true

"$serve" --memory 100000 "$work/mem"
