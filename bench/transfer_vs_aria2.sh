#!/bin/sh
# Transfer rate of our leecher over loopback beside the reference clients, on one torrent of
# 1 GiB (256 KiB pieces) through opentracker, caps raised: our leecher from our seeder, from an
# aria2 seeder and from a libtorrent seeder, beside aria2 to aria2 and libtorrent to libtorrent.
# Each side on its own loopback address. Prints MB/s of each run and the ratios against
# aria2 to aria2 and libtorrent to libtorrent (above 1.0: ours is faster).
#   bench/transfer_vs_aria2.sh [BUILD_DIR] [MIB]   (default build-bench, 1024 MiB)
set -eu
. "$(dirname "$0")/lib.sh"
mib=${2:-1024}
bench_build q_transfer_job
for t in opentracker aria2c mktorrent; do
  command -v $t >/dev/null || { echo "needs $t (Debian packages opentracker, aria2, mktorrent)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import libtorrent' 2>/dev/null || { echo "needs the Debian package python3-libtorrent" >&2; exit 1; }
job=$build/bench/q_transfer_job
ltpeer=$root/tests/support/lt_peer.py
now() { python3 -c 'import time; print("%.3f" % time.time())'; }

# The data: four files, mib MiB in all, and its torrent.
mkdir -p "$work/seed/data"
quarter=$((mib / 4))
for i in 1 2 3 4; do
  head -c $((quarter * 1048576)) /dev/urandom > "$work/seed/data/part$i.bin"
done
tport=$(free_port)
mktorrent -a "http://127.0.0.1:$tport/announce" -l 18 -o "$work/t.torrent" "$work/seed/data" >/dev/null
hash=$(python3 "$root/tests/data/torrents/infohash.py" "$work/t.torrent" | awk '{print $2}')
echo "$hash" > "$work/whitelist"
chmod 644 "$work/whitelist"
user=""; [ "$(id -u)" = 0 ] && user="-u nobody"
opentracker -i 127.0.0.1 -p "$tport" -P "$tport" -w "$work/whitelist" $user >/dev/null 2>&1 &
pids="$pids $!"
sleep 2

aria2() {  # aria2() ADDRESS FOLDER seed|leech
  extra="--seed-time=0"
  [ "$3" = seed ] && extra="--check-integrity=true --bt-seed-unverified=true --seed-time=600 --seed-ratio=0.0"
  aria2c --enable-dht=false --enable-dht6=false --enable-peer-exchange=false --bt-enable-lpd=false \
    --disable-ipv6=true --interface="$1" --listen-port="$(free_port)" --file-allocation=none \
    --summary-interval=0 --console-log-level=warn --max-overall-upload-limit=0 \
    --max-overall-download-limit=0 -d "$2" $extra "$work/t.torrent"
}
# run NAME SEEDER_COMMAND LEECHER_KIND: starts the seeder, times the leecher, prints MB/s.
run() {
  name=$1; seeder=$2; leecher=$3
  rm -rf "$work/leech"; mkdir -p "$work/leech"
  # exec: the pid is the seeder's own, so that kill stops it and not only a shell.
  sh -c "exec $seeder" >"$work/$name-seed.log" 2>&1 &
  spid=$!
  pids="$pids $spid"
  sleep 3
  t0=$(now)
  case $leecher in
    ours) "$job" leech "$work/t.torrent" "$work/leech" 127.0.0.3 600 >/dev/null 2>"$work/$name-leech.log" ;;
    aria2) aria2 127.0.0.3 "$work/leech" leech >/dev/null 2>&1 ;;
    lt) /usr/bin/python3 "$ltpeer" leech "$work/t.torrent" "$work/leech" 127.0.0.3 "$(free_port)" 600 >/dev/null ;;
  esac
  t1=$(now)
  kill $spid 2>/dev/null || true; wait $spid 2>/dev/null || true
  for i in 1 2 3 4; do
    cmp -s "$work/seed/data/part$i.bin" "$work/leech/data/part$i.bin" || { echo "$name: data differs" >&2; exit 1; }
  done
  python3 -c "print('%.1f' % ($mib * 1.048576 / ($t1 - $t0)))"
}

ours_ours=$(run ours_from_ours "'$job' seed '$work/t.torrent' '$work/seed' 127.0.0.2 900" ours)
ours_aria=$(run ours_from_aria2 "$(command -v aria2c) --enable-dht=false --enable-dht6=false --enable-peer-exchange=false --bt-enable-lpd=false --disable-ipv6=true --interface=127.0.0.2 --listen-port=$(free_port) --summary-interval=0 --console-log-level=warn --check-integrity=true --bt-seed-unverified=true --seed-time=600 --seed-ratio=0.0 -d '$work/seed' '$work/t.torrent'" ours)
ours_lt=$(run ours_from_lt "/usr/bin/python3 '$ltpeer' seed '$work/t.torrent' '$work/seed' 127.0.0.2 $(free_port) 900" ours)
aria_aria=$(run aria2_from_aria2 "$(command -v aria2c) --enable-dht=false --enable-dht6=false --enable-peer-exchange=false --bt-enable-lpd=false --disable-ipv6=true --interface=127.0.0.2 --listen-port=$(free_port) --summary-interval=0 --console-log-level=warn --check-integrity=true --bt-seed-unverified=true --seed-time=600 --seed-ratio=0.0 -d '$work/seed' '$work/t.torrent'" aria2)
lt_lt=$(run lt_from_lt "/usr/bin/python3 '$ltpeer' seed '$work/t.torrent' '$work/seed' 127.0.0.2 $(free_port) 900" lt)

echo "MB/s over loopback, $mib MiB, 256 KiB pieces:"
echo "  ours <- ours      $ours_ours"
echo "  ours <- aria2     $ours_aria"
echo "  ours <- libtorrent $ours_lt"
echo "  aria2 <- aria2    $aria_aria"
echo "  lt <- lt          $lt_lt"
python3 - "$ours_ours" "$ours_aria" "$ours_lt" "$aria_aria" "$lt_lt" <<'PY'
import sys
oo, oa, ol, aa, ll = map(float, sys.argv[1:])
print("ratios (ours / reference):")
print("  ours<-ours / aria2<-aria2      %.2f" % (oo / aa))
print("  ours<-ours / lt<-lt            %.2f" % (oo / ll))
print("  ours<-aria2 / aria2<-aria2     %.2f" % (oa / aa))
print("  ours<-lt / lt<-lt              %.2f" % (ol / ll))
PY
