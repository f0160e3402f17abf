#!/usr/bin/env python3
"""Writes malformed and extreme picture files for the readers' tests and the soak run.

Usage: make-hostile.py OUTDIR [--list]

Every file is named after the fault it carries (gif_, pcx_, jpeg_, bmp_, ico_, wmf_, emf_, svg_,
svgz_, heic_, avif_, webp_, png_, tiff_, tga_, jxl_ and then the fault); "_ok_" files are well-formed, some of them extreme. The bytes are the same on
every run (no clock, fixed seeds), so a test can pin each file's outcome. --list prints one
line per file: the name and what is wrong with it.

Python 3 standard library only: the files are built byte by byte, not by an encoder that
would refuse to write them.
"""
import os
import random
import struct
import sys
import zlib

FILES = []  # (name, description, bytes)


def put(name, description, data):
    FILES.append((name, description, bytes(data)))


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i16(v):
    return struct.pack("<H", v & 0xFFFF)


def i32(v):
    return struct.pack("<i", v)


# ---------------------------------------------------------------------------------------------
# GIF

class CodeWriter:
    """Packs variable-width codes least significant bit first, as GIF's LZW wants."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.bits = 0

    def put(self, code, width):
        self.acc |= code << self.bits
        self.bits += width
        while self.bits >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.bits -= 8

    def data(self):
        if self.bits:
            return bytes(self.out) + bytes([self.acc & 0xFF])
        return bytes(self.out)


def lzw(pixels, min_size, first_clear=True, clear_when_full=True, end=True):
    """A plain GIF LZW encoder. With clear_when_full off the table stays full and frozen (the
    stream goes on with 12-bit codes and no new entries)."""
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    w = CodeWriter()
    table = {}
    next_code = eoi + 1

    # The decoder adds its entries one code later than we do, so a code is as wide as the
    # largest code it may see then: next_code - 1.
    def emit(code):
        w.put(code, min(12, max(min_size + 1, (next_code - 1).bit_length())))

    if first_clear:
        emit(clear)
    prefix = None
    for p in pixels:
        if prefix is None:
            prefix = p
            continue
        key = (prefix, p)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix)
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
        elif clear_when_full:
            emit(clear)
            table = {}
            next_code = eoi + 1
        prefix = p
    if prefix is not None:
        emit(prefix)
        if next_code < 4096:
            next_code += 1
    if end:
        emit(eoi)
    return w.data()


def codes(pairs):
    """Raw codes: [(code, width), ...] packed into bytes."""
    w = CodeWriter()
    for c, n in pairs:
        w.put(c, n)
    return w.data()


def sub_blocks(data, size=255, terminator=True):
    out = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out.append(len(chunk))
        out += chunk
    if terminator:
        out.append(0)
    return bytes(out)


def palette(n, seed=0):
    out = bytearray()
    for i in range(n):
        out += bytes([(i * 37 + seed) & 0xFF, (i * 91 + 13) & 0xFF, (i * 53 + 101) & 0xFF])
    return bytes(out)


def gif_header(w, h, table_bits=1, sig=b"GIF89a"):
    """Signature, screen descriptor and a global table of 2**table_bits entries (0: none)."""
    flags = 0x80 | (table_bits - 1) if table_bits else 0
    out = sig + u16(w) + u16(h) + bytes([flags, 0, 0])
    if table_bits:
        out += palette(1 << table_bits)
    return out


def gif_image(left, top, w, h, data, min_size, local_bits=0, interlaced=False):
    flags = (0x80 | (local_bits - 1) if local_bits else 0) | (0x40 if interlaced else 0)
    out = b"\x2c" + u16(left) + u16(top) + u16(w) + u16(h) + bytes([flags])
    if local_bits:
        out += palette(1 << local_bits, seed=77)
    return out + bytes([min_size]) + sub_blocks(data)


def gce(delay=0, transparent=None, disposal=0):
    flags = (disposal << 2) | (1 if transparent is not None else 0)
    return b"\x21\xf9\x04" + bytes([flags]) + u16(delay) + bytes([transparent or 0, 0])


NETSCAPE = b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + u16(0) + b"\x00"


def simple_gif(w, h, pixels, min_size=2, table_bits=2, extra=b""):
    return (gif_header(w, h, table_bits) + extra + gif_image(0, 0, w, h, lzw(pixels, min_size), min_size)
            + b"\x3b")


def make_gif():
    ramp = lambda n, m: [i % m for i in range(n)]
    put("gif_ok_1x1", "well-formed extreme: one pixel", simple_gif(1, 1, [1]))
    put("gif_ok_1x65535", "well-formed extreme: 1 pixel wide, 65535 rows",
        simple_gif(1, 65535, [(i // 7) % 4 for i in range(65535)]))
    put("gif_ok_256_colours_every_index", "well-formed: 256-entry table, each index once",
        simple_gif(16, 16, list(range(256)), min_size=8, table_bits=8))
    noise = random.Random(7)
    busy = [noise.randrange(256) for _ in range(200 * 200)]
    put("gif_ok_full_table_never_cleared", "well-formed: the LZW table fills and stays frozen",
        gif_header(200, 200, 8) + gif_image(0, 0, 200, 200, lzw(busy, 8, clear_when_full=False), 8) + b"\x3b")
    put("gif_ok_full_table_then_clear", "well-formed: the LZW table fills, then a clear code",
        gif_header(200, 200, 8) + gif_image(0, 0, 200, 200, lzw(busy, 8), 8) + b"\x3b")
    put("gif_ok_interlaced_9x10", "well-formed interlaced frame of 10 rows",
        gif_header(9, 10, 2) + gif_image(0, 0, 9, 10, lzw(ramp(90, 4), 2), 2, interlaced=True) + b"\x3b")
    put("gif_ok_interlaced_one_row", "interlaced frame 1 row high: passes 2 to 4 are empty",
        gif_header(7, 1, 2) + gif_image(0, 0, 7, 1, lzw(ramp(7, 4), 2), 2, interlaced=True) + b"\x3b")
    put("gif_ok_no_clear_code_first", "LZW data that does not start with a clear code",
        gif_header(8, 8, 2) + gif_image(0, 0, 8, 8, lzw(ramp(64, 3), 2, first_clear=False), 2) + b"\x3b")
    # 16.7 million pixels from a few kilobytes: the longest strings, never cleared.
    big = lzw_zero_bomb(4096 * 4096)
    put("gif_ok_lzw_bomb_4096x4096", "well-formed decompression bomb: 16.7 MP from a few KB",
        gif_header(4096, 4096, 1) + gif_image(0, 0, 4096, 4096, big, 2) + b"\x3b")

    # A complete file with every kind of block, cut at each structural point.
    base_pixels = [((x * 3) ^ (y * 5)) % 16 for y in range(32) for x in range(32)]
    base_data = lzw(base_pixels, 4)
    head = gif_header(32, 32, 4)
    app = NETSCAPE
    control = gce(delay=10, transparent=3)
    desc = b"\x2c" + u16(0) + u16(0) + u16(32) + u16(32) + bytes([0x83]) + palette(16, seed=5)
    blocks = sub_blocks(base_data, size=120, terminator=False)
    base = head + app + control + desc + bytes([4]) + blocks + b"\x00\x3b"
    put("gif_ok_base_32x32", "the uncut file of the gif_cut_* series", base)
    first_block_end = len(head + app + control + desc) + 1 + 1 + 120
    at = {
        "01_in_signature": 3,
        "02_after_signature": 6,
        "03_in_screen_descriptor": 10,
        "04_in_global_table": 13 + 20,
        "05_after_global_table": len(head),
        "06_after_extension_introducer": len(head) + 1,
        "07_after_application_label": len(head) + 2,
        "08_in_application_identifier": len(head) + 8,
        "09_in_loop_sub_block": len(head + app) - 3,
        "10_after_control_label": len(head + app) + 2,
        "11_in_control_block": len(head + app) + 5,
        "12_in_image_descriptor": len(head + app + control) + 6,
        "13_in_local_table": len(head + app + control) + 10 + 20,
        "14_before_code_size": len(head + app + control + desc),
        "15_after_code_size": len(head + app + control + desc) + 1,
        "16_in_first_data_block": first_block_end - 60,
        "17_after_first_data_block": first_block_end,
        "18_in_last_data_block": len(base) - 2 - 10,
        "19_before_terminator": len(base) - 2,
        "20_before_trailer": len(base) - 1,
    }
    for what, n in at.items():
        put("gif_cut_" + what, "truncated: " + what[3:].replace("_", " "), base[:n])
    put("gif_cut_after_descriptor_without_table", "ends right after an image descriptor",
        gif_header(8, 8, 2) + b"\x2c" + u16(0) + u16(0) + u16(8) + u16(8) + b"\x00")

    # LZW streams.
    put("gif_lzw_code_size_0", "minimum code size 0, below the standard's 2",
        gif_header(8, 2, 1) + gif_image(0, 0, 8, 2, codes([(1, 1), (0, 1), (0, 2), (2, 2)]), 0) + b"\x3b")
    put("gif_lzw_code_size_1", "minimum code size 1",
        gif_header(8, 2, 1) + gif_image(0, 0, 8, 2, lzw(ramp(16, 2), 1), 1) + b"\x3b")
    lit12 = [(4096, 13)] + [(c, 13) for c in (65, 300, 2047, 4095, 7, 1000)] + [(4097, 13)]
    put("gif_lzw_code_size_12_literals", "minimum code size 12: 13-bit codes, literals only",
        gif_header(6, 1, 8) + gif_image(0, 0, 6, 1, codes(lit12), 12) + b"\x3b")
    put("gif_lzw_code_size_12_code_past_table", "minimum code size 12 with codes above 4097",
        gif_header(6, 1, 8) + gif_image(0, 0, 6, 1, codes([(4096, 13), (1, 13), (6000, 13), (6001, 13)]), 12)
        + b"\x3b")
    for size in (13, 200):
        put("gif_lzw_code_size_%d" % size, "minimum code size %d: no room for its clear code" % size,
            gif_header(4, 1, 2) + gif_image(0, 0, 4, 1, b"\xff\x00\xff\x00", size) + b"\x3b")
    put("gif_lzw_self_referencing_entry", "codes 4,0,7,7,7: entry 7 made its own prefix",
        gif_header(8, 1, 2) + gif_image(0, 0, 8, 1, codes([(4, 3), (0, 3), (7, 3), (7, 3), (7, 3)]), 2)
        + b"\x3b")
    put("gif_lzw_code_not_yet_defined", "code 15 while the next free code is 10",
        gif_header(12, 1, 2) + gif_image(0, 0, 12, 1, codes([(4, 3), (1, 3), (2, 3), (3, 3), (1, 4), (2, 4), (15, 4), (5, 4)]), 2)
        + b"\x3b")
    put("gif_lzw_clear_codes_only", "5000 clear codes and nothing else",
        gif_header(8, 8, 2) + gif_image(0, 0, 8, 8, codes([(4, 3)] * 5000), 2) + b"\x3b")
    put("gif_lzw_end_right_after_clear", "a clear code, then the end code",
        gif_header(8, 8, 2) + gif_image(0, 0, 8, 8, codes([(4, 3), (5, 3)]), 2) + b"\x3b")
    put("gif_lzw_short_data_no_end", "codes for 5 of 64 pixels, no end code",
        gif_header(8, 8, 2) + gif_image(0, 0, 8, 8, codes([(4, 3), (1, 3), (2, 3), (3, 3), (6, 4)]), 2)
        + b"\x3b")
    junk = lzw([1] * 16, 2) + bytes(range(40))
    put("gif_lzw_junk_after_end_code", "data sub-blocks go on after the end code; a second frame follows",
        gif_header(4, 4, 2) + gif_image(0, 0, 4, 4, junk, 2) + gif_image(0, 0, 4, 4, lzw([2] * 16, 2), 2)
        + b"\x3b")

    # Frame geometry and sizes.
    put("gif_frame_bigger_than_screen", "16x16 frame on a 4x4 screen",
        gif_header(4, 4, 2) + gif_image(0, 0, 16, 16, lzw(ramp(256, 4), 2), 2) + b"\x3b")
    put("gif_frame_off_screen", "4x4 frame at (200,200) on a 4x4 screen",
        gif_header(4, 4, 2) + gif_image(200, 200, 4, 4, lzw(ramp(16, 4), 2), 2) + b"\x3b")
    put("gif_frame_at_65535_65535", "frame at (65535,65535): left+width passes 16 bits",
        gif_header(8, 8, 2) + gif_image(65535, 65535, 8, 8, lzw(ramp(64, 4), 2), 2) + b"\x3b")
    put("gif_frame_width_0", "image descriptor with width 0",
        gif_header(8, 8, 2) + gif_image(0, 0, 0, 8, lzw([1] * 64, 2), 2) + b"\x3b")
    put("gif_frame_height_0", "image descriptor with height 0",
        gif_header(8, 8, 2) + gif_image(0, 0, 8, 0, lzw([1] * 64, 2), 2) + b"\x3b")
    put("gif_screen_and_frame_0x0", "screen 0x0 and frame 0x0 with data",
        gif_header(0, 0, 2) + gif_image(0, 0, 0, 0, lzw([1] * 16, 2), 2) + b"\x3b")
    put("gif_bomb_frame_65535x65535", "a 65535x65535 frame from a few bytes",
        gif_header(65535, 65535, 1) + gif_image(0, 0, 65535, 65535, codes([(4, 3), (0, 3), (5, 3)]), 2)
        + b"\x3b")
    put("gif_screen_65535x65535_two_tiny_frames", "two 1x1 frames on a 65535x65535 screen",
        gif_header(65535, 65535, 1) + NETSCAPE + (gce(5) + gif_image(0, 0, 1, 1, lzw([1], 2), 2)) * 2 + b"\x3b")
    one = gce(0) + gif_image(0, 0, 1, 1, lzw([1], 2), 2)
    put("gif_4000_frames_1x1", "4000 one-pixel frames with no delay",
        gif_header(1, 1, 1) + NETSCAPE + one * 4000 + b"\x3b")
    put("gif_4000_controls_without_images", "4000 control blocks each followed by a zero byte",
        gif_header(4, 4, 1) + (gce(1) + b"\x00") * 4000 + b"\x3b")
    empty = b"\x2c" + u16(0) + u16(0) + u16(1024) + u16(1024) + b"\x00" + b"\x02\x01\x04\x00"
    put("gif_bomb_1500_frames_1024x1024_no_data", "1500 1024x1024 frames of one clear code each",
        gif_header(1024, 1024, 1) + empty * 1500 + b"\x3b")

    # Extensions and block structure.
    ok = gif_image(0, 0, 4, 4, lzw(ramp(16, 4), 2), 2) + b"\x3b"
    h = gif_header(4, 4, 2)
    put("gif_loop_block_5_bytes", "NETSCAPE2.0 loop sub-block of 5 bytes, not 3",
        h + b"\x21\xff\x0bNETSCAPE2.0\x05\x01\x00\x00\x00\x00\x00" + ok)
    put("gif_loop_block_id_2", "NETSCAPE2.0 sub-block with id 2 (buffering), not 1",
        h + b"\x21\xff\x0bNETSCAPE2.0\x03\x02\x00\x00\x00" + ok)
    for size in (0, 10, 12, 255):
        ident = (b"ABCDEFGHIJKL" * 22)[:size]
        put("gif_application_block_size_%d" % size, "application extension of block size %d" % size,
            h + b"\x21\xff" + bytes([size]) + ident + b"\x02\x01\x02\x00" + ok)
    put("gif_extension_label_0x55", "an extension label no version defines",
        h + b"\x21\x55\x03abc\x00" + ok)
    put("gif_stray_byte_after_frame", "a byte 0x99 where a block should start",
        h + gif_image(0, 0, 4, 4, lzw(ramp(16, 4), 2), 2) + b"\x99" + ok)
    put("gif_zero_byte_before_image", "a 0x00 byte between the control block and the image",
        h + gce(3) + b"\x00" + ok)
    put("gif_comment_before_trailer", "a comment extension as the last block",
        h + gif_image(0, 0, 4, 4, lzw(ramp(16, 4), 2), 2) + b"\x21\xfe\x05hello\x00\x3b")
    put("gif_comment_block_past_end", "a comment sub-block that says 200 bytes, 10 follow",
        h + b"\x21\xfe\xc8" + b"x" * 10)
    put("gif_plain_text_cut", "a plain text extension cut short",
        h + b"\x21\x01\x0c" + b"\x00" * 5)
    put("gif_control_block_size_255", "graphic control extension of block size 255",
        h + b"\x21\xf9\xff" + b"\x00" * 255 + b"\x00" + ok)
    put("gif_transparent_index_past_table", "transparent index 200 with a 4-entry table",
        h + gce(0, transparent=200) + ok)
    put("gif_pixel_index_past_table", "pixel indices up to 7 with a 4-entry table",
        h + gif_image(0, 0, 4, 4, lzw(ramp(16, 8), 3), 3) + b"\x3b")
    put("gif_no_colour_table_at_all", "neither a global nor a local colour table",
        gif_header(4, 4, 0) + ok)
    put("gif_version_99z", "signature GIF with version 99z",
        gif_header(4, 4, 2, sig=b"GIF99z") + ok)
    put("gif_signature_gif_lowercase", "signature gif89a in lower case",
        gif_header(4, 4, 2, sig=b"gif89a") + ok)
    put("gif_signature_not_gif", "a PNG signature where GIF87a or GIF89a belongs",
        gif_header(4, 4, 2, sig=b"\x89PNG\r\n") + ok)
    put("gif_header_only", "signature and screen descriptor, nothing else", gif_header(4, 4, 0))


def lzw_zero_bomb(n):
    """n pixels of index 0 at code size 2, each code the longest string the table holds: code
    k stands for k - 4 zeros, and every new code is the one being defined (the KwKwK case)."""
    w = CodeWriter()
    next_code = 6

    def emit(code):
        w.put(code, min(12, (next_code - 1).bit_length()))

    emit(4)
    left, length = n, 1
    while left > 0:
        run = min(length, left, 4091)
        emit(0 if run == 1 else run + 4)
        if next_code < 4096:
            next_code += 1
        left -= run
        length += 1
    emit(5)
    return w.data()


# ---------------------------------------------------------------------------------------------
# PCX

def pcx_header(w, h, bpp=8, planes=1, bpl=None, encoding=1, manufacturer=10, x0=0, y0=0,
               x1=None, y1=None):
    if bpl is None:
        bpl = w + (w & 1)
    x1 = x0 + w - 1 if x1 is None else x1
    y1 = y0 + h - 1 if y1 is None else y1
    out = bytes([manufacturer, 5, encoding, bpp]) + u16(x0) + u16(y0) + u16(x1) + u16(y1)
    out += u16(72) + u16(72) + bytes(48) + b"\x00" + bytes([planes]) + u16(bpl) + u16(1) + bytes(58)
    assert len(out) == 128
    return out


def pcx_rle(line):
    out = bytearray()
    i = 0
    while i < len(line):
        v = line[i]
        n = 1
        while i + n < len(line) and line[i + n] == v and n < 63:
            n += 1
        if n > 1 or v >= 0xC0:
            out += bytes([0xC0 | n, v])
        else:
            out.append(v)
        i += n
    return bytes(out)


def pcx_palette():
    return b"\x0c" + bytes((i * 7 + c * 50) & 0xFF for i in range(256) for c in range(3))


def pcx_8bit(w, h, rows, rle=True, bpl=None):
    head = pcx_header(w, h, bpl=bpl, encoding=1 if rle else 0)
    data = b"".join(pcx_rle(r) if rle else bytes(r) for r in rows)
    return head + data + pcx_palette()


def make_pcx():
    rows = [[(x * 16 + y * 3) % 256 for x in range(8)] for y in range(4)]
    put("pcx_ok_8x4_rle", "well-formed 8-bit, one plane, run-length coded", pcx_8bit(8, 4, rows))
    put("pcx_ok_8x4_uncoded", "well-formed 8-bit, one plane, not coded (encoding 0)",
        pcx_8bit(8, 4, rows, rle=False))
    rgb_rows = [bytes([(x * 30 + p * 80 + y) & 0xFF for x in range(8)]) for y in range(4) for p in range(3)]
    put("pcx_ok_8x4_three_planes", "well-formed 24-bit (three planes), run-length coded",
        pcx_header(8, 4, planes=3) + b"".join(pcx_rle(r) for r in rgb_rows))
    put("pcx_ok_1x65535", "well-formed extreme: one pixel wide, 65535 rows",
        pcx_header(1, 65535, bpl=2) + b"\xc2\x05" * 65535 + pcx_palette())
    put("pcx_header_cut_at_64_bytes", "only 64 bytes of the 128-byte header",
        pcx_8bit(8, 4, rows)[:64])
    for bpp in (1, 4):
        put("pcx_bits_per_pixel_%d" % bpp, "%d bits per pixel (not read)" % bpp,
            pcx_header(8, 4, bpp=bpp) + b"\x00" * 64 + pcx_palette())
    for planes in (2, 4):
        put("pcx_planes_%d" % planes, "%d planes" % planes,
            pcx_header(8, 4, planes=planes) + b"\x00" * 256 + pcx_palette())
    put("pcx_encoding_7", "encoding 7", pcx_header(8, 4, encoding=7) + b"\x00" * 64 + pcx_palette())
    put("pcx_manufacturer_0", "manufacturer byte 0, not 10",
        pcx_header(8, 4, manufacturer=0) + b"\x00" * 64 + pcx_palette())
    put("pcx_xmax_before_xmin", "window right edge left of its left edge",
        pcx_header(8, 4, x0=100, x1=10) + b"\x00" * 64 + pcx_palette())
    put("pcx_ymax_before_ymin", "window bottom above its top",
        pcx_header(8, 4, y0=100, y1=10) + b"\x00" * 64 + pcx_palette())
    put("pcx_bomb_65535x65535", "65535x65535 in the header, a few bytes of data",
        pcx_header(65535, 65535, bpl=65535) + b"\xc1\x00" * 8 + pcx_palette())
    put("pcx_bytes_per_line_0", "bytes per line 0 for an 8-pixel line",
        pcx_header(8, 4, bpl=0) + pcx_palette())
    put("pcx_bytes_per_line_below_width", "bytes per line 4 for an 8-pixel line",
        pcx_header(8, 4, bpl=4) + b"".join(pcx_rle(bytes(r[:4])) for r in rows) + pcx_palette())
    put("pcx_bytes_per_line_far_below_width", "bytes per line 4 for a 100-pixel line",
        pcx_header(100, 4, bpl=4) + b"\x01\x02\x03\x04" * 4 + pcx_palette())
    put("pcx_bytes_per_line_65535", "bytes per line 65535 for an 8-pixel line",
        pcx_header(8, 4, bpl=65535) + b"\xc8\x01" * 16 + pcx_palette())
    put("pcx_run_over_line_end", "runs of 63 in 8-byte lines",
        pcx_header(8, 4) + b"\xff\x07" * 4 + pcx_palette())
    put("pcx_runs_of_length_0", "run markers with a count of 0 among the data",
        pcx_header(8, 4) + (b"\xc0\x09" + pcx_rle(bytes(rows[0]))) * 4 + pcx_palette())
    put("pcx_file_shorter_than_palette", "8-bit file of 300 bytes: no room for a 769-byte palette",
        pcx_header(8, 4) + b"\xc8\x03" * 4 + b"\x00" * 164)
    put("pcx_data_ends_in_first_row", "data stops after 3 bytes of an 8x16 picture",
        pcx_header(8, 16, encoding=0) + b"\x01\x02\x03")
    put("pcx_run_marker_is_last_byte", "three planes, the last byte a run marker without its value",
        pcx_header(8, 1, planes=3) + b"\xc8\x01\xc8\x02\xc8")
    put("pcx_three_planes_data_ends_in_second_row", "three planes; the data stop in row 1",
        pcx_header(8, 8, planes=3) + b"\xc8\x01" * 3 + b"\x05")
    put("pcx_palette_marker_missing", "8-bit palette without its 0x0C marker",
        pcx_header(8, 4) + b"".join(pcx_rle(bytes(r)) for r in rows) + b"\x00" + pcx_palette()[1:])


# ---------------------------------------------------------------------------------------------
# JPEG, written by hand: one table of our own for DC differences (categories 0..11, 4-bit
# codes) and one for AC (end of block only, or end-of-band runs), so blocks are flat colours.

def be16(v):
    return struct.pack(">H", v & 0xFFFF)


def seg(marker, body):
    return b"\xff" + bytes([marker]) + be16(len(body) + 2) + body


DC_BITS = [0, 0, 0, 12] + [0] * 12
DC_VALUES = list(range(12))


def dht(table_class, ident, bits, values):
    return seg(0xC4, bytes([(table_class << 4) | ident]) + bytes(bits) + bytes(values))


def dqt(ident=0):
    return seg(0xDB, bytes([ident]) + bytes([8] * 64))


def sof(marker, w, h, components=((1, 0x11, 0),)):
    body = bytes([8]) + be16(h) + be16(w) + bytes([len(components)])
    for c, sampling, q in components:
        body += bytes([c, sampling, q])
    return seg(marker, body)


def sos(components, ss=0, se=63, ah=0, al=0):
    body = bytes([len(components)])
    for c, tables in components:
        body += bytes([c, tables])
    return seg(0xDA, body + bytes([ss, se, (ah << 4) | al]))


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        for i in range(bits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.n = 0

    def data(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)
        return bytes(self.out)


def dc_scan(blocks_dc, ac=True):
    """Entropy data for grey blocks of the given DC values: category code, magnitude bits, and
    (baseline) the end-of-block code '0'."""
    w = BitWriter()
    last = 0
    for dc in blocks_dc:
        diff = dc - last
        last = dc
        cat = abs(diff).bit_length()
        w.put(cat, 4)
        if cat:
            w.put(diff if diff > 0 else diff + (1 << cat) - 1, cat)
        if ac:
            w.put(0, 1)
    return w.data()


def grey_jpeg(w, h, dcs=None, tables=True):
    blocks = ((w + 7) // 8) * ((h + 7) // 8)
    dcs = dcs if dcs is not None else [0] * blocks
    out = b"\xff\xd8" + dqt() + sof(0xC0, w, h)
    if tables:
        out += dht(0, 0, DC_BITS, DC_VALUES) + dht(1, 0, [1] + [0] * 15, [0])
    return out + sos([(1, 0x00)]) + dc_scan(dcs) + b"\xff\xd9"


def make_jpeg():
    put("jpeg_ok_16x16_grey", "well-formed baseline greyscale 16x16", grey_jpeg(16, 16, [0, 20, -20, 40]))
    put("jpeg_ok_1x1", "well-formed extreme: one pixel", grey_jpeg(1, 1, [10]))
    bands = [((i // 32) * 37 % 200) - 100 for i in range(32 * 32)]
    whole = grey_jpeg(256, 256, bands)
    put("jpeg_ok_256x256_bands", "well-formed baseline greyscale 256x256", whole)
    put("jpeg_cut_in_scan", "the 256x256 file cut in its scan, no end marker", whole[:len(whole) * 2 // 3])
    put("jpeg_cut_after_soi", "only the start-of-image marker", whole[:2])
    cut_sof = b"\xff\xd8" + dqt() + sof(0xC0, 16, 16)
    put("jpeg_cut_in_frame_header", "ends inside the frame header", cut_sof[:-4])
    put("jpeg_cut_after_frame_header", "ends right after the frame header", cut_sof)
    put("jpeg_cut_after_scan_header", "ends right after the scan header",
        cut_sof + dht(0, 0, DC_BITS, DC_VALUES) + dht(1, 0, [1] + [0] * 15, [0]) + sos([(1, 0)]))
    for w, h in ((0, 16), (16, 0), (0, 0)):
        put("jpeg_size_%dx%d" % (w, h), "frame header %d x %d" % (w, h), grey_jpeg(16, 16)
            .replace(sof(0xC0, 16, 16), sof(0xC0, w, h)))
    put("jpeg_size_65535x65535", "frame header 65535x65535, over libjpeg's limit",
        b"\xff\xd8" + dqt() + sof(0xC0, 65535, 65535) + dht(0, 0, DC_BITS, DC_VALUES)
        + dht(1, 0, [1] + [0] * 15, [0]) + sos([(1, 0)]) + b"\x00" * 16 + b"\xff\xd9")
    put("jpeg_bomb_65500x65500", "frame header 65500x65500 and 16 bytes of data",
        b"\xff\xd8" + dqt() + sof(0xC0, 65500, 65500) + dht(0, 0, DC_BITS, DC_VALUES)
        + dht(1, 0, [1] + [0] * 15, [0]) + sos([(1, 0)]) + b"\x00" * 16 + b"\xff\xd9")
    three_ones = [3] + [0] * 15
    put("jpeg_huffman_oversubscribed", "a Huffman table with three codes of length 1",
        grey_jpeg(16, 16).replace(dht(1, 0, [1] + [0] * 15, [0]), dht(1, 0, three_ones, [0, 1, 2])))
    put("jpeg_huffman_counts_over_256", "Huffman code counts adding up to 480",
        grey_jpeg(16, 16).replace(dht(1, 0, [1] + [0] * 15, [0]), dht(1, 0, [0] * 14 + [240, 240], [0] * 64)))
    put("jpeg_baseline_without_huffman_tables", "baseline with no Huffman table at all",
        grey_jpeg(16, 16, tables=False))
    put("jpeg_quant_table_3_undefined", "the component uses quantisation table 3, never defined",
        grey_jpeg(16, 16).replace(sof(0xC0, 16, 16), sof(0xC0, 16, 16, ((1, 0x11, 3),))))
    put("jpeg_zero_components", "frame header with 0 components",
        grey_jpeg(16, 16).replace(sof(0xC0, 16, 16), sof(0xC0, 16, 16, ())))
    put("jpeg_sampling_0x0", "component sampling factors 0x0",
        grey_jpeg(16, 16).replace(sof(0xC0, 16, 16), sof(0xC0, 16, 16, ((1, 0x00, 0),))))
    put("jpeg_segment_length_1", "an APP0 segment whose length field is 1",
        b"\xff\xd8\xff\xe0\x00\x01" + grey_jpeg(16, 16)[2:])
    put("jpeg_scan_uses_table_3", "the scan selects Huffman tables 3, never defined",
        grey_jpeg(16, 16).replace(sos([(1, 0x00)]), sos([(1, 0x33)])))

    # Progressive.
    def progressive(w, h, ac_scans, tables=True, ac_table=0):
        blocks = ((w + 7) // 8) * ((h + 7) // 8)
        out = b"\xff\xd8" + dqt() + sof(0xC2, w, h)
        if tables:
            out += dht(0, 0, DC_BITS, DC_VALUES)
        out += sos([(1, 0x00)], 0, 0, 0, 0) + dc_scan([0] * blocks, ac=False)
        # One AC table of end-of-band runs only: symbol 0xE0 (2**14 blocks and more) as '0',
        # the shorter ones (r << 4, r < 14) as 5-bit codes from 10000.
        ac = dht(1, ac_table, [1, 0, 0, 0, 14] + [0] * 11, [0xE0] + [r << 4 for r in range(14)]) if tables else b""
        run = BitWriter()
        left = blocks
        while left > 0:
            n = min(left, 32767)
            r = n.bit_length() - 1
            if r == 14:
                run.put(0, 1)
            else:
                run.put(0b10000 + r, 5)
            run.put(n - (1 << r), r)
            left -= n
        data = run.data()
        for _ in range(ac_scans):
            out += ac + sos([(1, ac_table)], 1, 63, 0, 0) + data
        return out + b"\xff\xd9"

    put("jpeg_progressive_ok_64x64", "well-formed progressive greyscale, flat", progressive(64, 64, 1))
    put("jpeg_progressive_no_huffman_tables", "progressive scans with no Huffman table defined",
        progressive(64, 64, 1, tables=False))
    put("jpeg_bomb_progressive_2500_scans", "progressive 4096x4096 with 2500 whole-picture scans",
        progressive(4096, 4096, 2500))


# ---------------------------------------------------------------------------------------------
# BMP

def bmp(w, h, bpp, pixels, colours=b"", compression=0, clr_used=None, offset=None, info_size=40,
        masks=b"", file_size=None):
    info = u32(info_size) + i32(w) + i32(h) + u16(1) + u16(bpp) + u32(compression) + u32(len(pixels))
    info += i32(2835) + i32(2835) + u32(len(colours) // 4 if clr_used is None else clr_used) + u32(0)
    head_len = 14 + 40 + len(masks) + len(colours)
    off = head_len if offset is None else offset
    body = info + masks + colours + pixels
    size = 14 + len(body) if file_size is None else file_size
    return b"BM" + u32(size) + u32(0) + u32(off) + body


def grey_colours(n):
    return b"".join(bytes([i * 255 // max(n - 1, 1)] * 3 + [0]) for i in range(n))


def make_bmp():
    rows24 = b"".join(bytes([x * 60, y * 60, 200]) for y in range(4) for x in range(4))
    put("bmp_ok_4x4_24bit", "well-formed 4x4 24-bit bottom-up", bmp(4, 4, 24, rows24))
    put("bmp_ok_top_down", "well-formed top-down (negative height)", bmp(4, -4, 24, rows24))
    put("bmp_height_int_min", "height -2^31", bmp(4, -2 ** 31, 24, rows24))
    put("bmp_width_negative", "width -4", bmp(-4, 4, 24, rows24))
    put("bmp_width_0", "width 0", bmp(0, 4, 24, rows24))
    put("bmp_height_0", "height 0", bmp(4, 0, 24, rows24))
    put("bmp_bomb_65535x65535_8bit", "65535x65535 8-bit, 64 bytes of pixels",
        bmp(65535, 65535, 8, bytes(64), grey_colours(256)))
    put("bmp_size_wraps_32_bits", "width 2^30, 32 bits a pixel: the byte count wraps to 0",
        bmp(2 ** 30, 4, 32, bytes(64)))
    put("bmp_row_stride_overflow", "width 2^31-1 at 24 bits: the row length overflows",
        bmp(2 ** 31 - 1, 1, 24, bytes(64)))
    put("bmp_bitfields_masks_0", "32-bit bit fields with masks all 0",
        bmp(4, 4, 32, bytes(64), compression=3, masks=u32(0) * 3))
    put("bmp_bitfields_masks_overlap", "16-bit bit fields with overlapping, gapped masks",
        bmp(4, 4, 16, bytes(range(32)), compression=3, masks=u32(0xF0F0) + u32(0x0FF0) + u32(0x8001)))
    put("bmp_bitfields_masks_all_ones", "32-bit bit fields with masks 0xFFFFFFFF",
        bmp(4, 4, 32, bytes(range(64)), compression=3, masks=u32(0xFFFFFFFF) * 3))
    put("bmp_bitfields_on_8bit", "bit fields declared for an 8-bit bitmap",
        bmp(4, 4, 8, bytes(16), grey_colours(256), compression=3, masks=u32(0xE0) + u32(0x1C) + u32(3)))
    put("bmp_rle8_run_past_row", "RLE8 run of 255 in a 4-pixel row",
        bmp(4, 2, 8, b"\xff\x01\x00\x00\xff\x02\x00\x01", grey_colours(4), compression=1))
    put("bmp_rle8_literal_past_row", "RLE8 literal run of 100 in a 4-pixel row",
        bmp(4, 2, 8, b"\x00\x64" + bytes(range(100)) + b"\x00\x01", grey_colours(4), compression=1))
    put("bmp_rle8_delta_out_of_picture", "RLE8 delta 200 right, 200 up in a 4x2 picture",
        bmp(4, 2, 8, b"\x02\x01\x00\x02\xc8\xc8\x02\x03\x00\x01", grey_colours(4), compression=1))
    put("bmp_rle8_no_end_marker", "RLE8 data stop after a row and a half",
        bmp(4, 2, 8, b"\x04\x01\x00\x00\x02\x02", grey_colours(4), compression=1))
    put("bmp_rle4_run_past_row", "RLE4 run of 240 in a 4-pixel row",
        bmp(4, 2, 4, b"\xf0\x12\x00\x00\xf0\x21\x00\x01", grey_colours(16), compression=2))
    put("bmp_colours_used_1000", "8-bit with 1000 colours used",
        bmp(4, 4, 8, bytes(16), grey_colours(256), clr_used=1000))
    put("bmp_colours_used_4294967295", "8-bit with 2^32-1 colours used",
        bmp(4, 4, 8, bytes(16), grey_colours(256), clr_used=0xFFFFFFFF))
    put("bmp_index_past_palette", "8-bit with 2 colours and indices 200 and 255",
        bmp(4, 4, 8, bytes([0, 1, 200, 255] * 4), grey_colours(2)))
    put("bmp_pixel_offset_past_end", "pixel data offset 0x7FFFFFF0", bmp(4, 4, 24, rows24, offset=0x7FFFFFF0))
    put("bmp_pixel_offset_in_header", "pixel data offset 10, inside the file header",
        bmp(4, 4, 24, rows24, offset=10))
    whole = bmp(8, 8, 24, bytes(range(192)))
    put("bmp_pixels_cut", "8x8 24-bit cut 100 bytes before its end", whole[:-100])
    put("bmp_info_size_huge", "info header size 0xFFFFFFF0", bmp(4, 4, 24, rows24, info_size=0xFFFFFFF0))
    put("bmp_info_size_12_with_40_byte_fields", "info header size 12 (OS/2) with a 40-byte header",
        bmp(4, 4, 24, rows24, info_size=12))
    for bpp in (0, 7, 64):
        put("bmp_bit_count_%d" % bpp, "bit count %d" % bpp, bmp(4, 4, bpp, bytes(64)))
    put("bmp_cut_in_info_header", "ends inside the info header", bmp(4, 4, 24, rows24)[:30])


# ---------------------------------------------------------------------------------------------
# ICO

def dib8(w, h, height_field=None, bpp=8, mask=True):
    info = u32(40) + i32(w) + i32(2 * h if height_field is None else height_field) + u16(1) + u16(bpp)
    info += u32(0) + u32(0) + i32(0) + i32(0) + u32(0) + u32(0)
    colours = grey_colours(256)
    stride = (w + 3) & ~3
    pixels = bytes((x + y * 9) & 0xFF for y in range(h) for x in range(stride))
    mask_bytes = bytes((((w + 31) // 32) * 4) * h) if mask else b""
    return info + colours + pixels + mask_bytes


def ico(entries, images=None, count=None):
    """entries: (w, h, size, offset) with None for the real values of the image."""
    images = images or []
    n = len(entries) if count is None else count
    out = u16(0) + u16(1) + u16(n)
    at = 6 + 16 * len(entries)
    fixed = []
    for i, (w, h, size, offset) in enumerate(entries):
        real = len(images[i]) if i < len(images) else 0
        fixed.append((w, h, real if size is None else size, at if offset is None else offset))
        at += real
    for w, h, size, offset in fixed:
        out += bytes([w & 0xFF, h & 0xFF, 0, 0]) + u16(1) + u16(8) + u32(size) + u32(offset)
    return out + b"".join(images)


def png_chunk(kind, data):
    return u32be(len(data)) + kind + data + u32be(zlib.crc32(kind + data))


def u32be(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def make_ico():
    image = dib8(16, 16)
    put("ico_ok_16x16_8bit", "well-formed 16x16 8-bit icon", ico([(16, 16, None, None)], [image]))
    put("ico_no_entries", "directory of 0 entries", ico([], []))
    put("ico_count_65535_one_entry", "directory count 65535, one entry present",
        ico([(16, 16, None, None)], [image], count=65535))
    put("ico_entry_offset_past_end", "entry data at 1 MiB in a small file",
        ico([(16, 16, None, 1 << 20)], [image]))
    put("ico_entry_size_2gib", "entry size 2^31-1", ico([(16, 16, 0x7FFFFFFF, None)], [image]))
    put("ico_entry_offset_plus_size_wraps", "entry offset 0xFFFFFFF0 and size 0x20",
        ico([(16, 16, 0x20, 0xFFFFFFF0)], [image]))
    put("ico_entry_is_the_directory", "entry data at offset 6, the directory itself",
        ico([(16, 16, None, 6)], [image]))
    garbage = b"\x89PNG\r\n\x1a\n" + bytes(random.Random(3).randrange(256) for _ in range(200))
    put("ico_png_entry_garbage", "entry starting with the PNG signature, then noise",
        ico([(16, 16, None, None)], [garbage]))
    ihdr = png_chunk(b"IHDR", u32be(100000) + u32be(100000) + bytes([8, 6, 0, 0, 0]))
    idat = png_chunk(b"IDAT", zlib.compress(bytes(64)))
    huge_png = b"\x89PNG\r\n\x1a\n" + ihdr + idat + png_chunk(b"IEND", b"")
    put("ico_png_entry_100000x100000", "embedded PNG whose header says 100000x100000",
        ico([(0, 0, None, None)], [huge_png]))
    put("ico_entry_0x0_holds_16x16", "directory says 256x256 (0x0), the bitmap is 16x16",
        ico([(0, 0, None, None)], [image]))
    put("ico_bitmap_height_0", "bitmap height 0", ico([(16, 16, None, None)], [dib8(16, 16, height_field=0)]))
    put("ico_bitmap_bit_count_99", "bitmap bit count 99", ico([(16, 16, None, None)], [dib8(16, 16, bpp=99)]))
    put("ico_and_mask_missing", "the AND mask is missing at the end", ico([(16, 16, None, None)],
        [dib8(16, 16, mask=False)]))
    put("ico_cut_in_directory", "ends inside the directory entry", ico([(16, 16, None, None)], [image])[:12])


# ---------------------------------------------------------------------------------------------
# WMF and EMF

def wmf_record(function, params=b"", size_words=None):
    words = 3 + len(params) // 2
    return u32(words if size_words is None else size_words) + u16(function) + params


def wmf_params(*values):
    return b"".join(i16(v) for v in values)


WMF_EOF = wmf_record(0x0000)


def wmf(records, placeable=True, bbox=(0, 0, 1000, 1000), inch=1440, header_size=9,
        size_words=None, max_record=None):
    body = b"".join(records)
    largest = max((struct.unpack("<I", r[:4])[0] for r in records), default=3)
    total = 9 + len(body) // 2
    head = u16(1) + u16(header_size) + u16(0x0300) + u32(total if size_words is None else size_words)
    head += u16(1) + u32(largest if max_record is None else max_record) + u16(0)
    out = head + body
    if placeable:
        p = u32(0x9AC6CDD7) + u16(0) + b"".join(i16(v) for v in bbox) + u16(inch) + u32(0)
        check = 0
        for i in range(0, 20, 2):
            check ^= struct.unpack("<H", p[i:i + 2])[0]
        out = p + u16(check) + out
    return out


def wmf_drawing():
    return [
        wmf_record(0x020B, wmf_params(0, 0)),  # SETWINDOWORG y, x
        wmf_record(0x020C, wmf_params(1000, 1000)),  # SETWINDOWEXT y, x
        wmf_record(0x02FC, u16(0) + u32(0x0000FF) + u16(0)),  # CREATEBRUSHINDIRECT red
        wmf_record(0x012D, u16(0)),  # SELECTOBJECT
        wmf_record(0x041B, wmf_params(900, 900, 100, 100)),  # RECTANGLE bottom right top left
    ]


def make_wmf():
    draw = wmf_drawing()
    put("wmf_ok_placeable_rectangle", "well-formed placeable file, one filled rectangle", wmf(draw + [WMF_EOF]))
    put("wmf_ok_without_placeable_header", "well-formed file without the placeable header",
        wmf(draw + [WMF_EOF], placeable=False))
    put("wmf_record_size_0", "a record of size 0 words", wmf(draw[:2] + [wmf_record(0x041B, wmf_params(1, 1, 0, 0), 0)] + draw[2:] + [WMF_EOF]))
    put("wmf_record_size_2", "a record of size 2 words, less than its header",
        wmf(draw[:2] + [wmf_record(0x041B, wmf_params(1, 1, 0, 0), 2)] + [WMF_EOF]))
    put("wmf_record_size_past_end", "a record of 2^31-1 words", wmf(draw[:2] + [wmf_record(0x041B, wmf_params(1, 1, 0, 0), 0x7FFFFFFF)]))
    put("wmf_header_sizes_huge", "header: file size and largest record 0xFFFFFFFF words",
        wmf(draw + [WMF_EOF], size_words=0xFFFFFFFF, max_record=0xFFFFFFFF))
    put("wmf_header_size_0", "header size field 0", wmf(draw + [WMF_EOF], header_size=0))
    put("wmf_placeable_empty_box", "placeable bounding box of no area", wmf(draw + [WMF_EOF], bbox=(50, 50, 50, 50)))
    put("wmf_placeable_box_inverted_extremes", "placeable box right < left at the 16-bit extremes",
        wmf(draw + [WMF_EOF], bbox=(32767, 32767, -32768, -32768)))
    put("wmf_placeable_0_units_per_inch", "placeable header with 0 units per inch", wmf(draw + [WMF_EOF], inch=0))
    put("wmf_window_extent_0", "window extent 0 x 0 before drawing",
        wmf([wmf_record(0x020C, wmf_params(0, 0))] + draw[2:] + [WMF_EOF]))
    put("wmf_polygon_count_past_record", "POLYGON of 32767 points holding 2",
        wmf(draw[:4] + [wmf_record(0x0324, i16(32767) + wmf_params(1, 1, 500, 500))] + [WMF_EOF]))
    put("wmf_polyline_count_negative", "POLYLINE with a point count of -1",
        wmf(draw[:4] + [wmf_record(0x0325, i16(-1) + wmf_params(1, 1, 500, 500))] + [WMF_EOF]))
    put("wmf_escape_abort_procedure", "ESCAPE SETABORTPROC with 8 bytes",
        wmf(draw + [wmf_record(0x0626, u16(9) + u16(8) + bytes(8))] + [WMF_EOF]))
    whole = wmf(draw + [WMF_EOF])
    put("wmf_cut_in_last_record", "ends inside the last drawing record, no end record", whole[:-10])
    put("wmf_cut_in_header", "ends inside the metafile header", whole[:30])
    dib = u32(40) + i32(65535) + i32(65535) + u16(1) + u16(8) + u32(0) * 6 + grey_colours(256) + bytes(32)
    put("wmf_stretchdib_65535x65535", "STRETCHDIB of a 65535x65535 bitmap with 32 bytes of bits",
        wmf(draw[:2] + [wmf_record(0x0F43, u32(0x00CC0020) + u16(0) + wmf_params(65535, 65535, 0, 0, 1000, 1000, 0, 0) + dib)] + [WMF_EOF]))
    rle = u32(40) + i32(4) + i32(2) + u16(1) + u16(8) + u32(1) + u32(0) * 5 + grey_colours(4)
    rle = rle[:32] + u32(4) + rle[36:]
    rle += b"\xff\x01\x00\x64" + bytes(100) + b"\x00\x01"
    put("wmf_stretchdib_rle8_overrun", "STRETCHDIB of an RLE8 bitmap whose runs pass its end",
        wmf(draw[:2] + [wmf_record(0x0F43, u32(0x00CC0020) + u16(0) + wmf_params(2, 4, 0, 0, 500, 500, 0, 0) + rle)] + [WMF_EOF]))
    put("wmf_select_unknown_object", "SELECTOBJECT of object 40, never made",
        wmf(draw[:2] + [wmf_record(0x012D, u16(40))] + draw[4:] + [WMF_EOF]))


def emr(kind, body=b"", size=None):
    return u32(kind) + u32(8 + len(body) if size is None else size) + body


def rectl(l, t, r, b):
    return i32(l) + i32(t) + i32(r) + i32(b)


def emf(records, bounds=(0, 0, 99, 99), frame=(0, 0, 2646, 2646), nbytes=None, header_size=88,
        description=None):
    body = b"".join(records)
    n_desc, off_desc = description or (0, 0)
    header = rectl(*bounds) + rectl(*frame) + u32(0x464D4520) + u32(0x10000)
    total = header_size + len(body)
    header += u32(total if nbytes is None else nbytes) + u32(len(records) + 1) + u16(2) + u16(0)
    header += u32(n_desc) + u32(off_desc) + u32(0) + i32(1024) + i32(768) + i32(320) + i32(240)
    head = u32(1) + u32(header_size) + header
    return head + bytes(max(0, header_size - len(head))) + body


EMF_EOF = emr(14, u32(0) + u32(16) + u32(20))


def emf_drawing():
    return [
        emr(39, u32(1) + u32(0) + u32(0x0000FF) + u32(0)),  # CREATEBRUSHINDIRECT
        emr(37, u32(1)),  # SELECTOBJECT
        emr(43, rectl(10, 10, 90, 90)),  # RECTANGLE
    ]


def make_emf():
    draw = emf_drawing()
    put("emf_ok_rectangle", "well-formed, one filled rectangle", emf(draw + [EMF_EOF]))
    put("emf_header_bounds_extremes", "header bounds and frame at the 32-bit extremes",
        emf(draw + [EMF_EOF], bounds=(-2 ** 31, -2 ** 31, 2 ** 31 - 1, 2 ** 31 - 1),
            frame=(-2 ** 31, -2 ** 31, 2 ** 31 - 1, 2 ** 31 - 1)))
    put("emf_header_frame_empty", "header frame of no area", emf(draw + [EMF_EOF], frame=(0, 0, 0, 0)))
    put("emf_header_file_size_2gib", "header says the file is 2 GiB", emf(draw + [EMF_EOF], nbytes=0x7FFFFFFF))
    put("emf_header_record_size_8", "header record of size 8", emf(draw + [EMF_EOF], header_size=8))
    put("emf_record_size_0", "a record of size 0", emf(draw[:2] + [emr(43, rectl(1, 1, 5, 5), 0)] + draw[2:] + [EMF_EOF]))
    put("emf_record_size_22", "a record size that is not a multiple of 4",
        emf(draw[:2] + [emr(43, rectl(1, 1, 5, 5), 22)] + draw[2:] + [EMF_EOF]))
    put("emf_record_size_past_end", "a record of size 0x7FFFFFF0",
        emf(draw[:2] + [emr(43, rectl(1, 1, 5, 5), 0x7FFFFFF0)]))
    put("emf_description_past_end", "a description of 2^30 characters at offset 0xFFFFFF00",
        emf(draw + [EMF_EOF], description=(1 << 30, 0xFFFFFF00)))
    put("emf_polyline16_count_wraps", "POLYLINE16 of 2^30 points holding 2",
        emf(draw[:2] + [emr(87, rectl(0, 0, 50, 50) + u32(1 << 30) + i16(1) + i16(1) + i16(50) + i16(50))] + [EMF_EOF]))
    put("emf_polygon_count_0", "POLYGON of 0 points", emf(draw[:2] + [emr(3, rectl(0, 0, 0, 0) + u32(0))] + [EMF_EOF]))
    put("emf_no_end_record", "no EOF record", emf(draw))
    put("emf_stretchdibits_offsets_outside", "STRETCHDIBITS whose bitmap offsets point outside it",
        emf(draw[:2] + [emr(81, rectl(0, 0, 10, 10) + i32(0) * 6 + u32(0xFFFFFF00) + u32(40) + u32(0x7FFFFF00)
                             + u32(64) + u32(0) + u32(0x00CC0020) + i32(10) + i32(10))] + [EMF_EOF]))
    put("emf_select_unknown_object", "SELECTOBJECT of an object never made",
        emf([emr(37, u32(77))] + draw[2:] + [EMF_EOF]))
    put("emf_cut_in_header", "ends inside the header", emf(draw + [EMF_EOF])[:40])


# ---------------------------------------------------------------------------------------------
# SVG and SVGZ

FIFOS = []  # names of FIFOs to make beside the files: a reader that opens one for reading blocks


def svg_image(href, w=10, h=10, extra=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="%d" height="%d">%s<image width="%d" height="%d" xlink:href="%s"/></svg>'
            % (w, h, extra, w, h, href)).encode()


def gzip_bytes(data):
    z = zlib.compressobj(9, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    return z.compress(data) + z.flush()


def gzip_bomb(head, chunk, repeats, tail):
    """gzip of head, chunk repeated, tail. After a full flush deflate starts afresh, so the
    chunk's compressed bytes are the same every time: compressed once, written repeats times."""
    z = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
    out = bytearray(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff")
    out += z.compress(head) + z.flush(zlib.Z_FULL_FLUSH)
    packed = z.compress(chunk) + z.flush(zlib.Z_FULL_FLUSH)
    out += packed * repeats
    out += z.compress(tail) + z.flush()
    crc = zlib.crc32(head)
    for _ in range(repeats):
        crc = zlib.crc32(chunk, crc)
    crc = zlib.crc32(tail, crc)
    return bytes(out) + u32(crc) + u32(len(head) + len(chunk) * repeats + len(tail))


def webp_lossless_chunk(w, h):
    """The VP8L chunk of webp_lossless_header."""
    fields = [(w - 1, 14), (h - 1, 14), (0, 1), (0, 3),  # size, no alpha hint, version 0
              (0, 1), (0, 1), (0, 1)]  # no transform, no colour cache, no meta prefix codes
    for symbol in (0, 0, 0, 0, 0):  # green, red, blue, alpha, distance: one symbol each
        fields += [(1, 1), (0, 1), (0, 1), (symbol, 1)]
    acc = bits = 0
    for value, width in fields:
        acc |= value << bits
        bits += width
    vp8l = b"\x2f" + acc.to_bytes((bits + 7) // 8, "little")
    chunk = b"VP8L" + u32(len(vp8l)) + vp8l
    if len(vp8l) % 2:
        chunk += b"\x00"
    return chunk


def webp_lossless_header(w, h):
    """A lossless WebP of w x h transparent black pixels in a few bytes: every prefix code has
    one symbol, so a pixel takes no bits at all."""
    body = b"WEBP" + webp_lossless_chunk(w, h)
    return b"RIFF" + u32(len(body)) + body


def png_red():
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * 4 for _ in range(4))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", u32be(4) + u32be(4) + b"\x08\x02\x00\x00\x00")
            + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def make_svg():
    import base64
    put("png_ok_red_4x4", "well-formed, for the drawings that show a picture beside them", png_red())
    put("svg_ok_relative_picture", "shows png_ok_red_4x4.png, beside it", svg_image("png_ok_red_4x4.png"))
    put("svg_ok_data_uri", "shows a PNG of its own as a data: URI",
        svg_image("data:image/png;base64," + base64.b64encode(png_red()).decode()))
    put("svg_ref_absolute_path", "an <image> of /etc/passwd", svg_image("/etc/passwd"))
    put("svg_ref_file_url", "an <image> of file:///etc/passwd", svg_image("file:///etc/passwd"))
    put("svg_ref_parent_folders", "an <image> of ../ up to /etc/passwd", svg_image("../" * 24 + "etc/passwd"))
    put("svg_ref_proc_environ", "an <image> of /proc/self/environ", svg_image("/proc/self/environ"))
    put("svg_ref_dev_stdin", "an <image> of /dev/stdin: a read that waits for as long as stdin is open",
        svg_image("/dev/stdin"))
    put("svg_ref_dev_zero", "an <image> of /dev/zero: a read that never ends", svg_image("/dev/zero"))
    FIFOS.append("svg_ref_fifo_target.fifo")
    put("svg_ref_fifo", "an <image> of a FIFO beside it (svg_ref_fifo_target.fifo) nobody writes to",
        svg_image("svg_ref_fifo_target.fifo"))
    put("svg_ref_stylesheet", "an xml-stylesheet instruction of /etc/passwd",
        b'<?xml-stylesheet type="text/css" href="/etc/passwd"?>' + svg_image("png_ok_red_4x4.png"))
    put("svg_ref_entity", "an <image> whose reference an entity gives: /etc/passwd",
        b'<!DOCTYPE svg [<!ENTITY secret "/etc/passwd">]>' + svg_image("&secret;"))
    inner = svg_image("/etc/passwd", 4, 4)
    put("svg_ref_inside_embedded_drawing", "a data: URI of a drawing whose <image> is /etc/passwd",
        svg_image("data:image/svg+xml;base64," + base64.b64encode(inner).decode()))
    bomb = "data:image/webp;base64," + base64.b64encode(webp_lossless_header(5000, 5000)).decode()
    images = "".join('<image width="10" height="10" xlink:href="%s"/>' % bomb for _ in range(100))
    put("svg_data_uri_bomb_100x5000x5000",
        "100 data: WebPs of a few bytes, each saying 5000 x 5000 (10 GB of pixels)",
        svg_image("png_ok_red_4x4.png", extra=images))
    put("svg_data_uri_16384x16384", "a data: WebP saying 16384 x 16384, beyond the pixel limit",
        svg_image("data:image/webp;base64," + base64.b64encode(webp_lossless_header(16384, 16384)).decode()))
    drawing = svg_image("png_ok_red_4x4.png")
    root_end = drawing.index(b">") + 1
    put("svgz_gzip_bomb_1gib", "1 MB of gzip that inflates to 1 GiB of text, inside the root element",
        gzip_bomb(drawing[:root_end] + b"<!--", b" " * (1 << 20), 1024, b"-->" + drawing[root_end:]))
    put("svgz_gzip_bomb_before_root", "1 MB of gzip that inflates to 1 GiB of text before the root element",
        gzip_bomb(b"<!--", b" " * (1 << 20), 1024, b"-->" + drawing))
    put("svgz_ok_small", "well-formed, compressed", gzip_bytes(svg_image("png_ok_red_4x4.png")))
    put("svgz_truncated", "compressed, cut in half", gzip_bytes(svg_image("png_ok_red_4x4.png"))[:40])
    rects = "".join('<rect x="%d" y="%d" width="900" height="900" fill="#%06x"/>' % (i % 97, i % 89, i * 2654435761 & 0xFFFFFF)
                    for i in range(100000))
    put("svg_slow_100000_rectangles", "100,000 overlapping rectangles: slow to draw",
        ('<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000">%s</svg>' % rects).encode())


# ---------------------------------------------------------------------------------------------
# HEIC and AVIF

def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body


def full_box(kind, version, body, flags=0):
    return box(kind, bytes([version]) + struct.pack(">I", flags)[1:] + body)


def be32(v):
    return struct.pack(">I", v)


def heif_grid(brand, tile_type, tile_config, grid_w, grid_h, ispe_w=64, ispe_h=64, past_idat=False):
    """A HEIF whose primary item is a 1 x 1 grid composed at grid_w x grid_h while its 'ispe'
    (and its one tile's) says ispe_w x ispe_h. The tile's coded bytes are noise: a reader that
    trusts the grid allocates before it finds out. With past_idat the grid's location starts
    where its idat box ends, so a reader that does not stop there takes the next box's header
    for the grid's sizes."""
    large = grid_w > 0xFFFF or grid_h > 0xFFFF
    grid = bytes([0, 1 if large else 0, 0, 0]) + (be32(grid_w) + be32(grid_h) if large
                                                   else be16(grid_w) + be16(grid_h))
    ispe = full_box(b"ispe", 0, be32(ispe_w) + be32(ispe_h))
    ipco = box(b"ipco", ispe + tile_config + ispe)
    ipma = full_box(b"ipma", 0, be32(2) + be16(1) + bytes([1, 0x81]) + be16(2) + bytes([2, 0x82, 0x03]))
    infe = lambda ident, kind: full_box(b"infe", 2, be16(ident) + be16(0) + kind + b"\0")
    tile = bytes(random.Random(7).getrandbits(8) for _ in range(64))

    def meta(tile_offset):
        iloc = full_box(b"iloc", 1, bytes([0x44, 0x00]) + be16(2)
                        + be16(1) + be16(1) + be16(0) + be16(1)
                        + be32(len(grid) if past_idat else 0) + be32(len(grid))
                        + be16(2) + be16(0) + be16(0) + be16(1) + be32(tile_offset) + be32(len(tile)))
        return full_box(b"meta", 0,
                        full_box(b"hdlr", 0, be32(0) + b"pict" + be32(0) * 3 + b"\0")
                        + full_box(b"pitm", 0, be16(1))
                        + full_box(b"iinf", 0, be16(2) + infe(1, b"grid") + infe(2, tile_type))
                        + full_box(b"iref", 0, box(b"dimg", be16(1) + be16(1) + be16(2)))
                        + box(b"iprp", ipco + ipma)
                        + iloc + box(b"idat", grid))

    ftyp = box(b"ftyp", brand + be32(0) + b"mif1" + brand + b"miaf")
    head = ftyp + meta(0)
    # An mdat of size 0 runs to the end of the file: read as a grid, its header says 1 x 1
    # tiles composed at 0x6D64 x 0x6174 (28004 x 24948).
    mdat = be32(0) + b"mdat" + tile if past_idat else box(b"mdat", tile)
    return ftyp + meta(len(head) + 8) + mdat


HVCC = box(b"hvcC", bytes([1, 0x01]) + be32(0x60000000) + bytes(6) + bytes([90]) + be16(0xF000)
           + bytes([0xFC, 0xFD, 0xF8, 0xF8]) + be16(0) + bytes([0x0F, 0]))
AV1C = box(b"av1C", bytes([0x81, 0x00, 0x0C, 0x00]))


def make_heif():
    put("heic_grid_lie_30000x30000", "a grid composed at 30000 x 30000 whose 'ispe' says 64 x 64",
        heif_grid(b"heic", b"hvc1", HVCC, 30000, 30000))
    put("heic_grid_lie_10000x10000", "a grid composed at 10000 x 10000 (within the pixel limit) whose 'ispe' says 64 x 64",
        heif_grid(b"heic", b"hvc1", HVCC, 10000, 10000))
    put("heic_grid_lie_70000x70000", "a grid composed at 70000 x 70000, with 32-bit sides, whose 'ispe' says 64 x 64",
        heif_grid(b"heic", b"hvc1", HVCC, 70000, 70000))
    put("avif_grid_lie_30000x30000", "a grid composed at 30000 x 30000 whose 'ispe' says 64 x 64",
        heif_grid(b"avif", b"av01", AV1C, 30000, 30000))
    put("avif_grid_lie_10000x10000", "a grid composed at 10000 x 10000 (within the pixel limit) whose 'ispe' says 64 x 64",
        heif_grid(b"avif", b"av01", AV1C, 10000, 10000))
    put("heic_grid_sizes_past_idat", "a grid whose sizes lie past the end of its idat box: the "
        "header of the mdat after it says 28004 x 24948", heif_grid(b"heic", b"hvc1", HVCC, 64, 64, past_idat=True))
    put("avif_grid_sizes_past_idat", "a grid whose sizes lie past the end of its idat box: the "
        "header of the mdat after it says 28004 x 24948", heif_grid(b"avif", b"av01", AV1C, 64, 64, past_idat=True))
    whole = heif_grid(b"heic", b"hvc1", HVCC, 64, 64)
    in_meta = int.from_bytes(whole[:4], "big") + 24
    put("heic_cut_in_meta", "cut inside its meta box: the box is there, the file ends in it",
        whole[:in_meta])


# ---------------------------------------------------------------------------------------------
# WebP, PNG, TIFF, TGA, JPEG XL: the formats libraries (and our TGA reader) read


def u24(v):
    return struct.pack("<I", v & 0xFFFFFF)[:3]


def riff_chunk(kind, data):
    return kind + u32(len(data)) + data + (b"\x00" if len(data) % 2 else b"")


def webp_animation(canvas_w, canvas_h, frames, loops=0):
    """An animated WebP: frames are (x, y, w, h, duration) of transparent lossless pixels,
    all blended, none disposed. Every frame's chunk is built once and repeated."""
    body = bytearray(b"WEBP")
    body += riff_chunk(b"VP8X", bytes([0x12, 0, 0, 0]) + u24(canvas_w - 1) + u24(canvas_h - 1))
    body += riff_chunk(b"ANIM", b"\x00\x00\x00\x00" + u16(loops))
    for (x, y, w, h, duration), repeats in frames:
        anmf = riff_chunk(b"ANMF", u24(x // 2) + u24(y // 2) + u24(w - 1) + u24(h - 1)
                          + u24(duration) + b"\x00" + webp_lossless_chunk(w, h))
        body += anmf * repeats
    return b"RIFF" + u32(len(body)) + bytes(body)


def png_file(w, h, depth, colour_type, rows, ihdr_crc=None):
    """A PNG whose IDAT inflates to rows() (an iterable of filtered rows), compressed as they
    come so no whole picture is ever held."""
    ihdr = u32be(w) + u32be(h) + bytes([depth, colour_type, 0, 0, 0])
    head = png_chunk(b"IHDR", ihdr)
    if ihdr_crc is not None:
        head = head[:-4] + u32be(ihdr_crc)
    z = zlib.compressobj(9)
    idat = bytearray()
    for row in rows:
        idat += z.compress(row)
    idat += z.flush()
    return b"\x89PNG\r\n\x1a\n" + head + png_chunk(b"IDAT", bytes(idat)) + png_chunk(b"IEND", b"")


def bigtiff(width, height):
    """A BigTIFF of one 8-bit grey strip whose sides are 64-bit (LONG8) values."""
    entries = [(256, 16, width), (257, 16, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
               (273, 16, 0), (278, 16, height), (279, 16, 1)]
    ifd_at = 16
    data_at = ifd_at + 8 + 20 * len(entries) + 8
    out = bytearray(b"II" + u16(43) + u16(8) + u16(0) + struct.pack("<Q", ifd_at))
    out += struct.pack("<Q", len(entries))
    for tag, kind, value in entries:
        if tag == 273:
            value = data_at
        out += u16(tag) + u16(kind) + struct.pack("<Q", 1) + struct.pack("<Q", value)
    out += struct.pack("<Q", 0)
    return bytes(out) + b"\x80"


def tga(w, h, image_type, depth, pixels, descriptor=0x20, footer=False):
    out = bytes([0, 0, image_type]) + bytes(5) + u16(0) + u16(0) + u16(w) + u16(h)
    out += bytes([depth, descriptor]) + pixels
    if footer:
        out += u32(0) + u32(0) + b"TRUEVISION-XFILE.\x00"
    return out


# A 16 x 16 lossless JPEG XL, as libjxl's encoder writes it: the stdlib has no encoder.
JXL_16X16 = bytes.fromhex(
    "ff0a4340240802010094034b28b06dbc9d2db7bc37b6828282828282231a2b46460a4646c6cbadd58fad618c31c6"
    "300613c318bc162b627036c6600a6385ad8d317809630c662a0623a46b116330108303319882180c3b46c7182306"
    "6b1b6370911a6330ee007bea330e007aa91baac0b529000f277ceaca010052d4fe40cb01c05c2260fd1aa0820700"
    "6665fb0111f66d3fc022c07ed0b80bb001700c0080cdd8f900c03e5ef80778a9ef0700e06cf6077902006003d6c0"
    "00ecc6f77f80b8f80d006cb7bd07ac12ef4e48a902dce9c11fe06eb7f840013100bcff370400dcc7971f10662ae0"
    "fd87057d801b92f40300")


def make_library_formats():
    for kind in ("png", "tiff", "webp", "tga", "jxl", "heic", "avif"):
        put(kind + "_empty", "a file of zero bytes", b"")
    put("webp_frame_count_bomb_200000", "an animation of 200,000 frames of one pixel",
        webp_animation(1, 1, [((0, 0, 1, 1, 10), 200000)]))
    put("webp_canvas_bomb_11585x11585", "an animation of two one-pixel frames on a canvas of "
        "11585 x 11585 (within the pixel limit): every frame composed would be 512 MiB",
        webp_animation(11585, 11585, [((0, 0, 1, 1, 100), 2)]))
    put("webp_canvas_bomb_16383x16383", "an animation of two one-pixel frames on a canvas of "
        "16383 x 16383, beyond the pixel limit", webp_animation(16383, 16383, [((0, 0, 1, 1, 100), 2)]))
    put("webp_still_16383x16383", "a lossless still of 16383 x 16383 in 30 bytes, beyond the pixel limit",
        webp_lossless_header(16383, 16383))
    put("webp_frame_outside_canvas", "an animation whose frame lies partly outside its 4 x 4 canvas",
        webp_animation(4, 4, [((2, 2, 4, 4, 100), 1)]))
    put("webp_ok_animation_3_frames", "three frames of 4 x 4, played forever",
        webp_animation(4, 4, [((0, 0, 4, 4, 100), 3)]))
    put("webp_truncated_animation", "an animation cut inside its first frame",
        webp_animation(4, 4, [((0, 0, 4, 4, 100), 3)])[:60])
    put("png_ihdr_crc_error", "a 4 x 4 PNG whose IHDR check sum is wrong",
        png_file(4, 4, 8, 2, [b"\x00" + b"\xff\x00\x00" * 4] * 4, ihdr_crc=0x12345678))
    put("png_ok_16bit_11585x11585", "a valid 16-bit RGB PNG of 11585 x 11585, within the pixel limit",
        png_file(11585, 11585, 16, 2, (b"\x00" + b"\x80\x00" * 3 * 11585 for _ in range(11585))))
    put("png_truncated", "a PNG cut inside its IDAT",
        png_file(64, 64, 8, 2, [b"\x00" + bytes(range(192))] * 64)[:80])
    put("tiff_bigtiff_2pow40", "a BigTIFF 2^40 pixels wide and 1 high", bigtiff(1 << 40, 1))
    put("jxl_ok_16x16", "well-formed, lossless", JXL_16X16)
    put("jxl_truncated_half", "cut in half", JXL_16X16[:len(JXL_16X16) // 2])
    put("jxl_truncated_header", "cut inside its header", JXL_16X16[:6])
    put("tga_ok_imagemagick_no_footer", "true-colour 24-bit, rows from the bottom, no version 2 footer "
        "(as ImageMagick writes it)", tga(4, 4, 2, 24, b"\x00\x00\xff" * 16, descriptor=0))
    put("tga_ok_run_length", "run-length true-colour 24-bit with the version 2 footer: one run of 16 red",
        tga(4, 4, 10, 24, b"\x8f\x00\x00\xff", footer=True))
    put("tga_ok_run_length_grey", "run-length grey: two runs of 8",
        tga(4, 4, 11, 8, b"\x87\x80\x87\x40"))
    put("tga_run_length_overrun", "run-length whose last run passes the picture's end",
        tga(4, 4, 10, 24, b"\xff\x00\x00\xff"))
    put("tga_dimension_bomb_65535x65535", "a TGA header saying 65535 x 65535, with no pixels",
        tga(65535, 65535, 2, 24, b""))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        sys.exit("usage: make-hostile.py OUTDIR [--list]")
    make_gif()
    make_pcx()
    make_jpeg()
    make_bmp()
    make_ico()
    make_wmf()
    make_emf()
    make_svg()
    make_heif()
    make_library_formats()
    suffix = {"gif": ".gif", "pcx": ".pcx", "jpeg": ".jpg", "bmp": ".bmp", "ico": ".ico", "wmf": ".wmf",
              "emf": ".emf", "png": ".png", "svg": ".svg", "svgz": ".svgz",
              "heic": ".heic", "avif": ".avif", "webp": ".webp", "tiff": ".tif",
              "tga": ".tga", "jxl": ".jxl"}
    os.makedirs(args[0], exist_ok=True)
    names = set()
    for name, description, data in FILES:
        assert name not in names, name
        names.add(name)
        with open(os.path.join(args[0], name + suffix[name.split("_")[0]]), "wb") as f:
            f.write(data)
        if "--list" in sys.argv:
            print("%s%s\t%s" % (name, suffix[name.split("_")[0]], description))
    for name in FIFOS:
        path = os.path.join(args[0], name)
        if not os.path.exists(path):
            os.mkfifo(path)
        if "--list" in sys.argv:
            print("%s\ta FIFO, for the drawing that refers to it" % name)
    print("%d files in %s" % (len(FILES), args[0]), file=sys.stderr)


if __name__ == "__main__":
    main()
