#!/usr/bin/env python3
"""Makes the data the torrent fixtures describe, under the folder given as the argument.

Byte i of a file made with seed s is taken from the 32-bit generator x = x * 1103515245 + 12345
(mod 2^32), started at x = s, as (x >> 16) & 0xFF after each step. Tests that need the data
make it the same way."""
import os
import sys

FILES = [  # (path, size, seed)
    ("single.bin", 100000, 1),
    ("multi/a.txt", 5000, 2),
    ("multi/empty.dat", 0, 3),
    ("multi/sub/b.bin", 70000, 4),
    ("multi/sub/deeper/c.bin", 33000, 5),
    ("données/é.txt", 1234, 6),
    ("données/日本/データ.bin", 300000, 7),
    ("données/vide", 0, 8),
    ("big.bin", 600000, 9),
    ("many/1", 10, 10),
    ("many/2", 200000, 11),
    ("many/3", 1, 12),
    ("many/4", 90000, 13),
]


def data(size, seed):
    out = bytearray(size)
    x = seed
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def main():
    root = sys.argv[1]
    for path, size, seed in FILES:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full) or root, exist_ok=True)
        with open(full, "wb") as f:
            f.write(data(size, seed))


if __name__ == "__main__":
    main()
