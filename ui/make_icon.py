#!/usr/bin/env python3
"""Writes the application icon: a page with a downward arrow, 32 x 32 and
16 x 16, 16 colours each (the standard VGA palette), as a .ico file."""
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREY, WHITE, NAVY, BLUE, GREEN, DARKGREEN = 0, 8, 15, 4, 12, 10, 2


def draw(size):
    """Returns (pixels, transparent) as row-major lists, row 0 at the top."""
    s = size / 32.0
    pix = [[0] * size for _ in range(size)]
    clear = [[True] * size for _ in range(size)]

    def put(x, y, c):
        if 0 <= x < size and 0 <= y < size:
            pix[y][x] = c
            clear[y][x] = False

    # The page, with a folded corner at the top right.
    left, top, right, bottom = round(5 * s), round(2 * s), round(24 * s), round(29 * s)
    fold = max(2, round(6 * s))
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x > right - fold + (y - top):
                continue
            edge = x in (left, right) or y in (top, bottom) or x == right - fold + (y - top)
            put(x, y, BLACK if edge else WHITE)
    for i in range(fold + 1):
        put(right - fold, top + i, BLACK)
        put(right - fold + i, top + fold, BLACK)
    # Text lines on the page.
    for k in range(3):
        y = round((9 + 4 * k) * s)
        for x in range(left + max(2, round(3 * s)), right - max(2, round(4 * s))):
            put(x, y, NAVY if size > 16 or k % 2 == 0 else GREY)
    # A green arrow pointing down over the lower right corner.
    cx, shaft_top, head_top, tip = round(23 * s), round(13 * s), round(21 * s), round(30 * s)
    half = max(1, round(2 * s))
    for y in range(shaft_top, head_top):
        for x in range(cx - half, cx + half + 1):
            put(x, y, GREEN if x not in (cx - half, cx + half) else DARKGREEN)
    width = round(7 * s)
    for y in range(head_top, tip + 1):
        w = round(width * (tip - y) / max(1, tip - head_top))
        for x in range(cx - w, cx + w + 1):
            put(x, y, GREEN if abs(x - cx) < w else DARKGREEN)
    return pix, clear


def image(size):
    pix, clear = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor = b""
    for row in reversed(pix):
        data = bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
        xor += data + b"\0" * (-len(data) % 4)
    mask = b""
    for row in reversed(clear):
        bits = 0
        data = bytearray()
        for i, c in enumerate(row):
            bits = (bits << 1) | (1 if c else 0)
            if i % 8 == 7:
                data.append(bits)
                bits = 0
        mask += bytes(data) + b"\0" * (-len(data) % 4)
    return header + palette + xor + mask


def main(path):
    images = [image(32), image(16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
