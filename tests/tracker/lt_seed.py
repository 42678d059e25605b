# A libtorrent seeder for the tracker's interoperation test: seeds one torrent from a folder,
# listening on 127.0.0.1 only, with DHT, local discovery, port mapping and every extension
# (peer exchange among them) off, so that peers can only come from the tracker. Ends by itself
# after the given seconds. Prints the session's alerts.
#   python3 lt_seed.py TORRENT SAVE_FOLDER PORT SECONDS
import sys
import time

import libtorrent as lt

torrent, save, port, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
settings = {
    'listen_interfaces': '127.0.0.1:%d' % port,
    'enable_dht': False,
    'enable_lsd': False,
    'enable_upnp': False,
    'enable_natpmp': False,
    'allow_multiple_connections_per_ip': True,
    'alert_mask': lt.alert.category_t.error_notification | lt.alert.category_t.tracker_notification
    | lt.alert.category_t.status_notification,
}
session = lt.session(settings, 0)  # 0: none of the default extensions
params = lt.add_torrent_params()
params.ti = lt.torrent_info(torrent)
params.save_path = save
handle = session.add_torrent(params)
end = time.time() + seconds
while time.time() < end:
    for alert in session.pop_alerts():
        print(type(alert).__name__, alert.message(), flush=True)
    time.sleep(0.2)
