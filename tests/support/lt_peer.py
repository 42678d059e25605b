# A libtorrent peer for the tests and benches: seeds or leeches one torrent, listening on and
# dialling from one loopback address only, over TCP, with DHT, local discovery, port mapping and
# every extension (peer exchange among them) off, so that peers come only from the tracker.
# A leecher ends once it has the whole torrent; either ends after the given seconds. PEER, when
# given (address:port), is dialled as well: a peer the tracker cannot name rightly.
#   python3 lt_peer.py seed|leech TORRENT SAVE_FOLDER ADDRESS PORT SECONDS [PEER]
import sys
import time

import libtorrent as lt

mode, torrent, save, address = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
port, seconds = int(sys.argv[5]), float(sys.argv[6])
settings = {
    'listen_interfaces': '%s:%d' % (address, port),
    'outgoing_interfaces': address,
    'enable_dht': False,
    'enable_lsd': False,
    'enable_upnp': False,
    'enable_natpmp': False,
    'enable_outgoing_utp': False,
    'enable_incoming_utp': False,
    'allow_multiple_connections_per_ip': True,
    'alert_mask': lt.alert.category_t.error_notification | lt.alert.category_t.tracker_notification
    | lt.alert.category_t.status_notification,
}
session = lt.session(settings, 0)  # 0: none of the default extensions
params = lt.add_torrent_params()
params.ti = lt.torrent_info(torrent)
params.save_path = save
handle = session.add_torrent(params)
if len(sys.argv) > 7:
    peer_address, peer_port = sys.argv[7].rsplit(':', 1)
    handle.connect_peer((peer_address, int(peer_port)))
end = time.time() + seconds
while time.time() < end:
    for alert in session.pop_alerts():
        print(type(alert).__name__, alert.message(), flush=True)
    status = handle.status()
    if mode == 'leech' and status.is_seeding:
        print('complete', flush=True)
        break
    time.sleep(0.1)
session.pause()
del handle
del session  # waits for the disk thread: the files are whole when the program ends
