#!/usr/bin/env python3
"""Prints, for each torrent named, the SHA-1 of the raw bytes of its "info" value, the total of
its file lengths and its file list. Independent of the client's code: a minimal reader of
standard bencode that only finds where the "info" value starts and ends."""
import hashlib
import sys


def span(b, i):
    """End offset of the bencoded value that starts at i."""
    c = b[i:i + 1]
    if c == b"i":
        return b.index(b"e", i) + 1
    if c in (b"l", b"d"):
        i += 1
        while b[i:i + 1] != b"e":
            i = span(b, i)
        return i + 1
    colon = b.index(b":", i)
    return colon + 1 + int(b[i:colon])


def decode(b, i):
    c = b[i:i + 1]
    if c == b"i":
        e = b.index(b"e", i)
        return int(b[i + 1:e]), e + 1
    if c == b"l":
        i += 1
        out = []
        while b[i:i + 1] != b"e":
            v, i = decode(b, i)
            out.append(v)
        return out, i + 1
    if c == b"d":
        i += 1
        out = {}
        while b[i:i + 1] != b"e":
            k, i = decode(b, i)
            v, i = decode(b, i)
            out[k] = v
        return out, i + 1
    colon = b.index(b":", i)
    n = int(b[i:colon])
    return b[colon + 1:colon + 1 + n], colon + 1 + n


def info_span(b):
    assert b[0:1] == b"d"
    i = 1
    while b[i:i + 1] != b"e":
        key, i = decode(b, i)
        end = span(b, i)
        if key == b"info":
            return i, end
        i = end
    raise ValueError("no info")


for path in sys.argv[1:]:
    raw = open(path, "rb").read()
    start, end = info_span(raw)
    info, _ = decode(raw, start)
    if b"length" in info:
        files = [(info[b"name"].decode(), info[b"length"])]
    else:
        files = [("/".join(p.decode() for p in f[b"path"]), f[b"length"]) for f in info[b"files"]]
    total = sum(n for _, n in files)
    print(path.rsplit("/", 1)[-1], hashlib.sha1(raw[start:end]).hexdigest(), info[b"piece length"],
          len(info[b"pieces"]) // 20, total, files)
