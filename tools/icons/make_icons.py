#!/usr/bin/python3
"""Draws the program's icon and writes it at the hicolor theme's sizes.

The icon is the viewer's picture in small: a tilted map of coloured
districts on a dark rounded tile, with three count columns standing on it,
white with the dark stripe at the top of each unit of height as the viewer
draws them. Each size is drawn at eight times its size and shrunk, which
smooths the edges; below 32 pixels the stripes and outlines are left out,
which would only blur there.

Writes desktop/icons/NxN.png (N in SIZES), RGBA with a transparent
background, and desktop/icons/quorbel.ico, the Windows programs' icon:
the sizes Windows asks for (ICO_SIZES), each an uncompressed 32-bit
bitmap with its alpha channel and mask, a form every Windows since XP
reads. Run from the repository root:
    /usr/bin/python3 tools/icons/make_icons.py [OUT_FOLDER]
"""

import os
import struct
import sys

from PIL import Image, ImageDraw

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
ICO_SIZES = [16, 24, 32, 48, 64, 128, 256]
SCALE = 8  # drawn at eight times the size, then shrunk
OUT = "desktop/icons"

TILE = (47, 62, 78, 255)          # dark slate
TILE_EDGE = (29, 39, 50, 255)
GROUND = (221, 228, 236, 255)      # the map's background outside the state
DISTRICTS = [                      # four of the map's district colours
    (128, 177, 211, 255),          # blue
    (244, 211, 94, 255),           # yellow
    (244, 169, 202, 255),          # pink
    (179, 222, 105, 255),          # green
]
BORDER = (60, 60, 60, 255)
COLUMN_FRONT = (255, 255, 255, 255)
COLUMN_SIDE = (196, 196, 196, 255)
COLUMN_CAP = (236, 236, 236, 255)
STRIPE = (20, 20, 20, 255)


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def quad_point(corners, u, v):
    """The point at (u, v) of a quad given near-left, near-right, far-right,
    far-left: u runs left to right, v near to far."""
    near = lerp(corners[0], corners[1], u)
    far = lerp(corners[3], corners[2], u)
    return lerp(near, far, v)


def draw(size):
    n = size * SCALE
    k = n / 256.0  # the design is laid out on a 256-unit square

    def p(x, y):
        return (x * k, y * k)

    detail = size >= 32
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    # The tile.
    d.rounded_rectangle([p(8, 8), p(248, 248)], radius=44 * k, fill=TILE,
                        outline=TILE_EDGE if detail else None, width=max(1, int(6 * k)))

    # The map seen at a slant: near edge wide, far edge narrower.
    ground = [p(18, 224), p(238, 224), p(200, 112), p(56, 112)]
    d.polygon(ground, fill=GROUND)
    # Four districts in a two-by-two layout, inset from the ground's edge.
    cells = [(0.06, 0.50, 0.10, 0.55), (0.50, 0.94, 0.10, 0.55),
             (0.06, 0.50, 0.55, 0.92), (0.50, 0.94, 0.55, 0.92)]
    order = [2, 1, 0, 3]
    for (u0, u1, v0, v1), colour in zip(cells, [DISTRICTS[i] for i in order]):
        poly = [quad_point(ground, u0, v0), quad_point(ground, u1, v0),
                quad_point(ground, u1, v1), quad_point(ground, u0, v1)]
        d.polygon(poly, fill=colour, outline=BORDER if detail else None)

    # Columns, far ones first: (u, v) of the foot on the map, height, width.
    columns = [(0.24, 0.72, 72, 26), (0.55, 0.55, 120, 28), (0.80, 0.22, 48, 30)]
    for u, v, h, w in columns:
        fx, fy = quad_point(ground, u, v)
        x0, x1 = fx - w * k / 2, fx + w * k / 2
        depth = 0.35 * w * k
        top = fy - h * k
        front = [(x0, fy), (x1, fy), (x1, top), (x0, top)]
        side = [(x1, fy), (x1 + depth, fy - depth), (x1 + depth, top - depth), (x1, top)]
        cap = [(x0, top), (x1, top), (x1 + depth, top - depth), (x0 + depth, top - depth)]
        d.polygon(side, fill=COLUMN_SIDE)
        d.polygon(front, fill=COLUMN_FRONT)
        d.polygon(cap, fill=COLUMN_CAP)
        if detail:
            # One unit of height is 24 design units: white below, a dark
            # stripe of an eighth of a unit at its top.
            unit = 24 * k
            y = fy - unit
            while y > top + unit * 0.125:
                d.polygon([(x0, y), (x1, y), (x1, y - unit * 0.125), (x0, y - unit * 0.125)],
                          fill=STRIPE)
                d.polygon([(x1, y), (x1 + depth, y - depth),
                           (x1 + depth, y - depth - unit * 0.125), (x1, y - unit * 0.125)],
                          fill=STRIPE)
                y -= unit
            d.line(front + [front[0]], fill=BORDER, width=max(1, int(2 * k)))
            d.line(side + [side[0]], fill=BORDER, width=max(1, int(2 * k)))
            d.line(cap + [cap[0]], fill=BORDER, width=max(1, int(2 * k)))

    return img.resize((size, size), Image.LANCZOS)


def ico_entry(img):
    """One picture of an ICO file: a BITMAPINFOHEADER of twice the height
    (the colour rows and the mask's), the BGRA rows bottom first, then the
    1-bit mask rows (1 where the picture is transparent), each padded to
    four bytes."""
    size = img.width
    pixels = img.load()
    colour = bytearray()
    mask = bytearray()
    mask_row_bytes = ((size + 31) // 32) * 4
    for y in reversed(range(size)):
        row_mask = bytearray(mask_row_bytes)
        for x in range(size):
            r, g, b, a = pixels[x, y]
            colour += bytes((b, g, r, a))
            if a == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask += row_mask
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def write_ico(path, pictures):
    """An ICO file of the pictures, smallest first."""
    entries = [ico_entry(img) for img in pictures]
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for img, data in zip(pictures, entries):
        side = img.width if img.width < 256 else 0  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(directory)
        for data in entries:
            f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    os.makedirs(out, exist_ok=True)
    pictures = {}
    for size in SIZES:
        path = os.path.join(out, "%dx%d.png" % (size, size))
        pictures[size] = draw(size)
        # No time stamp or other text chunk: the same drawing gives the same bytes.
        pictures[size].save(path, optimize=True)
        print(path)
    path = os.path.join(out, "quorbel.ico")
    write_ico(path, [pictures[size] for size in ICO_SIZES])
    print(path)


main()
