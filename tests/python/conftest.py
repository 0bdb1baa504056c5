"""Fixtures of the morvalen module's tests: small pictures and the reference host.

ctest sets MORVALEN_HOST and MORVALEN_MODULE (morvalen-host and the module it loads); without
them the tests that compare with the host are skipped."""

import itertools
import os
import pathlib

import numpy as np
import pytest

from picture_files import read_ppm, write_ppm
from reference_host import HostRun, run_host

SUPPORT_PICTURES = pathlib.Path(__file__).resolve().parents[2] / "support" / "pictures"


@pytest.fixture(scope="session")
def face() -> np.ndarray:
    """A 96 x 72 crop of the sample photo."""
    return read_ppm(SUPPORT_PICTURES / "chelsea-face.ppm")


@pytest.fixture(scope="session")
def host_batch(tmp_path_factory):
    """morvalen-host --batch on an array: run(picture, seed, look, items, contours, tile) -> HostRun."""
    host, module = os.environ.get("MORVALEN_HOST"), os.environ.get("MORVALEN_MODULE")
    if not host or not module:
        pytest.skip("MORVALEN_HOST and MORVALEN_MODULE name no reference host (run the tests through ctest)")
    folder = tmp_path_factory.mktemp("host")
    numbers = itertools.count()

    def run(picture, seed=0, look=None, items=(), contours=False, tile=None) -> HostRun:
        number = next(numbers)
        source, tile_file = folder / f"in-{number}.ppm", folder / f"tile-{number}.ppm"
        write_ppm(source, picture)
        if tile is not None:
            write_ppm(tile_file, tile)
        return run_host(host, module, source, folder / f"out-{number}.bmp", seed, look, items, contours,
                        tile_file if tile is not None else None)

    return run
