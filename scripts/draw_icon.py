#!/usr/bin/python3
"""Draw the Quelna icons and write src/ui/resources/quelna.ico and
src/ui/resources/quelna-nostick.ico.

The picture: a cyclic stick leaning back on its base, with an amber
crosshair marking the trim point, on a blue rounded square. The second
icon, for the notification area while no force-feedback stick is in use,
is the same picture in greys, crossed out in red.

The ICO container is written by hand because PIL's writer stores PNG
frames and cannot make the palettized 4 and 8 bpp DIB images that the
system picks on low-colour displays. Output is deterministic: same bytes on every run.

Usage: /usr/bin/python3 scripts/draw_icon.py [output.ico [no-stick.ico]]
"""

import os
import struct
import sys

from PIL import Image, ImageDraw

# (size, bits per pixel), in directory order.
ENTRIES = [
    (16, 4), (16, 8), (16, 32),
    (32, 4), (32, 8), (32, 32),
    (48, 8), (48, 32),
]

# Everything is drawn this many times larger, then reduced, for smooth edges.
SUPERSAMPLE = 8

BG = (38, 84, 132)
BG_EDGE = (21, 46, 74)
BG_SHINE = (66, 118, 170)
BASE = (52, 58, 66)
BASE_TOP = (118, 128, 140)
SHAFT = (214, 221, 229)
GRIP = (30, 33, 38)
GRIP_SHINE = (82, 88, 98)
BUTTON = (224, 62, 52)
TRIM = (255, 178, 36)

SMALL_CROSSHAIR = [
    "...#...",
    "..###..",
    ".#...#.",
    "##.#.##",
    ".#...#.",
    "..###..",
    "...#...",
]


def _px(size, unit, minimum):
    """A length given as a fraction of the icon, but never thinner than
    `minimum` real pixels, so the small sizes keep visible strokes."""
    return max(unit * size, minimum) * SUPERSAMPLE


def draw(size):
    s = size * SUPERSAMPLE
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    def u(v):
        return v * s

    # Rounded square with a darker rim and a lighter band across the top.
    rim = _px(size, 0.035, 1)
    inset = u(0.02) if size >= 32 else 0
    radius = u(0.2)
    box = [inset, inset, s - 1 - inset, s - 1 - inset]
    d.rounded_rectangle(box, radius=radius, fill=BG_EDGE)
    inner = [box[0] + rim, box[1] + rim, box[2] - rim, box[3] - rim]
    d.rounded_rectangle(inner, radius=max(radius - rim, 1), fill=BG)
    if size >= 32:
        shine = Image.new("L", (s, s), 0)
        ImageDraw.Draw(shine).rounded_rectangle(
            inner, radius=max(radius - rim, 1), fill=255)
        band = Image.new("L", (s, s), 0)
        ImageDraw.Draw(band).rectangle([0, 0, s, inner[1] + u(0.22)], fill=255)
        mask = Image.composite(shine, Image.new("L", (s, s), 0), band)
        img.paste(BG_SHINE + (255,), (0, 0), mask)
        d = ImageDraw.Draw(img)

    # Crosshair for the trim point, upper right. Too fine to survive the
    # reduction at 16 px, where it is set pixel by pixel afterwards.
    if size >= 32:
        cx, cy = u(0.73), u(0.29)
        r = u(0.13)
        ring = _px(size, 0.05, 1)
        d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=TRIM,
                  width=round(ring))
        arm = r + u(0.06)
        tick = _px(size, 0.045, 1)
        d.rectangle([cx - tick / 2, cy - arm, cx + tick / 2, cy + arm],
                    fill=TRIM)
        d.rectangle([cx - arm, cy - tick / 2, cx + arm, cy + tick / 2],
                    fill=TRIM)

    # Base: a flat plinth with a lighter top face.
    bx0, bx1 = u(0.19), u(0.71)
    by0, by1 = u(0.74), u(0.88)
    d.rounded_rectangle([bx0, by0, bx1, by1], radius=u(0.05), fill=BASE)
    d.ellipse([bx0 + u(0.04), by0 - u(0.035), bx1 - u(0.04), by0 + u(0.055)],
              fill=BASE_TOP)

    # The stick is drawn upright on its own layer, then leaned back
    # about its pivot in the base.
    stick = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    sd = ImageDraw.Draw(stick)
    px, py = u(0.45), u(0.755)
    shaft_w = _px(size, 0.075, 1.5)
    sd.rectangle([px - shaft_w / 2, u(0.40), px + shaft_w / 2, py], fill=SHAFT)
    gw, gtop, gbot = u(0.095), u(0.14), u(0.47)
    sd.rounded_rectangle([px - gw, gtop, px + gw, gbot], radius=gw, fill=GRIP)
    if size >= 32:
        hw = _px(size, 0.03, 1)
        sd.rounded_rectangle([px - gw * 0.55, gtop + u(0.07),
                              px - gw * 0.55 + hw, gbot - u(0.07)],
                             radius=hw / 2, fill=GRIP_SHINE)
    br = u(0.05) if size >= 32 else u(0.065)
    sd.ellipse([px - br, gtop + u(0.035), px + br, gtop + u(0.035) + 2 * br],
               fill=BUTTON)
    stick = stick.rotate(12, resample=Image.BICUBIC, center=(px, py))
    img.alpha_composite(stick)

    img = img.resize((size, size), Image.LANCZOS)
    if size < 32:
        ox, oy = size - 8, 2
        for y, line in enumerate(SMALL_CROSSHAIR):
            for x, c in enumerate(line):
                if c == "#":
                    img.putpixel((ox + x, oy + y), TRIM + (255,))
    return img


CROSS = (206, 32, 32)
CROSS_EDGE = (255, 255, 255)


def _grey(colour):
    """A colour's light, pulled towards the middle so the picture reads
    as switched off."""
    r, g, b = colour[:3]
    y = (299 * r + 587 * g + 114 * b) // 1000
    y = 70 + y * 130 // 255
    return (y, y, y)


def draw_no_stick(size):
    """The picture in greys, with a red diagonal bar from corner to
    corner, edged in white so that it shows on any taskbar."""
    img = draw(size)
    grey = Image.new("RGBA", img.size, (0, 0, 0, 0))
    for y in range(size):
        for x in range(size):
            p = img.getpixel((x, y))
            grey.putpixel((x, y), _grey(p) + (p[3],))
    s = size * SUPERSAMPLE
    bar = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(bar)
    edge = _px(size, 0.2, 3.5)
    core = _px(size, 0.12, 2)
    ends = [(u * s, u * s) for u in (0.1, 0.9)]
    d.line(ends, fill=CROSS_EDGE + (255,), width=round(edge))
    d.line(ends, fill=CROSS + (255,), width=round(core))
    grey.alpha_composite(bar.resize((size, size), Image.LANCZOS))
    return grey


def _row_bytes(width, bpp):
    return ((width * bpp + 31) // 32) * 4


def _and_mask(img):
    """1 bit per pixel, 1 = transparent; rows bottom-up, 32-bit aligned."""
    w, h = img.size
    alpha = img.getchannel("A")
    stride = _row_bytes(w, 1)
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if alpha.getpixel((x, y)) < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def _mix(a, b):
    return tuple((x + y) // 2 for x, y in zip(a, b))


# A 16-colour palette fitted to the picture: median cut over so few
# pixels loses the small but important colours (shaft, button).
PALETTE_16 = [
    (0, 0, 0),          # under the transparent corners
    BG, BG_EDGE, BG_SHINE, BASE, BASE_TOP, SHAFT, GRIP, GRIP_SHINE,
    BUTTON, TRIM,
    _mix(BG, TRIM), _mix(BG, SHAFT), _mix(BG, GRIP), _mix(BG, BASE),
    _mix(GRIP, BUTTON),
]


# The same for the picture in greys with its red bar.
PALETTE_16_NO_STICK = [(0, 0, 0)] + [_grey(c) for c in (
    BG, BG_EDGE, BG_SHINE, BASE, BASE_TOP, SHAFT, GRIP, GRIP_SHINE, BUTTON,
    TRIM)] + [CROSS, CROSS_EDGE, _mix(CROSS, CROSS_EDGE),
              _mix(CROSS, _grey(BG)), _mix(CROSS_EDGE, _grey(BG))]


def _nearest(palette, colour):
    best, best_d = 1, None
    for i, p in enumerate(palette[1:], start=1):
        d = sum((x - y) ** 2 for x, y in zip(p, colour))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def _palettize(img, colours, palette16):
    """Indexed copy of `img`: index 0 is black and stands under the
    transparent pixels; the opaque ones use the fixed 16-colour palette
    or, for 256 colours, an adaptive one."""
    w, h = img.size
    alpha = img.getchannel("A")
    rgb_img = img.convert("RGB")
    if colours == 16:
        palette = palette16
        lookup = lambda x, y: _nearest(palette, rgb_img.getpixel((x, y)))
    else:
        rgb = Image.new("RGB", img.size, (0, 0, 0))
        rgb.paste(rgb_img, (0, 0), alpha.point(lambda a: 255 if a >= 128 else 0))
        q = rgb.quantize(colors=colours - 1, method=Image.Quantize.MEDIANCUT,
                         dither=Image.Dither.NONE)
        pal = q.getpalette()[: 3 * (colours - 1)]
        pal += [0] * (3 * (colours - 1) - len(pal))
        palette = [(0, 0, 0)] + [tuple(pal[i:i + 3])
                                 for i in range(0, len(pal), 3)]
        lookup = lambda x, y: q.getpixel((x, y)) + 1
    indices = []
    for y in range(h):
        indices.append([0 if alpha.getpixel((x, y)) < 128 else lookup(x, y)
                        for x in range(w)])
    return palette, indices


def dib(img, bpp, palette16):
    """One icon image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask."""
    w, h = img.size
    stride = _row_bytes(w, bpp)
    xor = bytearray()
    palette = b""
    if bpp == 32:
        for y in range(h - 1, -1, -1):
            for x in range(w):
                r, g, b, a = img.getpixel((x, y))
                if a == 0:
                    r = g = b = 0
                xor += bytes((b, g, r, a))
    else:
        colours = 1 << bpp
        pal, indices = _palettize(img, colours, palette16)
        palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in pal)
        for y in range(h - 1, -1, -1):
            row = bytearray(stride)
            for x, idx in enumerate(indices[y]):
                if bpp == 8:
                    row[x] = idx
                else:
                    row[x // 2] |= idx << (4 if x % 2 == 0 else 0)
            xor += row
    mask = _and_mask(img)
    header = struct.pack(
        "<IiiHHIIiiII",
        40,            # biSize
        w,
        h * 2,         # XOR and AND bitmaps stacked
        1,             # biPlanes
        bpp,
        0,             # BI_RGB
        len(xor) + len(mask),
        0, 0,          # no resolution
        0, 0)          # full palette, all colours important
    return header + palette + bytes(xor) + mask


def build_ico(picture=draw, palette16=PALETTE_16):
    pictures = {}
    images = []
    for size, bpp in ENTRIES:
        if size not in pictures:
            pictures[size] = picture(size)
        images.append((size, bpp, dib(pictures[size], bpp, palette16)))

    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        out += struct.pack(
            "<BBBBHHII",
            size if size < 256 else 0,
            size if size < 256 else 0,
            16 if bpp == 4 else 0,   # colour count, 0 from 8 bpp upwards
            0,
            1,
            bpp,
            len(data),
            offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    resources = os.path.join(root, "src", "ui", "resources")
    paths = [os.path.join(resources, "quelna.ico"),
             os.path.join(resources, "quelna-nostick.ico")]
    paths[:len(sys.argv) - 1] = sys.argv[1:3]
    for path, data in zip(paths, (
            build_ico(),
            build_ico(draw_no_stick, PALETTE_16_NO_STICK))):
        with open(path, "wb") as f:
            f.write(data)
        print(f"{path}: {len(ENTRIES)} images, {len(data)} bytes")


if __name__ == "__main__":
    main()
