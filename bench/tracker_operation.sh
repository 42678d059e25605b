#!/bin/sh
# The tracker in daily operation, on 127.0.0.1 only:
#  1. save: the longest wait of an announce made every 50 ms while 64,000 changed jobs are saved,
#     beside the one-file-at-a-time save under the service lock (SAVE_JOBS to change the count);
#  2. queue: connection attempts the listen queue dropped (TcpExtListenOverflows) at 512
#     concurrent clients, ours beside opentracker;
#  3. descriptors: a good announce's time with the tracker started under a soft limit of 1,024
#     open files while 1,100 idle connections are held;
#  4. console: the program with its window (under Xvfb) at 10,000 announces/s until 100,000 peers
#     are in, then left until they expire: its memory at the start, at the peak and after, and the
#     window thread's share of a core during the load.
#   bench/tracker_operation.sh [BUILD_DIR]   (configured with -DQ_BENCH=ON; default build-bench)
#   PARTS="2 4" bench/tracker_operation.sh   runs only those parts
set -eu
. "$(dirname "$0")/lib.sh"
bench_build q_tracker_save q_tracker_serve q_tracker_load tracker
command -v opentracker >/dev/null || { echo "needs the Debian package opentracker" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "needs the Debian package xvfb" >&2; exit 1; }
load=$build/bench/q_tracker_load
serve=$build/bench/q_tracker_serve
overflows() { awk '/^TcpExt:/ { if (!n) { for (i = 1; i <= NF; i++) if ($i == "ListenOverflows") c = i; n = 1 } else print $c }' /proc/net/netstat; }

part() { case " ${PARTS:-1 2 3 4} " in *" $1 "*) return 0 ;; esac; return 1; }

if part 1; then
echo "== 1. announces during a save of ${SAVE_JOBS:-64000} changed jobs"
"$build/bench/q_tracker_save" "$(free_port)" "${SAVE_JOBS:-64000}" "$work/save" | grep -v "^lock held"
rm -rf "$work/save"
fi

if part 2; then
echo "== 2. listen queue at 512 concurrent clients (20 s each)"
queue_run() {  # label: the server on $port
  before=$(overflows)
  r=$("$load" "$port" 512 10000000 20 64)
  after=$(overflows)
  echo "$1 $r listen_overflows=$((after - before))"
}
port=$(free_port)
mkdir "$work/q"
"$serve" "$port" 600 "$work/q" &
spid=$!
pids="$pids $spid"
wait_port "$port"
queue_run ours
kill "$spid"; wait "$spid" 2>/dev/null || true
port=$(free_port)
mkdir "$work/ot"
# opentracker answers only the info hashes of its whitelist: the load's 64.
python3 - >"$work/ot/whitelist" <<'PY'
for i in range(64):
    print(''.join('%02x' % ((i * 31 + k * 7 + 1) & 0xFF) for k in range(20)))
PY
chmod 644 "$work/ot/whitelist"
(cd "$work/ot" && exec opentracker -i 127.0.0.1 -p "$port" -P "$port" -u nobody -d "$work/ot" -w whitelist) >/dev/null 2>&1 &
otpid=$!
pids="$pids $otpid"
wait_port "$port"
queue_run opentracker
kill "$otpid"; wait "$otpid" 2>/dev/null || true
fi

if part 3; then
echo "== 3. a good announce under a soft limit of 1024 descriptors and 1100 idle connections"
port=$(free_port)
mkdir "$work/fd"
prlimit --nofile=1024: "$serve" "$port" 600 "$work/fd" &
spid=$!
pids="$pids $spid"
wait_port "$port"
python3 - "$port" "$load" <<'PY'
import resource, socket, subprocess, sys, time
port, load = int(sys.argv[1]), sys.argv[2]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
idle = []
for i in range(1100):
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    idle.append(s)
time.sleep(1)
worst = 0.0
for i in range(5):
    t = time.monotonic()
    out = subprocess.run([load, str(port), "1", "1", "5"], capture_output=True, text=True).stdout.strip()
    took = time.monotonic() - t
    worst = max(worst, took)
    print("good announce %d: %.3f s %s" % (i + 1, took, out))
print("idle connections held: %d  worst good announce: %.3f s (bound 1 s)" % (len(idle), worst))
for s in idle:
    s.close()
PY
kill "$spid"; wait "$spid" 2>/dev/null || true
fi

part 4 || exit 0
echo "== 4. the console under load: the program with its window"
display=$((90 + $$ % 100))
Xvfb ":$display" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
pids="$pids $!"
sleep 1
port=$(free_port)
mkdir -p "$work/prog/stdata"
# Listen on 127.0.0.1:$port, peers expire after 30 s, no state files (the disk is not measured).
python3 - "$work/prog/tracker.cfg" "$port" "$work/prog/stdata/" <<'PY'
import struct, sys
r = bytearray(10240)
for off, text in ((0, b"127.0.0.1"), (1032, b"/announce"), (2056, b"/query"), (3080, sys.argv[3].encode())):
    r[off:off + len(text)] = text
struct.pack_into("<ii", r, 1024, int(sys.argv[2]), 1800)
struct.pack_into("<6i", r, 4104, 0, 20, 30, 50, 1, 0)
open(sys.argv[1], "wb").write(r)
PY
DISPLAY=":$display" Q_PROGRAM_FOLDER="$work/prog" XDG_CONFIG_HOME="$work/prog/xdg" NO_AT_BRIDGE=1 \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/q-no-bus "$build/tracker/tracker" >"$work/prog/out.log" 2>&1 &
tpid=$!
pids="$pids $tpid"
wait_port "$port"
sleep 3
rss() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$tpid/status"; }
ticks() { awk '{ print $14 + $15 }' "/proc/$tpid/task/$tpid/stat"; }
start=$(rss)
t0=$(ticks); w0=$(date +%s.%N)
r=$("$load" "$port" 128 100000 60 2000 10000)
t1=$(ticks); w1=$(date +%s.%N)
peak=$(rss)
echo "load: $r"
hz=$(getconf CLK_TCK)
awk -v a="$t0" -v b="$t1" -v x="$w0" -v y="$w1" -v hz="$hz" \
  'BEGIN { printf "window thread: %.1f%% of a core during the load\n", 100 * (b - a) / hz / (y - x) }'
sleep 45  # the peers expire (30 s) and the sweeps drop them
after=$(rss)
echo "memory: start ${start} MB  peak ${peak} MB  after expiry ${after} MB  (after - start: $((after - start)) MB, bound 20 MB)"
kill "$tpid"; wait "$tpid" 2>/dev/null || true
