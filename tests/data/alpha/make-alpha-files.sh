#!/usr/bin/env bash
# Regenerates the small RGBA DPX files other tools wrote, and beside each the
# alpha OpenImageIO reads from it (NAME.alpha: one value per pixel, 0..1,
# first row first), kept so the tests never need the tools.
set -euo pipefail
cd "$(dirname "$0")"
# 33x5 RGBA (ffmpeg writes no more header than it needs, and OpenImageIO reads
# no file shorter than 2048 bytes), 16-bit, every pixel's alpha different, 0 and full included.
python3 - <<'PY'
import struct
w, h = 33, 5
out = bytearray()
for y in range(h):
    for x in range(w):
        a = 0 if (x, y) == (0, 0) else 65535 if (x, y) == (1, 0) else (x * 9001 + y * 20011) % 65536
        out += struct.pack('<4H', (x * 2047) % 65536, (y * 30000) % 65536, 65535 - x * 1900, a)
open('source.rgba64le', 'wb').write(out)
PY
ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba64le -s 33x5 -i source.rgba64le source.png
rm source.rgba64le
ffmpeg -loglevel error -y -i source.png -pix_fmt rgba ffmpeg-rgba.dpx
ffmpeg -loglevel error -y -i source.png -pix_fmt rgba64be ffmpeg-rgba64be.dpx
ffmpeg -loglevel error -y -i source.png -pix_fmt abgr ffmpeg-abgr.dpx
gm convert source.png -depth 10 graphicsmagick-rgba-10.dpx
gm convert source.png -depth 12 -endian LSB graphicsmagick-rgba-12-le.dpx
oiiotool source.png -d float -o oiiotool-rgba-float.dpx
rm source.png
/usr/bin/python3 - <<'PY'
import glob, OpenImageIO as oiio
for name in sorted(glob.glob('*.dpx')):
    buf = oiio.ImageBuf(name)
    spec = buf.spec()
    a = spec.channelnames.index('A')
    with open(name + '.alpha', 'w') as out:
        for y in range(spec.height):
            out.write(' '.join(repr(buf.getpixel(x, y)[a]) for x in range(spec.width)) + '\n')
PY
