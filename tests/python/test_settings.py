"""store_settings against `importhost settings ... --ok`: the same file byte for byte, the same refusals, and
nothing stored by anything else."""
import numpy as np
import pytest

import importerdpx
from conftest import SAMPLES, importhost

CLIP = SAMPLES / "colour_chart_10bit_be.dpx"
CINEON = SAMPLES / "grey_ramp_log.cin"

# (preset, fields): every field, presets alone and under fields, units before the converted points they scale.
CHOICES = [
    ("video", {}),
    ("over-range", {}),
    (None, {"gamma": 1.8}),
    ("standard", {"input_black": 100, "rolloff": 10}),
    ("full-range", {"log": True, "input_white": 900}),
    ("video", {"log": False}),
    (None, {"units": "16bpc", "converted_black": 1000, "converted_white": 60000}),
    (None, {"units": "decimal", "converted_white": 0.75, "gamma": 2.2}),
]


def _set_args(preset, fields):
    args = ["--preset", preset] if preset else []
    for name, value in fields.items():
        text = ("on" if value else "off") if isinstance(value, bool) else str(value)
        args += ["--set", f"{name.replace('_', '-')}={text}"]
    return args


@pytest.mark.parametrize("clip", [CLIP, CINEON], ids=["dpx", "cineon"])
@pytest.mark.parametrize("preset,fields", CHOICES, ids=[f"{p}-{'-'.join(f)}" for p, f in CHOICES])
def test_stored_file_is_batch_ok_byte_for_byte(clip, preset, fields, copy_of):
    batch = copy_of(clip, folder="batch")
    module = copy_of(clip, folder="module")
    importhost("settings", batch, *_set_args(preset, fields), "--ok")
    c = importerdpx.open(module)
    c.store_settings(preset, **fields)
    stored = module.with_name(module.name + ".dpxsettings")
    assert stored.read_bytes() == batch.with_name(batch.name + ".dpxsettings").read_bytes()
    # Nothing else lands beside the clip (no temporary left), and the clip reads with what it stored.
    assert sorted(p.name for p in module.parent.iterdir()) == sorted([module.name, stored.name])
    assert c.settings == importerdpx.open(batch).settings
    np.testing.assert_array_equal(c.read_rgb(), importerdpx.open(batch).read_rgb())


REFUSED = [
    ({"input_black": 700, "input_white": 600}, "OK refused"),
    ({"input_black": 600, "input_white": 600}, "OK refused"),
    ({"gamma": 9}, "gamma:"),
    ({"gamma": 0}, "gamma:"),
    ({"rolloff": -1}, "rolloff:"),
]


@pytest.mark.parametrize("fields,start", REFUSED, ids=[str(f) for f, _ in REFUSED])
def test_refused_as_the_dialog_refuses_and_nothing_stored(fields, start, copy_of):
    clip = copy_of(CLIP)
    batch = importhost("settings", clip, *_set_args(None, fields), "--ok", check=False)
    assert batch.returncode != 0
    with pytest.raises(importerdpx.Error) as caught:
        importerdpx.open(clip).store_settings(**fields)
    assert caught.value.code is None
    text = str(caught.value)
    assert text.startswith(f"{clip}: {start}")
    # The dialog's words, as importhost prints them (it names the clip for an OK refused, not for a field).
    assert text.split(": ", 1)[1] in batch.stderr
    assert list(clip.parent.iterdir()) == [clip]


def test_reading_and_describing_store_nothing(copy_of):
    clip = copy_of(CLIP)
    c = importerdpx.open(clip)
    c.read()
    c.read_rgb(np.uint8, preset="video", settings={"gamma": 2})
    assert c.info["settingsState"] == "none stored"
    assert c.settings["preset"] == "Full Range"
    assert list(clip.parent.iterdir()) == [clip]


def test_read_settings_apply_to_that_read_only(copy_of):
    clip = copy_of(CLIP)
    c = importerdpx.open(clip)
    other = copy_of(CLIP, folder="stored")
    importerdpx.open(other).store_settings("video", gamma=1.5)
    np.testing.assert_array_equal(c.read_rgb(preset="video", settings={"gamma": 1.5}),
                                  importerdpx.open(other).read_rgb())
    assert c.layouts == ["rgb10"]


def test_bad_arguments_are_value_errors(copy_of):
    c = importerdpx.open(copy_of(CLIP))
    with pytest.raises(ValueError, match="unknown settings field 'gama'"):
        c.store_settings(gama=2)
    with pytest.raises(ValueError, match="units takes"):
        c.store_settings(units="percent")
    with pytest.raises(ValueError, match="preset"):
        c.read(preset="sepia")


def test_a_shots_settings_go_beside_its_lowest_frame(copy_of, tmp_path):
    for folder in ("batch", "module"):
        for n in (7, 8):
            copy_of(CLIP, f"shot.{n:04d}.dpx", folder=folder)
    importhost("settings", tmp_path / "batch" / "shot.####.dpx", "--preset", "video", "--ok")
    shot = importerdpx.open_shot(tmp_path / "module" / "shot.####.dpx")
    shot.store_settings("video")
    stored = "shot.0007.dpx.dpxsettings"
    assert (tmp_path / "module" / stored).read_bytes() == (tmp_path / "batch" / stored).read_bytes()
    assert sorted(p.name for p in (tmp_path / "module").iterdir()) == ["shot.0007.dpx", stored, "shot.0008.dpx"]
    assert shot.clip(8).settings["preset"] == "Video"


def test_a_stored_record_that_spoils_every_frame_is_used_and_warned_about(copy_of):
    clip = copy_of(CLIP)
    other = copy_of(CLIP, folder="other")
    importerdpx.open(other).store_settings(input_black=500, input_white=600)
    # The record as another tool might store it: input black above white (the two points swapped, at 4 and 6).
    data = bytearray(other.with_name(other.name + ".dpxsettings").read_bytes())
    data[4:6], data[6:8] = data[6:8], data[4:6]
    clip.with_name(clip.name + ".dpxsettings").write_bytes(bytes(data))
    info = importhost("info", clip)
    warning = [line for line in info.stderr.splitlines() if "warning" in line][0]
    with pytest.warns(RuntimeWarning) as caught:
        importerdpx.open(clip)
    assert warning.endswith(str(caught[0].message))
