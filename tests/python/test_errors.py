"""Every kind of bad file gives importerdpx.Error with the importer's code and importhost's words, or the
system's OSError; never a crash or a hang."""
import json
import struct

import numpy as np
import pytest

import importerdpx
from conftest import DATA, SAMPLES, importhost

BAD = sorted(p for p in (DATA / "bad").iterdir() if p.suffix in (".dpx", ".cin"))
DPX = SAMPLES / "colour_chart_10bit_be.dpx"


def _patched(copy_of, name, offset, fmt, value):
    """The 10-bit DPX sample with one header field changed (it is big-endian)."""
    path = copy_of(DPX, name)
    data = bytearray(path.read_bytes())
    struct.pack_into(">" + fmt, data, offset, value)
    path.write_bytes(bytes(data))
    return path


# The first image element's descriptor (offset 800) and encoding (806).
CRAFTED = {
    "descriptor-red.dpx": (800, "B", 1),
    "run-length.dpx": (806, "H", 1),
    "signed.dpx": (780, "I", 1),
}


def _expected(path):
    """What importhost info says of the file: its failure line and the importer's code; None when it reads."""
    run = importhost("info", "--json", path, check=False)
    report = json.loads(run.stdout)[0]
    if run.returncode == 0:
        return None
    line = run.stderr.splitlines()[0]
    assert line.startswith("importhost: ")
    code = report.get("openResult")
    if "clipInfo" in report:
        code = report["clipInfo"]["result"] or report.get("frame", {}).get("result")
    return line[len("importhost: "):], (None if code == -1 else code)


def _check(path):
    """The file's error as importhost has it; a file importhost reads, the module reads as convert does."""
    expected = _expected(path)
    if expected is None:
        importerdpx.open(path).read()
        return 0
    text, code = expected
    with pytest.raises(importerdpx.Error) as caught:
        importerdpx.open(path).read()
    assert (caught.value.code, str(caught.value)) == (code, text)
    return code


@pytest.mark.parametrize("bad", BAD, ids=[p.name for p in BAD])
def test_bad_files(bad):
    _check(bad)


@pytest.mark.parametrize("name", CRAFTED)
def test_headers_the_importer_refuses(name, copy_of):
    assert _check(_patched(copy_of, name, *CRAFTED[name])) in (9, 35)


def test_not_a_clip_and_a_cut_frame(copy_of, tmp_path):
    text = tmp_path / "notes.dpx"
    text.write_bytes(b"not an image " * 400)
    assert _check(text) == 29
    cut = copy_of(DPX, "cut.dpx")
    cut.write_bytes(cut.read_bytes()[:-5000])
    c = importerdpx.open(cut)  # the header is whole: only the frame fails
    assert _check(cut) == 22
    assert c.width == 256


def test_damaged_settings(copy_of):
    clip = copy_of(DPX)
    copy_of(DATA / "bad" / "short-settings-block.dpxsettings", clip.name + ".dpxsettings")
    assert _check(clip) == 37
    with pytest.raises(importerdpx.Error) as caught:
        importerdpx.open(clip)
    assert caught.value.code == 37


def test_files_the_system_refuses(tmp_path):
    with pytest.raises(FileNotFoundError) as caught:
        importerdpx.open(tmp_path / "missing.dpx")
    assert caught.value.filename == str(tmp_path / "missing.dpx")
    with pytest.raises(IsADirectoryError):
        importerdpx.open(tmp_path)
    with pytest.raises(FileNotFoundError):
        importerdpx.open_shot(tmp_path / "shot.####.dpx").read(1)


def test_errors_leave_the_module_usable():
    for bad in BAD:
        try:
            importerdpx.open(bad).read()
        except importerdpx.Error:
            pass
    assert importerdpx.open(DPX).read().shape == (144, 256)
    assert issubclass(importerdpx.Error, Exception) and importerdpx.Error.code is None
    np.testing.assert_array_equal(importerdpx.open(DPX).read(), importerdpx.open(DPX).read())
