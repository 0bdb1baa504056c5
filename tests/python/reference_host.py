"""morvalen-host --batch as the reference the tests hold paintings against."""

import dataclasses
import pathlib
import subprocess

import numpy as np

from picture_files import read_bmp


@dataclasses.dataclass
class HostRun:
    returncode: int
    stderr: str
    picture: np.ndarray | None  # the result, height x width x 3, when the run succeeded


def run_host(host: str, module: str, source: pathlib.Path, result: pathlib.Path, seed: int, look: str | None = None,
             items=(), contours: bool = False, tile: pathlib.Path | None = None) -> HostRun:
    """Paints `source` into `result` (a .bmp file) with the real module."""
    arguments = [host, "--module", module, "--batch", str(source), "-o", str(result), "--seed", str(seed), "--quiet"]
    if look is not None:
        arguments += ["--preset", look]
    for item in items:
        arguments += ["--set", item]
    if contours:
        arguments.append("--contours")
    if tile is not None:
        arguments += ["--tile", str(tile)]
    done = subprocess.run(arguments, capture_output=True, text=True, timeout=300)
    return HostRun(done.returncode, done.stderr, read_bmp(result) if done.returncode == 0 else None)
