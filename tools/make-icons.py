#!/usr/bin/env python3
"""Draws the program's icon (a dark tile with an amber measuring line and
end ticks over a faint plan grid) and writes page/public/favicon.ico with six
PNG pictures plus src/main/icon32.png for the window.

Pure Python so it runs anywhere; re-run it only when the artwork changes."""
import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
BG = (0x1A, 0x1A, 0x1A)
TILE = (0x22, 0x22, 0x22)
GRID = (0x3A, 0x3A, 0x3A)
AMBER = (0xFF, 0xB0, 0x20)
CYAN = (0x00, 0xD9, 0xFF)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def sample(u, v):
    """Colour and alpha at a point of the unit square."""
    # rounded tile
    r = 0.18
    qx, qy = min(u, 1 - u), min(v, 1 - v)
    if qx < r and qy < r and math.hypot(r - qx, r - qy) > r:
        return (0, 0, 0, 0)
    col = TILE
    # faint plan grid
    for g in (0.25, 0.5, 0.75):
        if abs(u - g) < 0.012 or abs(v - g) < 0.012:
            col = GRID
    # a room outline
    if (
        (abs(u - 0.2) < 0.02 or abs(u - 0.8) < 0.02)
        and 0.2 <= v <= 0.55
        or abs(v - 0.2) < 0.02
        and 0.2 <= u <= 0.8
    ):
        col = CYAN
    # amber measuring line with end ticks
    ax, ay, bx, by = 0.2, 0.76, 0.8, 0.76
    if seg_dist(u, v, ax, ay, bx, by) < 0.045:
        col = AMBER
    for x in (ax, bx):
        if seg_dist(u, v, x, 0.64, x, 0.88) < 0.04:
            col = AMBER
    return col + (255,)


def render(size):
    ss = 4
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    c = sample((x + (sx + 0.5) / ss) / size, (y + (sy + 0.5) / ss) / size)
                    a = c[3]
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            n = ss * ss
            a = acc[3] / n
            if a > 0:
                row += bytes(
                    [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a)]
                )
            else:
                row += bytes(4)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", ihdr)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def ico(pngs):
    head = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    dirs, data = b"", b""
    for size, png in pngs:
        s = 0 if size >= 256 else size
        dirs += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return head + dirs + data


if __name__ == "__main__":
    pngs = [(s, render(s)) for s in (16, 24, 32, 48, 64, 256)]
    (ROOT / "page/public/favicon.ico").write_bytes(ico(pngs))
    (ROOT / "src/main/icon32.png").write_bytes(dict(pngs)[32])
    (ROOT / "docs/icon256.png").write_bytes(dict(pngs)[256])
