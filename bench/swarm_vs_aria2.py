#!/usr/bin/python3
"""Completion time of a mixed swarm beside an all-aria2 swarm, over loopback through opentracker.

One torrent (four files, MIB MiB in all, 256 KiB pieces), one seeder and four leechers, each on
its own loopback address. The seeder starts first and announces; then the four leechers start
together, and the time runs from their start until the last of them has the whole torrent.
  mixed:     our seeder; leechers: one of ours, aria2, libtorrent and Transmission
  all-aria2: an aria2 seeder and four aria2 leechers
Transmission neither dials loopback peers nor announces the address it listens on, so a ".seeds"
cache beside the torrent names it to our seeder, which dials it at its start: Transmission has the
torrent by then, held at a download cap of 0 until the leechers start. The cache is gone before
our leecher starts: a job that dialled a cached peer dials the tracker's peers only at its next
connection round, 12 s later.
Prints the seconds of each run (and each leecher's), the medians, and the ratio
all-aria2 / mixed (above 1.0: the mixed swarm is faster); then the same without Transmission's
time (it sends its first "interested" only at its own 10-second pulse, so it finishes last
whoever seeds). SWARM_KEEP=1 keeps the work folder (logs, data) and prints where it is.
  bench/swarm_vs_aria2.py [BUILD_DIR] [MIB] [ROUNDS]   (default build-bench, 256 MiB, 3 rounds)
"""
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
MIB = int(sys.argv[2]) if len(sys.argv) > 2 else 256
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
LIMIT = 600  # seconds a swarm may take before the run fails
JOB = os.path.join(BUILD, "bench", "q_transfer_job")
LT_PEER = os.path.join(ROOT, "tests", "support", "lt_peer.py")
ARIA2_COMMON = ["aria2c", "--enable-dht=false", "--enable-dht6=false",
                "--enable-peer-exchange=false", "--bt-enable-lpd=false", "--disable-ipv6=true",
                "--file-allocation=none", "--summary-interval=0", "--console-log-level=warn",
                "--max-overall-upload-limit=0", "--max-overall-download-limit=0"]


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds):
    end = time.time() + seconds
    while time.time() < end:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return True
        time.sleep(0.05)
    return False


class Processes:
    """Every process a run starts; all of them are stopped when the run ends, however it ends."""

    def __init__(self, work):
        self.work = work
        self.running = []

    def start(self, name, args):
        log = open(os.path.join(self.work, name + ".log"), "wb")
        p = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.running.append(p)
        return p

    def stop_all(self):
        for p in self.running:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        for p in self.running:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        self.running = []


def aria2(address, folder, seed):
    extra = (["--check-integrity=true", "--bt-seed-unverified=true", "--seed-time=600",
              "--seed-ratio=0.0"] if seed else ["--seed-time=0"])
    return ARIA2_COMMON + ["--interface=" + address, "--listen-port=%d" % free_port(),
                           "-d", folder] + extra


def ours(mode, torrent, folder, address):
    return [JOB, mode, torrent, folder, address, str(LIMIT + 60)]


class Transmission:
    """transmission-daemon as a leecher on 127.0.0.6, DHT, discovery, exchange and uTP off."""

    def __init__(self, procs, work, folder):
        self.rpc = free_port()
        self.peer = free_port()
        config = os.path.join(work, "tr-config")
        shutil.rmtree(config, ignore_errors=True)
        os.makedirs(config)
        settings = {
            "bind-address-ipv4": "127.0.0.6", "bind-address-ipv6": "::1",
            "dht-enabled": False, "lpd-enabled": False, "pex-enabled": False,
            "utp-enabled": False, "port-forwarding-enabled": False, "encryption": 0,
            "peer-port": self.peer, "rpc-port": self.rpc, "rpc-bind-address": "127.0.0.1",
            "rpc-authentication-required": False, "rpc-whitelist-enabled": False,
            "rpc-host-whitelist-enabled": False, "rename-partial-files": False,
            "incomplete-dir-enabled": False, "speed-limit-up-enabled": False,
            "speed-limit-down-enabled": False, "download-dir": folder,
        }
        with open(os.path.join(config, "settings.json"), "w") as f:
            json.dump(settings, f)
        procs.start("transmission", ["transmission-daemon", "-f", "-g", config])
        if not wait_port(self.rpc, 20):
            fail("transmission-daemon did not start")
        self.remote("-d", "0")  # held until release()

    def remote(self, *args):
        return subprocess.run(["transmission-remote", "127.0.0.1:%d" % self.rpc] + list(args),
                              capture_output=True, text=True, timeout=20).stdout

    def add(self, torrent):
        if "success" not in self.remote("-a", torrent):
            fail("transmission-remote could not add the torrent")

    def release(self):
        self.remote("-D")

    def done(self):
        return "Percent Done: 100%" in self.remote("-t", "all", "-i")


def make_data(work):
    data = os.path.join(work, "seed", "data")
    os.makedirs(data)
    quarter = MIB * 1048576 // 4
    for i in range(1, 5):
        with open(os.path.join(data, "part%d.bin" % i), "wb") as f:
            left = quarter
            while left:
                n = min(left, 1 << 22)
                f.write(os.urandom(n))
                left -= n
    return data


def start_tracker(procs, work, torrent_port):
    torrent = os.path.join(work, "t.torrent")
    subprocess.run(["mktorrent", "-a", "http://127.0.0.1:%d/announce" % torrent_port, "-l", "18",
                    "-o", torrent, os.path.join(work, "seed", "data")],
                   check=True, stdout=subprocess.DEVNULL)
    info = subprocess.run([sys.executable, os.path.join(ROOT, "tests/data/torrents/infohash.py"),
                           torrent], capture_output=True, text=True, check=True).stdout
    whitelist = os.path.join(work, "whitelist")
    with open(whitelist, "w") as f:
        f.write(info.split()[1] + "\n")
    os.chmod(whitelist, 0o644)
    args = ["opentracker", "-i", "127.0.0.1", "-p", str(torrent_port), "-P", str(torrent_port),
            "-w", whitelist]
    if os.geteuid() == 0:
        args += ["-u", "nobody"]  # it reads the whitelist after dropping to that user
    procs.start("opentracker", args)
    if not wait_port(torrent_port, 10):
        fail("opentracker did not start")
    time.sleep(2)  # it loads the whitelist in the background
    return torrent


def same_data(work, folder):
    for i in range(1, 5):
        a = os.path.join(work, "seed", "data", "part%d.bin" % i)
        b = os.path.join(folder, "data", "part%d.bin" % i)
        if subprocess.run(["cmp", "-s", a, b]).returncode != 0:
            return False
    return True


def run_swarm(work, torrent, kind):
    """Starts the swarm, returns (seconds to the last leecher, {leecher: seconds})."""
    procs = Processes(work)
    folders = {}
    for name in ("l1", "l2", "l3", "l4"):
        folders[name] = os.path.join(work, kind + "-" + name)
        shutil.rmtree(folders[name], ignore_errors=True)
        os.makedirs(folders[name])
    seeds_cache = torrent + ".seeds"
    if os.path.exists(seeds_cache):
        os.remove(seeds_cache)
    try:
        tr = None
        seed = os.path.join(work, "seed")
        if kind == "mixed":
            tr = Transmission(procs, work, folders["l4"])
            tr.add(torrent)
            # Our seeder's peer cache: one peer, Transmission's listener.
            with open(seeds_cache, "wb") as f:
                f.write(b"ld2:ip9:127.0.0.64:porti%de2:id20:-TR3000-transmissionee" % tr.peer)
            procs.start("seed-ours", ours("seed", torrent, seed, "127.0.0.2"))
        else:
            procs.start("seed-aria2", aria2("127.0.0.2", seed, True) + [torrent])
        time.sleep(3)  # the seeder checks its data and announces
        t0 = time.time()
        leechers = {}
        if kind == "mixed":
            os.remove(seeds_cache)
            tr.release()
            leechers["ours"] = procs.start("ours", ours("leech", torrent, folders["l1"],
                                                        "127.0.0.3"))
            leechers["aria2"] = procs.start("aria2", aria2("127.0.0.4", folders["l2"], False)
                                            + [torrent])
            leechers["libtorrent"] = procs.start(
                "libtorrent", [sys.executable, LT_PEER, "leech", torrent, folders["l3"],
                               "127.0.0.5", str(free_port()), str(LIMIT + 60)])
        else:
            for i, name in enumerate(("l1", "l2", "l3", "l4")):
                leechers["aria2-%d" % (i + 1)] = procs.start(
                    "aria2-%d" % (i + 1), aria2("127.0.0.%d" % (i + 3), folders[name], False)
                    + [torrent])
        finished = {}
        while len(finished) < len(leechers) + (1 if tr else 0):
            now = time.time()
            if now - t0 > LIMIT:
                fail("%s swarm: not finished after %d s: %s" % (kind, LIMIT, sorted(finished)))
            for name, p in leechers.items():
                if name not in finished and p.poll() is not None:
                    if p.returncode != 0:
                        fail("%s swarm: leecher %s ended with %d" % (kind, name, p.returncode))
                    finished[name] = now - t0
            if tr and "transmission" not in finished and tr.done():
                finished["transmission"] = now - t0
            time.sleep(0.05)
        total = max(finished.values())
    finally:
        procs.stop_all()
    for name, folder in folders.items():
        if not same_data(work, folder):
            fail("%s swarm: the data in %s differs from the seeder's" % (kind, folder))
    return total, finished


def main():
    # A stop from outside still runs the clean-ups that stop every process started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(1))
    for tool in ("opentracker", "aria2c", "mktorrent", "transmission-daemon",
                 "transmission-remote", "cmp"):
        if not shutil.which(tool):
            fail("needs %s (Debian packages opentracker, aria2, mktorrent, transmission-daemon, "
                 "transmission-cli)" % tool)
    if subprocess.run([sys.executable, "-c", "import libtorrent"],
                      capture_output=True).returncode != 0:
        fail("needs the Debian package python3-libtorrent (run with /usr/bin/python3)")
    if not os.access(JOB, os.X_OK):
        subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DQ_BENCH=ON", "-DQ_TESTS=OFF",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "q_transfer_job"],
                       check=True, stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp()
    os.chmod(work, 0o755)
    tracker = Processes(work)
    try:
        make_data(work)
        torrent = start_tracker(tracker, work, free_port())
        times = {"mixed": [], "aria2": [], "mixed_but_tr": []}
        for r in range(ROUNDS):
            for kind in ("mixed", "aria2"):
                total, each = run_swarm(work, torrent, kind)
                times[kind].append(total)
                if kind == "mixed":
                    times["mixed_but_tr"].append(
                        max(t for n, t in each.items() if n != "transmission"))
                print("round %d %-6s %6.2f s  (%s)" % (
                    r + 1, kind, total,
                    ", ".join("%s %.2f" % (n, s) for n, s in sorted(each.items()))), flush=True)
    finally:
        tracker.stop_all()
        if os.environ.get("SWARM_KEEP"):
            print("logs and data kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    mixed, all_aria2 = statistics.median(times["mixed"]), statistics.median(times["aria2"])
    no_tr = statistics.median(times["mixed_but_tr"])
    print("completion time over loopback, %d MiB, 256 KiB pieces, 1 seeder + 4 leechers "
          "(medians of %d):" % (MIB, ROUNDS))
    rows = [("mixed swarm (ours seeding)", "%.2f s" % mixed),
            ("mixed swarm, last leecher but Transmission", "%.2f s" % no_tr),
            ("all-aria2 swarm", "%.2f s" % all_aria2),
            ("ratio all-aria2 / mixed", "%.2f" % (all_aria2 / mixed)),
            ("ratio all-aria2 / mixed without Transmission", "%.2f" % (all_aria2 / no_tr))]
    for label, value in rows:
        print("  %-46s %s" % (label, value))


if __name__ == "__main__":
    main()
