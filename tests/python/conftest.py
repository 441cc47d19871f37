"""The module under test and the importhost it is held to, from the build folder ctest names:
IMPORTERDPX_BIN (PYTHONPATH holds it too) and IMPORTER_SOURCE_DIR."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

BIN = Path(os.environ["IMPORTERDPX_BIN"])
SOURCE = Path(os.environ["IMPORTER_SOURCE_DIR"])
IMPORTHOST = BIN / "importhost"
SAMPLES = SOURCE / "samples"
DATA = SOURCE / "tests" / "data"


def importhost(*args, check=True):
    """Runs importhost; the finished process (text output)."""
    run = subprocess.run([str(IMPORTHOST), *map(str, args)], capture_output=True, text=True,
                         errors="surrogateescape")
    if check and run.returncode != 0:
        raise AssertionError(f"importhost {' '.join(map(str, args))}: exit {run.returncode}\n{run.stderr}")
    return run


def sample_files():
    return sorted(p for p in SAMPLES.iterdir() if p.suffix in (".dpx", ".cin"))


def kind_files():
    return sorted(p for p in (DATA / "kinds").iterdir() if p.suffix in (".dpx", ".cin"))


@pytest.fixture
def copy_of(tmp_path):
    """copy_of(path, name=None, folder=None): the file copied into the test's folder, so nothing lands beside the
    committed one."""
    def copy(path, name=None, folder=None):
        where = tmp_path / folder if folder else tmp_path
        where.mkdir(parents=True, exist_ok=True)
        target = where / (name or Path(path).name)
        shutil.copyfile(path, target)
        return target
    return copy

