#!/usr/bin/env python3
"""Repacks rendered icons as minimal RGBA PNG files and checks them.

  gen_icon_png.py pack IN.png OUT.png [--idat-size N]
      Rewrites IN as an 8-bit RGBA (colour type 6), non-interlaced PNG holding
      only IHDR, one IDAT and IEND. With --idat-size the zlib stream in IDAT is
      laid out to exactly N bytes: the head of the scanlines is deflated and
      the tail kept in a stored block, which any inflater reads the same way.

  gen_icon_png.py check FILE.png [--opaque] [--transparent-corners]
                  [--backdrop RRGGBB]
      Verifies the chunk layout and pixel format, prints the size, the IDAT
      length, the distinct colour count and the most frequent colour, and
      fails when a requested property does not hold.
"""

import argparse
import collections
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    if data[:8] != SIGNATURE:
        raise SystemExit("not a PNG file")
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise SystemExit(f"bad CRC in chunk {kind!r}")
        yield kind, body
        pos += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, width, height, bpp):
    stride = width * bpp
    out = bytearray()
    prev = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            upleft = prev[i - bpp] if i >= bpp else 0
            pred = (0, left, up, (left + up) // 2, paeth(left, up, upleft))[kind]
            line[i] = (line[i] + pred) & 0xFF
        out += line
        prev = line
    return bytes(out)


def read_rgba(path):
    """Decodes an 8-bit grey, grey+alpha, RGB or RGBA PNG into RGBA bytes."""
    data = open(path, "rb").read()
    ihdr, idat = None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = ihdr
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise SystemExit(f"{path}: unsupported PNG format")
    pixels = unfilter(zlib.decompress(idat), width, height, channels)
    rgba = bytearray()
    for i in range(0, len(pixels), channels):
        p = pixels[i:i + channels]
        if channels == 1:
            rgba += bytes((p[0], p[0], p[0], 255))
        elif channels == 2:
            rgba += bytes((p[0], p[0], p[0], p[1]))
        elif channels == 3:
            rgba += p + b"\xff"
        else:
            rgba += p
    return width, height, bytes(rgba)


def filter_rows(rgba, width, height):
    """Filters each row with the type that minimises the sum of absolute values."""
    stride, bpp = width * 4, 4
    prev = bytes(stride)
    out = bytearray()
    for y in range(height):
        line = rgba[y * stride:(y + 1) * stride]
        best = None
        for kind in range(5):
            filtered = bytearray([kind])
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up = prev[i]
                upleft = prev[i - bpp] if i >= bpp else 0
                pred = (0, left, up, (left + up) // 2, paeth(left, up, upleft))[kind]
                filtered.append((line[i] - pred) & 0xFF)
            score = sum(v if v < 128 else 256 - v for v in filtered[1:])
            if best is None or score < best[0]:
                best = (score, filtered)
        out += best[1]
        prev = line
    return bytes(out)


def zlib_exact(raw, size):
    """A zlib stream of `raw` that is exactly `size` bytes long."""

    def layout(split):
        packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
        head = packer.compress(raw[:split]) + packer.flush(zlib.Z_SYNC_FLUSH)
        tail = raw[split:]
        stored = b"\x01" + struct.pack("<HH", len(tail), len(tail) ^ 0xFFFF) + tail
        return b"\x78\xda" + head + stored + struct.pack(">I", zlib.adler32(raw))

    if len(raw) > 0xFFFF or len(layout(len(raw))) > size:
        raise SystemExit(f"the image does not fit {size} bytes")
    # Moving bytes from the deflated head into the stored tail grows the stream
    # almost monotonically: bisect to the neighbourhood, then search it.
    low, high = 0, len(raw)
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if len(layout(middle)) > size else (low, middle)
    for split in sorted(range(max(0, high - 512), min(len(raw), high + 512) + 1),
                        key=lambda s: abs(s - high)):
        stream = layout(split)
        if len(stream) == size:
            assert zlib.decompress(stream) == raw
            return stream
    raise SystemExit(f"no zlib layout of exactly {size} bytes")


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def pack(args):
    width, height, rgba = read_rgba(args.input)
    raw = filter_rows(rgba, width, height)
    stream = zlib_exact(raw, args.idat_size) if args.idat_size else zlib.compress(raw, 9)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"IDAT", stream) + chunk(b"IEND", b"")
    open(args.output, "wb").write(png)


def check(args):
    data = open(args.file, "rb").read()
    layout = [(kind, len(body)) for kind, body in chunks(data)]
    kinds = [kind for kind, _ in layout]
    if kinds != [b"IHDR", b"IDAT", b"IEND"]:
        raise SystemExit(f"{args.file}: chunks {kinds}, want IHDR IDAT IEND")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    if (depth, colour, interlace) != (8, 6, 0):
        raise SystemExit(f"{args.file}: not 8-bit RGBA non-interlaced")
    _, _, rgba = read_rgba(args.file)
    pixels = [rgba[i:i + 4] for i in range(0, len(rgba), 4)]
    colours = collections.Counter(p[:3] for p in pixels)
    top, _ = colours.most_common(1)[0]
    print(f"{args.file}: {width}x{height}, {len(data)} bytes, IDAT {layout[1][1]} bytes, "
          f"{len(colours)} colours, most frequent #{top.hex()}")
    if args.opaque and any(p[3] != 255 for p in pixels):
        raise SystemExit(f"{args.file}: not fully opaque")
    if args.backdrop and top.hex() != args.backdrop.lower():
        raise SystemExit(f"{args.file}: most frequent colour is not #{args.backdrop}")
    corners = (pixels[0], pixels[width - 1], pixels[-width], pixels[-1])
    if args.transparent_corners and any(p[3] != 0 for p in corners):
        raise SystemExit(f"{args.file}: background is not transparent")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("pack")
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("--idat-size", type=int)
    p.set_defaults(run=pack)
    c = commands.add_parser("check")
    c.add_argument("file")
    c.add_argument("--opaque", action="store_true")
    c.add_argument("--transparent-corners", action="store_true")
    c.add_argument("--backdrop")
    c.set_defaults(run=check)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    sys.exit(main())
