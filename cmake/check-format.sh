#!/usr/bin/env bash
# The tree stays formatted by its .clang-format: prints each place that differs, fails on any.
#   check-format.sh SOURCE_DIR
set -euo pipefail
cd "${1:-.}"
command -v clang-format >/dev/null || { echo "check-format: clang-format is missing (Debian package clang-format)"; exit 1; }
dirs=()
for d in platform toolkit storage engine components client tracker tests fuzz bench; do
  [ -d "$d" ] && dirs+=("$d")
done
find "${dirs[@]}" \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
  xargs -0 clang-format --dry-run --Werror
echo "format: every source file matches .clang-format"
