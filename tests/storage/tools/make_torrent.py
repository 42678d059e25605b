#!/usr/bin/python3
"""Writes a .torrent for files on disk, with an optional "QVS" fast-check string.

make_torrent.py OUT PIECE_LENGTH NAME ROOT FILE... [--qvs | --bad-qvs]

One FILE makes a single-file torrent of ROOT/FILE named NAME; several make a multi-file torrent
whose files are ROOT/FILE in the order given. SHA-1 and CRC-32 come from hashlib and zlib.
Ranges that lie in a hole of a sparse file are taken as zeros without reading them.
"""
import errno
import hashlib
import os
import sys
import zlib


def bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode()
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, list):
        return b"l" + b"".join(bencode(v) for v in value) + b"e"
    if isinstance(value, dict):
        out = b"d"
        for key in sorted(value, key=lambda k: k.encode() if isinstance(k, str) else k):
            out += bencode(key) + bencode(value[key])
        return out + b"e"
    raise TypeError(value)


def in_hole(fd, start, length):
    try:
        data = os.lseek(fd, start, os.SEEK_DATA)
    except OSError as e:
        if e.errno == errno.ENXIO:  # no data after start
            return True
        raise
    return data >= start + length


def read_range(fd, start, length):
    if in_hole(fd, start, length):
        return None
    os.lseek(fd, start, os.SEEK_SET)
    out = b""
    while len(out) < length:
        chunk = os.read(fd, length - len(out))
        if not chunk:
            break
        out += chunk
    return out


def pieces_of(paths, piece_length):
    """Yields each piece over the files end to end: its bytes, or None for a piece that lies
    wholly in holes, and its length."""
    parts, have = [], 0
    for path in paths:
        size = os.path.getsize(path)
        fd = os.open(path, os.O_RDONLY)
        pos = 0
        while pos < size:
            take = min(piece_length - have, size - pos)
            parts.append((read_range(fd, pos, take), take))
            have += take
            pos += take
            if have == piece_length:
                yield join(parts), have
                parts, have = [], 0
        os.close(fd)
    if have:
        yield join(parts), have


def join(parts):
    if all(data is None for data, _ in parts):
        return None
    return b"".join(bytes(n) if data is None else data for data, n in parts)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = [a for a in sys.argv[1:] if a.startswith("--")]
    out, piece_length, name, root, files = args[0], int(args[1]), args[2], args[3], args[4:]
    paths = [os.path.join(root, f) for f in files]
    hashes, qvs = b"", b""
    prev_a, prev_b = b"\0\0\0\0", b"\0\0\0\0"
    zero_hash = {}
    want_qvs = "--qvs" in flags or "--bad-qvs" in flags
    for piece, length in pieces_of(paths, piece_length):
        if piece is None:
            if length not in zero_hash:
                zero_hash[length] = hashlib.sha1(bytes(length)).digest()
            hashes += zero_hash[length]
            if not want_qvs:
                continue
            piece = bytes(length)
        else:
            hashes += hashlib.sha1(piece).digest()
        # Seeds are the previous words read least significant byte first; words are big-endian.
        a = zlib.crc32(piece[:4], int.from_bytes(prev_a, "little"))
        b = zlib.crc32(piece, int.from_bytes(prev_b, "little"))
        if "--bad-qvs" in flags:
            a ^= 1
        prev_a, prev_b = a.to_bytes(4, "big"), b.to_bytes(4, "big")
        qvs += prev_a + prev_b
    info = {"name": name, "piece length": piece_length, "pieces": hashes}
    if len(files) == 1:
        info["length"] = os.path.getsize(paths[0])
    else:
        info["files"] = [{"length": os.path.getsize(p), "path": f.split("/")}
                         for p, f in zip(paths, files)]
    if want_qvs:
        info["QVS"] = qvs
    torrent = {"announce": "http://127.0.0.1:6969/announce", "info": info}
    with open(out, "wb") as f:
        f.write(bencode(torrent))


main()
