#!/usr/bin/env bash
# Regenerates the small DPX and Cineon files other tools wrote, kept as test
# data so the tests never need the tools. Needs ffmpeg, ImageMagick,
# GraphicsMagick and oiiotool (scripts/install-peers.sh installs them).
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=48x8 -frames:v 1 -pix_fmt rgb48be source.png
ffmpeg -loglevel error -y -i source.png -f rawvideo -pix_fmt rgb48le source.rgb48le
ffmpeg -loglevel error -y -i source.png -pix_fmt gbrp10be ffmpeg-10-be.dpx
ffmpeg -loglevel error -y -i source.png -pix_fmt gbrp10le ffmpeg-10-le.dpx
ffmpeg -loglevel error -y -i source.png -pix_fmt rgb48be ffmpeg-16-be.dpx
ffmpeg -loglevel error -y -i source.png -pix_fmt rgb48le ffmpeg-16-le.dpx
/usr/bin/convert source.png -depth 10 imagemagick-10.dpx
/usr/bin/convert source.png -depth 16 imagemagick-16.dpx
/usr/bin/convert source.png -depth 10 imagemagick-10.cin
gm convert source.png -depth 10 graphicsmagick-10.dpx
gm convert source.png -depth 10 -define dpx:packing-method=packed graphicsmagick-10-packed.dpx
gm convert source.png -depth 16 graphicsmagick-16.dpx
gm convert source.png -depth 10 graphicsmagick-10.cin
oiiotool source.png -d uint10 -o oiiotool-10.dpx
oiiotool source.png -d uint16 -o oiiotool-16.dpx
# DPX "filled, method B" (packing 2), in both byte orders from both tools.
gm convert source.png -depth 10 -define dpx:packing-method=b -endian MSB graphicsmagick-10-methodb-be.dpx
gm convert source.png -depth 10 -define dpx:packing-method=b -endian LSB graphicsmagick-10-methodb-le.dpx
oiiotool source.png -d uint10 --attrib dpx:Packing "Filled, method B" --attrib oiio:Endian big -o oiiotool-10-methodb-be.dpx
oiiotool source.png -d uint10 --attrib dpx:Packing "Filled, method B" --attrib oiio:Endian little -o oiiotool-10-methodb-le.dpx
