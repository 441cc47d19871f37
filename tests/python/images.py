"""Readers for the images `importhost convert` writes, in plain numpy: PNG (8 and 16 bits, RGB and RGBA) and
uncompressed scan-line EXR (half or float channels)."""
import struct
import zlib

import numpy as np


def _unfilter(raw, height, stride, bpp):
    out = bytearray(height * stride)
    prev = bytearray(stride)
    pos = 0
    for y in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prev))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return bytes(out)


def read_png(path):
    """(h, w, channels) uint8 or uint16, as the file's samples."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    assert interlace == 0 and colour in (2, 6), path
    channels = 3 if colour == 2 else 4
    bpp = channels * depth // 8
    pixels = _unfilter(zlib.decompress(idat), height, width * bpp, bpp)
    dtype = np.uint8 if depth == 8 else np.dtype(">u2")
    return np.frombuffer(pixels, dtype=dtype).reshape(height, width, channels).astype(
        np.uint8 if depth == 8 else np.uint16)


def _attributes(data):
    pos, attrs = 8, {}
    while data[pos] != 0:
        name_end = data.index(b"\0", pos)
        type_end = data.index(b"\0", name_end + 1)
        name, kind = data[pos:name_end].decode(), data[name_end + 1:type_end].decode()
        (size,) = struct.unpack("<i", data[type_end + 1:type_end + 5])
        attrs[name] = (kind, data[type_end + 5:type_end + 5 + size])
        pos = type_end + 5 + size
    return attrs, pos + 1


def _channels(body):
    out, pos = [], 0
    while body[pos] != 0:
        end = body.index(b"\0", pos)
        (pixel_type,) = struct.unpack("<i", body[end + 1:end + 5])
        out.append((body[pos:end].decode(), pixel_type))
        pos = end + 17
    return out


def read_exr(path):
    """(h, w, channels) float32 in R, G, B(, A) order, from an uncompressed scan-line EXR."""
    data = open(path, "rb").read()
    assert data[:4] == b"\x76\x2f\x31\x01", path
    attrs, pos = _attributes(data)
    assert attrs["compression"][1] == b"\0", "write the EXR with --compression none"
    xmin, ymin, xmax, ymax = struct.unpack("<iiii", attrs["dataWindow"][1])
    width, height = xmax - xmin + 1, ymax - ymin + 1
    channels = _channels(attrs["channels"][1])
    offsets = struct.unpack("<%dQ" % height, data[pos:pos + 8 * height])
    planes = {name: np.empty((height, width), np.float32) for name, _ in channels}
    for offset in offsets:
        y, _size = struct.unpack("<ii", data[offset:offset + 8])
        at = offset + 8
        for name, pixel_type in channels:
            dtype, size = (np.float16, 2) if pixel_type == 1 else (np.float32, 4)
            planes[name][y - ymin] = np.frombuffer(data, dtype=dtype, count=width, offset=at)
            at += width * size
    order = [c for c in "RGBA" if c in planes]
    return np.stack([planes[c] for c in order], axis=-1)
