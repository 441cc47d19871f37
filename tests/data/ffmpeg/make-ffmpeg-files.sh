#!/usr/bin/env bash
# Regenerates the small DPX files ffmpeg wrote that show faults the peer files
# in ../peers do not, with ffmpeg's own decode beside them as the reference.
# Needs ffmpeg and python3 (scripts/install-peers.sh installs ffmpeg).
set -euo pipefail
cd "$(dirname "$0")"
# ffmpeg starts the image at byte 1664: the time code (1920) and the frame rate
# (1940) of the television header lie in the pixels, here a positive finite
# rate (1.8e-12) and time-code digits that are no time code.
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=32x16 -frames:v 1 -pix_fmt gbrp10be rate-in-pixels.dpx
# Every 16-bit code at random, odd ones included, in both byte orders; the
# reference is ffmpeg's decode of each file.
python3 -c 'import random,sys; random.seed(16); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(32*16*6)))' \
    > noise.rgb48le.tmp
for order in be le; do
    ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgb48le -s 32x16 -i noise.rgb48le.tmp -pix_fmt rgb48$order \
        noise-16-$order.dpx
    ffmpeg -loglevel error -y -i noise-16-$order.dpx -f rawvideo -pix_fmt rgb48le noise-16-$order.rgb48le
done
rm noise.rgb48le.tmp
