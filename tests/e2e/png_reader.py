"""Reads the PNG pictures the program writes (F12), with the standard library only: grey,
RGB, RGBA or palette, non-interlaced, palette and grey at 1 to 8 bits, others at 8."""
import struct
import zlib


def read_png_rows(path):
    """The picture as rows of (r, g, b) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    pos, idat, palette, header = 8, b"", None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour_type, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 6: 4}[colour_type]
    assert interlace == 0 and (colour_type in (0, 3) or depth == 8), (colour_type, depth, interlace)
    bits = depth * channels
    stride = (width * bits + 7) // 8
    bpp = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        filt, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if colour_type in (2, 6):
            rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
            continue
        per_byte = 8 // depth
        values = []
        for x in range(width):
            byte = line[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            values.append((byte >> shift) & ((1 << depth) - 1))
        if colour_type == 3:
            rows.append([palette[v] for v in values])
        else:
            rows.append([(v * 255 // ((1 << depth) - 1),) * 3 for v in values])
    return rows


def read_png(path):
    """(width, height, rgb bytes) of the picture."""
    rows = read_png_rows(path)
    rgb = bytearray()
    for row in rows:
        for pixel in row:
            rgb += bytes(pixel)
    return len(rows[0]) if rows else 0, len(rows), bytes(rgb)
