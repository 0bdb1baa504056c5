#!/usr/bin/env python3
"""Times morvalen.paint() on the 12-megapixel benchmark picture against morvalen-host --batch on the
same picture, settings and seed, and checks that both paint the same pixels.

    python3 bench/python/paint-timings.py [BUILD_DIR] [RUNS]      (defaults: build, 3)

For paint(): the wall and CPU time of the call on a picture in memory (the copy into the result
included), painting in place with out=, and two calls on two threads at once against one after
the other. For the host: its --timings split (the module's run, decoding, encoding) and the wall
time of the whole job. The best of RUNS is the figure to quote on a shared machine. Reads
bench-pictures/photo_12mp.ppm (tools/make-large.sh bench-pictures makes it).
"""

import pathlib
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]
build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
sys.path[:0] = [str(build / "python"), str(ROOT / "tests" / "python")]

import morvalen  # noqa: E402
from picture_files import read_bmp, read_ppm  # noqa: E402

SEED = 1
picture_file = ROOT / "bench-pictures" / "photo_12mp.ppm"
if not picture_file.exists():
    subprocess.run(["bash", str(ROOT / "tools" / "make-large.sh"), str(ROOT / "bench-pictures")], check=True)
picture = read_ppm(picture_file)


def best(label: str, call) -> None:
    walls, cpus = [], []
    for _ in range(runs):
        wall, cpu = time.perf_counter(), time.process_time()
        call()
        walls.append(time.perf_counter() - wall)
        cpus.append(time.process_time() - cpu)
    print(f"{label}: best {min(walls):.3f} s wall, {min(cpus):.3f} s CPU (runs: "
          + ", ".join(f"{w:.3f}" for w in walls) + ")")


for look in (None, "impasto"):
    name = look or "defaults"
    best(f"paint() {name}", lambda: morvalen.paint(picture, look, seed=SEED))
in_place = picture.copy()
best("paint() defaults, in place (out=picture)", lambda: morvalen.paint(in_place, seed=SEED, out=in_place))


def two_at_once():
    threads = [threading.Thread(target=morvalen.paint, args=(picture,), kwargs={"seed": s}) for s in (1, 2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


best("paint() defaults, two pictures one after the other", lambda: [morvalen.paint(picture, seed=s) for s in (1, 2)])
best("paint() defaults, two pictures on two threads at once", two_at_once)

host = [str(build / "host" / "morvalen-host")]
with tempfile.TemporaryDirectory() as folder:
    for look in (None, "impasto"):
        result = pathlib.Path(folder) / "out.bmp"
        arguments = host + ["--batch", str(picture_file), "-o", str(result), "--seed", str(SEED), "--timings",
                            "--quiet", "--overwrite"] + (["--preset", look] if look else [])
        walls = []
        for _ in range(runs):
            start = time.perf_counter()
            done = subprocess.run(arguments, capture_output=True, text=True, check=True)
            walls.append(time.perf_counter() - start)
            print("  " + done.stderr.strip().splitlines()[-1])
        print(f"morvalen-host --batch {look or 'defaults'} (PPM in, BMP out): best {min(walls):.3f} s wall")
        same = np.array_equal(read_bmp(result), morvalen.paint(picture, look, seed=SEED))
        print(f"  same pixels as paint(): {same}")
