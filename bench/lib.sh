# What the bench scripts share, read with `. "$(dirname "$0")/lib.sh"` after `set -eu`: the
# source and build folders (the script's first argument, default build-bench), a work folder
# that goes away at the end together with every process whose pid is added to $pids, and a
# free loopback port and a wait for its listener.
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}

# bench_build TARGET...: brings the bench programs up to date with the sources (a program left
# from an earlier checkout would measure old code).
bench_build() {
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -DQ_BENCH=ON -DQ_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target "$@" >/dev/null
}

work=$(mktemp -d)
chmod 755 "$work"  # opentracker reads its whitelist here as the user nobody
pids=
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

wait_port() {  # up to 10 s for a listener on 127.0.0.1:$1
  i=0
  while [ $i -lt 100 ]; do
    python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$1)))" && return 0
    sleep 0.1; i=$((i + 1))
  done
  echo "nothing listens on $1" >&2; exit 1
}

# cputime OUT COMMAND...: runs the command and writes the processor seconds (user and system)
# that it and its children took to OUT; returns the command's status.
cputime() {
  cpu_out=$1; shift
  /usr/bin/python3 -c 'import resource, subprocess, sys
rc = subprocess.call(sys.argv[2:])
r = resource.getrusage(resource.RUSAGE_CHILDREN)
open(sys.argv[1], "w").write("%.3f\n" % (r.ru_utime + r.ru_stime))
sys.exit(rc)' "$cpu_out" "$@"
}
