#!/bin/sh
# Transfer rate of our leecher over loopback beside the reference clients, on one torrent of
# 1 GiB (256 KiB pieces) through opentracker, caps raised: our leecher from our seeder, from an
# aria2 seeder and from a libtorrent seeder, beside aria2 to aria2 and libtorrent to libtorrent;
# our seeder to a libtorrent leecher beside libtorrent to libtorrent; and the processor seconds
# a GiB costs our leecher beside aria2's, both from the aria2 seeder.
# Then a Transmission seeder on two torrents of the same 64 MiB, one of 16 KiB pieces and one of
# 4 MiB pieces (where a peer's request queue is the limit), our leecher beside a libtorrent
# leecher from it. Each side on its own loopback address. The rounds interleave every
# case, so that a busy machine weighs on each alike; each round prints its MB/s (and seconds
# from Transmission), and the end the ratios of every round against the reference of the same
# round: their median and spread (above 1.0: ours is faster; for Transmission, ours's time over
# libtorrent's, below 1.0: ours is faster).
#   bench/transfer_vs_aria2.sh [BUILD_DIR] [MIB] [ROUNDS] [TRANSMISSION_MIB]
#   (defaults build-bench, 1024 MiB, 3 rounds, 64 MiB)
set -eu
. "$(dirname "$0")/lib.sh"
mib=${2:-1024}
rounds=${3:-3}
trmib=${4:-64}
bench_build q_transfer_job
for t in opentracker aria2c mktorrent transmission-daemon transmission-remote transmission-create; do
  command -v $t >/dev/null || { echo "needs $t (Debian packages opentracker, aria2, mktorrent, transmission-daemon, transmission-cli)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import libtorrent' 2>/dev/null || { echo "needs the Debian package python3-libtorrent" >&2; exit 1; }
job=$build/bench/q_transfer_job
ltpeer=$root/tests/support/lt_peer.py
now() { python3 -c 'import time; print("%.3f" % time.time())'; }

# The data: four files, mib MiB in all, and its torrent; one file of trmib MiB in 16 KiB and in
# 4 MiB pieces for Transmission.
mkdir -p "$work/seed/data" "$work/trseed/small"
quarter=$((mib / 4))
for i in 1 2 3 4; do
  head -c $((quarter * 1048576)) /dev/urandom > "$work/seed/data/part$i.bin"
done
head -c $((trmib * 1048576)) /dev/urandom > "$work/trseed/small/part.bin"
tport=$(free_port)
mktorrent -a "http://127.0.0.1:$tport/announce" -l 18 -o "$work/t.torrent" "$work/seed/data" >/dev/null
# mktorrent makes no pieces below 32 KiB
for size in 16 4096; do
  transmission-create -s $size -t "http://127.0.0.1:$tport/announce" -o "$work/t$size.torrent" "$work/trseed/small" >/dev/null
done
for t in t t16 t4096; do
  python3 "$root/tests/data/torrents/infohash.py" "$work/$t.torrent" | awk '{print $2}'
done > "$work/whitelist"
chmod 644 "$work/whitelist"
user=""; [ "$(id -u)" = 0 ] && user="-u nobody"
opentracker -i 127.0.0.1 -p "$tport" -P "$tport" -w "$work/whitelist" $user >/dev/null 2>&1 &
pids="$pids $!"

# The Transmission seeder, on 127.0.0.4, for every round.
trrpc=$(free_port); trpeer=$(free_port)
mkdir -p "$work/trconfig"
cat > "$work/trconfig/settings.json" <<JSON
{
"bind-address-ipv4": "127.0.0.4", "bind-address-ipv6": "::1",
"dht-enabled": false, "lpd-enabled": false, "pex-enabled": false, "utp-enabled": false,
"port-forwarding-enabled": false, "encryption": 0,
"peer-port": $trpeer, "rpc-port": $trrpc, "rpc-bind-address": "127.0.0.1",
"rpc-authentication-required": false, "rpc-whitelist-enabled": false,
"rpc-host-whitelist-enabled": false, "rename-partial-files": false,
"incomplete-dir-enabled": false, "speed-limit-up-enabled": false,
"speed-limit-down-enabled": false, "download-dir": "$work/trseed"
}
JSON
transmission-daemon -f -g "$work/trconfig" >"$work/transmission.log" 2>&1 &
pids="$pids $!"
wait_port "$trrpc"
id=0
for size in 16 4096; do
  id=$((id + 1))
  transmission-remote "127.0.0.1:$trrpc" -a "$work/t$size.torrent" >/dev/null
  i=0
  until transmission-remote "127.0.0.1:$trrpc" -t $id -i 2>/dev/null | grep -q "Percent Done: 100%"; do
    i=$((i + 1)); [ $i -lt 600 ] || { echo "Transmission did not take the data" >&2; exit 1; }
    sleep 0.2
  done
done

# run NAME SEEDER_COMMAND LEECHER_KIND: starts the seeder, times the leecher, prints MB/s.
run() {
  name=$1; seeder=$2; leecher=$3
  rm -rf "$work/leech"; mkdir -p "$work/leech"
  rm -f "$work/t.torrent.seeds"  # the peers an earlier round cached are gone
  # exec: the pid is the seeder's own, so that kill stops it and not only a shell.
  sh -c "exec $seeder" >"$work/$name-seed.log" 2>&1 &
  spid=$!
  pids="$pids $spid"
  sleep 3
  t0=$(now)
  # The leecher's processor seconds go to $work/$name.cpu.
  cpu="cputime $work/$name.cpu"
  case $leecher in
    ours) $cpu "$job" leech "$work/t.torrent" "$work/leech" 127.0.0.3 600 >/dev/null 2>"$work/$name-leech.log" ;;
    aria2) cpu_prefix=$cpu; aria2 127.0.0.3 "$work/leech" leech >/dev/null 2>&1; cpu_prefix= ;;
    lt) $cpu /usr/bin/python3 "$ltpeer" leech "$work/t.torrent" "$work/leech" 127.0.0.3 "$(free_port)" 600 >/dev/null ;;
  esac
  t1=$(now)
  kill $spid 2>/dev/null || true; wait $spid 2>/dev/null || true
  for i in 1 2 3 4; do
    cmp -s "$work/seed/data/part$i.bin" "$work/leech/data/part$i.bin" || { echo "$name: data differs" >&2; exit 1; }
  done
  python3 -c "print('%.1f' % ($mib * 1.048576 / ($t1 - $t0)))"
}
aria2() {  # aria2() ADDRESS FOLDER seed|leech
  extra="--seed-time=0"
  [ "$3" = seed ] && extra="--check-integrity=true --bt-seed-unverified=true --seed-time=600 --seed-ratio=0.0"
  ${cpu_prefix:-} aria2c --enable-dht=false --enable-dht6=false --enable-peer-exchange=false --bt-enable-lpd=false \
    --disable-ipv6=true --interface="$1" --listen-port="$(free_port)" --file-allocation=none \
    --summary-interval=0 --console-log-level=warn --max-overall-upload-limit=0 \
    --max-overall-download-limit=0 -d "$2" $extra "$work/t.torrent"
}
# from_transmission NAME LEECHER_KIND ADDRESS TORRENT: times a leecher of TORRENT (t16 or t4096)
# from ADDRESS, prints seconds. The tracker names Transmission by the address it announced from, so
# each leecher is told where it listens: ours through the peer cache beside the torrent,
# libtorrent by a dial. Every leecher speaks from an address of its own: Transmission keeps an
# address that ended as a seed as one, and closes its next connection at once.
from_transmission() {
  name=$1; leecher=$2; address=$3; torrent=$work/$4.torrent
  rm -rf "$work/leech16"; mkdir -p "$work/leech16"
  t0=$(now)
  case $leecher in
    ours)
      printf 'ld2:ip9:127.0.0.44:porti%se2:id20:-TR3000-transmissionee' "$trpeer" > "$torrent.seeds"
      "$job" leech "$torrent" "$work/leech16" "$address" 600 >/dev/null 2>"$work/$name-leech.log" ;;
    lt) /usr/bin/python3 "$ltpeer" leech "$torrent" "$work/leech16" "$address" "$(free_port)" 600 "127.0.0.4:$trpeer" >/dev/null ;;
  esac
  t1=$(now)
  cmp -s "$work/trseed/small/part.bin" "$work/leech16/small/part.bin" || { echo "$name: data differs" >&2; exit 1; }
  python3 -c "print('%.1f' % ($t1 - $t0))"
}

aria2_seed="$(command -v aria2c) --enable-dht=false --enable-dht6=false --enable-peer-exchange=false --bt-enable-lpd=false --disable-ipv6=true --interface=127.0.0.2 --listen-port=$(free_port) --summary-interval=0 --console-log-level=warn --check-integrity=true --bt-seed-unverified=true --seed-time=600 --seed-ratio=0.0 -d '$work/seed' '$work/t.torrent'"
lt_seed="/usr/bin/python3 '$ltpeer' seed '$work/t.torrent' '$work/seed' 127.0.0.2 $(free_port) 900"
ours_seed="'$job' seed '$work/t.torrent' '$work/seed' 127.0.0.2 900"
echo "MB/s over loopback, $mib MiB, 256 KiB pieces; seconds for $trmib MiB of 16 KiB and of 4 MiB"
echo "pieces from Transmission 3.00; processor seconds a GiB of the leecher from the aria2 seeder:"
echo "round  ours<-ours  ours<-aria2  ours<-lt  aria2<-aria2  lt<-lt   ours<-tr(s)  lt<-tr(s)  ours<-tr4M(s)  lt<-tr4M(s)  lt<-ours  cpu/GiB ours  cpu/GiB aria2  load"
figures=
r=1
while [ $r -le "$rounds" ]; do
  oo=$(run ours_from_ours "$ours_seed" ours)
  oa=$(run ours_from_aria2 "$aria2_seed" ours)
  ol=$(run ours_from_lt "$lt_seed" ours)
  aa=$(run aria2_from_aria2 "$aria2_seed" aria2)
  ll=$(run lt_from_lt "$lt_seed" lt)
  ot=$(from_transmission ours_from_tr ours 127.0.0.$((20 + 2 * r)) t16)
  lt16=$(from_transmission lt_from_tr lt 127.0.0.$((21 + 2 * r)) t16)
  ot4=$(from_transmission ours_from_tr4 ours 127.0.0.$((40 + 2 * r)) t4096)
  lt4=$(from_transmission lt_from_tr4 lt 127.0.0.$((41 + 2 * r)) t4096)
  lo=$(run lt_from_ours "$ours_seed" lt)
  co=$(python3 -c "print('%.2f' % (float(open('$work/ours_from_aria2.cpu').read()) * 1024 / $mib))")
  ca=$(python3 -c "print('%.2f' % (float(open('$work/aria2_from_aria2.cpu').read()) * 1024 / $mib))")
  printf '%5d  %10s  %11s  %8s  %12s  %6s   %11s  %9s  %13s  %11s  %8s  %12s  %13s  %s\n' $r "$oo" "$oa" "$ol" "$aa" "$ll" "$ot" "$lt16" "$ot4" "$lt4" "$lo" "$co" "$ca" "$(cut -d' ' -f1 /proc/loadavg)"
  figures="$figures $oo,$oa,$ol,$aa,$ll,$ot,$lt16,$lo,$co,$ca,$ot4,$lt4"
  r=$((r + 1))
done
python3 - $figures <<'PY'
import statistics, sys
rows = [list(map(float, a.split(","))) for a in sys.argv[1:]]
def show(label, ratios):
    print("  %-31s median %.2f  spread %.2f-%.2f  (%s)" % (
        label, statistics.median(ratios), min(ratios), max(ratios),
        " ".join("%.2f" % x for x in ratios)))
print("ratios, each round against its own reference (median, spread, every round):")
show("ours<-ours / aria2<-aria2", [r[0] / r[3] for r in rows])
show("ours<-ours / lt<-lt", [r[0] / r[4] for r in rows])
show("ours<-aria2 / aria2<-aria2", [r[1] / r[3] for r in rows])
show("ours<-lt / lt<-lt", [r[2] / r[4] for r in rows])
show("time ours<-tr / lt<-tr (16 KiB)", [r[5] / r[6] for r in rows])
show("time ours<-tr / lt<-tr (4 MiB)", [r[10] / r[11] for r in rows])
show("lt<-ours / lt<-lt (our seeder)", [r[7] / r[4] for r in rows])
show("cpu/GiB ours / aria2 (below 1.0)", [r[8] / r[9] for r in rows])
PY
