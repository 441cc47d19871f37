#!/usr/bin/env bash
# Regenerates small DPX and Cineon files of every kind other tools write
# (depths, channel counts, packings, byte orders, YCbCr, alpha), and beside
# each the values OpenImageIO reads from it (NAME.ref: channel count, then
# one line of floats per pixel, first row first). The tests compare the
# importer with them and never need the tools.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.dpx ./*.cin ./*.ref

# The source pictures: 16-bit RGBA with codes from 0 to 65535 and a varying
# alpha, 17x5 (odd width), 16x4 (even) and 24x4 (for 4:2:2, whose 10-bit
# rows GraphicsMagick writes whole only when they fill whole words); colours
# vary smoothly, as 4:2:2 needs.
python3 - <<'PY'
import struct
for w, h in ((17, 5), (16, 4), (24, 4)):
    out = bytearray()
    for y in range(h):
        for x in range(w):
            r = (x * 65535) // (w - 1)
            g = (y * 65535) // (h - 1)
            b = ((x + y) * 65535) // (w + h - 2)
            a = 65535 if (x + y) % 5 == 0 else ((x * 3 + y * 11) * 3121) % 65536
            out += struct.pack('<4H', r, g, b, a)
    open(f'source-{w}x{h}.rgba64le', 'wb').write(out)
PY
for s in 17x5 16x4 24x4; do
  ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba64le -s $s -i source-$s.rgba64le -frames:v 1 source-$s.png
  ffmpeg -loglevel error -y -i source-$s.png -pix_fmt rgb48be opaque-$s.png
done
src=source-17x5.png; opaque=opaque-17x5.png

# ffmpeg's encoder, every pixel format it writes.
for f in rgb24 rgba rgb48le rgb48be rgba64le rgba64be gbrp10le gbrp10be gbrp12le gbrp12be gbrap10le gbrap12le \
         gray gray10le gray12le gray16le gray16be; do
  ffmpeg -loglevel error -y -i $src -pix_fmt $f ffmpeg-$f.dpx
done

# GraphicsMagick: RGB, RGBA and luma at 8 to 16 bits in both byte orders.
for d in 8 10 12 16; do
  for e in MSB LSB; do
    gm convert $src -depth $d -endian $e gm-rgba-$d-$e.dpx
    gm convert $opaque -depth $d -endian $e gm-rgb-$d-$e.dpx
    gm convert $opaque -colorspace gray -depth $d -endian $e gm-luma-$d-$e.dpx
  done
done
gm convert $opaque -depth 12 -define dpx:packing-method=packed gm-rgb-12-packed.dpx
gm convert $opaque -depth 10 -define dpx:packing-method=packed gm-rgb-10-packed-odd.dpx

# oiiotool: every depth, float included, with 1, 3 and 4 channels, every
# packing, odd and even widths.
for d in uint8 uint10 uint12 uint16 float; do
  oiiotool $src -d $d -o oiiotool-rgba-$d.dpx
  oiiotool $src --ch R,G,B -d $d -o oiiotool-rgb-$d.dpx
  oiiotool $src --ch Y=R -d $d -o oiiotool-luma-$d.dpx
  oiiotool $src --ch R,G,B -d $d --attrib oiio:Endian big -o oiiotool-rgb-$d-be.dpx
done
for d in uint10 uint12; do
  for p in "Packed" "Filled, method A" "Filled, method B"; do
    n=$(echo "$p" | tr -d ' ,' | tr A-Z a-z)
    oiiotool $src -d $d --attrib dpx:Packing "$p" -o oiiotool-rgba-$d-$n.dpx
    oiiotool source-16x4.png --ch R,G,B -d $d --attrib dpx:Packing "$p" -o oiiotool-rgb-$d-$n-even.dpx
    oiiotool $src --ch Y=R -d $d --attrib dpx:Packing "$p" --attrib oiio:Endian big -o oiiotool-luma-$d-$n-be.dpx
  done
done
# Negative and over-range floats pass through as they are.
oiiotool $opaque -d float --subc 0.25 --mulc 2 -o oiiotool-rgb-float-overrange.dpx

# YCbCr, 4:4:4 and 4:2:2, by both matrices; held to the source picture.
for d in 8 10; do
  for m in Rec601YCbCr Rec709YCbCr; do
    gm convert $opaque -colorspace $m -depth $d gm-$m-444-$d.dpx
    gm convert opaque-24x4.png -colorspace $m -sampling-factor 2x1 -depth $d gm-$m-422-$d.dpx
  done
done
# With alpha, CbYCrA (GraphicsMagick writes no 4:2:2 with alpha, and drops
# the samples of a 10-bit row past its last whole word).
gm convert source-24x4.png -colorspace Rec709YCbCr -depth 10 gm-Rec709YCbCr-4444-10.dpx
gm convert $src -colorspace Rec601YCbCr -depth 8 gm-Rec601YCbCr-4444-8.dpx

# Cineon: 8- and 12-bit, and one channel.
for d in 8 12; do gm convert $opaque -depth $d gm-rgb-$d.cin; done
gm convert $opaque -colorspace gray -depth 10 gm-luma-10.cin

# The reference: what OpenImageIO reads, for the files oiiotool wrote and
# the Cineon files; what ffmpeg reads for the DPX files ffmpeg and
# GraphicsMagick wrote (OpenImageIO 2.4 cannot open half of ffmpeg's, and
# reads rows that start on a 32-bit word as if they ran on without a gap;
# GraphicsMagick reads its own alpha inverted and its 12- and 16-bit
# little-endian files wrongly).
to_ref() {  # channels, then one line of floats a pixel
  python3 -c '
import re, struct, sys
mode, data = sys.argv[1], sys.stdin.buffer.read()
if mode == "dump":
    rows = []
    for l in data.decode().splitlines():
        m = re.match(r"\s*Pixel \((\d+), (\d+)\): (.*)$", l)
        if not m: continue
        v = m.group(3); p = re.search(r"\((.*)\)", v)
        rows.append((p.group(1) if p else v).split())
else:
    order = "<" if mode == "le" else ">"
    n = len(data) // 2
    v = struct.unpack(order + "%dH" % n, data)
    rows = [["%.9g" % (v[i + c] / 65535) for c in range(4)] for i in range(0, n, 4)]
print(len(rows[0]))
for r in rows: print(" ".join(r))
' "$1"
}
for f in ./*.dpx ./*.cin; do
  case "$f" in
    ./gm-*YCbCr*) ;;  # held to the source picture
    ./ffmpeg-*|./gm-*.dpx)
      if ffmpeg -loglevel quiet -i "$f" -f rawvideo -pix_fmt rgba64le - > dump.raw && [ -s dump.raw ]; then
        to_ref le < dump.raw > "$f.ref"
      elif oiiotool --dumpdata "$f" > dump.txt 2>/dev/null; then to_ref dump < dump.txt > "$f.ref"
      else rm -f "$f"; fi ;;
    *) if oiiotool --dumpdata "$f" > dump.txt 2>/dev/null; then to_ref dump < dump.txt > "$f.ref"; else rm -f "$f"; fi ;;
  esac
done
rm -f dump.txt dump.raw ./*.rgba64le
