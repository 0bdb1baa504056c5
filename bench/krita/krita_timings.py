"""Times the Krita plug-in's painting of a 4000 x 3000 layer inside Krita, step by step; run by
krita-timings.sh through kritarunner:

    kritarunner -s krita_timings OUT_FILE PICTURE RUNS [LOOK]

Each run opens PICTURE, reads the layer's pixels (and the selection: none), paints them, adds the
new layer and waits for Krita to settle it. The lines of the report go to OUT_FILE (kritarunner
shows no output of a script and exits 0 whatever happens).
"""

import pathlib
import time
import traceback

from krita import Krita

from image_morvalen import painting


def timed(step, times, name):
    start = time.perf_counter()
    result = step()
    times.setdefault(name, []).append(time.perf_counter() - start)
    return result


def measure(picture: str, runs: int, look: str | None) -> list[str]:
    times = {}
    for _ in range(runs):
        document = Krita.instance().openDocument(picture)
        source = next(node for node in document.topLevelNodes() if node.type() == "paintlayer")
        started = time.perf_counter()
        job = timed(lambda: painting.Job.read(document, source), times, "read the layer")
        timed(lambda: job.paint(look, None, 1), times, "paint")
        timed(lambda: (job.add_layer(painting.layer_name(look)), document.waitForDone()), times, "add the layer")
        times.setdefault("whole", []).append(time.perf_counter() - started)
        document.close()
    height, width = job.bgra.shape[:2]
    lines = [f"Krita plug-in, {width} x {height}, look {look or 'none (defaults)'}, best of {runs}:"]
    lines += [f"  {name}: {min(values):.3f} s (" + ", ".join(f"{v:.3f}" for v in values) + ")"
              for name, values in times.items()]
    return lines


def __main__(args):
    out = pathlib.Path(args[0])
    try:
        lines = measure(args[1], int(args[2]), args[3] if len(args) > 3 and args[3] else None)
    except Exception:
        lines = ["failed:", traceback.format_exc()]
    out.write_text("\n".join(lines) + "\n")
