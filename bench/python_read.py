#!/usr/bin/python3
"""How fast importerdpx gives 4K frames to Python, against `importhost bench` on the same files and against the
peers' Python module (Debian's python3-openimageio, where installed) reading them as numpy arrays.

    bench/python_read.py [BUILD_BIN] [--frames N] [--shot-frames N]

BUILD_BIN defaults to build/default/bin. The 4K files are written by make_frames into BUILD_BIN/../pybench (a
scratch folder of the build), with the settings the comparison runs under stored beside them. Run it with
Debian's Python, where numpy is: /usr/bin/python3.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

WIDTH, HEIGHT = 4096, 2160


def steady_ms(times):
    """The steady state of a run of per-frame seconds, in ms: the first frame apart, the median of the rest."""
    return statistics.median(times[1:]) * 1000.0


def importhost_bench(importhost, target, layout, frames, threads):
    """The bench's steady state and first frame, in ms; frames None: a shot's frames each once."""
    count = ["--frames", str(frames)] if frames else []
    out = subprocess.run([str(importhost), "bench", str(target), "--layout", layout, *count, "--threads", str(threads)],
                         check=True, capture_output=True, text=True).stdout
    steady = re.search(r"steady state: ([0-9.]+) ms per frame.*first frame ([0-9.]+) ms", out)
    return float(steady.group(1)), float(steady.group(2))


def shot_ms(shot, dtype, threads):
    """A whole iteration of the shot's images, measured as the bench measures a shot: the steady state (the
    first image to the last over the frames between) and when the first image came, in ms."""
    start = time.perf_counter()
    came = [time.perf_counter() for _ in shot.images(dtype, threads=threads)]
    return (came[-1] - came[0]) * 1000.0 / (len(came) - 1), (came[0] - start) * 1000.0


def timed(call, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return times


def threaded_ms(call, count, threads):
    """ms per frame with `threads` Python threads each making count calls (the first round apart)."""
    for _ in range(threads):
        call()
    start = time.perf_counter()
    def work():
        for _ in range(count):
            call()  # each array let go at once, as a loop over frames does

    pool = [threading.Thread(target=work) for _ in range(threads)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    return (time.perf_counter() - start) * 1000.0 / (count * threads)


def report(name, ours, reference, what, target=None):
    line = f"{name:<44} {ours:8.2f} ms/frame  {what} {reference:8.2f} ms: ratio {ours / reference:5.2f}"
    if target:
        line += f" (target {target})"
    print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", nargs="?", default="build/default/bin")
    parser.add_argument("--frames", type=int, default=40)
    parser.add_argument("--shot-frames", type=int, default=72)
    args = parser.parse_args()
    bin_dir = Path(args.bin).resolve()
    sys.path.insert(0, str(bin_dir))
    import numpy as np
    import importerdpx

    importhost = bin_dir / "importhost"
    work = bin_dir.parent / "pybench"
    shutil.rmtree(work, ignore_errors=True)
    (work / "shot").mkdir(parents=True)
    plain, video = work / "plain.dpx", work / "video.dpx"
    subprocess.run([str(bin_dir / "make_frames"), str(plain), str(WIDTH), str(HEIGHT), "dpx10be"], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copyfile(plain, video)
    importerdpx.open(video).store_settings("video")
    for n in range(1, args.shot_frames + 1):
        os.link(video, work / "shot" / f"shot.{n:04d}.dpx")
    importerdpx.open_shot(work / "shot" / "shot.####.dpx").store_settings("video")
    cores = len(os.sched_getaffinity(0))
    print(f"4K 10-bit RGB DPX ({WIDTH} x {HEIGHT}), {cores} CPUs allowed; steady state, the first frame apart\n")

    n = args.frames
    clips = {"plain": importerdpx.open(plain), "video": importerdpx.open(video)}
    # The layouts a 10-bit clip offers: rgb10 under its neutral defaults, bgra8 and bgra32f under a preset.
    cases = [("plain", "rgb10"), ("video", "bgra8"), ("video", "bgra32f")]
    for clip_name, layout in cases:
        clip = clips[clip_name]
        file = plain if clip_name == "plain" else video
        ours = steady_ms(timed(lambda: clip.read(layout), n))
        report(f"Clip.read('{layout}'), 1 thread", ours, importhost_bench(importhost, file, layout, n, 1)[0],
               "bench --threads 1", "1.2")
        ours2 = threaded_ms(lambda: clip.read(layout), n // 2, 2)
        report(f"Clip.read('{layout}'), 2 threads on one clip", ours2,
               importhost_bench(importhost, file, layout, n, 2)[0], "bench (2 threads)", "1.2")

    video_clip = clips["video"]
    bench_float = importhost_bench(importhost, video, "bgra32f", n, 1)[0]
    ours_rgb = steady_ms(timed(lambda: video_clip.read_rgb(np.float32), n))
    report("Clip.read_rgb(float32), 1 thread", ours_rgb, bench_float, "bench bgra32f --threads 1", "2")
    # A 16-bit image of a converted 10-bit clip comes from its float layout, as convert takes it.
    ours_rgb16 = steady_ms(timed(lambda: video_clip.read_rgb(np.uint16), n))
    report("Clip.read_rgb(uint16), 1 thread", ours_rgb16, bench_float, "bench bgra32f --threads 1")

    shot_name = work / "shot" / "shot.####.dpx"
    shot = importerdpx.open_shot(shot_name)
    ours_shot = {}
    for dtype in (np.float32, np.uint16):
        name = np.dtype(dtype).name
        # The bench just before, so both meet the machine as it is.
        bench_shot, bench_first = importhost_bench(importhost, shot_name, "bgra32f", None, cores)
        ours_shot[name], first = shot_ms(shot, dtype, cores)
        report(f"Shot.images({name}), {cores} threads", ours_shot[name], bench_shot,
               f"bench shot bgra32f --threads {cores}", "1.5")
        report("  its first image", first, bench_first, "the bench's first frame")

    try:
        import OpenImageIO as oiio
    except ImportError:
        print("\nno OpenImageIO Python module (Debian python3-openimageio): no peer figures")
        return

    def oiio_read(path):
        image = oiio.ImageInput.open(str(path))
        pixels = image.read_image(oiio.FLOAT)
        image.close()
        return pixels

    print(f"\nThe peers' Python module, read_image('float') of the same file ({oiio.VERSION_STRING}):")
    theirs = steady_ms(timed(lambda: oiio_read(plain), max(4, n // 8)))
    report("  read_image float vs Clip.read_rgb(float32)", theirs, ours_rgb, "ours")
    ours_plain = steady_ms(timed(lambda: clips["plain"].read(), n))
    report("  read_image float vs Clip.read('rgb10')", theirs, ours_plain, "ours")
    start = time.perf_counter()
    frames = shot.frames
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not frames_left:
                    return
                number = frames_left.pop()
            oiio_read(work / "shot" / f"shot.{number:04d}.dpx")

    frames_left = list(frames)
    pool = [threading.Thread(target=worker) for _ in range(cores)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    theirs_shot = (time.perf_counter() - start) * 1000.0 / len(frames)
    report(f"  shot on {cores} threads vs Shot.images(float32)", theirs_shot, ours_shot["float32"], "ours")


if __name__ == "__main__":
    main()
