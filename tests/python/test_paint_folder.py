"""examples/paint-folder/paint_folder.py: a folder painted by a process pool gives what paint()
gives each picture, and no result replaces an input."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import morvalen

Image = pytest.importorskip("PIL.Image", reason="the example reads and writes pictures with Pillow (python3-pil)")

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "examples" / "paint-folder" / "paint_folder.py"


def run_example(*arguments) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, arguments)], capture_output=True, text=True,
                          env=os.environ, timeout=300)


def test_a_folder_paints_as_paint_does(face, tmp_path):
    inputs, outputs = tmp_path / "in", tmp_path / "out"
    inputs.mkdir()
    pictures = {"face.png": face, "flipped.png": np.ascontiguousarray(face[::-1]),
                "with-alpha.png": np.dstack([face, np.arange(face.size // 3, dtype=np.uint8).reshape(face.shape[:2])])}
    for name, picture in pictures.items():
        Image.fromarray(picture).save(inputs / name)

    done = run_example(inputs, outputs, "--look", "pointillism", "--set", "edRadius=6", "--seed", 9, "--jobs", 2)

    assert done.returncode == 0, done.stderr
    assert sorted(p.name for p in outputs.iterdir()) == sorted(pictures)
    for name, picture in pictures.items():
        expected = morvalen.paint(picture, "pointillism", "edRadius=6", 9)
        assert np.array_equal(np.asarray(Image.open(outputs / name)), expected), name


@pytest.mark.parametrize("arguments, message", [(["--set", "edRadius=1"], "edRadius"), ([], "replace an input")])
def test_refused_runs_write_nothing(face, tmp_path, arguments, message):
    Image.fromarray(face).save(tmp_path / "face.png")
    before = (tmp_path / "face.png").read_bytes()

    done = run_example(tmp_path, tmp_path, *arguments)

    assert done.returncode == 2
    assert message in done.stderr
    assert (tmp_path / "face.png").read_bytes() == before
    assert [p.name for p in tmp_path.iterdir()] == ["face.png"]
