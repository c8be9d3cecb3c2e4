#!/usr/bin/env python3
"""Generates the 8x14 PC-character font table (kFont8x14) from a Linux console font.

Usage: font_gen.py FONT.psf[.gz] OUTPUT.cpp

The console font is a PSF1 or PSF2 file with a Unicode table, 8 pixels wide and 14 rows
high (Debian's console-setup-linux ships Uni2-VGA14.psf.gz). Every PC character code 0..255
is mapped to its Unicode code point and its glyph is looked up through the font's Unicode
table. The few PC glyphs that the font lacks are drawn below by hand.
"""

import gzip
import os
import struct
import sys

WIDTH = 8
HEIGHT = 14

# Code points of the PC character set (code page 437). Codes 1..31 and 127 are the PC's
# graphic characters, not control characters; code 0 is blank.
_LOW = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]


def cp437_code_point(code):
    if code < 32:
        return _LOW[code]
    if code == 127:
        return 0x2302
    return ord(bytes([code]).decode("cp437"))


# PC glyphs missing from the console font, drawn in the style of the VGA 8x14 font
# (rows top to bottom, bit 7 leftmost).
HAND_DRAWN = {
    0: [0x00] * 14,
    # 16: right-pointing solid triangle
    16: [0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFE, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00, 0x00],
    # 17: left-pointing solid triangle
    17: [0x00, 0x02, 0x06, 0x0E, 0x1E, 0x3E, 0xFE, 0x3E, 0x1E, 0x0E, 0x06, 0x02, 0x00, 0x00],
    # 158: peseta sign
    158: [0x00, 0xF8, 0xCC, 0xCC, 0xF8, 0xC4, 0xCC, 0xDE, 0xCC, 0xCC, 0xC6, 0x00, 0x00, 0x00],
    # 236: infinity
    236: [0x00, 0x00, 0x00, 0x00, 0x7E, 0xDB, 0xDB, 0xDB, 0x7E, 0x00, 0x00, 0x00, 0x00, 0x00],
    # 239: intersection
    239: [0x00, 0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00],
    # 240: identical to (three bars)
    240: [0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0xFE, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00],
    # 252: superscript n
    252: [0x00, 0x00, 0xD8, 0x6C, 0x6C, 0x6C, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00],
}

# PC glyphs missing from the font that are the mirror image of a glyph it has.
MIRRORED = {169: 0x00AC}  # reversed not sign = not sign flipped left to right


class FontError(Exception):
    pass


def parse_psf1(data):
    mode, charsize = data[2], data[3]
    count = 512 if mode & 0x01 else 256
    if not mode & 0x02:
        raise FontError("PSF1 font has no Unicode table")
    glyphs = [data[4 + i * charsize : 4 + (i + 1) * charsize] for i in range(count)]
    table = {}
    pos = 4 + count * charsize
    for index in range(count):
        in_sequence = False
        while True:
            if pos + 2 > len(data):
                raise FontError("PSF1 Unicode table ends early")
            (u,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if u == 0xFFFF:
                break
            if u == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                table.setdefault(u, index)
    return charsize, 8, glyphs, table


def parse_psf2(data):
    magic, version, header_size, flags, count, charsize, height, width = struct.unpack_from(
        "<8I", data, 0
    )
    if not flags & 0x01:
        raise FontError("PSF2 font has no Unicode table")
    glyphs = [
        data[header_size + i * charsize : header_size + (i + 1) * charsize] for i in range(count)
    ]
    table = {}
    pos = header_size + count * charsize
    for index in range(count):
        end = data.index(b"\xff", pos)
        entry = data[pos:end]
        pos = end + 1
        single = entry.split(b"\xfe")[0]  # sequences follow 0xFE; only single code points count
        for ch in single.decode("utf-8"):
            table.setdefault(ord(ch), index)
    return height, width, glyphs, table


def parse_psf(data):
    if data[:2] == b"\x36\x04":
        height, width, glyphs, table = parse_psf1(data)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        height, width, glyphs, table = parse_psf2(data)
    else:
        raise FontError("not a PSF font")
    if height != HEIGHT or width != WIDTH:
        raise FontError(f"font is {width}x{height}, not {WIDTH}x{HEIGHT}")
    return glyphs, table


def mirror(rows):
    return [int(format(r, "08b")[::-1], 2) for r in rows]


def build_table(glyphs, table):
    font = []
    drawn = []
    for code in range(256):
        if code in HAND_DRAWN:
            font.append(HAND_DRAWN[code])
            drawn.append(code)
            continue
        if code in MIRRORED and MIRRORED[code] in table:
            font.append(mirror(list(glyphs[table[MIRRORED[code]]])))
            drawn.append(code)
            continue
        u = cp437_code_point(code)
        if u not in table:
            raise FontError(f"font has no glyph for PC code {code} (U+{u:04X})")
        font.append(list(glyphs[table[u]][:HEIGHT]))
    return font, drawn


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: font_gen.py FONT.psf[.gz] OUTPUT.cpp\n")
        return 2
    source, output = argv[1], argv[2]
    with open(source, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    try:
        glyphs, table = parse_psf(data)
        font, drawn = build_table(glyphs, table)
    except FontError as e:
        sys.stderr.write(f"font_gen.py: {source}: {e}\n")
        return 1
    lines = [
        "// Generated by tools/font_gen.py; do not edit.",
        f"// Glyphs of the PC character set from the console font {os.path.basename(source)}",
        "// of Debian's console-setup-linux package (consolefonts), whose font copyright",
        '// says: "All console fonts are public domain by nature."',
        "// PC codes drawn by hand in tools/font_gen.py because the font lacks them: "
        + ", ".join(str(c) for c in drawn)
        + ".",
        '#include "platform/font8x14.h"',
        "",
        "namespace dq {",
        "const std::array<Glyph8x14, 256> kFont8x14{{",
    ]
    for code, rows in enumerate(font):
        body = ", ".join(f"0x{r:02X}" for r in rows)
        lines.append(f"    {{{{{body}}}}},  // {code}")
    lines += ["}};", "}  // namespace dq", ""]
    text = "\n".join(lines)
    tmp = output + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
