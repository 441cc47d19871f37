"""Shots (frames, gaps, damaged frames, decoding ahead in order) and clips read from several threads."""
import json
import threading
import warnings

import numpy as np
import pytest

import importerdpx
from conftest import DATA, SAMPLES, importhost

CHART = SAMPLES / "colour_chart_10bit_be.dpx"
BARS = SAMPLES / "colour_bars_16bit.dpx"


@pytest.fixture
def shot(copy_of, tmp_path):
    """Frames 1, 2, 4, 5, 6 of one picture (3 missing), frame 5 damaged, frame 6 another picture."""
    for n in (1, 2, 4, 5):
        copy_of(CHART, f"plate.{n:04d}.dpx")
    damaged = tmp_path / "plate.0005.dpx"
    damaged.write_bytes(damaged.read_bytes()[:-3000])
    gradients = SAMPLES / "gradients_10bit_packed_le.dpx"
    copy_of(gradients, "plate.0006.dpx")
    return importerdpx.open_shot(tmp_path / "plate.####.dpx")


def test_frames_and_gaps(shot, tmp_path):
    assert shot.frames == [1, 2, 4, 5, 6] and len(shot) == 5
    assert shot.gaps == [(3, 3)]
    assert importerdpx.open_shot(tmp_path / "plate.%04d.dpx", frames="2-5").frames == [2, 4, 5]
    with pytest.raises(FileNotFoundError):
        shot.read(3)
    with pytest.raises(ValueError):
        importerdpx.open_shot(CHART)


def test_images_in_frame_order_with_the_damaged_frame_in_its_place(shot):
    expected = {n: shot.read_rgb(n, np.uint16) for n in (1, 2, 4, 6)}
    with pytest.raises(importerdpx.Error) as caught:
        shot.read(5)
    assert caught.value.code == 22
    images = shot.images(np.uint16, threads=3)
    got = [next(images), next(images), next(images)]
    assert [n for n, _ in got] == [1, 2, 4]
    for n, image in got:
        np.testing.assert_array_equal(image, expected[n])
    with pytest.raises(importerdpx.Error) as failed:
        next(images)
    assert (failed.value.code, str(failed.value)) == (22, str(caught.value))
    n, image = next(images)  # goes on after the damaged frame
    assert n == 6 and image.shape == expected[6].shape
    np.testing.assert_array_equal(image, expected[6])
    with pytest.raises(StopIteration):
        next(images)
    with warnings.catch_warnings(record=True) as caught_warnings:
        warnings.simplefilter("always")
        assert [n for n, _ in shot.images(threads=2, errors="skip")] == [1, 2, 4, 6]
    assert len(caught_warnings) == 1 and "plate.0005.dpx" in str(caught_warnings[0].message)


def test_info_is_info_json_of_the_shot(shot, tmp_path):
    # A shot with a gap, a damaged frame, a frame of another picture and one with settings of its own.
    importerdpx.open(tmp_path / "plate.0002.dpx").store_settings("video")
    name = tmp_path / "plate.####.dpx"
    for frames, opened in ((None, importerdpx.open_shot(name)), ("2-4", importerdpx.open_shot(name, frames="2-4"))):
        args = ["info", "--json", name] + (["--frames", frames] if frames else [])
        expected = json.loads(importhost(*args, check=False).stdout)
        assert opened.info == expected[0]
    info = importerdpx.open_shot(name).info
    assert info["missing"] and info["failed"] and info["differs"] and info["ownSettings"], info


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
def test_an_iteration_left_early_stops_its_pool(shot):
    for _ in range(20):
        images = shot.images(threads=4)
        next(images)
        del images
    assert [n for n, _ in shot.images(np.uint8, threads=1, errors="skip")] == [1, 2, 4, 6]


def test_shot_alpha_is_one_kind_for_every_frame(copy_of, tmp_path):
    copy_of(DATA / "kinds" / "oiiotool-rgb-uint10.dpx", "mix.0001.dpx")
    copy_of(DATA / "kinds" / "oiiotool-rgba-uint10.dpx", "mix.0002.dpx")
    shot = importerdpx.open_shot(tmp_path / "mix.####.dpx")
    assert shot.has_alpha
    images = dict(shot.images(np.uint16))
    assert images[1].shape[2] == images[2].shape[2] == 4
    assert (images[1][..., 3] == 65535).all()


def _read_many(clip, layout, results, index, count):
    for _ in range(count):
        results[index].append(clip.read(layout, preset="video") if layout else clip.read_rgb())


@pytest.mark.parametrize("layout", [None, "bgra8", "bgra32f"])
def test_two_threads_on_one_clip(layout):
    clip = importerdpx.open(BARS)
    expected = clip.read(layout, preset="video") if layout else clip.read_rgb()
    results = [[], []]
    threads = [threading.Thread(target=_read_many, args=(clip, layout, results, i, 25)) for i in range(2)]
    for t in threads:
        t.start()
    _read_many(clip, layout, [[]], 0, 5)  # and the main thread meanwhile
    for t in threads:
        t.join()
    assert len(results[0]) == len(results[1]) == 25
    for image in results[0] + results[1]:
        np.testing.assert_array_equal(image, expected)
