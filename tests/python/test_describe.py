"""What the module tells of the importer and of clips is what importhost prints, from the same code."""
import json
from fractions import Fraction

import pytest

import importerdpx
from conftest import DATA, importhost, kind_files, sample_files

CLIPS = sample_files() + kind_files() + sorted((DATA / "alpha").glob("*.dpx"))


def test_formats_is_formats_json():
    assert importerdpx.formats() == json.loads(importhost("formats", "--json").stdout)


@pytest.mark.parametrize("clip", CLIPS, ids=[p.name for p in CLIPS])
def test_info_is_info_json(clip):
    expected = json.loads(importhost("info", "--json", clip).stdout)[0]
    c = importerdpx.open(clip)
    assert c.info == expected
    assert (c.width, c.height, c.layouts) == (expected["width"], expected["height"], expected["layouts"])
    assert c.has_alpha is expected["alpha"]
    assert c.settings == expected["settings"]
    assert c.timecode == (expected["timecode"]["text"] if expected["timecode"] else None)
    rate = expected.get("ffmpegInput", {})
    if rate and not rate["rateAssumed"]:
        assert c.frame_rate == pytest.approx(float(Fraction(rate["rate"])), rel=1e-9)
    else:
        assert c.frame_rate is None
