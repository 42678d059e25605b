#!/bin/sh
# Announce rate and p99 latency of our tracker beside opentracker (Debian), on 127.0.0.1 only: 1,
# 32 and 256 connections, with fixed peers (each client thread re-announces one peer of its own)
# and varied ones (each announce a new peer id of the thread's own), in RUNS interleaved runs
# (default 3) of SECONDS_EACH seconds each (default 5). Prints the median of each figure with its
# spread (lowest-highest) and the ratio ours / opentracker, each run against the run beside it
# (rate: above 1.0 means ours is faster; p99: below 1.0 means ours answers sooner).
# The goals' figures come from bench/tracker_load.cpp, which opens one connection an announce and
# reads the reply to its end, the same for both trackers: that is how BitTorrent clients announce.
# The same loads from wrk (Debian) are printed beside them, but they are not like for like: our
# replies end with the connection (no length, as clients expect them) while opentracker's carry
# their length, and wrk, given a reply that ends with the connection, opens and drops one more
# connection for each. Under wrk ours serves about twice the connections for the same announces
# (the connections the host accepted a second, TCP passive opens, are printed beside the rates),
# so its wrk ratios sit well below the tracker_load ones. Both trackers close after the reply;
# wrk counts that as a read error and reconnects, so only non-2xx answers count as failures. Our
# tracker resets a connection that sent nothing, so that wrk's side keeps no TIME_WAIT port for
# it: closed in order, they used up wrk's local ports near 14,000 announces a second.
# Our replies list dictionaries (about 3 KB for 50 peers), opentracker's are compact (about 430
# bytes).
# Then our rate with the console output on and off, for the service alone (its console drained
# once a second) and for the tracker's own window under Xvfb (the console shown in its memo,
# switched off through its menu handler), and the memory a peer takes once 1,000,000 peers are
# loaded from state files (100 a torrent), beside the goal of 64 bytes.
# Every process runs on the cores in CORES (default 2-7 where the machine has 8 or more, else
# all); the 1-minute load average is taken before each load and printed with each figure.
# A run of the defaults takes about 11 minutes (RUNS=1 SECONDS_EACH=1 about 4).
#   bench/tracker_vs_opentracker.sh [BUILD_DIR]   (configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_tracker_serve q_tracker_window q_tracker_load
for tool in opentracker wrk; do
  command -v $tool >/dev/null || { echo "needs the Debian package $tool" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "needs the Debian package xvfb" >&2; exit 1; }
serve=$build/bench/q_tracker_serve
window=$build/bench/q_tracker_window
loadgen=$build/bench/q_tracker_load
lua=$root/bench/tracker_wrk.lua
runs=${RUNS:-3}
secs=${SECONDS_EACH:-5}
if [ -z "${CORES+x}" ]; then
  CORES=
  [ "$(nproc)" -ge 8 ] && CORES=2-7
fi
pin=
[ -n "$CORES" ] && pin="taskset -c $CORES"

# The 16 info hashes of the load, as opentracker's whitelist wants them (40 hex digits a line).
python3 - >"$work/whitelist" <<'PY'
for i in range(16):
    print(''.join('%02x' % ((i * 31 + k * 7 + 1) & 0xFF) for k in range(20)))
PY

# start_server NAME: ours, quiet (ours with the console off) or opentracker, on $port; sets $spid
start_server() {
  port=$(free_port)
  rm -rf "$work/$1"
  mkdir "$work/$1"
  case $1 in
    ours) $pin "$serve" "$port" 3600 "$work/ours" & ;;
    quiet) $pin "$serve" "$port" 3600 "$work/quiet" quiet & ;;
    opentracker)
      cp "$work/whitelist" "$work/opentracker/whitelist"
      chmod 644 "$work/opentracker/whitelist"
      (cd "$work/opentracker" && exec $pin opentracker -i 127.0.0.1 -p "$port" -P "$port" -u nobody \
        -d "$work/opentracker" -w whitelist) >/dev/null 2>&1 & ;;
  esac
  spid=$!
  pids="$pids $spid"
  wait_port "$port"
}

# A display for the window, on a number the server picks itself. It keeps going when its last
# client leaves (-noreset): one that starts over turns away the next window starting meanwhile.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids="$pids $!"
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(cat "$work/display")
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/q-no-bus NO_AT_BRIDGE=1 GDK_BACKEND=x11

# start_window NAME: the tracker's window (window: console on; window-quiet: off) on $port,
# its settings written to tracker.cfg in a program folder of its own; sets $spid
start_window() {
  port=$(free_port)
  rm -rf "$work/$1"
  mkdir "$work/$1"
  python3 - "$work/$1/tracker.cfg" "$port" "$work/$1/stdata/" <<'PY'
import struct, sys
r = bytearray(10240)
for off, text in ((0, b"127.0.0.1"), (1032, b"/announce"), (2056, b"/query"), (3080, sys.argv[3].encode())):
    r[off:off + len(text)] = text
struct.pack_into("<ii", r, 1024, int(sys.argv[2]), 1800)
struct.pack_into("<6i", r, 4104, 600, 20, 6000, 600, 1, 0)
open(sys.argv[1], "wb").write(r)
PY
  quiet=
  [ "$1" = window-quiet ] && quiet=quiet
  DISPLAY=$display Q_PROGRAM_FOLDER="$work/$1" $pin "$window" $quiet >/dev/null 2>&1 &
  spid=$!
  pids="$pids $spid"
  wait_port "$port"
}

stop_server() {
  # opentracker serves from a child process of its own: that one first, by its id.
  for p in $(ps -o pid= --ppid "$spid" 2>/dev/null); do kill "$p" 2>/dev/null || true; done
  kill "$spid" 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
}

passive_opens() { awk '/^Tcp:/ { if (!n) { for (i = 1; i <= NF; i++) if ($i == "PassiveOpens") c = i; n = 1 } else print $c }' /proc/net/snmp; }

# one NAME PEERS CONNECTIONS RUN: one wrk load, its figures appended to $work/raw
one() {
  t=$3
  [ "$t" -gt 4 ] && t=4
  load=$(cut -d' ' -f1 /proc/loadavg)
  opens=$(passive_opens)
  out=$(PEERS=$2 $pin wrk -t"$t" -c"$3" -d"${secs}s" --latency -s "$lua" "http://127.0.0.1:$port/announce" 2>&1)
  opens=$(( $(passive_opens) - opens ))
  rate=$(echo "$out" | awk '/^Requests\/sec:/ { print $2 }')
  p99=$(echo "$out" | awk '$1 == "99%" { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
         print (u == "us" ? v / 1000 : u == "s" ? v * 1000 : v) }')
  bad=$(echo "$out" | awk '/Non-2xx/ { print $NF }')
  echo "$1 $2 $3 $4 ${rate:-0} ${p99:-0} ${bad:-0} $((opens / secs)) $load" >>"$work/raw"
}

# one_load NAME PEERS CONNECTIONS RUN: the same load from tracker_load, appended as load-NAME
one_load() {
  load=$(cut -d' ' -f1 /proc/loadavg)
  out=$(PEERS=$2 $pin "$loadgen" "$port" "$3" 10000000 "$secs")
  rate=$(echo "$out" | sed -n 's/.*announces_per_second=\([0-9.]*\).*/\1/p')
  p99=$(echo "$out" | sed -n 's/.*p99_ms=\([0-9.]*\).*/\1/p')
  bad=$(echo "$out" | sed -n 's/.*failed=\([0-9]*\).*/\1/p')
  echo "load-$1 $2 $3 $4 ${rate:-0} ${p99:-0} ${bad:-0} 0 $load" >>"$work/raw"
}

: >"$work/raw"
for run in $(seq "$runs"); do
  echo "run $run of $runs ..." >&2
  for name in ours opentracker; do
    start_server $name
    for peers in fixed varied; do
      for c in 1 32 256; do one $name $peers $c $run; done
    done
    stop_server
  done
  for name in ours opentracker; do
    start_server $name
    for peers in fixed varied; do
      for c in 1 32 256; do one_load $name $peers $c $run; done
    done
    stop_server
  done
  for name in ours quiet; do
    start_server $name
    for c in 32 256; do one "console-$name" varied $c $run; done
    stop_server
  done
  for name in window window-quiet; do
    start_window $name
    for c in 32 256; do one "$name" varied $c $run; done
    stop_server
  done
done

python3 - "$work/raw" <<'PY'
import statistics, sys
cells = {}
loads = {}
for line in open(sys.argv[1]):
    name, peers, c, run, rate, p99, bad, opens, load = line.split()
    cells.setdefault((name, peers, int(c)), []).append(
        (float(rate), float(p99), int(bad), float(opens)))
    loads.setdefault((name, peers, int(c)), []).append(float(load))

def fig(name, peers, c):
    v = cells.get((name, peers, c), [])
    rates = [r for r, _, _, _ in v]
    p99s = [p for _, p, _, _ in v]
    opens = [o for _, _, _, o in v]
    return (statistics.median(rates), min(rates), max(rates),
            statistics.median(p99s), min(p99s), max(p99s), sum(b for _, _, b, _ in v),
            statistics.median(opens), min(opens), max(opens))

def load(name, peers, c):
    v = loads.get((name, peers, c), [0])
    return "%.1f (%.1f-%.1f)" % (statistics.median(v), min(v), max(v))

# The ratios of each run against the reference run beside it (the runs interleave), for the
# spread of the ratio itself.
def run_ratios(ours, ref, peers, c, k):
    o = cells.get((ours, peers, c), [])
    t = cells.get((ref, peers, c), [])
    return [a[k] / b[k] for a, b in zip(o, t) if b[k]]

def spread(v):
    return (statistics.median(v), min(v), max(v)) if v else (0, 0, 0)

failures = 0
for (name, _, _), v in cells.items():
    if name in ("ours", "opentracker", "load-ours", "load-opentracker"):
        failures += sum(b for _, _, b, _ in v)

print("GOALS: rate ours/opentracker >= 1.0x and p99 ours/opentracker <= 1.0x, from tracker_load"
      " (one connection an announce, both trackers alike); median of the runs' ratios (spread).")
print("wrk's ratios beside them are not the goal's: wrk opens an extra connection for each of our"
      " replies.")
print("peers  conns | GOAL rate ratio (spread)         | GOAL p99 ratio (spread)          |"
      " wrk rate ratio  wrk p99 ratio")
for peers in ("fixed", "varied"):
    for c in (1, 32, 256):
        r = spread(run_ratios("load-ours", "load-opentracker", peers, c, 0))
        p = spread(run_ratios("load-ours", "load-opentracker", peers, c, 1))
        wr = spread(run_ratios("ours", "opentracker", peers, c, 0))
        wp = spread(run_ratios("ours", "opentracker", peers, c, 1))
        print("%-6s %5d | %5.2fx (%4.2f-%4.2f) %-9s | %5.2fx (%4.2f-%4.2f) %-9s | %6.2fx %13.2fx"
              % (peers, c, r[0], r[1], r[2], "met" if r[0] >= 1.0 else "NOT MET",
                 p[0], p[1], p[2], "met" if 0 < p[0] <= 1.0 else "NOT MET", wr[0], wp[0]))

def table(ours, ref, title):
    print()
    print(title)
    print("peers  conns |   ours rate/s (spread)        p99 ms (spread)   | opentracker rate/s"
          " (spread)      p99 ms (spread)    | load average (spread)")
    for peers in ("fixed", "varied"):
        for c in (1, 32, 256):
            if (ours, peers, c) not in cells:
                continue
            o, t = fig(ours, peers, c), fig(ref, peers, c)
            print("%-6s %5d | %8.0f (%6.0f-%6.0f) %7.2f (%5.2f-%6.2f) | %8.0f (%6.0f-%6.0f) %7.2f"
                  " (%5.2f-%6.2f) | %s" % (peers, c, o[0], o[1], o[2], o[3], o[4], o[5],
                                          t[0], t[1], t[2], t[3], t[4], t[5], load(ours, peers, c)))

table("load-ours", "load-opentracker",
      "tracker_load (the goals' load): one connection an announce, each read to its end")
table("ours", "opentracker",
      "wrk (beside, not the goals' load): an extra connection opened and dropped for each of our"
      " replies")
print()
print("connections accepted a second under wrk (twice the announces for ours: see above)")
print("peers  conns |   ours (spread)             | opentracker (spread)      | ratio")
for peers in ("fixed", "varied"):
    for c in (1, 32, 256):
        o, t = fig("ours", peers, c), fig("opentracker", peers, c)
        print("%-6s %5d | %8.0f (%6.0f-%6.0f)    | %8.0f (%6.0f-%6.0f)    | %5.2fx"
              % (peers, c, o[7], o[8], o[9], t[7], t[8], t[9], o[7] / t[7] if t[7] else 0))
print()
print("console (varied peers) | on: rate/s (spread)        | off: rate/s (spread)       | off / on")
for label, on_name, off_name in (("service alone", "console-ours", "console-quiet"),
                                 ("the window", "window", "window-quiet")):
    for c in (32, 256):
        on, off = fig(on_name, "varied", c), fig(off_name, "varied", c)
        print("%-13s    %5d | %8.0f (%6.0f-%6.0f)   | %8.0f (%6.0f-%6.0f)   | %5.2fx"
              % (label, c, on[0], on[1], on[2], off[0], off[1], off[2],
                 off[0] / on[0] if on[0] else 0))
if failures:
    print("non-2xx answers: %d" % failures, file=sys.stderr)
PY

echo
echo "memory at 1,000,000 peers (100 a torrent), load average $(cut -d' ' -f1 /proc/loadavg):"
$pin "$serve" --memory 1000000 "$work/mem" |
  awk -F'bytes_per_peer=' '{ print $0; printf "  ours %.1f bytes a peer, goal <= 64 (%s); opentracker about 11\n", $2, $2 <= 64 ? "met" : "not met" }'
