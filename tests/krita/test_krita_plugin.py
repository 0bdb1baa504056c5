"""The plug-in's painting in a headless Krita: a new layer above the source with the pixels
morvalen-host --batch paints, a selection that leaves the outside transparent, and runs that add
no layer (cancelled, or on a layer it does not paint)."""

import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

import morvalen
from reference_host import run_host

SAMPLE = pathlib.Path(__file__).resolve().parents[2] / "samples" / "chelsea.png"
# The contour fix reads the contour map, which the plug-in hands the effect as --contours does.
LOOK, SEED, SETTINGS = "impasto", 7, "chkContourFix=1 trackContourFixThreshold=90"


@pytest.fixture(scope="module")
def session(tmp_path_factory) -> tuple[dict, pathlib.Path]:
    """Runs krita_session.py once; its results and the folder of its pictures."""
    for name in ("KRITARUNNER", "KRITA_HOME", "KRITA_PYTHONPATH"):
        if name not in os.environ:
            pytest.skip(f"{name} is not set (run the tests through ctest)")
    out = tmp_path_factory.mktemp("krita")
    environment = dict(os.environ, HOME=os.environ["KRITA_HOME"], QT_QPA_PLATFORM="offscreen",
                       PYTHONPATH=os.environ["KRITA_PYTHONPATH"])
    arguments = [os.environ["KRITARUNNER"], "-s", "krita_session", str(out), str(SAMPLE), LOOK, str(SEED), SETTINGS]
    done = subprocess.run(arguments, env=environment, capture_output=True, text=True, timeout=600)
    results_file = out / "results.json"
    assert results_file.exists(), f"kritarunner wrote no results (exit {done.returncode}):\n{done.stderr[-4000:]}"
    results = json.loads(results_file.read_text())
    assert results["finished"], results["error"]
    return results, out


def test_the_new_layer_holds_what_the_host_paints(session, tmp_path):
    results, out = session
    host = run_host(os.environ["MORVALEN_HOST"], os.environ["MORVALEN_MODULE"], SAMPLE, tmp_path / "host.bmp", SEED,
                    LOOK, SETTINGS.split(), contours=True)
    assert host.returncode == 0, host.stderr

    layer = np.load(out / "whole.npy")

    assert np.array_equal(layer[:, :, 2::-1], host.picture)
    assert np.all(layer[:, :, 3] == 255)


@pytest.mark.parametrize("before, after", [("layers_before", "layers_after_whole"),
                                           ("layers_with_selection", "layers_after_selection")],
                         ids=["whole", "selection"])
def test_the_new_layer_is_one_more_just_above_the_source(session, before, after):
    results, _ = session
    source = results[before].index(results["source_name"])

    assert results[after] == results[before][: source + 1] + ["Image Morvalen: impasto"] + results[before][source + 1 :]


def test_a_selection_leaves_the_outside_transparent(session):
    results, out = session
    x, y, width, height = results["selection"]
    layer, source = np.load(out / "selected.npy"), np.load(out / "source.npy")
    inside = np.zeros(layer.shape[:2], bool)
    inside[y : y + height, x : x + width] = True

    assert np.all(layer[~inside] == 0)
    assert np.all(layer[inside][:, 3] == 255)
    expected = morvalen.paint(source[y : y + height, x : x + width, 2::-1], LOOK, SETTINGS, SEED, contours=True)
    assert np.array_equal(layer[y : y + height, x : x + width, 2::-1], expected)


def test_a_cancelled_run_adds_no_layer(session):
    results, _ = session
    assert results["cancelled"].startswith("Cancelled")
    assert results["layers_after_cancel"] == results["layers_after_selection"]


@pytest.mark.parametrize("kind", ["group", "vector", "file"])
def test_layers_without_pixels_of_their_own_are_refused(session, kind):
    results, _ = session
    assert results["refused"][kind].startswith(f"Refused: Image Morvalen paints paint layers, and “a {kind}")
    assert f"is a {kind} layer" in results["refused"][kind]
    assert results["layers_after_refusals"] == results["layers_before_refusals"]
