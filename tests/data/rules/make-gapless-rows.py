#!/usr/bin/env python3
"""Writes gapless-rows-last-row-without-padding.dpx: 8-bit RGB, 5 x 3, whose
rows of 15 bytes run on without a gap to a 32-bit word, each followed by its
4 bytes of end-of-line padding (0xEE) but the last, so the file ends with the
last pixel. Sample k of the picture is code (k * 37 + 11) % 256, first file
row first. Word-aligned rows would need 2 bytes past the file's end."""
import pathlib
import struct

WIDTH, HEIGHT, PADDING, OFFSET = 5, 3, 4, 2048
ROW = 3 * WIDTH

data = bytearray()
for y in range(HEIGHT):
    data += bytes((k * 37 + 11) % 256 for k in range(y * ROW, (y + 1) * ROW))
    if y != HEIGHT - 1:
        data += b'\xEE' * PADDING

h = bytearray(OFFSET)
def put(fmt, at, *v):
    struct.pack_into('>' + fmt, h, at, *v)

put('4s', 0, b'SDPX')
put('I', 4, OFFSET)
put('8s', 8, b'V2.0')
put('I', 16, OFFSET + len(data))   # file size
put('I', 20, 1)                    # ditto key: new
put('III', 24, 1664, 384, 0)       # generic, industry and user header sizes
put('HH', 768, 0, 1)               # orientation, one element
put('II', 772, WIDTH, HEIGHT)
e = 780                            # element 1
put('IIfIf', e, 0, 0, 0.0, 255, 1.0)
put('BBBB', e + 20, 50, 2, 2, 8)   # RGB, linear, linear, 8 bits
put('HH', e + 24, 1, 0)            # filled, no encoding
put('III', e + 28, OFFSET, PADDING, 0)
for k in range(1, 8):              # the other elements undefined
    h[780 + 72 * k:780 + 72 * (k + 1)] = b'\xFF' * 72
put('II', 1628, 1, 1)              # pixel aspect
put('I', 1724, 0xFFFFFFFF)         # frame rate undefined
put('I', 1920, 0xFFFFFFFF)         # time code undefined
put('I', 1940, 0xFFFFFFFF)

out = pathlib.Path(__file__).with_name('gapless-rows-last-row-without-padding.dpx')
out.write_bytes(bytes(h) + bytes(data))
