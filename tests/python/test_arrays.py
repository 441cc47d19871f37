"""Arrays against what `importhost convert` writes for the same clip: PNG bytes and EXR values."""
import subprocess

import numpy as np
import pytest

import importerdpx
from conftest import BIN, SAMPLES, importhost, kind_files, sample_files
from images import read_exr, read_png

CLIPS = sample_files() + kind_files()


def _ids(paths):
    return [p.name for p in paths]


@pytest.mark.parametrize("clip", CLIPS, ids=_ids(CLIPS))
def test_read_rgb_is_what_convert_writes(clip, tmp_path):
    c = importerdpx.open(clip)
    for depth, dtype in ((16, np.uint16), (8, np.uint8)):
        png = tmp_path / f"out{depth}.png"
        importhost("convert", clip, png, "--depth", depth)
        image = c.read_rgb(dtype)
        assert image.dtype == dtype and image.flags["C_CONTIGUOUS"]
        np.testing.assert_array_equal(image, read_png(png), err_msg=f"{depth}-bit PNG")
    exr = tmp_path / "out.exr"
    importhost("convert", clip, exr, "--compression", "none")
    image = c.read_rgb()
    assert image.dtype == np.float32
    # Bit for bit, NaN and -0 included.
    np.testing.assert_array_equal(image.view(np.uint32), read_exr(exr).view(np.uint32), err_msg="float EXR")


@pytest.mark.parametrize("clip", sample_files(), ids=_ids(sample_files()))
@pytest.mark.parametrize("preset", ["video", "standard"])
def test_presets_and_alpha_choices_match_convert(clip, preset, tmp_path):
    c = importerdpx.open(clip)
    png = tmp_path / "out.png"
    importhost("convert", clip, png, "--preset", preset, "--alpha", "on")
    np.testing.assert_array_equal(c.read_rgb(np.uint16, preset=preset, alpha=True), read_png(png))
    importhost("convert", clip, png, "--preset", preset, "--alpha", "off", "--depth", 8)
    np.testing.assert_array_equal(c.read_rgb(np.uint8, preset=preset, alpha=False), read_png(png))


LAYOUTS = {"bgra8": (np.uint8, 4), "bgra32f": (np.float32, 4), "bgra15u": (np.uint16, 4), "rgb10": (np.uint32, 0)}


@pytest.mark.parametrize("clip", CLIPS, ids=_ids(CLIPS))
def test_host_layouts_are_the_frame_top_row_first(clip, tmp_path):
    """Each layout the clip offers, under its own settings and a converting preset, against convert's 16-bit PNG
    from that layout: rows top first whatever the frame's order, padding skipped by the strides."""
    c = importerdpx.open(clip)
    for preset in (None, "video"):
        for name, (dtype, channels) in LAYOUTS.items():
            try:
                array = c.read(name, preset=preset)
            except ValueError:
                continue  # not offered under these settings
            assert array.dtype == dtype
            assert array.shape == ((c.height, c.width, 4) if channels else (c.height, c.width))
            png = tmp_path / f"{name}.png"
            importhost("convert", clip, png, "--layout", name, "--alpha", "off", *(["--preset", preset] if preset else []))
            np.testing.assert_array_equal(_as_png16(array, name), read_png(png), err_msg=f"{name} {preset}")
    np.testing.assert_array_equal(c.read(), c.read(c.layouts[0]))


def _as_png16(array, layout):
    """A frame array as a 16-bit PNG of it holds (R, G, B), by the rule convert states: integer samples rescaled
    to 16 bits rounded to the nearest, float samples clamped to 0..1."""
    if layout == "rgb10":
        words = array.astype(np.uint64)
        codes = np.stack([(words >> shift) & 0x3FF for shift in (22, 12, 2)], axis=-1)
        top = 1023
    else:
        codes = array[..., [2, 1, 0]].astype(np.float64)
        top = {"bgra8": 255, "bgra15u": 32768}.get(layout)
    if top is None:
        return np.floor(np.clip(np.nan_to_num(codes, nan=0.0), 0, 1) * 65535 + 0.5).astype(np.uint16)
    return np.floor(codes.astype(np.float64) * 65535 / top + 0.5).astype(np.uint16)


@pytest.mark.parametrize("kind", ["dpx10be", "dpx10packed", "dpx16le", "cin10"])
def test_tall_frames_convert_in_bands_as_a_whole(kind, tmp_path):
    """Frames tall enough to be converted in many bands on many threads: every band's rows where convert has
    them, under the clip's settings and a converting preset."""
    clip = tmp_path / ("tall.cin" if kind == "cin10" else "tall.dpx")
    subprocess.run([str(BIN / "make_frames"), str(clip), "97", "1301", kind], check=True, stdout=subprocess.DEVNULL)
    c = importerdpx.open(clip)
    for preset in ([], ["--preset", "video"]):
        png, png8, exr = tmp_path / "out.png", tmp_path / "out8.png", tmp_path / "out.exr"
        importhost("convert", clip, png, *preset)
        importhost("convert", clip, png8, "--depth", 8, *preset)
        importhost("convert", clip, exr, "--compression", "none", *preset)
        p = preset[1] if preset else None
        np.testing.assert_array_equal(c.read_rgb(np.uint16, preset=p), read_png(png))
        # 97 pixels: whole vectors and a pixel left over in every row.
        np.testing.assert_array_equal(c.read_rgb(np.uint8, preset=p), read_png(png8))
        np.testing.assert_array_equal(c.read_rgb(preset=p).view(np.uint32), read_exr(exr).view(np.uint32))


# Gamma 0.01 takes the chart's upper codes past the float range; black above white turns them negative.
PAST_THE_RANGE = {"gamma": 0.01}
PAST_THE_RANGE_NEGATIVE = {"gamma": 0.01, "converted_black": 1, "converted_white": 0}


def _warnings_of(call):
    import warnings
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call()
    return [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]


# uint8 comes from the 8-bit layout, as convert's 8-bit PNG does: nothing past the range there.
@pytest.mark.parametrize("dtype", [np.float32, np.uint16])
@pytest.mark.parametrize("settings", [PAST_THE_RANGE, PAST_THE_RANGE_NEGATIVE], ids=["positive", "negative"])
def test_levels_past_the_float_range_are_warned_of_once_a_clip(dtype, settings, copy_of):
    chart = copy_of(SAMPLES / "colour_chart_10bit_be.dpx")
    clip = importerdpx.open(chart)
    said = _warnings_of(lambda: [clip.read_rgb(dtype, settings=settings, preset="over-range") for _ in range(2)])
    assert len(said) == 1 and str(chart) in said[0] and "past the float range" in said[0], said
    # The image holds the largest float there, as convert's EXR does.
    with pytest.warns(RuntimeWarning):
        image = importerdpx.open(chart).read_rgb(settings=settings, preset="over-range")
    assert np.abs(image).max() == np.finfo(np.float32).max
    assert not _warnings_of(lambda: importerdpx.open(chart).read_rgb(preset="over-range"))


def test_levels_past_the_float_range_once_a_shot_read_or_images_run(copy_of, tmp_path):
    for n in (1, 2, 3):
        copy_of(SAMPLES / "colour_chart_10bit_be.dpx", f"chart.{n}.dpx")
    shot = importerdpx.open_shot(tmp_path / "chart.#.dpx")
    said = _warnings_of(lambda: [shot.read_rgb(n, settings=PAST_THE_RANGE, preset="over-range") for n in (1, 2, 3)])
    assert len(said) == 1 and "chart.1.dpx" in said[0], said
    for _ in range(2):  # each run says it once
        said = _warnings_of(lambda: list(shot.images(settings=PAST_THE_RANGE, preset="over-range", threads=2)))
        assert len(said) == 1 and "chart.1.dpx" in said[0], said
    assert not _warnings_of(lambda: list(shot.images(preset="over-range")))
