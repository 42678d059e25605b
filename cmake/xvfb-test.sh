#!/bin/sh
# Runs a GUI test binary under a private X server (xvfb-run -a). Listing the tests needs none.
for arg in "$@"; do
  case "$arg" in --gtest_list_tests) exec "$@" ;; esac
done
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: install the Debian packages xvfb and xauth" >&2
  exit 1
fi
if ! command -v xauth >/dev/null 2>&1; then
  echo "xauth not found: install the Debian package xauth" >&2
  exit 1
fi
here=$(cd "$(dirname "$0")" && pwd)
# No session bus: nothing may start a bus daemon that outlives the test.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/q-no-bus
export NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11
# Leaks that the system's GUI libraries keep until the process ends (only under ASan).
export LSAN_OPTIONS="suppressions=$here/lsan-gui.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The server keeps going when its last client leaves (-noreset): one that starts over turns away
# a client connecting meanwhile, as a program starting while the test's xprop comes and goes.
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$@"
