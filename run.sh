#!/usr/bin/env bash
# ./run.sh quorlavin [ARGS] | ./run.sh tracker: install what is missing, build, start the program
# (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")"
prog=${1:-}
case "$prog" in
  quorlavin|tracker) shift ;;
  *) echo "usage: ./run.sh quorlavin [ARGS] | ./run.sh tracker" >&2; exit 2 ;;
esac
.ci/ensure-packages
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"
exe=build/$prog/$prog
if [ ! -x "$exe" ]; then
  echo "$prog: this program is not built yet; only its libraries and tests exist so far." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a "$exe" "$@"
fi
exec "$exe" "$@"
