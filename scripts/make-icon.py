#!/usr/bin/env python3
"""Draws Zarvio's icon and writes tcpip/resources/Zarvio.ico and Zarvio-SIZE.png.

The icon is a dark-blue terminal screen in a grey bezel with two arrows: a green one
going up-right (send) and a yellow one going down-left (receive). The .ico holds a
32x32 and a 16x16 image, each 16 colours (4 bits per pixel, standard VGA palette) with
an AND mask, each placed pixel by pixel at its size. The .png files are the pictures in
RGBA for the desktop's icon theme: 16 and 32 pixels as in the .ico; 48, 64, 128 and 256
pixels drawn at their size from the same shapes taken as outlines (in the 32-pixel
picture's units), their edges smoothed by coverage.

Usage: scripts/make-icon.py [OUTPUT_DIR]   (default: tcpip/resources beside this script)
"""
import math
import struct
import sys
import zlib
from pathlib import Path

# The standard 16-colour VGA palette, in the order Windows uses it.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_BLUE, LIGHT_GREY, DARK_GREY, GREEN, YELLOW = 0, 4, 7, 8, 10, 11
TRANSPARENT = None

# Geometry per size: outer rounded frame (x0, y0, x1, y1, radius), bezel width, screen
# corner radius, the send arrow's tip, its head length, its shaft length and the
# diagonals, counted from the one through the tip, that make up the shaft. The receive
# arrow is the send arrow turned half a turn about the centre.
LAYOUTS = {
    32: dict(frame=(1, 2, 31, 30, 3), bezel=3, screen_radius=1.2,
             tip=(20, 6), head=5, shaft=13, band=(-1, 0, 1)),
    16: dict(frame=(0, 0, 16, 16, 2.5), bezel=2, screen_radius=0.6,
             tip=(8, 3), head=3, shaft=5, band=(0, 1)),
}


def inside_rounded_rect(px, py, x0, y0, x1, y1, radius):
    nearest_x = min(max(px, x0 + radius), x1 - radius)
    nearest_y = min(max(py, y0 + radius), y1 - radius)
    return math.hypot(px - nearest_x, py - nearest_y) <= radius


def on_arrow(x, y, tip, head, shaft, band, direction):
    """True if pixel (x, y) belongs to a 45-degree arrow whose tip points up-right
    (direction 1) or down-left (direction -1)."""
    along_x = (tip[0] - x) * direction  # steps back from the tip, leftwards for up-right
    along_y = (y - tip[1]) * direction  # steps back from the tip, downwards for up-right
    if along_x >= 0 and along_y >= 0 and along_x + along_y <= head:
        return True
    return along_y - along_x in band and 0 <= along_x <= shaft and along_y >= 0


def draw(size):
    """Returns size rows of palette indices (or TRANSPARENT), top row first."""
    layout = LAYOUTS[size]
    x0, y0, x1, y1, radius = layout["frame"]
    inset = layout["bezel"]
    send_tip = layout["tip"]
    receive_tip = (size - 1 - send_tip[0], size - 1 - send_tip[1])
    arrow = (layout["head"], layout["shaft"], layout["band"])
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            colour = TRANSPARENT
            if inside_rounded_rect(px, py, x0, y0, x1, y1, radius):
                colour = DARK_GREY
            if inside_rounded_rect(px, py, x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1):
                colour = LIGHT_GREY
            if inside_rounded_rect(px, py, x0 + inset, y0 + inset, x1 - inset, y1 - inset,
                                   layout["screen_radius"]):
                colour = DARK_BLUE
            if on_arrow(x, y, send_tip, *arrow, direction=1):
                colour = GREEN
            if on_arrow(x, y, receive_tip, *arrow, direction=-1):
                colour = YELLOW
            row.append(colour)
        rows.append(row)
    return rows


# The large pictures' shapes, in the 32-pixel picture's units: the send arrow's tip, the
# ends of its head's two sides, the end of its shaft and the shaft's width.
OUTLINE = dict(tip=(21.0, 6.0), head=6.0, shaft_end=(7.5, 19.5), shaft_width=2.2)
SUBSAMPLES = 4  # per pixel and axis
PNG_SIZES = (16, 32, 48, 64, 128, 256)


def on_outlined_arrow(px, py, direction):
    """True if point (px, py), in 32-pixel units, lies on the outlined arrow whose tip
    points up-right (direction 1) or down-left (direction -1)."""
    if direction < 0:
        px, py = 32 - px, 32 - py
    tip_x, tip_y = OUTLINE["tip"]
    back_x, down_y = tip_x - px, py - tip_y
    if back_x >= 0 and down_y >= 0 and back_x + down_y <= OUTLINE["head"]:
        return True
    end_x, end_y = OUTLINE["shaft_end"]
    axis_x, axis_y = end_x - tip_x, end_y - tip_y
    length = math.hypot(axis_x, axis_y)
    along = ((px - tip_x) * axis_x + (py - tip_y) * axis_y) / length
    across = abs((px - tip_x) * axis_y - (py - tip_y) * axis_x) / length
    return OUTLINE["head"] / 2 <= along <= length and across <= OUTLINE["shaft_width"] / 2


def outlined_colour(px, py):
    """The palette index at point (px, py) of the outlined picture, or TRANSPARENT."""
    x0, y0, x1, y1, radius = LAYOUTS[32]["frame"]
    inset = LAYOUTS[32]["bezel"]
    if on_outlined_arrow(px, py, 1):
        return GREEN
    if on_outlined_arrow(px, py, -1):
        return YELLOW
    if inside_rounded_rect(px, py, x0 + inset, y0 + inset, x1 - inset, y1 - inset,
                           LAYOUTS[32]["screen_radius"]):
        return DARK_BLUE
    if inside_rounded_rect(px, py, x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1):
        return LIGHT_GREY
    if inside_rounded_rect(px, py, x0, y0, x1, y1, radius):
        return DARK_GREY
    return TRANSPARENT


def draw_outlined(size):
    """Returns size rows of RGBA tuples: each pixel the mean of its subsamples."""
    scale = 32 / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            red = green = blue = alpha = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    colour = outlined_colour((x + (sx + 0.5) / SUBSAMPLES) * scale,
                                             (y + (sy + 0.5) / SUBSAMPLES) * scale)
                    if colour is not TRANSPARENT:
                        r, g, b = PALETTE[colour]
                        red, green, blue, alpha = red + r, green + g, blue + b, alpha + 1
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(red / alpha), round(green / alpha), round(blue / alpha),
                            round(255 * alpha / SUBSAMPLES ** 2)))
        rows.append(row)
    return rows


def rgba(rows):
    """Palette rows as RGBA rows."""
    return [[(0, 0, 0, 0) if c is TRANSPARENT else PALETTE[c] + (255,) for c in row]
            for row in rows]


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def bmp_image(rows):
    """One .ico image: BITMAPINFOHEADER, palette, 4-bit colour bitmap, 1-bit AND mask."""
    size = len(rows)
    colour_rows, mask_rows = [], []
    for row in reversed(rows):  # bottom-up, as in a BMP
        indices = [BLACK if c is TRANSPARENT else c for c in row]
        colour_rows.append(padded(bytes(
            (indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))))
        mask_bits = [1 if c is TRANSPARENT else 0 for c in row]
        mask_rows.append(padded(bytes(
            sum(bit << (7 - j) for j, bit in enumerate(mask_bits[i:i + 8]))
            for i in range(0, size, 8))))
    pixels = b"".join(colour_rows) + b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(pixels),
                         0, 0, len(PALETTE), 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    return header + palette + pixels


def ico_file(images):
    """An .ico with the given {size: rows} images, largest first."""
    sizes = sorted(images, reverse=True)
    bodies = [bmp_image(images[s]) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, body in zip(sizes, bodies):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, len(PALETTE), 0, 1, 4,
                           len(body), offset)
        offset += len(body)
    return out + b"".join(bodies)


def png_file(rows):
    """An 8-bit RGBA PNG of the given RGBA rows."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for pixel in row:
            raw += bytes(pixel)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main(argv):
    default_dir = Path(__file__).resolve().parent.parent / "tcpip" / "resources"
    out_dir = Path(argv[1]) if len(argv) > 1 else default_dir
    images = {size: draw(size) for size in LAYOUTS}
    (out_dir / "Zarvio.ico").write_bytes(ico_file(images))
    for size in PNG_SIZES:
        picture = rgba(images[size]) if size in images else draw_outlined(size)
        (out_dir / f"Zarvio-{size}.png").write_bytes(png_file(picture))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
