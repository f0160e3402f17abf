#!/usr/bin/env python3
"""Writes samples/: one small picture of each kind the viewer shows.

Pure standard library, except the JPEG, which cjpeg (Debian libjpeg-turbo-progs) encodes.
The pictures are drawn here from simple formulas, so they are ours to ship.
Usage: scripts/make-samples.py [OUTDIR]
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

W, H = 160, 120


def pixel(x, y):
    """A soft colour field with a ring: shows scaling and colour at a glance."""
    r = int(128 + 127 * math.sin(x / 17.0))
    g = int(128 + 127 * math.sin((x + y) / 23.0))
    b = int(128 + 127 * math.cos(y / 13.0))
    d = math.hypot(x - W / 2, y - H / 2)
    if 30 < d < 36:
        r, g, b = 250, 250, 240
    return r, g, b


def rgb_rows(w=W, h=H):
    return [[pixel(x * W // w, y * H // h) for x in range(w)] for y in range(h)]


def palette_of(rows):
    """Reduces to a 6x6x6 cube, so GIF and 8-bit PCX can hold it."""
    pal = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    pal += [(0, 0, 0)] * (256 - len(pal))
    idx = [[(round(r / 51) * 36 + round(g / 51) * 6 + round(b / 51)) for (r, g, b) in row]
           for row in rows]
    return pal, idx


def bmp_bytes(rows, with_file_header=True):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    if not with_file_header:
        return info, data
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + data


def ico_bytes():
    rows = rgb_rows(32, 32)
    info, data = bmp_bytes(rows, with_file_header=False)
    # An icon's header gives twice the height: the colour bitmap then the AND mask.
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 24, 0, 0, 0, 0, 0, 0)
    mask = b"\0" * (4 * 32)
    image = info + data + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 24,
                                                       len(image), 22) + image


def lzw_encode(indices, min_code_size=8):
    """A plain GIF LZW encoder (clear code whenever the table fills)."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    size = min_code_size + 1

    def put(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    nxt = end + 1
    put(clear)
    cur = ()
    for p in indices:
        cand = cur + (p,)
        if cand in table:
            cur = cand
            continue
        put(table[cur])
        if nxt < 4096:
            table[cand] = nxt
            nxt += 1
            if nxt - 1 == (1 << size) and size < 12:
                size += 1
        else:
            put(clear)
            table = {(i,): i for i in range(clear)}
            nxt, size = end + 1, min_code_size + 1
        cur = (p,)
    if cur:
        put(table[cur])
    put(end)
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def gif_bytes():
    """A four-frame animation: the field, and a ring that moves."""
    pal, _ = palette_of(rgb_rows())
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF7, 0, 0))
    out += b"".join(bytes(c) for c in pal)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in range(4):
        rows = [[pixel((x + f * 20) % W, y) for x in range(W)] for y in range(H)]
        _, idx = palette_of(rows)
        out += b"\x21\xF9\x04\x04" + struct.pack("<H", 25) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        out += lzw_encode([i for row in idx for i in row])
    return bytes(out + b"\x3B")


def pcx_bytes():
    rows = rgb_rows()
    pal, idx = palette_of(rows)
    bpl = W + (W & 1)
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, W - 1, H - 1, 72, 72)
    head += b"\0" * 48 + struct.pack("<BBHH", 0, 1, bpl, 1) + b"\0" * 58
    body = bytearray()
    for row in idx:
        line = row + [0] * (bpl - W)
        i = 0
        while i < len(line):
            run = 1
            while i + run < len(line) and line[i + run] == line[i] and run < 63:
                run += 1
            if run > 1 or line[i] >= 0xC0:
                body += bytes((0xC0 | run, line[i]))
            else:
                body.append(line[i])
            i += run
    return head + bytes(body) + b"\x0C" + b"".join(bytes(c) for c in pal)


def wmf_bytes():
    """A placeable WMF: an ellipse and a rectangle, 1440 units per inch."""
    recs = []

    def rec(func, *words):
        recs.append(struct.pack("<IH", 3 + len(words), func) + struct.pack("<%dh" % len(words), *words))

    rec(0x020B, 0, 0)                  # SetWindowOrg
    rec(0x020C, 1200, 1600)            # SetWindowExt (y, x)
    recs.append(struct.pack("<IHHI", 7, 0x02FC, 0, 0x0040A0E0) + b"\0\0")  # CreateBrushIndirect
    rec(0x012D, 0)                     # SelectObject brush
    recs.append(struct.pack("<IHHhhI", 8, 0x02FA, 0, 40, 0, 0x00203080))  # CreatePenIndirect
    rec(0x012D, 1)                     # SelectObject pen
    rec(0x041B, 1150, 1550, 50, 50)    # Rectangle (bottom, right, top, left)
    recs.append(struct.pack("<IHI", 5, 0x0201, 0x00FFFFFF))  # SetBkColor, then a white brush
    recs.append(struct.pack("<IHHI", 7, 0x02FC, 0, 0x00FFFFFF) + b"\0\0")
    rec(0x012D, 2)                     # SelectObject the white brush
    rec(0x0418, 1000, 1300, 200, 300)  # Ellipse (bottom, right, top, left)
    body = b"".join(recs) + struct.pack("<IH", 3, 0)
    words = (len(body) + 18) // 2
    header = struct.pack("<HHHIHHI", 1, 9, 0x300, words, 2, 0, 0)
    place = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1600, 1200, 1440, 0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack_from("<H", place, i)[0]
    place += struct.pack("<H", checksum)
    return place + header + body


def emf_bytes():
    """An EMF: a blue ellipse in a 40 x 30 mm frame."""
    recs = [struct.pack("<IIIIII", 0x27, 24, 1, 0, 0x00C08020, 0),    # CREATEBRUSHINDIRECT
            struct.pack("<III", 0x25, 12, 1),                          # SELECTOBJECT
            struct.pack("<IIiiii", 0x2A, 24, 10, 10, 118, 86)]         # ELLIPSE, inside the frame
    eof = struct.pack("<IIIII", 0x0E, 20, 0, 16, 20)
    body = b"".join(recs) + eof
    header_size = 88
    total = header_size + len(body)
    header = struct.pack("<II", 1, header_size)
    header += struct.pack("<iiii", 0, 0, 160, 120)          # bounds, device units
    header += struct.pack("<iiii", 0, 0, 4000, 3000)        # frame, 0.01 mm
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, total, len(recs) + 2, 2, 0, 0, 0, 0)
    header += struct.pack("<iiii", 1024, 768, 320, 240)     # device in pixels and mm
    return header + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "samples")
    os.makedirs(out, exist_ok=True)
    files = {
        "field.bmp": bmp_bytes(rgb_rows()),
        "ring.ico": ico_bytes(),
        "moving-ring.gif": gif_bytes(),
        "field.pcx": pcx_bytes(),
        "shapes.wmf": wmf_bytes(),
        "ellipse.emf": emf_bytes(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    if shutil.which("cjpeg"):
        with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as ppm:
            ppm.write(b"P6\n%d %d\n255\n" % (W * 4, H * 4))
            for row in rgb_rows(W * 4, H * 4):
                ppm.write(bytes(c for p in row for c in p))
        subprocess.run(["cjpeg", "-quality", "85", "-outfile", os.path.join(out, "field.jpg"),
                        ppm.name], check=True)
        os.unlink(ppm.name)
    else:
        print("cjpeg not found (apt-get install libjpeg-turbo-progs): field.jpg not written")


if __name__ == "__main__":
    main()
