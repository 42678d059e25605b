#!/bin/sh
# Fails when the widget models reach wx: `binary` (linked with the models only) needs a wx
# library, or one of the models' sources and headers includes a wx header.
# Usage: check-no-wx.sh binary file...
bin=$1
shift
status=0
if readelf -d "$bin" | grep -i 'NEEDED.*wx'; then
  echo "$bin links wx" >&2
  status=1
fi
for f in "$@"; do
  if grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*<wx/' "$f"; then
    echo "$f includes wx" >&2
    status=1
  fi
done
exit $status
