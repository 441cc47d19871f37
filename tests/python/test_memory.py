"""Arrays own their host frames: nothing leaks over many reads, and a frame an array holds is never handed out
again while the array lives."""
import gc
import tracemalloc

import numpy as np

import importerdpx
from conftest import SAMPLES

CHART = SAMPLES / "colour_chart_10bit_be.dpx"


def _rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def test_no_leak_over_ten_thousand_reads():
    clip = importerdpx.open(CHART)
    frame_bytes = clip.read().nbytes
    reads = [lambda: clip.read(), lambda: clip.read("bgra8", preset="video"), lambda: clip.read_rgb(np.uint16)]
    # Warm: the first frames, the dialog's answers, numpy's caches (and, under ASan, its quarantine of freed
    # memory, which holds a few hundred MB before it recycles any).
    for i in range(2_000):
        reads[i % len(reads)]().sum()
    gc.collect()
    rss_before = _rss_bytes()
    tracemalloc.start()
    traced_before = tracemalloc.get_traced_memory()[0]
    for i in range(10_000):
        reads[i % len(reads)]()
    gc.collect()
    traced_after = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    rss_growth = _rss_bytes() - rss_before
    # One frame or image kept per read would be 10,000 of them (1.5 GB and more); the allocators' own caches
    # stay far below.
    assert traced_after - traced_before < 64 * 1024
    assert rss_growth < 64 * 1024 * 1024, f"RSS grew by {rss_growth} bytes ({rss_growth // frame_bytes} frames)"


def test_a_held_frame_is_not_reused():
    clip = importerdpx.open(CHART)
    held = [clip.read("bgra32f", preset="video") for _ in range(3)]
    copies = [a.copy() for a in held]
    addresses = {a.__array_interface__["data"][0] for a in held}
    assert len(addresses) == 3
    for _ in range(50):
        other = clip.read("bgra32f", preset="standard")  # same size, other values
        assert other.__array_interface__["data"][0] not in addresses
        del other
    for a, c in zip(held, copies):
        np.testing.assert_array_equal(a, c)


def test_views_keep_the_frame():
    view = importerdpx.open(CHART).read("bgra8", preset="video")[10:20, 5:9, :3]
    gc.collect()
    expected = importerdpx.open(CHART).read("bgra8", preset="video")[10:20, 5:9, :3]
    np.testing.assert_array_equal(view, expected)


def test_a_held_image_is_not_reused():
    clip = importerdpx.open(CHART)
    held = [clip.read_rgb(preset="video"), clip.read_rgb(np.uint16)]
    copies = [a.copy() for a in held]
    for _ in range(20):
        clip.read_rgb(preset="standard")
        clip.read_rgb(np.uint16, preset="over-range")
    for a, c in zip(held, copies):
        np.testing.assert_array_equal(a, c)
