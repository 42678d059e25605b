#!/bin/sh
# Rebuilds the torrent fixtures with independent tools (Debian packages mktorrent and
# transmission-cli) over data made by gen_data.py, then prints the expected values with
# infohash.py. The data itself is not kept: gen_data.py makes it again from fixed seeds.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v mktorrent >/dev/null || { echo "needs the Debian package mktorrent" >&2; exit 1; }
command -v transmission-create >/dev/null || { echo "needs the Debian package transmission-cli" >&2; exit 1; }
python3 "$here/gen_data.py" "$work"
cd "$work"
T=http://127.0.0.1:6969/announce
# single file, 32 KiB pieces
mktorrent -a "$T" -l 15 -o "$here/single_32k.torrent" single.bin >/dev/null
# nested folders, a zero-length file, two announce tiers, private, 64 KiB pieces
mktorrent -a "$T,http://127.0.0.2:6969/announce" -a http://127.0.0.3:6969/announce -p -l 16 \
  -c "multi fixture" -o "$here/multi_64k.torrent" multi >/dev/null
# non-ASCII names, a zero-length file, 4 MiB pieces
transmission-create -s 4096 -t "$T" -t http://127.0.0.4:6969/announce -c "données" \
  -o "$here/utf8_4m.torrent" "données" >/dev/null
# single file, private, 256 KiB pieces
transmission-create -p -s 256 -t "$T" -o "$here/private_256k.torrent" big.bin >/dev/null
# 1 MiB pieces over several small files
mktorrent -a "$T" -l 20 -o "$here/many_1m.torrent" many >/dev/null
python3 "$here/infohash.py" "$here"/*.torrent
