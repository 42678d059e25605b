#!/usr/bin/env bash
# Dependencies point one way: each folder includes only itself and the folders beneath it.
# Prints every include that points the wrong way and fails when there is one.
# The wx backend (platform/wx) sits above the models it shows: no model, component or window
# library includes it; only the programs' main.cpp (and the tests, not checked here) do. The
# test probe (platform/probe) sits above the models too: the components register their kinds
# with it and the windows their status lines, but no model includes it.
#   check-layers.sh SOURCE_DIR
set -euo pipefail
cd "${1:-.}"

# folder: the folders it may include besides itself
rules='
platform/sys:
platform/ui: platform/sys
platform/probe: platform/ui platform/sys
platform/wx: platform/ui platform/sys
toolkit: platform/sys
storage: toolkit platform/sys
engine: storage toolkit platform/sys
components: platform/probe platform/ui platform/sys
client/core: engine storage toolkit platform/sys
client/ui: client/core engine storage toolkit platform/sys platform/probe platform/ui components
client: client/ui client/core engine storage toolkit platform/sys platform/probe platform/ui platform/wx components
tracker/core: toolkit platform/sys
tracker/ui: tracker/core toolkit platform/sys platform/probe platform/ui components
tracker: tracker/ui tracker/core toolkit platform/sys platform/probe platform/ui platform/wx components
'

dirs=()
for d in platform toolkit storage engine components client tracker; do [ -d "$d" ] && dirs+=("$d"); done
find "${dirs[@]}" \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
  xargs -0 grep -HnoE '^#include "[^"]+"' |
  awk -v rules="$rules" '
    BEGIN {
      n = split(rules, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (lines[i] == "") continue
        split(lines[i], kv, ":")
        folders[kv[1]] = 1
        m = split(kv[2], deps, " ")
        for (j = 1; j <= m; j++) allowed[kv[1], deps[j]] = 1
      }
    }
    # the layer a path belongs to: the longest folder of the table that holds it
    function layer(p,   f, best) {
      best = ""
      for (f in folders)
        if (index(p, f "/") == 1 && length(f) > length(best)) best = f
      return best
    }
    {
      split($0, part, ":")
      file = part[1]; target = part[3]
      sub(/^#include "/, "", target); sub(/"$/, "", target)
      from = layer(file); to = layer(target)
      if (from == "" || to == "" || from == to || ((from, to) in allowed)) next
      printf "%s:%s: %s includes %s (%s is not beneath it)\n", file, part[2], from, target, to
      bad = 1
    }
    END {
      if (!bad) print "layers: every include points beneath its folder"
      exit bad
    }'
